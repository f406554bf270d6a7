#include "previewsync.h"

#include "gui/document/pagedocument.h"
#include "gui/editor/codeeditor.h"
#include "gui/preview/previewcontroller.h"
#include "gui/preview/previewview.h"

#include <QEvent>
#include <QPainter>
#include <QSettings>
#include <QThreadPool>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QtConcurrent>

namespace {

const QString followKey = QStringLiteral("preview/syncLocate");

// The outline: drawn by the program over the view, where the page cannot see or restyle it.
class OutlineOverlay : public QWidget {
public:
    explicit OutlineOverlay(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("previewOutline"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    static constexpr int pen = 2;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(30, 120, 230, 28));
        painter.setPen(QPen(QColor(30, 120, 230), pen));
        painter.drawRect(QRectF(rect()).adjusted(pen / 2.0, pen / 2.0, -pen / 2.0, -pen / 2.0));
    }
};

// One parse at a time, on a thread whose stack has room to spare.
QThreadPool &parsePool() {
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(1);
        p->setStackSize(32 * 1024 * 1024);
        return p;
    }();
    return *pool;
}

// The element at the end of the path (or the deepest that still matches, should the page's
// scripts have changed the rest), scrolled into view when asked and off screen: its box in the
// view's CSS pixels, or null when it has none.
QString measureScript(const SourceMap::Path &path, bool scrollIntoView) {
    return QStringLiteral("(function(p,s){var e=document,m=null;"
                          "for(var i=0;i<p.length;i++){var c=e.children[p[i][0]];"
                          "if(!c||c.localName.toLowerCase()!==p[i][1])break;e=m=c;}"
                          "if(!m)return null;var r=m.getBoundingClientRect();"
                          "if(r.width===0&&r.height===0)return null;"
                          "if(s&&(r.bottom<0||r.top>innerHeight||r.right<0||r.left>innerWidth)){"
                          "m.scrollIntoView({block:'center',inline:'nearest'});r=m.getBoundingClientRect();}"
                          "return [r.left,r.top,r.width,r.height];})(%1,%2)")
        .arg(SourceMap::pathLiteral(path), scrollIntoView ? QStringLiteral("true") : QStringLiteral("false"));
}

// The path of the element at a point of the view, in CSS pixels.
QString pathAtScript(double x, double y) {
    return QStringLiteral("(function(x,y){var e=document.elementFromPoint(x,y),p=[];"
                          "while(e&&e.parentNode&&(e.parentNode.nodeType===1||e.parentNode.nodeType===9)){"
                          "var q=e.parentNode;p.unshift([Array.prototype.indexOf.call(q.children,e),"
                          "e.localName.toLowerCase()]);e=q;}return p;})(%1,%2)")
        .arg(x)
        .arg(y);
}

} // namespace

PreviewSync::PreviewSync(PageDocument *document, PreviewController *preview, QObject *parent)
    : QObject(parent), m_document(document), m_preview(preview) {
    setObjectName(QStringLiteral("previewSync"));
    m_following = QSettings().value(followKey, true).toBool();
    m_caretTimer.setSingleShot(true);
    connect(&m_caretTimer, &QTimer::timeout, this, &PreviewSync::followCaret);
    m_measureTimer.setSingleShot(true);
    connect(&m_measureTimer, &QTimer::timeout, this, [this] { measure(false); });
    connect(&m_parsing, &QFutureWatcher<std::shared_ptr<const SourceMap>>::finished, this, &PreviewSync::mapReady);
    connect(m_document, &PageDocument::textChanged, this, &PreviewSync::textChanged);
    connect(m_document, &PageDocument::caretUpdated, this, &PreviewSync::caretMoved);
    connect(m_preview, &PreviewController::sidePreviewUpdated, this, [this] {
        if (view())
            m_measureTimer.start(0);
    });
}

PreviewSync::~PreviewSync() {
    ++*m_asked;
    m_parsing.disconnect(this);
}

void PreviewSync::setFollowingCaret(bool on) {
    QSettings().setValue(followKey, on);
    m_following = on;
    if (on)
        m_caretTimer.start(0);
    else
        hideOutline();
}

PreviewView *PreviewSync::view() {
    // A view shown has its own page; page() would make another one for a view that has none.
    PreviewView *side = m_preview->isSideBySide() ? m_preview->sidePreview() : nullptr;
    if (side && !side->isVisible())
        side = nullptr;
    if (side && side != m_view) {
        m_view = side;
        m_outline = new OutlineOverlay(side);
        side->installEventFilter(this);
        connect(side, &PreviewView::elementClicked, this, &PreviewSync::elementClicked);
        connect(side, &QWebEngineView::loadFinished, this, [this] { m_measureTimer.start(0); });
    }
    if (side)
        watchPage(side);
    return side;
}

void PreviewSync::watchPage(PreviewView *side) {
    // The view may be given a new page (one whose script was stuck is replaced).
    QWebEnginePage *page = side->page();
    if (page == m_page)
        return;
    m_page = page;
    connect(page, &QWebEnginePage::scrollPositionChanged, this, [this] { m_measureTimer.start(0); });
    connect(page, &QWebEnginePage::contentsSizeChanged, this, [this] { m_measureTimer.start(0); });
}

bool PreviewSync::eventFilter(QObject *watched, QEvent *event) {
    // The type first: the view also sends events while it is being destroyed, when it is no
    // longer a PreviewView and the guarded pointer must not be read.
    if (event->type() == QEvent::Resize && watched == m_view)
        m_measureTimer.start(0);
    return QObject::eventFilter(watched, event);
}

void PreviewSync::textChanged() {
    ++m_revision;
}

void PreviewSync::caretMoved() {
    if (!m_following)
        return;
    // The editor tells once per repaint, so a burst of moves is one call already. Typing moves
    // the caret too: the text is parsed again only once the typing pauses.
    if (m_map && m_mapRevision == m_revision) {
        m_caretTimer.stop();
        followCaret();
    } else {
        m_caretTimer.start(m_typingPauseMs);
    }
}

bool PreviewSync::mapIsCurrent() {
    if (m_map && m_mapRevision == m_revision)
        return true;
    requestMap();
    return false;
}

void PreviewSync::requestMap() {
    if (m_parsing.isRunning())
        return; // mapReady() asks again for newer text
    m_parsingRevision = m_revision;
    m_parsing.setFuture(QtConcurrent::run(&parsePool(), [text = m_document->text()] {
        return std::shared_ptr<const SourceMap>(std::make_shared<SourceMap>(SourceMap::parse(text)));
    }));
}

void PreviewSync::mapReady() {
    m_map = m_parsing.result();
    m_mapRevision = m_parsingRevision;
    if (m_mapRevision != m_revision) {
        requestMap();
        return;
    }
    if (m_clickWaits) {
        const SourceMap::Path path = *m_clickWaits;
        m_clickWaits.reset();
        locate(path);
    }
    if (m_caretWaits) {
        m_caretWaits = false;
        followCaret();
    }
}

void PreviewSync::followCaret() {
    if (!m_following || !view()) {
        hideOutline();
        return;
    }
    if (!mapIsCurrent()) {
        m_caretWaits = true;
        return;
    }
    // A selection (a start tag chosen by a click, say) stands for the element it starts in.
    const int at = m_document->selectionLength() > 0 ? m_document->selectionStart() : m_document->caretOffset();
    const int element = m_map->elementAt(at);
    if (element < 0) {
        m_outlined.clear();
        hideOutline();
        return;
    }
    m_outlined = m_map->pathOf(element);
    // Only a caret the user moved about brings its element into view. A first outline (the
    // preview just shown) and typing (the caret moves with the text) leave the reader's place
    // alone: an edit keeps the preview where it was.
    const bool moved = m_followedCaret >= 0 && at != m_followedCaret && m_followedRevision == m_revision;
    m_followedCaret = at;
    m_followedRevision = m_revision;
    measure(moved);
}

void PreviewSync::measure(bool scrollIntoView) {
    if (!m_following || m_outlined.isEmpty() || !view()) {
        hideOutline();
        return;
    }
    const quint64 question = ++*m_asked;
    m_view->page()->runJavaScript(measureScript(m_outlined, scrollIntoView), QWebEngineScript::ApplicationWorld,
                                  [self = QPointer<PreviewSync>(this), asked = m_asked, question](const QVariant &box) {
                                      if (self && *asked == question)
                                          self->placeOutline(box);
                                  });
}

void PreviewSync::placeOutline(const QVariant &box) {
    const QVariantList values = box.toList();
    if (values.size() != 4 || !m_view || !m_following) {
        hideOutline();
        return;
    }
    const double zoom = m_view->page()->zoomFactor();
    QRectF css(values[0].toDouble(), values[1].toDouble(), values[2].toDouble(), values[3].toDouble());
    QRect shown = QRectF(css.topLeft() * zoom, css.size() * zoom).toAlignedRect();
    if (QWidget *page = m_view->focusProxy())
        shown.translate(page->geometry().topLeft());
    // Around the element, not over its edge; never wider than the view.
    const int margin = OutlineOverlay::pen;
    shown = shown.adjusted(-margin, -margin, margin, margin).intersected(m_view->rect());
    if (shown.isEmpty()) {
        hideOutline();
        return;
    }
    m_outline->setGeometry(shown);
    m_outline->show();
    m_outline->raise();
    emit outlineUpdated();
}

void PreviewSync::hideOutline() {
    if (m_outline && m_outline->isVisible()) {
        m_outline->hide();
        emit outlineUpdated();
    }
}

void PreviewSync::elementClicked(const QPoint &at) {
    if (!view())
        return;
    QPoint inPage = at;
    if (QWidget *page = m_view->focusProxy())
        inPage -= page->geometry().topLeft();
    const double zoom = m_view->page()->zoomFactor();
    const QPointF css = QPointF(inPage) / zoom;
    m_view->page()->runJavaScript(pathAtScript(css.x(), css.y()), QWebEngineScript::ApplicationWorld,
                                  [self = QPointer<PreviewSync>(this)](const QVariant &answer) {
                                      if (!self)
                                          return;
                                      SourceMap::Path path;
                                      for (const QVariant &step : answer.toList()) {
                                          const QVariantList pair = step.toList();
                                          if (pair.size() != 2)
                                              return;
                                          path.append(SourceMap::Step{pair[0].toInt(), pair[1].toString()});
                                      }
                                      if (!path.isEmpty())
                                          self->locate(path);
                                  });
}

void PreviewSync::locate(const SourceMap::Path &path) {
    if (!mapIsCurrent()) {
        m_clickWaits = path;
        return;
    }
    const SourceMap::Range tag = m_map->startTagOf(m_map->elementOf(path));
    if (!tag.isValid())
        return;
    m_document->select(tag.from, tag.length());
    m_document->scrollToRange(tag.from, tag.to);
    m_document->editor()->setFocus();
    emit startTagSelected(tag.from, tag.to);
}
