#include "previewpage.h"

#include "gui/app/launcher.h"

#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>

namespace {

// Stands in for a window that the page opened: it never shows anything, hands the address it
// is sent to over to the system browser and goes away.
class WindowCatcher : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override {
        if (isMainFrame && !m_done) {
            m_done = true;
            const QUrl outside = PreviewPage::outsideUrl(url);
            if (outside.isValid())
                launcher().openUrl(outside);
            deleteLater();
        }
        return false;
    }

private:
    bool m_done = false;
};

} // namespace

PreviewPage::PreviewPage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent) {
    connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl &origin, Feature feature) {
        setFeaturePermission(origin, feature, PermissionDeniedByUser);
    });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
}

void PreviewPage::setShownUrl(const QUrl &url) {
    m_shownUrl = url;
    m_scriptLaunched = false;
}

QUrl PreviewPage::outsideUrl(const QUrl &url) {
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("pagora-preview") || scheme == QLatin1String("pagora-local")) {
        QUrl file = QUrl::fromLocalFile(url.path());
        file.setFragment(url.fragment());
        return file;
    }
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("file") ||
        scheme == QLatin1String("mailto") || scheme == QLatin1String("ftp"))
        return url;
    return {}; // javascript:, data:, blob: and the like mean nothing outside the page
}

bool PreviewPage::frameMayShow(const QUrl &url) {
    const QString scheme = url.scheme();
    return scheme != QLatin1String("file") && scheme != QLatin1String("pagora-preview") &&
           scheme != QLatin1String("pagora-local");
}

bool PreviewPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) {
    if (!isMainFrame)
        return frameMayShow(url);
    // The program's own loads; a script cannot make a "typed" navigation.
    if (type == NavigationTypeTyped)
        return true;
    if (url.adjusted(QUrl::RemoveFragment) == m_shownUrl.adjusted(QUrl::RemoveFragment) &&
        (type == NavigationTypeReload || url.hasFragment()))
        return true;
    if (type == NavigationTypeBackForward)
        return false; // the preview has no history of its own to go back in
    const QUrl outside = outsideUrl(url);
    // A click is the user's wish each time; a script that keeps setting location would flood the
    // browser, so only its first navigation per shown page goes there.
    const bool byScript = type != NavigationTypeLinkClicked && type != NavigationTypeFormSubmitted;
    if (outside.isValid() && !(byScript && m_scriptLaunched)) {
        m_scriptLaunched = m_scriptLaunched || byScript;
        launcher().openUrl(outside);
    }
    return false;
}

QWebEnginePage *PreviewPage::createWindow(WebWindowType) {
    return new WindowCatcher(profile(), this);
}

void PreviewPage::javaScriptAlert(const QUrl &, const QString &msg) {
    emit scriptMessage(msg);
}

bool PreviewPage::javaScriptConfirm(const QUrl &, const QString &msg) {
    emit scriptMessage(msg);
    return false;
}

bool PreviewPage::javaScriptPrompt(const QUrl &, const QString &msg, const QString &, QString *) {
    emit scriptMessage(msg);
    return false;
}
