#include "previewview.h"

#include "gui/app/previewpage.h"

#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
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

    // A bar over the top of the page rather than beside it: the view keeps its size and place.
    m_messageBar = new QFrame(this);
    m_messageBar->setObjectName(QStringLiteral("previewMessageBar"));
    m_messageBar->setAutoFillBackground(true);
    m_messageBar->setStyleSheet(QStringLiteral("#previewMessageBar { background: #fff8d6; border-bottom: 1px solid "
                                               "#d8c98a; } #previewMessageBar QLabel { color: black; }"));
    m_messageText = new QLabel(m_messageBar);
    m_messageText->setObjectName(QStringLiteral("previewMessageText"));
    m_messageText->setTextFormat(Qt::PlainText); // the page's text, never markup
    m_messageText->setWordWrap(true);
    m_messageText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *close = new QToolButton(m_messageBar);
    close->setObjectName(QStringLiteral("previewMessageClose"));
    close->setText(QStringLiteral("×"));
    close->setToolTip(QStringLiteral("关闭"));
    close->setAutoRaise(true);
    auto *layout = new QHBoxLayout(m_messageBar);
    layout->setContentsMargins(6, 3, 3, 3);
    layout->addWidget(m_messageText, 1);
    layout->addWidget(close, 0, Qt::AlignTop);
    m_messageBar->hide();
    connect(close, &QToolButton::clicked, m_messageBar, &QWidget::hide);

    connect(this, &QWebEngineView::loadFinished, this, [this] { m_loadingSince.invalidate(); });

    usePage(new PreviewPage(previewProfile().profile, this));
    // Start the browser engine now, so that the first preview is quick.
    setHtml(QString());
}

void PreviewView::usePage(PreviewPage *page) {
    connect(page, &PreviewPage::scriptMessage, this, &PreviewView::showScriptMessage);
    const QPointer<QWebEnginePage> old = QWebEngineView::page();
    setPage(page);
    // The page replaced is gone with its renderer; the view does not necessarily delete it.
    if (old && old->parent() == this)
        delete old;
    // The new page's widget is stacked above the bar.
    if (!m_messageBar->isHidden())
        m_messageBar->raise();
}

void PreviewView::showFile(const QString &path) {
    if (m_loadingSince.isValid() && m_loadingSince.hasExpired(m_stuckAfterMs)) {
        // The page's script never gave its renderer back (an endless loop, say); a new load would
        // wait behind it for ever, so the page is thrown away instead.
        usePage(new PreviewPage(previewProfile().profile, this));
        m_loadingSince.invalidate();
    }
    clearMessages();
    previewProfile().handler->path = path;
    QUrl url;
    url.setScheme(QString::fromLatin1(schemeName));
    url.setHost(QStringLiteral("preview"));
    url.setPath(QStringLiteral("/page.html"));
    // The clock runs from the first load that did not finish, not from the latest attempt.
    if (!m_loadingSince.isValid())
        m_loadingSince.start();
    load(url);
}

void PreviewView::showScriptMessage(const QString &text) {
    // A page may send messages in an endless loop: only the first few of each showFile() are shown.
    ++m_messageCount;
    if (m_messageCount > shownMessages + 1)
        return;
    if (m_messageCount > shownMessages) {
        m_messages.append(QStringLiteral("此网页的其余消息已不再显示"));
    } else {
        int maxLength = 300;
        if (text.size() > maxLength && text.at(maxLength - 1).isHighSurrogate())
            --maxLength; // never half a character
        const QString shown = text.size() > maxLength ? text.left(maxLength) + QStringLiteral("…") : text;
        m_messages.append(QStringLiteral("网页消息：") + shown);
    }
    m_messageText->setText(m_messages.join(u'\n'));
    placeMessageBar();
    m_messageBar->show();
    m_messageBar->raise();
}

void PreviewView::clearMessages() {
    m_messageCount = 0;
    m_messages.clear();
    m_messageText->clear();
    m_messageBar->hide();
}

void PreviewView::placeMessageBar() {
    const int w = width();
    const int h =
        m_messageBar->hasHeightForWidth() ? m_messageBar->heightForWidth(w) : m_messageBar->sizeHint().height();
    m_messageBar->setGeometry(0, 0, w, qMin(h, qMax(height() / 2, 1)));
}

void PreviewView::resizeEvent(QResizeEvent *event) {
    QWebEngineView::resizeEvent(event);
    placeMessageBar();
}
