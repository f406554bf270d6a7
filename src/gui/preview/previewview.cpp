#include "previewview.h"

#include "gui/common/launcher.h"
#include "gui/preview/previewpage.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace {

const QByteArray schemeName = QByteArrayLiteral("pagora-preview");
// The page's own name inside its folder; a name no real file of the user's is likely to have.
const QString pageName = QStringLiteral("/.pagora-preview-page.html");

// How a page's script is kept away from the user's files while the page's pictures, style
// sheets, scripts, fonts and media still show:
// - The page is served as pagora-preview://preview/<its folder>/<pageName>, so "/abs/a.png"
//   and a relative "a.png" both resolve to pagora-preview://preview/<local path>.
// - Every such path is answered only with a redirect to its file:// address, another origin
//   than the page's: the page may embed what it names (img, link, script, media, fonts), but a
//   picture or video drawn into a canvas taints it (no getImageData, toDataURL, WebGL upload),
//   just as for a file:// address written in the page. (A second scheme of our own would not
//   do: the engine treats what a scheme handler answers as the page's own, cross-origin or not.)
// - file:// addresses load because the scheme may access local content. That would let a
//   script read them too (LocalContentCanAccessFileUrls only guards pages that are files
//   themselves), so the profile's interceptor lets file:// through only as a picture, style
//   sheet, script, font or media, never as XHR/fetch, frame, object or worker. fetch() refuses
//   the page's own scheme outright; a frame of any local address is refused by the page.
class PreviewSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    QHash<QString, QString> pages; // page path in the URL -> the file that holds the page

    void requestStarted(QWebEngineUrlRequestJob *job) override {
        const QString urlPath = job->requestUrl().path();
        const auto page = pages.constFind(urlPath);
        if (page == pages.cend()) {
            job->redirect(QUrl::fromLocalFile(urlPath));
            return;
        }
        // The engine reads the file as it needs it; it is not copied into memory first.
        auto *file = new QFile(page.value(), job);
        if (!file->open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        job->reply(QByteArrayLiteral("text/html;charset=GB18030"), file);
    }
};

class FileRequestGuard : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override {
        if (!info.requestUrl().isLocalFile())
            return;
        switch (info.resourceType()) {
        case QWebEngineUrlRequestInfo::ResourceTypeImage:
        case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
        case QWebEngineUrlRequestInfo::ResourceTypeScript:
        case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
        case QWebEngineUrlRequestInfo::ResourceTypeMedia:
        case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
            return;
        default:
            info.block(true);
        }
    }
};

struct PreviewProfile {
    QWebEngineProfile *profile = nullptr;
    PreviewSchemeHandler *handler = nullptr;
};

bool previewProfileMade = false;

PreviewProfile &previewProfile() {
    static PreviewProfile shared;
    if (!shared.profile) {
        previewProfileMade = true;
        // Owned by the application so that it outlives every page that uses it.
        shared.profile = new QWebEngineProfile(QCoreApplication::instance());
        shared.handler = new PreviewSchemeHandler(shared.profile);
        shared.profile->installUrlSchemeHandler(schemeName, shared.handler);
        shared.profile->setUrlRequestInterceptor(new FileRequestGuard(shared.profile));
        QObject::connect(shared.profile, &QWebEngineProfile::downloadRequested, shared.profile,
                         [](QWebEngineDownloadRequest *download) { download->cancel(); });
        QWebEngineSettings *settings = shared.profile->settings();
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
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
    // Not a secure scheme: a secure page would refuse (or upgrade) the page's http:// resources.
    scheme.setFlags(QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl PreviewView::pageUrl(const QString &baseFolder) {
    QUrl url;
    url.setScheme(QString::fromLatin1(schemeName));
    url.setHost(QStringLiteral("preview"));
    QString folder = QDir::cleanPath(QDir(baseFolder).absolutePath());
    if (folder.endsWith(u'/'))
        folder.chop(1); // the root folder
    url.setPath(folder + pageName);
    return url;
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
    m_openButton = new QToolButton(m_messageBar);
    m_openButton->setObjectName(QStringLiteral("previewMessageOpen"));
    m_openButton->setText(QStringLiteral("在浏览器中打开"));
    m_openButton->hide();
    connect(m_openButton, &QAbstractButton::clicked, this, [this] {
        const QUrl held = m_heldUrl;
        m_heldUrl.clear();
        updateMessageBar();
        if (held.isValid())
            launcher().openUrl(held);
    });
    auto *close = new QToolButton(m_messageBar);
    close->setObjectName(QStringLiteral("previewMessageClose"));
    close->setText(QStringLiteral("×"));
    close->setToolTip(QStringLiteral("关闭"));
    close->setAutoRaise(true);
    auto *layout = new QHBoxLayout(m_messageBar);
    layout->setContentsMargins(6, 3, 3, 3);
    layout->addWidget(m_messageText, 1);
    layout->addWidget(m_openButton, 0, Qt::AlignTop);
    layout->addWidget(close, 0, Qt::AlignTop);
    m_messageBar->hide();
    connect(close, &QToolButton::clicked, m_messageBar, &QWidget::hide);

    connect(this, &QWebEngineView::loadFinished, this, &PreviewView::loadEnded);
    m_watchdog.setSingleShot(true);
    connect(&m_watchdog, &QTimer::timeout, this, &PreviewView::checkLoad);
}

PreviewView::~PreviewView() {
    // The page goes after the view's own members: it still ends its load and answers the
    // question sent to it on its way, and nothing here may hear it.
    disconnect(this, &QWebEngineView::loadFinished, this, nullptr);
    ++*m_question;
    // page() would make a page, and start the engine, for a view that never had one.
    if (m_hasPage)
        page()->disconnect(this);
}

bool PreviewView::engineStarted() {
    return previewProfileMade;
}

void PreviewView::ensurePage() {
    if (!m_hasPage)
        usePage(new PreviewPage(previewProfile().profile, this));
}

void PreviewView::showEvent(QShowEvent *event) {
    // The engine's own view asks for its page as it is shown; it must be this view's page.
    ensurePage();
    QWebEngineView::showEvent(event);
}

void PreviewView::usePage(PreviewPage *page) {
    connect(page, &PreviewPage::scriptMessage, this, &PreviewView::showScriptMessage);
    connect(page, &PreviewPage::navigationHeld, this, &PreviewView::holdNavigation);
    const QPointer<QWebEnginePage> old = m_hasPage ? QWebEngineView::page() : nullptr;
    setPage(page);
    m_hasPage = true;
    // The page replaced is gone with its renderer; the view does not necessarily delete it.
    if (old && old->parent() == this)
        delete old;
    // The new page's widget is stacked above the bar.
    if (!m_messageBar->isHidden())
        m_messageBar->raise();
}

void PreviewView::showFile(const QString &path, const QString &baseFolder) {
    ensurePage();
    m_wantedUrl = pageUrl(baseFolder.isEmpty() ? QFileInfo(path).absolutePath() : baseFolder);
    previewProfile().handler->pages.insert(m_wantedUrl.path(), path);
    if (m_loadingSince.isValid() && m_loadingSince.hasExpired(m_stuckAfterMs)) {
        // The page's script never gave its renderer back (an endless loop, say); a new load would
        // wait behind it for ever, so the page is thrown away instead.
        dropPage();
    }
    clearMessages();
    if (m_loadingSince.isValid()) {
        // This load waits behind the unfinished one, maybe for ever: whether the renderer still
        // answers decides when the time is up.
        m_newerWanted = true;
        askPage();
    }
    loadWanted();
}

void PreviewView::loadWanted() {
    auto *shown = static_cast<PreviewPage *>(page());
    const bool samePage = shown->url() == m_wantedUrl && !m_loadingSince.isValid();
    shown->setShownUrl(m_wantedUrl);
    // The clock runs from the first load that did not finish, not from the latest attempt.
    if (!m_loadingSince.isValid()) {
        m_loadingSince.start();
        m_watchdog.start(m_stuckAfterMs);
    }
    // A reload of the same address keeps the reader's place on the page.
    if (samePage)
        triggerPageAction(QWebEnginePage::Reload);
    else
        load(m_wantedUrl);
}

void PreviewView::loadEnded() {
    m_loadingSince.invalidate();
    m_newerWanted = false;
    m_watchdog.stop();
    m_askedSince.invalidate();
    ++*m_question; // an answer still on its way means nothing now
    if (m_stopped) {
        m_stopped = false; // the newest page shows: the page stopped before is history
        updateMessageBar();
    }
}

namespace {
// How long a renderer may take to answer before its page counts as stuck, at the least: a new
// renderer may still be starting on a busy machine.
constexpr int answerWithinMs = 5000;
} // namespace

void PreviewView::askPage() {
    if (m_askedSince.isValid())
        return; // the question before has not been answered yet
    m_askedSince.start();
    const quint64 question = ++*m_question;
    // The renderer runs the page's script and this on the same thread: a script in an endless
    // loop never lets it answer.
    page()->runJavaScript(QStringLiteral("0"), [view = this, asked = m_question, question](const QVariant &) {
        if (*asked != question)
            return;
        view->m_askedSince.invalidate();
        if (view->m_loadingSince.isValid() && !view->m_watchdog.isActive())
            view->m_watchdog.start(view->m_stuckAfterMs); // ask again later
    });
}

void PreviewView::checkLoad() {
    if (!m_loadingSince.isValid())
        return;
    const int answerWithin = qMax(m_stuckAfterMs, answerWithinMs);
    if (!m_askedSince.isValid()) {
        askPage();
        m_watchdog.start(answerWithin);
    } else if (!m_askedSince.hasExpired(answerWithin)) {
        m_watchdog.start(int(answerWithin - m_askedSince.elapsed()));
    } else {
        stopStuckPage();
    }
}

void PreviewView::dropPage() {
    ++*m_question; // the page dropped answers as it goes; that is no answer
    // The renderer gives nothing back while the page's script runs; only a new page frees the view.
    usePage(new PreviewPage(previewProfile().profile, this));
    m_loadingSince.invalidate();
    m_watchdog.stop();
    m_askedSince.invalidate();
}

void PreviewView::stopStuckPage() {
    dropPage();
    clearMessages();
    m_stopped = true;
    updateMessageBar();
    if (m_newerWanted) {
        m_newerWanted = false;
        loadWanted();
    } else {
        emit stuckPageStopped();
    }
}

QMenu *PreviewView::createPreviewMenu(QWidget *parent) {
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("previewMenu"));
    QAction *refresh = menu->addAction(QStringLiteral("刷新"));
    refresh->setObjectName(QStringLiteral("previewRefresh"));
    connect(refresh, &QAction::triggered, this, &PreviewView::refreshRequested);
    QAction *copy = menu->addAction(QStringLiteral("复制"));
    copy->setObjectName(QStringLiteral("previewCopy"));
    copy->setEnabled(m_hasPage && page()->hasSelection());
    connect(copy, &QAction::triggered, this, [this] { triggerPageAction(QWebEnginePage::Copy); });
    menu->addSeparator();
    QAction *open = menu->addAction(QStringLiteral("在浏览器中打开"));
    open->setObjectName(QStringLiteral("previewOpenInBrowser"));
    connect(open, &QAction::triggered, this, &PreviewView::openInBrowserRequested);
    return menu;
}

void PreviewView::contextMenuEvent(QContextMenuEvent *event) {
    // The engine's own menu (Back, Save page, View page source...) means nothing here.
    QMenu *menu = createPreviewMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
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
    updateMessageBar();
}

void PreviewView::holdNavigation(const QUrl &outside) {
    // Only the latest address is kept: a page may lead away again and again.
    m_heldUrl = outside;
    updateMessageBar();
}

void PreviewView::clearMessages() {
    m_messageCount = 0;
    m_messages.clear();
    m_heldUrl.clear();
    m_stopped = false;
    updateMessageBar();
}

void PreviewView::updateMessageBar() {
    QStringList lines = m_messages;
    if (m_heldUrl.isValid())
        lines.append(QStringLiteral("网页要转到：") + m_heldUrl.toDisplayString());
    if (m_stopped)
        lines.append(QStringLiteral("网页脚本没有响应，已停止"));
    m_openButton->setVisible(m_heldUrl.isValid());
    m_messageText->setText(lines.join(u'\n'));
    if (lines.isEmpty()) {
        m_messageBar->hide();
        return;
    }
    placeMessageBar();
    m_messageBar->show();
    m_messageBar->raise();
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

void PreviewView::childEvent(QChildEvent *event) {
    QWebEngineView::childEvent(event);
    // The page is drawn, and takes its input, in a child widget that the engine makes.
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
}

bool PreviewView::eventFilter(QObject *watched, QEvent *event) {
    // Ctrl+click points at an element for the program: the page does not get it (a link is not
    // followed).
    const QEvent::Type type = event->type();
    if (watched == focusProxy() && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
                                    type == QEvent::MouseButtonRelease)) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && type != QEvent::MouseButtonRelease &&
            mouse->modifiers().testFlag(Qt::ControlModifier)) {
            m_ctrlClicked = true;
            if (type == QEvent::MouseButtonPress)
                emit elementClicked(focusProxy()->mapTo(this, mouse->position().toPoint()));
            return true;
        }
        if (mouse->button() == Qt::LeftButton && type == QEvent::MouseButtonRelease && m_ctrlClicked) {
            m_ctrlClicked = false;
            return true;
        }
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
        if (watched != m_messageBar) {
            if (auto *shown = m_hasPage ? qobject_cast<PreviewPage *>(page()) : nullptr)
                shown->noteUserInput();
        }
        break;
    default:
        break;
    }
    return QWebEngineView::eventFilter(watched, event);
}
