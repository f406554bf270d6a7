#pragma once

#include <QUrl>
#include <QWebEnginePage>

// The preview's page. The engine would answer a page's alert, confirm and prompt with a modal
// box each, and a page that calls them in a loop would then never let the user out. Here they
// return at once, without any box: the text is handed on as a signal, confirm answers "no" and
// prompt answers "cancelled".
//
// The page also stays where the program put it: a link, a script setting location or a
// window.open goes to the system browser instead, and frames of local files, downloads,
// permission requests and full screen are refused without asking the user.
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

signals:
    // A message the page's script wanted to show (the text of an alert, confirm or prompt).
    void scriptMessage(const QString &text);

protected:
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                          QString *result) override;
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    QUrl m_shownUrl;
    bool m_scriptLaunched = false; // a script's own navigation has gone to the browser once already
};
