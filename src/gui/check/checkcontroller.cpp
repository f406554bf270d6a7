#include "checkcontroller.h"

#include "gui/check/checkhost.h"
#include "gui/check/checkwindow.h"
#include "gui/check/lookalikemarker.h"
#include "gui/common/singlewindow.h"
#include "gui/editor/codeeditor.h"

#include <QTabWidget>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Look-alikes are read in pieces of about this many bytes, so that the window stays usable
// while a large page is checked.
constexpr long scanPiece = 1 << 20;
// While the editor has not yet styled the rest of the page, look again after this long.
constexpr int styleWaitMs = 50;

// The text around a place on its line, with the place itself between 【】.
QString around(const QString &text, int offset, int length) {
    constexpr int reach = 12;
    int from = offset;
    while (from > 0 && offset - from < reach && text[from - 1] != u'\n' && text[from - 1] != u'\r')
        --from;
    int to = offset + length;
    while (to < text.size() && to - offset - length < reach && text[to] != u'\n' && text[to] != u'\r')
        ++to;
    return text.mid(from, offset - from) + u'【' + text.mid(offset, length) + u'】' +
           text.mid(offset + length, to - offset - length);
}

CheckProblem structureRow(const StructureIssue &s) {
    return CheckProblem{s.line, s.column, s.offset, s.kindName(), s.message, false, QChar()};
}

} // namespace

CheckController::CheckController(CodeEditor *editor, CheckHost &host, QObject *parent)
    : QObject(parent), m_host(host), m_editor(editor), m_marker(new LookAlikeMarker(editor)) {
    m_scanTimer.setSingleShot(true);
    connect(&m_scanTimer, &QTimer::timeout, this, &CheckController::scanStep);
    // After an edit the window follows the page once the user pauses.
    m_recheckTimer.setSingleShot(true);
    m_recheckTimer.setInterval(1000);
    connect(&m_recheckTimer, &QTimer::timeout, this, &CheckController::recheck);
    connect(&m_structure, &QFutureWatcher<QList<StructureIssue>>::finished, this, &CheckController::structureFinished);
    connect(m_editor, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char *, int length, int linesAdded) {
                textModified(position, type, length, linesAdded);
            });
}

CheckController::~CheckController() {
    delete m_check;
    m_structure.waitForFinished();
}

void CheckController::showCheck() {
    showOnce(
        m_check, [] { return new CheckWindow; },
        [this](CheckWindow *w) {
            connect(w, &CheckWindow::rowActivated, this, &CheckController::jumpTo);
            connect(w, &CheckWindow::fixSelectedClicked, this, &CheckController::fixSelected);
            connect(w, &CheckWindow::fixAllClicked, this, &CheckController::fixAll);
            connect(w, &QObject::destroyed, this, &CheckController::forget);
        });
    recheck();
}

void CheckController::forget() {
    m_scanTimer.stop();
    m_recheckTimer.stop();
    m_scanning = false;
    m_lookAlikeRows.clear();
    m_structureRows.clear();
    m_rowEdits.clear();
    m_lookAlikesValid = 0;
    m_text.clear();
    m_lookAlikesDone = m_structureDone = true;
}

void CheckController::textModified(int position, int type, int length, int linesAdded) {
    CodeEditor *e = m_editor;
    if (!e || (!m_check && !m_structureRunning))
        return;
    if (type & QsciScintillaBase::SC_MOD_BEFOREDELETE) {
        // Afterwards the removed text is gone, and with it its length in UTF-16 units.
        m_deleteStart = e->offsetOfPosition(position);
        m_deleteEnd = e->offsetOfPosition(position + length);
        return;
    }
    const bool inserted = type & QsciScintillaBase::SC_MOD_INSERTTEXT;
    if (!inserted && !(type & QsciScintillaBase::SC_MOD_DELETETEXT))
        return;
    PageEdit edit;
    if (inserted) {
        edit.offset = e->offsetOfPosition(position);
        edit.inserted = e->offsetOfPosition(position + length) - edit.offset;
    } else {
        edit.offset = m_deleteStart;
        edit.removed = m_deleteEnd - m_deleteStart;
    }
    edit.linesAdded = linesAdded;
    const long endLine = e->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION,
                                          static_cast<unsigned long>(inserted ? position + length : position));
    edit.endLine = int(endLine) + 1;
    edit.endLineStart =
        int(e->SendScintilla(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(endLine),
                             QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16));
    if (m_structureRunning)
        m_editsSinceTidy.append(edit);
    if (!m_check)
        return;
    // The lexer's styles before the line of the edit stay as they were, and so do the
    // look-alikes found there; from that line on they are looked for again.
    if (m_lookAlikesValid >= edit.offset) {
        const long line =
            e->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
        m_lookAlikesValid =
            int(e->SendScintilla(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line),
                                 QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16));
    }
    // The window's rows follow at once; the halves kept here only when they are next used, so
    // that a keystroke moves the rows once.
    m_rowEdits.append(edit);
    m_check->applyEdit(edit);
    m_scanTimer.stop();
    m_scanning = false;
    m_lookAlikesDone = m_structureDone = false;
    m_check->setStatus(QStringLiteral("网页已修改，稍后重新检查…"));
    m_recheckTimer.start();
}

void CheckController::settleRows() {
    for (const PageEdit &edit : std::as_const(m_rowEdits)) {
        CheckProblems::apply(m_lookAlikeRows, edit);
        CheckProblems::apply(m_structureRows, edit);
    }
    m_rowEdits.clear();
}

void CheckController::recheck() {
    m_recheckTimer.stop();
    if (!m_check || !m_editor)
        return;
    m_text = m_editor->wholeText();
    m_lookAlikesDone = m_structureDone = false;
    m_check->setStatus(QStringLiteral("正在检查…"));
    // One Tidy pass at a time; when one is running, the newest text follows it.
    if (m_structureRunning)
        m_structureWanted = true;
    else
        startStructure(m_text);
    m_scanPosition = m_editor->positionOfOffset(m_lookAlikesValid);
    m_scanning = true;
    scanStep();
}

void CheckController::startStructure(const QString &text) {
    m_structureRunning = true;
    m_structureWanted = false;
    m_editsSinceTidy.clear();
    m_structure.setFuture(QtConcurrent::run(&StructureCheck::run, text));
}

void CheckController::structureFinished() {
    m_structureRunning = false;
    const bool current = m_editsSinceTidy.isEmpty();
    if (!m_check || !m_editor) {
        m_editsSinceTidy.clear();
        m_structureWanted = false;
        return;
    }
    const QList<StructureIssue> issues = m_structure.result();
    QList<CheckProblem> rows;
    rows.reserve(issues.size());
    for (const StructureIssue &s : issues)
        rows.append(structureRow(s));
    // The page was edited while Tidy read it: what it found in the unchanged parts still
    // holds there and is shown until the next pass ends.
    for (const PageEdit &edit : std::as_const(m_editsSinceTidy))
        CheckProblems::apply(rows, edit);
    m_editsSinceTidy.clear();
    settleRows();
    m_structureRows = rows;
    if (m_structureWanted && !current)
        startStructure(m_editor->wholeText());
    else
        m_structureDone = current;
    m_structureWanted = false;
    publish();
}

void CheckController::scanStep() {
    CodeEditor *e = m_editor;
    if (!e || !m_check || !m_scanning)
        return;
    const long length = e->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    long end = qMin(length, m_scanPosition + scanPiece);
    if (end < length) {
        // A piece ends at a line start, so that no tag is cut in two (unless a line is that long).
        const long lineStart = e->SendScintilla(
            QsciScintillaBase::SCI_POSITIONFROMLINE,
            e->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(end)));
        if (lineStart > m_scanPosition)
            end = lineStart;
    }
    // Only what the editor has styled is read: it styles the rest of the page while idle.
    long styled = 0;
    const QList<LookAlike> found = LookAlikeMarker::scan(e, m_scanPosition, end, &styled);
    if (styled > m_scanPosition) {
        settleRows();
        QList<CheckProblem> rows;
        rows.reserve(found.size());
        for (const LookAlike &m : found) {
            const long line =
                e->SendScintilla(QsciScintillaBase::SCI_LINEFROMINDEXPOSITION, static_cast<unsigned long>(m.offset),
                                 QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16);
            const long lineStart =
                e->SendScintilla(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line),
                                 QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16);
            rows.append(
                CheckProblem{int(line) + 1, int(m.offset - lineStart) + 1, m.offset, LookAlikes::kindName(m.character),
                             LookAlikes::explanation(m.character) + QStringLiteral("：") + around(m_text, m.offset, 1),
                             true, m.character});
        }
        // The rows found replace those kept from before for the same stretch of the page.
        const int to = e->offsetOfPosition(styled);
        auto before = [](const CheckProblem &p, int offset) { return p.offset < offset; };
        const auto first = std::lower_bound(m_lookAlikeRows.begin(), m_lookAlikeRows.end(), m_lookAlikesValid, before);
        const auto last = std::lower_bound(first, m_lookAlikeRows.end(), to, before);
        const qsizetype at = first - m_lookAlikeRows.begin();
        m_lookAlikeRows.erase(first, last);
        m_lookAlikeRows.insert(at, rows.size(), CheckProblem());
        std::move(rows.begin(), rows.end(), m_lookAlikeRows.begin() + at);
        m_lookAlikesValid = to;
        m_scanPosition = styled;
    }
    if (m_scanPosition >= length) {
        m_scanning = false;
        m_lookAlikesDone = true;
        publish();
        return;
    }
    m_scanTimer.start(styled >= end ? 0 : styleWaitMs);
}

void CheckController::publish() {
    if (!m_check)
        return;
    settleRows();
    m_check->setProblems(CheckProblems::merged(m_structureRows, m_lookAlikeRows));
    if (m_recheckTimer.isActive())
        return; // the page was edited since: the status says so
    if (isChecking()) {
        m_check->setStatus(m_lookAlikesDone ? QStringLiteral("正在检查结构…") : QStringLiteral("正在检查…"));
        return;
    }
    const qsizetype count = m_lookAlikeRows.size() + m_structureRows.size();
    m_check->setStatus(count == 0 ? QStringLiteral("没有发现问题")
                                  : QStringLiteral("共 %1 个问题（%2 个全角字符，%3 个结构警告）")
                                        .arg(count)
                                        .arg(m_lookAlikeRows.size())
                                        .arg(m_structureRows.size()));
    emit checkFinished();
}

void CheckController::jumpTo(int row) {
    if (!m_check || !m_editor || row < 0 || row >= m_check->problems().size())
        return;
    const CheckProblem &p = m_check->problems().at(row);
    m_host.showEditor();
    m_editor->selectRange(p.offset, p.fixable ? 1 : 0);
    m_editor->SendScintilla(QsciScintillaBase::SCI_SCROLLRANGE, m_editor->positionOfOffset(p.offset + 1),
                            m_editor->positionOfOffset(p.offset));
    m_editor->window()->activateWindow();
    m_editor->setFocus();
}

void CheckController::fixSelected() {
    if (!m_check)
        return;
    QList<LookAlike> marks;
    for (int row : m_check->selectedRows()) {
        const CheckProblem &p = m_check->problems().at(row);
        if (p.fixable)
            marks.append(LookAlike{p.offset, p.character});
    }
    fix(marks);
}

void CheckController::fixAll() {
    if (!m_check)
        return;
    QList<LookAlike> marks;
    for (const CheckProblem &p : m_check->problems())
        if (p.fixable)
            marks.append(LookAlike{p.offset, p.character});
    fix(marks);
}

void CheckController::fix(QList<LookAlike> marks) {
    CodeEditor *e = m_editor;
    if (!e || marks.isEmpty())
        return;
    std::sort(marks.begin(), marks.end(), [](const LookAlike &a, const LookAlike &b) { return a.offset < b.offset; });
    // One change over the span from the first look-alike to the last: one undo step, and far
    // cheaper on a large page than a change each. Each character is checked to be still there.
    const int first = marks.first().offset;
    const long start = e->positionOfOffset(first);
    const long end = e->positionOfOffset(marks.last().offset + 1);
    const auto *bytes =
        reinterpret_cast<const char *>(e->SendScintilla(QsciScintillaBase::SCI_GETRANGEPOINTER, start, end - start));
    if (!bytes)
        return;
    for (LookAlike &m : marks)
        m.offset -= first;
    const QByteArray replacement = LookAlikes::fixed(QString::fromUtf8(bytes, end - start), marks).toUtf8();
    const long firstLine = e->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
    e->beginUndoAction();
    e->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, static_cast<unsigned long>(start), end);
    e->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<unsigned long>(replacement.size()),
                     replacement.constData());
    e->endUndoAction();
    e->SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(firstLine));
    // The offsets after a fix are those of the fixed page: check it again at once.
    recheck();
}
