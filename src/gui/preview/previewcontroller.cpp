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
#include <utility>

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

Result<BinHtmlWrite> writeBinHtmlOf(const QString &path, quint64 generation, QByteArrayView bytes) {
    QMutexLocker lock(&binHtmlMutex);
    if (generation < binHtmlGeneration)
        return BinHtmlWrite::Stale;
    binHtmlGeneration = generation;
    if (const Status written = writeFileAtomically(path, bytes); !written.ok())
        return written.failure();
    return BinHtmlWrite::Written;
}

bool writeBinHtml(quint64 generation, QByteArrayView bytes) {
    const QString path = binHtmlPath();
    const Result<BinHtmlWrite> written = writeBinHtmlOf(path, generation, bytes);
    if (!written.ok()) {
        prompts().message(QStringLiteral("无法写入预览文件 %1：%2").arg(path, written.error()), Prompts::Exclamation);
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
    m_patchTimer.setSingleShot(true);
    connect(&m_patchTimer, &QTimer::timeout, this, &PreviewController::sidePatch);
    connect(&m_writing, &QFutureWatcher<Result<BinHtmlWrite>>::finished, this, &PreviewController::sideTextWritten);
    connect(&m_reading, &QFutureWatcher<LivePatcher::Prepared>::finished, this, &PreviewController::patchTextRead);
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
    const QString text = m_editor->wholeText();
    if (!writeBinHtml(nextStamp(), TextCodec::record(text)))
        return false;
    m_binText = text;
    m_preview->showFile(binHtmlPath(), baseFolder(m_state.currentProject().pagePath));
    return true;
}

void PreviewController::finishWrites() {
    m_finished = true;
    m_typingTimer.stop();
    m_patchTimer.stop();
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
        m_patcher = new LivePatcher(m_side, this);
        connect(m_patcher, &LivePatcher::finished, this, &PreviewController::patchFinished);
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
        m_patchTimer.stop();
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
    // Several change signals of one edit make one patch.
    m_patchTimer.start(0);
}

void PreviewController::scheduleReload() {
    // The size in bytes is known at once; the text itself is not fetched for this.
    const bool large = m_editor->length() > m_largePageBytes;
    m_largeNote->setText(largeNote);
    m_largeNote->setVisible(large);
    m_typingTimer.start(large ? qMax(m_largePageDelayMs, m_typingDelayMs) : m_typingDelayMs);
}

void PreviewController::sidePatch() {
    if (!m_sideBySide || m_finished)
        return;
    if (m_reloadWanted || !m_patcher->canPatch()) {
        if (m_sideBusy)
            m_sidePending = true; // the load under way is followed by the newest text
        else
            scheduleReload();
        return;
    }
    if (m_patcher->busy() || m_reading.isRunning()) {
        // One patch at a time; the newest text follows when this one has been answered.
        m_patchPending = true;
        return;
    }
    m_patchPending = false;
    // Only the editor's bytes are copied here: reading them as text and working out the patch
    // take longer than a keystroke in a big page, and run beside the user interface.
    m_reading.setFuture(QtConcurrent::run([bytes = m_editor->wholeBytes(), from = m_patcher->heldText(),
                                           generation = m_patcher->heldGeneration(), setUp = m_patcher->isSetUp()] {
        return LivePatcher::prepare(QString::fromUtf8(bytes), from, generation, setUp);
    }));
}

void PreviewController::patchTextRead() {
    if (!m_sideBySide || m_finished)
        return;
    const LivePatcher::Prepared read = m_reading.result();
    if (m_reloadWanted || !m_patcher->canPatch()) {
        // The page went (or asked for a load) while the text was read.
        if (m_sideBusy)
            m_sidePending = true;
        else
            scheduleReload();
        return;
    }
    m_patcher->patch(read);
    writeSide(read.text, false);
}

void PreviewController::patchFinished(LivePatcher::Outcome outcome) {
    switch (outcome) {
    case LivePatcher::Outcome::Patched:
    case LivePatcher::Outcome::Held:
        if (m_patchPending) {
            sidePatch();
        } else if (outcome == LivePatcher::Outcome::Patched) {
            m_largeNote->hide();
            emit sidePreviewUpdated();
        } else {
            emit sidePreviewHeld();
        }
        break;
    case LivePatcher::Outcome::ReloadNeeded:
        m_reloadWanted = true;
        m_patchPending = false;
        scheduleReload();
        break;
    case LivePatcher::Outcome::Stuck:
        // The page's script holds its renderer: the page goes, and the newest text is loaded in a
        // new one at once.
        m_side->abandonPage();
        m_typingTimer.stop();
        m_patchPending = false;
        startSideRefresh();
        break;
    }
}

void PreviewController::startSideRefresh() {
    if (!m_sideBySide || m_finished)
        return;
    // A page whose script never lets it finish loading does not hold the side preview up for ever.
    if (m_sideBusy && m_sideBusySince.hasExpired(m_side->stuckAfter()))
        m_sideBusy = false;
    if (m_sideBusy) {
        // One load at a time; the newest text follows when this one has been shown.
        m_sidePending = true;
        return;
    }
    m_sideBusy = true;
    m_sideBusySince.start();
    m_sidePending = false;
    m_reloadWanted = false;
    m_patchPending = false;
    m_patcher->pageGone();
    writeSide(m_editor->wholeText(), true);
}

void PreviewController::writeSide(const QString &text, bool thenShow) {
    if (m_writing.isRunning()) {
        // One write at a time; only the newest text waiting is written after it.
        m_queuedText = text;
        m_queuedShow = m_queuedShow || thenShow;
        m_writeQueued = true;
        return;
    }
    m_writingText = text;
    m_showAfterWrite = thenShow;
    // Encoding and writing a big page take longer than a keystroke: they run beside the user
    // interface, which only hands over the text.
    m_writing.setFuture(QtConcurrent::run([path = binHtmlPath(), text, generation = nextStamp()] {
        return writeBinHtmlOf(path, generation, TextCodec::record(text));
    }));
}

void PreviewController::sideTextWritten() {
    if (m_finished)
        return;
    const Result<BinHtmlWrite> written = m_writing.result();
    if (written.ok() && written.value() == BinHtmlWrite::Written)
        m_binText = m_writingText;
    const bool show = m_showAfterWrite;
    if (m_writeQueued) {
        m_writeQueued = false;
        const bool queuedShow = m_queuedShow || show;
        m_queuedShow = false;
        writeSide(std::exchange(m_queuedText, QString()), queuedShow);
        return;
    }
    // Said beside the preview, not in a box: it would come back after every pause in typing.
    if (!written.ok()) {
        m_largeNote->setText(QStringLiteral("无法写入预览文件：%1").arg(written.error()));
        m_largeNote->show();
    }
    if (!show)
        return;
    if (!m_sideBySide || !written.ok()) {
        m_sideBusy = false;
        return;
    }
    // bin.html has newer text from a tab switch; the side preview follows with the newest text.
    if (written.value() == BinHtmlWrite::Stale) {
        m_sideBusy = false;
        startSideRefresh();
        return;
    }
    m_sideLoading = m_writingText;
    m_side->showFile(binHtmlPath(), baseFolder(m_state.currentProject().pagePath));
}

void PreviewController::sideStopped() {
    // The page was stuck and has been stopped: the text typed meanwhile follows now.
    m_sideBusy = false;
    m_patcher->pageGone();
    if (m_sidePending)
        startSideRefresh();
}

void PreviewController::sideLoaded(bool ok) {
    if (!m_sideBusy) {
        // A load the page started by itself: it shows bin.html as it is now.
        const bool lost = m_patcher->busy();
        if (!ok) {
            m_patcher->pageGone();
            return;
        }
        m_patcher->pageShows(m_binText);
        if (lost || m_patchPending)
            sidePatch();
        return;
    }
    m_sideBusy = false;
    if (ok)
        m_patcher->pageShows(std::exchange(m_sideLoading, QString()));
    if (m_sidePending) {
        m_sidePending = false;
        if (ok)
            sidePatch();
        else
            startSideRefresh();
    } else {
        if (ok)
            m_largeNote->hide();
        emit sidePreviewUpdated();
    }
}
