#pragma once

#include "base/preview/sourcemap.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <memory>
#include <optional>

class PageDocument;
class PreviewController;
class PreviewView;
class QWebEnginePage;
class QWidget;

// Points between the side preview and the page's text, both ways:
// - as the caret moves, the element that holds it is outlined in the side preview (scrolled into
//   view when it is off screen);
// - Ctrl+click on an element in the side preview selects its start tag in the text.
// Elements are matched by their place in the tree (see SourceMap); nothing is added to the page.
// The outline is a widget of the program over the view, so the page's style sheets and scripts
// never see it; the page is asked only from a script world of the program's own.
class PreviewSync : public QObject {
    Q_OBJECT
public:
    PreviewSync(PageDocument *document, PreviewController *preview, QObject *parent);
    ~PreviewSync() override;

    // Whether the caret is followed in the side preview (remembered; on by default).
    bool isFollowingCaret() const { return m_following; }
    void setFollowingCaret(bool on);

    // The outline over the side preview; null before the side preview is first shown.
    QWidget *outline() const { return m_outline; }

    // After the text changed, how long the typing must pause before the caret is followed again.
    void setTypingPause(int ms) { m_typingPauseMs = ms; }
    static constexpr int defaultTypingPause = 150;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // The outline was placed over the element at the caret, or hidden (none in view).
    void outlineUpdated();
    // A Ctrl+click in the side preview selected this start tag.
    void startTagSelected(int from, int to);

private:
    void textChanged();
    void caretMoved();
    // The side preview, once it exists and shows; connects to it on first sight.
    PreviewView *view();
    void watchPage(PreviewView *view);
    // Whether the map is of the text as it is; if not, it is parsed again in the background.
    bool mapIsCurrent();
    void requestMap();
    void mapReady();
    void followCaret();
    void measure(bool scrollIntoView);
    void placeOutline(const QVariant &rect);
    void hideOutline();
    void elementClicked(const QPoint &at);
    void locate(const SourceMap::Path &path);

    PageDocument *m_document;
    PreviewController *m_preview;
    QPointer<PreviewView> m_view;
    QPointer<QWebEnginePage> m_page;
    // Over the side view and destroyed with it, possibly before the page whose last answers
    // still come in.
    QPointer<QWidget> m_outline;
    bool m_following = true;
    int m_typingPauseMs = defaultTypingPause;

    // The map of the text as of m_mapRevision; m_revision counts the text's changes.
    std::shared_ptr<const SourceMap> m_map;
    quint64 m_revision = 0;
    quint64 m_mapRevision = ~quint64(0);
    QFutureWatcher<std::shared_ptr<const SourceMap>> m_parsing;
    quint64 m_parsingRevision = 0;
    bool m_caretWaits = false;                   // follow the caret once the map is current
    std::optional<SourceMap::Path> m_clickWaits; // a click to locate once the map is current

    SourceMap::Path m_outlined; // the element the outline is over
    int m_followedCaret = -1;   // where the caret was when last followed
    quint64 m_followedRevision = 0;
    QTimer m_caretTimer;   // lets a burst of caret moves settle into one
    QTimer m_measureTimer; // the same for scrolling and resizing
    // The latest question to the page; an older answer is dropped.
    std::shared_ptr<quint64> m_asked = std::make_shared<quint64>(0);
};
