#include "previewpage.h"

#include "gui/common/launcher.h"

#include <QPointer>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>

namespace {

// Stands in for a window that the page opened: it never shows anything, hands the address it
// is sent to over to the page that opened it and goes away.
class WindowCatcher : public QWebEnginePage {
public:
    WindowCatcher(PreviewPage *opener, bool byUser)
        : QWebEnginePage(opener->profile(), opener), m_opener(opener), m_byUser(byUser) {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override {
        if (isMainFrame && !m_done) {
            m_done = true;
            const QUrl outside = PreviewPage::outsideUrl(url);
            if (outside.isValid() && m_opener)
                m_opener->leadOut(outside, m_byUser);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<PreviewPage> m_opener;
    bool m_byUser;
    bool m_done = false;
};

// How long a click or key press counts as the user's wish for what the page does next; the
// engine itself gives a page's script as long to open a window after a click.
constexpr int userActivationMs = 5000;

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
    m_userInput.invalidate();
}

void PreviewPage::noteUserInput() {
    m_userInput.start();
}

bool PreviewPage::takeUserActivation() {
    const bool counts = m_userInput.isValid() && !m_userInput.hasExpired(userActivationMs);
    m_userInput.invalidate();
    return counts;
}

void PreviewPage::leadOut(const QUrl &outside, bool byUser) {
    if (byUser)
        launcher().openUrl(outside);
    else
        emit navigationHeld(outside);
}

QUrl PreviewPage::outsideUrl(const QUrl &url) {
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("pagora-preview")) {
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
    return scheme != QLatin1String("file") && scheme != QLatin1String("pagora-preview");
}

bool PreviewPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) {
    if (!isMainFrame)
        return frameMayShow(url);
    // The program's own loads; a script cannot make a "typed" navigation.
    if (type == NavigationTypeTyped)
        return true;
    // The page showing itself again (a refresh, a reload, a link to itself) stays here; outside
    // the preview its address would name a file that does not exist.
    constexpr auto pageOnly = QUrl::RemoveFragment | QUrl::RemoveQuery;
    if (url.adjusted(pageOnly) == m_shownUrl.adjusted(pageOnly))
        return true;
    if (type == NavigationTypeBackForward)
        return false; // the preview has no history of its own to go back in
    const QUrl outside = outsideUrl(url);
    // The system is asked to open only what the user asked for: a page that leads away by itself
    // (at once, after a delay, each time it is shown) must not start programs without the user.
    if (outside.isValid())
        leadOut(outside, takeUserActivation());
    return false;
}

QWebEnginePage *PreviewPage::createWindow(WebWindowType) {
    return new WindowCatcher(this, takeUserActivation());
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
