#include "recoverycontroller.h"

#include "base/app/appstate.h"
#include "base/app/programfolder.h"
#include "base/app/prompts.h"
#include "base/library/statementstore.h"
#include "gui/common/qtprompts.h"
#include "gui/editor/codeeditor.h"
#include "gui/library/statementwindow.h"
#include "gui/recovery/pagejournal.h"
#include "gui/recovery/recoveryhost.h"
#include "gui/recovery/recoverywindow.h"
#include "gui/recovery/statementjournal.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>

namespace {

JournalRecord describeProject(const AppState &state) {
    JournalRecord record;
    record.title = state.pjtitle();
    record.charset = state.charset();
    record.projectPath = state.projectPath();
    record.pagePath = state.pagePath();
    record.pageRecord = state.pageRecord();
    record.saved = state.ars();
    return record;
}

QString shownTime(const QDateTime &time) {
    return QLocale(QLocale::Chinese, QLocale::China).toString(time.toLocalTime(), QLocale::ShortFormat);
}

RecoveryWindow::Entry damagedEntry(const QString &path, const QString &reason) {
    RecoveryWindow::Entry entry;
    entry.title = QStringLiteral("（已损坏，无法恢复）");
    entry.path = QDir::toNativeSeparators(path);
    entry.time = shownTime(QFileInfo(path).lastModified());
    entry.firstLine = reason;
    entry.damaged = true;
    return entry;
}

RecoveryWindow::Entry entryFor(const JournalRecord &record) {
    RecoveryWindow::Entry entry;
    if (record.kind == JournalRecord::Kind::Page) {
        entry.title = record.title.isEmpty() ? AppText::newProjectTitle : record.title;
        entry.path = QDir::toNativeSeparators(record.pagePath);
    } else {
        entry.title = QStringLiteral("我的语句");
        entry.path = QDir::toNativeSeparators(record.libraryPath);
    }
    entry.time = shownTime(record.time);
    entry.firstLine = JournalFile::firstLine(record);
    return entry;
}

} // namespace

RecoveryController::RecoveryController(CodeEditor *editor, AppState &state, RecoveryHost &host, QObject *parent)
    : QObject(parent), m_editor(editor), m_state(state), m_host(host),
      m_page(new PageJournal(
          editor, [&state] { return describeProject(state); }, recoveryFolder(), this)),
      m_statements(new StatementJournal(recoveryFolder(), this)) {
    // 不保存 alone does not remove the page's journal: the text may still stay in the editor (the
    // file dialog that follows is cancelled, or the end is refused later). The journal goes once
    // the editor no longer holds unsaved changes, or at a clean end.
    // A journal that cannot be written leaves the work unprotected: the user hears of it once, and
    // again only after a journal was written in between. The message waits for the event loop, so
    // that its own loop never runs inside the writer's news.
    for (JournalWriter *writer : {m_page->writer(), m_statements->writer()}) {
        connect(
            writer, &JournalWriter::failed, this,
            [this, writer](const QString &reason) { journalFailed(writer, reason); }, Qt::QueuedConnection);
        connect(writer, &JournalWriter::written, this, [this, writer] { m_failing.remove(writer); });
    }
}

void RecoveryController::journalFailed(JournalWriter *writer, const QString &reason) {
    if (m_failing.contains(writer))
        return;
    m_failing.insert(writer);
    prompts().message(
        QStringLiteral("无法写入恢复文件：%1\n程序意外退出时，尚未保存的修改将无法恢复。请尽快保存。").arg(reason),
        Prompts::Exclamation);
}

RecoveryController::~RecoveryController() {
    delete m_recover.data();
}

void RecoveryController::endCleanly() {
    m_page->release();
    m_statements->release();
    releaseOffered();
}

void RecoveryController::releaseOffered() {
    // Journals still offered stay for the next start; only the locks go.
    for (Offered &offered : m_offered)
        offered.journal.lock.reset();
    m_offered.clear();
}

void RecoveryController::offerRecovery() {
    if (m_recover)
        return;
    // A damaged journal is listed with the good ones, so that the user can let it go; one that is
    // kept comes back at the next start.
    for (OrphanJournal &journal : claimOrphanJournals(recoveryFolder())) {
        const JournalFile::Read read = JournalFile::readFile(journal.path);
        m_offered.push_back({std::move(journal), read.record, read.ok ? QString() : read.error});
    }
    if (m_offered.empty())
        return;

    m_recover = new RecoveryWindow;
    for (const Offered &offered : m_offered)
        m_recover->addEntry(offered.damage.isEmpty() ? entryFor(offered.record)
                                                     : damagedEntry(offered.journal.path, offered.damage));
    connect(m_recover, &RecoveryWindow::restoreRequested, this, &RecoveryController::restoreCurrent);
    connect(m_recover, &RecoveryWindow::discardRequested, this, &RecoveryController::discardCurrent);
    // Closed with entries left: they are offered again at the next start.
    connect(m_recover, &QObject::destroyed, this, &RecoveryController::releaseOffered);
    m_recover->show();
    m_recover->raise();
}

void RecoveryController::restoreCurrent() {
    if (m_offered.empty())
        return;
    Offered &offered = m_offered.front();
    if (!offered.damage.isEmpty())
        return; // nothing to restore
    const bool done =
        offered.record.kind == JournalRecord::Kind::Page ? restorePage(offered) : restoreStatements(offered);
    if (!done)
        return;
    m_offered.pop_front();
    if (m_recover)
        m_recover->removeCurrent();
}

bool RecoveryController::restorePage(Offered &offered) {
    // The page replaces the editor's text, so unsaved work there is asked about first.
    if (!m_host.confirmDiscardChanges())
        return false;
    const JournalRecord &record = offered.record;
    AppState &state = m_state;
    state.setPjtitle(record.title, AppState::Caption::TitleOnly);
    state.setCharset(record.charset);
    state.setProjectPath(record.projectPath);
    state.setPagePath(record.pagePath, record.pageRecord);
    state.setArs(record.saved);

    // The recovered text is an unsaved change of an empty page: the editor shows it as modified,
    // and undoing it goes back to the empty page.
    CodeEditor *editor = m_editor;
    editor->SendScintilla(QsciScintilla::SCI_SETUNDOCOLLECTION, 0UL);
    editor->SendScintilla(QsciScintilla::SCI_CLEARALL);
    editor->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    editor->SendScintilla(QsciScintilla::SCI_SETUNDOCOLLECTION, 1UL);
    // No undo may bring the editor back to an "unmodified" state: that would drop the journal and
    // let the program end without asking. A save point on a step that is then undone and replaced
    // by the recovered text can never be reached again.
    editor->SendScintilla(QsciScintilla::SCI_APPENDTEXT, 1UL, " ");
    editor->SendScintilla(QsciScintilla::SCI_SETSAVEPOINT);
    editor->SendScintilla(QsciScintilla::SCI_UNDO);
    // The journal it came from stays until the work is saved or let go.
    m_page->adopt(offered.journal.path, std::move(offered.journal.lock));
    editor->SendScintilla(QsciScintilla::SCI_APPENDTEXT, static_cast<unsigned long>(record.text.size()),
                          record.text.constData());
    editor->SendScintilla(QsciScintilla::SCI_GOTOPOS, 0UL);
    return true;
}

bool RecoveryController::restoreStatements(Offered &offered) {
    // The window's additions and removals are applied to the statement file as it is now.
    const Status saved =
        StatementStore::saveMerged(favDatPath(), favDatFallbackPath(), offered.record.base, offered.record.mine);
    if (!saved.ok()) {
        prompts().message(QStringLiteral("无法恢复语句列表：写入文件 %1 失败（%2）。恢复文件已保留。")
                              .arg(QDir::toNativeSeparators(favDatPath()), saved.error()),
                          Prompts::Critical);
        return false;
    }
    removeJournal(offered.journal);
    return true;
}

void RecoveryController::discardCurrent() {
    if (m_offered.empty())
        return;
    const QString question = m_offered.front().damage.isEmpty()
                                 ? QStringLiteral("确定要丢弃这份未保存的工作吗？丢弃后将无法找回。")
                                 : QStringLiteral("确定要丢弃这个已损坏的恢复文件吗？它将被删除。");
    const int choice =
        prompts().choose(question, {QStringLiteral("丢弃"), QStringLiteral("取消")}, Prompts::Exclamation);
    if (choice != 0)
        return;
    removeJournal(m_offered.front().journal);
    m_offered.pop_front();
    if (m_recover)
        m_recover->removeCurrent();
}
