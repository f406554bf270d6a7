#include "previewview.h"

#include <QCoreApplication>
#include <QFile>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace {

const QByteArray schemeName = QByteArrayLiteral("pagora-preview");

// Serves exactly one file, the one the view was last asked to show, and nothing else.
class PreviewSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    QString path;

    void requestStarted(QWebEngineUrlRequestJob *job) override {
        if (job->requestUrl().path() != QLatin1String("/page.html") || path.isEmpty()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The engine reads the file as it needs it; it is not copied into memory first.
        auto *file = new QFile(path, job);
        if (!file->open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        job->reply(QByteArrayLiteral("text/html;charset=GB18030"), file);
    }
};

struct PreviewProfile {
    QWebEngineProfile *profile = nullptr;
    PreviewSchemeHandler *handler = nullptr;
};

PreviewProfile &previewProfile() {
    static PreviewProfile shared;
    if (!shared.profile) {
        // Owned by the application so that it outlives every page that uses it.
        shared.profile = new QWebEngineProfile(QCoreApplication::instance());
        shared.handler = new PreviewSchemeHandler(shared.profile);
        shared.profile->installUrlSchemeHandler(schemeName, shared.handler);
        QWebEngineSettings *settings = shared.profile->settings();
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        settings->setDefaultTextEncoding(QStringLiteral("GB18030"));
    }
    return shared;
}

} // namespace

void PreviewView::registerScheme() {
    if (QWebEngineUrlScheme::schemeByName(schemeName).name() == schemeName)
        return;
    QWebEngineUrlScheme scheme(schemeName);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

PreviewView::PreviewView(QWidget *parent) : QWebEngineView(parent) {
    setObjectName(QStringLiteral("codepreview"));
    setPage(new QWebEnginePage(previewProfile().profile, this));
    // Start the browser engine now, so that the first preview is quick.
    setHtml(QString());
}

void PreviewView::showFile(const QString &path) {
    previewProfile().handler->path = path;
    QUrl url;
    url.setScheme(QString::fromLatin1(schemeName));
    url.setHost(QStringLiteral("preview"));
    url.setPath(QStringLiteral("/page.html"));
    load(url);
}
