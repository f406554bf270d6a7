#pragma once

#include <QElapsedTimer>
#include <QUrl>
#include <QWebEnginePage>

// The preview's page. The engine would answer a page's alert, confirm and prompt with a modal
// box each, and a page that calls them in a loop would then never let the user out. Here they
// return at once, without any box: the text is handed on as a signal, confirm answers "no" and
// prompt answers "cancelled".
//
// The page also stays where the program put it. Where the user's click or key leads (a link, a
// window.open) goes to the system browser instead; where the page leads by itself (a script
// setting location, a refresh to another address) goes nowhere, the address is only handed on
// as a signal. The page showing itself again (a refresh, a reload) stays in the preview. Frames
// of local files, downloads, permission requests and full screen are refused without asking.
class PreviewPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit PreviewPage(QWebEngineProfile *profile, QObject *parent = nullptr);

    // The address of the page the program shows; the only one the main frame may load.
    void setShownUrl(const QUrl &url);

    // Where an address inside the preview leads outside it: preview paths become local files.
    static QUrl outsideUrl(const QUrl &url);
    // Whether a frame may show the address (local files never: a frame could read its own file).
    static bool frameMayShow(const QUrl &url);

    // The user pressed a mouse button or a key in the page: what the page opens next is the user's.
    void noteUserInput();
    // Opens the address (outside the preview) in the system browser when the user started it;
    // otherwise only tells that the page wanted to go there.
    void leadOut(const QUrl &outside, bool byUser);
    // Whether the user's input still counts for the page's next navigation; it counts once.
    bool takeUserActivation();

signals:
    // A message the page's script wanted to show (the text of an alert, confirm or prompt).
    void scriptMessage(const QString &text);
    // The page wanted to go to the address (outside the preview) without the user asking.
    void navigationHeld(const QUrl &outside);

protected:
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                          QString *result) override;
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    QUrl m_shownUrl;
    QElapsedTimer m_userInput; // since the user's last input in the page, while it still counts
};
