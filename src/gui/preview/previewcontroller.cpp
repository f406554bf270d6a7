#include "previewcontroller.h"

#include "base/app/appstate.h"
#include "base/app/atomicfile.h"
#include "base/app/programfolder.h"
#include "base/app/prompts.h"
#include "base/app/textcodec.h"
#include "gui/common/qtprompts.h"
#include "gui/editor/codeeditor.h"
#include "gui/preview/previewview.h"

#include <QFileInfo>
#include <QLabel>
#include <QMutex>
#include <QSettings>
#include <QSplitter>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

const QString sideBySideKey = QStringLiteral("preview/sideBySide");
const QString splitterKey = QStringLiteral("preview/splitter");
const QString largeNote = QStringLiteral("页面较大：停止输入 1 秒后更新预览");

// Relative addresses in the page resolve as they would for the exported page: against the
// page file's folder, or for a project not saved yet against the program's folder.
QString baseFolder(const QString &page) {
    return page.isEmpty() ? QFileInfo(binHtmlPath()).absolutePath() : QFileInfo(page).absolutePath();
}

// bin.html is written from the user-interface thread (RefreshPreview) and from the side
// preview's background writes; each write carries a stamp taken when its text was read from the
// editor, and an older text never replaces a newer one.
QMutex binHtmlMutex;
quint64 binHtmlGeneration = 0;

quint64 nextStamp() {
    static quint64 stamp = 0; // user-interface thread only
    return ++stamp;
}

// Gives the reason the write failed, or an empty text.
QString writeBinHtmlOf(const QString &path, quint64 generation, QByteArrayView bytes, bool *stale) {
    QMutexLocker lock(&binHtmlMutex);
    *stale = generation < binHtmlGeneration;
    if (*stale)
        return {};
    binHtmlGeneration = generation;
    const Status written = writeFileAtomically(path, bytes);
    return written.ok() ? QString() : written.error();
}

bool writeBinHtml(quint64 generation, QByteArrayView bytes) {
    const QString path = binHtmlPath();
    bool stale = false;
    const QString error = writeBinHtmlOf(path, generation, bytes, &stale);
    if (!error.isEmpty()) {
        prompts().message(QStringLiteral("无法写入预览文件 %1：%2").arg(path, error), Prompts::Exclamation);
        return false;
    }
    return true;
}

} // namespace

PreviewController::PreviewController(CodeEditor *editor, PreviewView *preview, QWidget *codePage, const AppState &state,
                                     QObject *parent)
    : QObject(parent), m_editor(editor), m_preview(preview), m_codePage(codePage), m_state(state) {
    m_typingTimer.setSingleShot(true);
    connect(&m_typingTimer, &QTimer::timeout, this, &PreviewController::startSideRefresh);
    connect(&m_writing, &QFutureWatcher<SideWrite>::finished, this, &PreviewController::sideTextWritten);
    connect(m_editor, &CodeEditor::textChanged, this, &PreviewController::textEdited);
    connect(m_preview, &PreviewView::refreshRequested, this, &PreviewController::refresh);
    connect(m_preview, &PreviewView::openInBrowserRequested, this, &PreviewController::openInBrowserRequested);
    if (QSettings().value(sideBySideKey, false).toBool())
        setSideBySide(true);
}

PreviewController::~PreviewController() {
    // The write may still run; its result is simply dropped.
    m_writing.disconnect(this);
}

bool PreviewController::refresh() {
    if (!writeBinHtml(nextStamp(), TextCodec::record(m_editor->wholeText())))
        return false;
    m_preview->showFile(binHtmlPath(), baseFolder(m_state.pagePath()));
    return true;
}

void PreviewController::finishWrites() {
    m_finished = true;
    m_typingTimer.stop();
    m_writing.waitForFinished();
}

QWidget *PreviewController::editorArea() const {
    return m_sideBySide ? static_cast<QWidget *>(m_splitter) : static_cast<QWidget *>(m_editor);
}

void PreviewController::setSideBySide(bool on) {
    QSettings().setValue(sideBySideKey, on);
    if (on == m_sideBySide)
        return;
    if (!m_splitter) {
        m_splitter = new QSplitter(Qt::Horizontal, m_codePage);
        m_splitter->setObjectName(QStringLiteral("codeSplitter"));
        m_splitter->setChildrenCollapsible(false);
        auto *sidePanel = new QWidget;
        auto *layout = new QVBoxLayout(sidePanel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_largeNote = new QLabel(largeNote);
        m_largeNote->setObjectName(QStringLiteral("sidePreviewNote"));
        m_largeNote->hide();
        m_side = new PreviewView;
        m_side->setObjectName(QStringLiteral("sidepreview"));
        layout->addWidget(m_largeNote);
        layout->addWidget(m_side, 1);
        m_splitter->addWidget(sidePanel);
        connect(m_side, &PreviewView::loadFinished, this, &PreviewController::sideLoaded);
        connect(m_side, &PreviewView::stuckPageStopped, this, &PreviewController::sideStopped);
        connect(m_side, &PreviewView::refreshRequested, this, &PreviewController::startSideRefresh);
        connect(m_side, &PreviewView::openInBrowserRequested, this, &PreviewController::openInBrowserRequested);
        connect(m_splitter, &QSplitter::splitterMoved, this, &PreviewController::saveSplitter);
    }
    const QRect place = editorArea()->geometry();
    m_sideBySide = on;
    if (on) {
        m_splitter->setGeometry(place);
        m_splitter->insertWidget(0, m_editor);
        const QByteArray state = QSettings().value(splitterKey).toByteArray();
        if (state.isEmpty() || !m_splitter->restoreState(state))
            m_splitter->setSizes({place.width() / 2, place.width() - place.width() / 2});
        m_splitter->show();
        m_splitter->lower(); // the welcome label stays visible above it
        startSideRefresh();
    } else {
        m_typingTimer.stop();
        m_editor->setParent(m_codePage);
        m_editor->setGeometry(place);
        m_editor->show();
        m_splitter->hide();
    }
    m_editor->setFocus();
}

void PreviewController::saveSplitter() {
    QSettings().setValue(splitterKey, m_splitter->saveState());
}

void PreviewController::textEdited() {
    if (!m_sideBySide)
        return;
    // The size in bytes is known at once; the text itself is not fetched on every keystroke.
    const bool large = m_editor->length() > m_largePageBytes;
    m_largeNote->setText(largeNote);
    m_largeNote->setVisible(large);
    m_typingTimer.start(large ? qMax(m_largePageDelayMs, m_typingDelayMs) : m_typingDelayMs);
}

void PreviewController::startSideRefresh() {
    if (!m_sideBySide || m_finished)
        return;
    // A page whose script never lets it finish loading does not hold the side preview up for ever.
    if (m_sideBusy && m_sideBusySince.hasExpired(m_side->stuckAfter()))
        m_sideBusy = false;
    if (m_sideBusy) {
        // One refresh at a time; the newest text follows when this one has been shown.
        m_sidePending = true;
        return;
    }
    m_sideBusy = true;
    m_sideBusySince.start();
    m_sidePending = false;
    // Encoding and writing a big page take longer than a keystroke: they run beside the user
    // interface, which only copies the text.
    m_writing.setFuture(
        QtConcurrent::run([path = binHtmlPath(), text = m_editor->wholeText(), generation = nextStamp()] {
            SideWrite result;
            result.error = writeBinHtmlOf(path, generation, TextCodec::record(text), &result.stale);
            return result;
        }));
}

void PreviewController::sideTextWritten() {
    const SideWrite written = m_writing.result();
    if (!m_sideBySide || !written.error.isEmpty()) {
        m_sideBusy = false;
        // Said beside the preview, not in a box: it would come back after every pause in typing.
        if (!written.error.isEmpty()) {
            m_largeNote->setText(QStringLiteral("无法写入预览文件：%1").arg(written.error));
            m_largeNote->show();
        }
        return;
    }
    // bin.html has newer text from a tab switch; the side preview follows with the newest text.
    if (written.stale) {
        m_sideBusy = false;
        startSideRefresh();
        return;
    }
    m_side->showFile(binHtmlPath(), baseFolder(m_state.pagePath()));
}

void PreviewController::sideStopped() {
    // The page was stuck and has been stopped: the text typed meanwhile follows now.
    m_sideBusy = false;
    if (m_sidePending)
        startSideRefresh();
}

void PreviewController::sideLoaded() {
    if (!m_sideBusy)
        return; // a load the page started by itself
    m_sideBusy = false;
    if (m_sidePending)
        startSideRefresh();
    else
        emit sidePreviewUpdated();
}
