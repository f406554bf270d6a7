#include "checkcontroller.h"

#include "gui/app/codeeditor.h"
#include "gui/app/frmmain.h"
#include "gui/app/singlewindow.h"
#include "gui/check/frmcheck.h"
#include "gui/check/lookalikemarker.h"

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

} // namespace

CheckController::CheckController(FrmMain *window)
    : QObject(window), m_window(window), m_editor(window->editor()), m_marker(new LookAlikeMarker(window->editor())) {
    m_scanTimer.setSingleShot(true);
    connect(&m_scanTimer, &QTimer::timeout, this, &CheckController::scanStep);
    // After an edit the window follows the page once the user pauses.
    m_recheckTimer.setSingleShot(true);
    m_recheckTimer.setInterval(1000);
    connect(&m_recheckTimer, &QTimer::timeout, this, &CheckController::recheck);
    connect(&m_structure, &QFutureWatcher<QList<StructureIssue>>::finished, this, &CheckController::structureFinished);
    connect(m_editor, &QsciScintillaBase::SCN_MODIFIED, this, [this](int, int type) {
        if (!m_check || !(type & (QsciScintillaBase::SC_MOD_INSERTTEXT | QsciScintillaBase::SC_MOD_DELETETEXT)))
            return;
        // What was found so far no longer matches the page.
        ++m_generation;
        m_scanTimer.stop();
        m_lookAlikesDone = m_structureDone = false;
        m_check->setStatus(QStringLiteral("网页已修改，稍后重新检查…"));
        m_recheckTimer.start();
    });
}

CheckController::~CheckController() {
    delete m_check;
    m_structure.waitForFinished();
}

void CheckController::showCheck() {
    showOnce(
        m_check, [] { return new FrmCheck; },
        [this](FrmCheck *w) {
            connect(w, &FrmCheck::rowActivated, this, &CheckController::jumpTo);
            connect(w, &FrmCheck::fixSelectedClicked, this, &CheckController::fixSelected);
            connect(w, &FrmCheck::fixAllClicked, this, &CheckController::fixAll);
            connect(w, &QObject::destroyed, this, [this] {
                m_scanTimer.stop();
                m_recheckTimer.stop();
            });
        });
    recheck();
}

void CheckController::recheck() {
    m_recheckTimer.stop();
    if (!m_check || !m_editor)
        return;
    ++m_generation;
    m_text = m_editor->wholeText();
    m_lookAlikes.clear();
    m_issues.clear();
    m_scanPosition = 0;
    m_lookAlikesDone = m_structureDone = false;
    m_check->setProblems({});
    m_check->setStatus(QStringLiteral("正在检查…"));
    // One Tidy run at a time; a run for an older text finishes unseen and the newest follows.
    m_structureWanted = true;
    if (!m_structureRunning) {
        m_structureRunning = true;
        m_structureWanted = false;
        const int generation = m_generation;
        m_structure.setProperty("generation", generation);
        m_structure.setFuture(QtConcurrent::run(&StructureCheck::run, m_text));
    }
    scanStep();
}

void CheckController::structureFinished() {
    m_structureRunning = false;
    if (m_structureWanted) {
        m_structureWanted = false;
        m_structureRunning = true;
        m_structure.setProperty("generation", m_generation);
        m_structure.setFuture(QtConcurrent::run(&StructureCheck::run, m_text));
        return;
    }
    if (m_structure.property("generation").toInt() != m_generation)
        return;
    m_issues = m_structure.result();
    m_structureDone = true;
    publish();
}

void CheckController::scanStep() {
    CodeEditor *e = m_editor;
    if (!e || !m_check)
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
    m_lookAlikes += LookAlikeMarker::scan(e, m_scanPosition, end, &styled);
    m_scanPosition = qMax(m_scanPosition, styled);
    if (m_scanPosition >= length) {
        m_lookAlikesDone = true;
        publish();
        return;
    }
    m_scanTimer.start(styled >= end ? 0 : styleWaitMs);
}

void CheckController::publish() {
    if (!m_check)
        return;
    if (isChecking()) {
        m_check->setStatus(m_lookAlikesDone ? QStringLiteral("正在检查结构…") : QStringLiteral("正在检查…"));
        return;
    }
    QList<CheckProblem> problems;
    problems.reserve(m_lookAlikes.size() + m_issues.size());
    for (const StructureIssue &s : m_issues)
        problems.append(CheckProblem{s.line, s.column, s.offset, s.kindName(), s.message, false});
    // Line and column of each look-alike, in one pass as they come in order.
    int line = 1;
    qsizetype lineStart = 0, at = 0;
    for (const LookAlike &m : m_lookAlikes) {
        for (; at < m.offset && at < m_text.size(); ++at) {
            const QChar c = m_text[at];
            if (c == u'\n' || (c == u'\r' && (at + 1 >= m_text.size() || m_text[at + 1] != u'\n'))) {
                ++line;
                lineStart = at + 1;
            }
        }
        problems.append(CheckProblem{
            line, int(m.offset - lineStart) + 1, m.offset, LookAlikes::kindName(m.character),
            LookAlikes::explanation(m.character) + QStringLiteral("：") + around(m_text, m.offset, 1), true});
    }
    std::stable_sort(problems.begin(), problems.end(),
                     [](const CheckProblem &a, const CheckProblem &b) { return a.offset < b.offset; });
    m_check->setProblems(problems);
    m_check->setStatus(problems.isEmpty() ? QStringLiteral("没有发现问题")
                                          : QStringLiteral("共 %1 个问题（%2 个全角字符，%3 个结构警告）")
                                                .arg(problems.size())
                                                .arg(m_lookAlikes.size())
                                                .arg(m_issues.size()));
    emit checkFinished();
}

void CheckController::jumpTo(int row) {
    if (!m_check || !m_editor || row < 0 || row >= m_check->problems().size())
        return;
    const CheckProblem &p = m_check->problems().at(row);
    m_window->tabStrip()->setCurrentIndex(0);
    m_editor->selectRange(p.offset, p.fixable ? 1 : 0);
    m_editor->SendScintilla(QsciScintillaBase::SCI_SCROLLRANGE, m_editor->positionOfOffset(p.offset + 1),
                            m_editor->positionOfOffset(p.offset));
    m_window->activateWindow();
    m_editor->setFocus();
}

void CheckController::fixSelected() {
    if (!m_check)
        return;
    QList<LookAlike> marks;
    for (int row : m_check->selectedRows()) {
        const CheckProblem &p = m_check->problems().at(row);
        if (p.fixable)
            marks.append(LookAlike{p.offset, m_text.at(p.offset)});
    }
    fix(marks);
}

void CheckController::fixAll() {
    fix(m_lookAlikes);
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
