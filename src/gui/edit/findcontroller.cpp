#include "findcontroller.h"

#include "gui/common/qtprompts.h"
#include "gui/common/singlewindow.h"
#include "gui/edit/findwindow.h"
#include "gui/editor/codeeditor.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>

namespace {

// UTF-8 length of a piece of text, for turning offsets in a piece into the editor's positions.
long utf8Length(QStringView text) {
    long bytes = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : QChar::isHighSurrogate(u) ? 4 : QChar::isLowSurrogate(u) ? 0 : 3;
    }
    return bytes;
}

// The highlight looks at most this much text around the view (a page of one long line).
constexpr long highlightLimit = 1 << 20;

} // namespace

// A 全部替换 in the making: what the working thread reads and writes, and how it ends.
struct FindController::ReplaceJob {
    explicit ReplaceJob(const SearchQuery &query) : search(query) {}

    // On the working thread.
    void run() {
        result = search.replaceAll(text, start, end, replaceTemplate, [this](int at) {
            reached.store(at, std::memory_order_relaxed);
            if (probe)
                probe();
            return !cancel.load();
        });
        // The copy of the page goes as soon as the new text is complete.
        text = QString();
    }

    const TextSearch search;
    QString text;
    int start = 0;
    int end = 0;
    QString replaceTemplate;
    std::function<void()> probe;
    std::atomic<bool> cancel{false};
    std::atomic<int> reached{0};
    ReplaceAllResult result;

    // Working out the new text counts for this share of the progress, the editor taking it
    // for the rest.
    static constexpr int computeShare = 300;

    // On the user-interface thread.
    bool abandoned = false; // ended without changing the page
    QString why;            // what the status says then (empty: nothing, the window is closing)
    QElapsedTimer clock;    // since the command
};

FindController::FindController(CodeEditor *editor, QWidget *window) : QObject(window), m_editor(editor) {
    auto key = [this, window](const QKeySequence &keys, const char *name, void (FindController::*slot)()) {
        auto *action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, slot);
        window->addAction(action);
        return action;
    };
    m_nextAction = key(QKeySequence(Qt::Key_F3), "kFindNext", &FindController::findNext);
    m_previousAction = key(QKeySequence(Qt::SHIFT | Qt::Key_F3), "kFindPrevious", &FindController::findPrevious);
    m_replaceAction = key(QKeySequence(Qt::CTRL | Qt::Key_H), "kReplace", &FindController::showReplace);

    m_editor->SendScintilla(QsciScintillaBase::SCI_INDICSETSTYLE, matchIndicator, QsciScintillaBase::INDIC_ROUNDBOX);
    m_editor->SendScintilla(QsciScintillaBase::SCI_INDICSETFORE, matchIndicator, 0x00a5ff); // BGR: orange
    m_editor->SendScintilla(QsciScintillaBase::SCI_INDICSETALPHA, matchIndicator, 90);
    m_editor->SendScintilla(QsciScintillaBase::SCI_INDICSETUNDER, matchIndicator, 1);

    m_highlightTimer.setSingleShot(true);
    m_highlightTimer.setInterval(0);
    connect(&m_highlightTimer, &QTimer::timeout, this, &FindController::highlightVisible);
    connect(m_editor, &CodeEditor::textChanged, this, [this] {
        invalidate();
        scheduleHighlight();
        // The new text was worked out from the page as it was.
        abandonReplaceAll(QStringLiteral("页面已改动，全部替换已取消"));
    });
    m_progressTimer.setInterval(100);
    connect(&m_progressTimer, &QTimer::timeout, this, &FindController::showReplaceProgress);
    connect(m_editor, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        if (updated & (QsciScintillaBase::SC_UPDATE_V_SCROLL | QsciScintillaBase::SC_UPDATE_H_SCROLL))
            scheduleHighlight();
    });
}

FindController::~FindController() {
    if (m_job) {
        m_job->cancel = true;
        m_worker->wait();
        delete m_worker; // no event loop may come to its deleteLater
    }
    // The editor may already be gone: the window must not clear its marks on the way out.
    if (m_find) {
        disconnect(m_find, nullptr, this, nullptr);
        delete m_find;
    }
}

FindWindow *FindController::findWindow() const {
    return m_find;
}

QList<QAction *> FindController::keyActions() const {
    return {m_nextAction, m_previousAction, m_replaceAction};
}

FindWindow *FindController::openWindow() {
    return showOnce(
        m_find, [] { return new FindWindow; },
        [this](FindWindow *w) {
            w->setHistory(m_findHistory, m_replaceHistory);
            w->setQuery(m_query, m_inSelection, m_wrap);
            w->setReplaceText(m_replaceText);
            w->addActions(keyActions());
            connect(w, &FindWindow::findNextClicked, this, &FindController::findNext);
            connect(w, &FindWindow::findPreviousClicked, this, &FindController::findPrevious);
            connect(w, &FindWindow::replaceClicked, this, &FindController::replace);
            connect(w, &FindWindow::replaceAllClicked, this, &FindController::replaceAll);
            connect(w, &FindWindow::countClicked, this, &FindController::count);
            connect(w, &FindWindow::inSelectionChecked, this, &FindController::takeSelectionAsRange);
            connect(w, &FindWindow::queryChanged, this, [this] {
                invalidate();
                scheduleHighlight();
            });
            connect(w, &FindWindow::cancelClicked, this,
                    [this] { abandonReplaceAll(QStringLiteral("已取消全部替换，页面未改动")); });
            connect(w, &FindWindow::closing, this, &FindController::takeFromWindow);
            connect(w, &FindWindow::closing, this, [this] { abandonReplaceAll({}); });
            connect(w, &QObject::destroyed, this, [this] {
                m_highlightTimer.stop();
                clearHighlight();
            });
        });
}

void FindController::showFind() {
    FindWindow *w = openWindow();
    const QString selected = m_editor->selectedText();
    if (!selected.isEmpty() && !selected.contains(u'\n') && !selected.contains(u'\r'))
        w->setFindText(selected);
    w->focusFind();
    scheduleHighlight();
}

void FindController::showReplace() {
    openWindow()->focusReplace();
    scheduleHighlight();
}

void FindController::takeFromWindow() {
    if (!m_find)
        return;
    m_query = m_find->query();
    m_replaceText = m_find->replaceText();
    m_inSelection = m_find->inSelection();
    m_wrap = m_find->wrapAround();
}

bool FindController::takeQuery() {
    takeFromWindow();
    if (m_query.pattern.isEmpty() && !m_find) {
        // F3 before anything was searched: ask what to find.
        showFind();
        return false;
    }
    const TextSearch search(m_query);
    if (!search.isValid()) {
        report(search.errorText());
        return false;
    }
    return true;
}

void FindController::remember() {
    rememberEntry(m_findHistory, m_query.pattern);
    rememberEntry(m_replaceHistory, m_replaceText);
    if (m_find)
        m_find->setHistory(m_findHistory, m_replaceHistory);
}

void FindController::report(const QString &text) {
    if (m_find)
        m_find->setStatus(text);
}

QString FindController::notFoundText() const {
    return QStringLiteral("找不到“%1”").arg(m_query.pattern);
}

QString FindController::tooComplexText(int stoppedAt) const {
    const long line =
        m_editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, m_editor->positionOfOffset(stoppedAt));
    return QStringLiteral("表达式过于复杂，在第 %1 行停止").arg(line + 1);
}

void FindController::takeSelectionAsRange() {
    m_rangeStart = m_editor->caretOffset();
    m_rangeEnd = m_rangeStart + m_editor->selectionLength();
    invalidate();
}

void FindController::searchRange(int length, int &start, int &end) const {
    if (m_inSelection) {
        start = qBound(0, m_rangeStart, length);
        end = qBound(start, m_rangeEnd, length);
    } else {
        start = 0;
        end = length;
    }
}

void FindController::invalidate() {
    m_matchesValid = false;
    m_text.clear();
    m_matches.clear();
    m_stoppedAt = -1;
}

void FindController::updateMatches() {
    if (m_matchesValid)
        return;
    m_text = m_editor->wholeText();
    int start = 0, end = 0;
    searchRange(int(m_text.size()), start, end);
    m_matches = TextSearch(m_query).findAll(m_text, start, end, &m_stoppedAt);
    m_matchesValid = true;
}

void FindController::findNext() {
    find(false);
}

void FindController::findPrevious() {
    find(true);
}

void FindController::find(bool backwards) {
    if (!takeQuery())
        return;
    remember();
    updateMatches();
    const int selectionStart = m_editor->caretOffset();
    const int selectionLength = m_editor->selectionLength();
    const int from = backwards ? selectionStart : selectionStart + selectionLength;
    // An empty match that was just found is passed over, or the search would stand still.
    const bool skipEmpty = selectionLength == 0 && m_lastSelected == TextMatch{selectionStart, 0};
    if (m_stoppedAt >= 0) {
        findAroundStop(backwards, from, skipEmpty);
        return;
    }
    int index =
        backwards ? TextSearch::indexOfPrevious(m_matches, from) : TextSearch::indexOfNext(m_matches, from, skipEmpty);
    bool wrapped = false;
    if (index < 0 && m_wrap && !m_matches.isEmpty()) {
        index = backwards ? int(m_matches.size()) - 1 : 0;
        wrapped = true;
    }
    if (index < 0) {
        report(m_matches.isEmpty() ? notFoundText()
                                   : (backwards ? QStringLiteral("已到开头，前面找不到“%1”")
                                                : QStringLiteral("已到末尾，后面找不到“%1”"))
                                         .arg(m_query.pattern));
        return;
    }
    select(m_matches[index]);
    QString status = QStringLiteral("第 %1 个，共 %2 个").arg(index + 1).arg(m_matches.size());
    if (wrapped)
        status += backwards ? QStringLiteral("（已从末尾重新开始）") : QStringLiteral("（已从头重新开始）");
    report(status);
}

void FindController::select(const TextMatch &m) {
    m_lastSelected = m;
    m_editor->selectRange(m.start, m.length);
    // The start of the match in view first, then as much of it as fits.
    m_editor->SendScintilla(QsciScintillaBase::SCI_SCROLLRANGE, m_editor->positionOfOffset(m.end()),
                            m_editor->positionOfOffset(m.start));
    scheduleHighlight();
}

void FindController::findAroundStop(bool backwards, int from, bool skipEmpty) {
    // The caret may be past the place where counting stopped: search from it afresh. A search
    // that runs into that place (or another one) stops there too.
    int start = 0, end = 0;
    searchRange(int(m_text.size()), start, end);
    bool wrapped = false;
    int stoppedAt = -1;
    const TextMatch m =
        TextSearch(m_query).find(m_text, from, start, end, backwards, m_wrap, skipEmpty, &wrapped, &stoppedAt);
    if (!m.isValid()) {
        report(stoppedAt >= 0 ? tooComplexText(stoppedAt)
                              : (backwards ? QStringLiteral("已到开头，前面找不到“%1”")
                                           : QStringLiteral("已到末尾，后面找不到“%1”"))
                                    .arg(m_query.pattern));
        return;
    }
    select(m);
    // The list holds every match before the stop, so those have their number.
    const int index = TextSearch::indexOfNext(m_matches, m.start);
    QString status =
        index >= 0 && m_matches[index] == m ? QStringLiteral("第 %1 个").arg(index + 1) : QStringLiteral("已找到");
    status += QStringLiteral("（计数时%1）").arg(tooComplexText(m_stoppedAt));
    if (wrapped)
        status += backwards ? QStringLiteral("（已从末尾重新开始）") : QStringLiteral("（已从头重新开始）");
    report(status);
}

void FindController::replace() {
    if (!takeQuery())
        return;
    remember();
    updateMatches();
    const TextMatch selected{m_editor->caretOffset(), m_editor->selectionLength()};
    const int index = TextSearch::indexOfNext(m_matches, selected.start);
    int start = 0, end = 0;
    searchRange(int(m_text.size()), start, end);
    // Only a selection that is a match is replaced; otherwise this finds the next one first.
    // Past the place where the list stopped, the search is asked at the selection itself.
    const bool isMatch = (index >= 0 && m_matches[index] == selected) ||
                         (m_stoppedAt >= 0 && selected.start >= m_stoppedAt &&
                          TextSearch(m_query).findNext(m_text, selected.start, start, end) == selected);
    if (isMatch) {
        const QString with = TextSearch(m_query).replacementFor(m_text, selected, m_replaceText, end);
        m_editor->replaceSelection(with);
        if (m_inSelection)
            m_rangeEnd += int(with.size()) - selected.length;
        m_lastSelected = selected.length == 0 ? TextMatch{selected.start + int(with.size()), 0} : TextMatch();
    }
    find(false);
}

void FindController::replaceAll() {
    if (m_job || !takeQuery())
        return;
    remember();
    // The job's copy of the page is the only one: the list of matches and its text go.
    invalidate();
    auto job = std::make_shared<ReplaceJob>(m_query);
    job->clock.start();
    job->text = m_editor->wholeText();
    searchRange(int(job->text.size()), job->start, job->end);
    job->reached = job->start;
    job->replaceTemplate = m_replaceText;
    job->probe = m_probe;

    m_job = job;
    m_worker = QThread::create([job] { job->run(); });
    connect(m_worker, &QThread::finished, this, [this, job] {
        if (m_job == job)
            finishReplaceAll();
    });
    connect(m_worker, &QThread::finished, m_worker, &QObject::deleteLater);
    m_worker->start();
    // Most pages are done at once; only a long one shows its progress and lets the user go on.
    if (m_worker->wait(QDeadlineTimer(qMax(qint64(0), m_progressDelay - job->clock.elapsed())))) {
        finishReplaceAll();
        return;
    }
    report(QStringLiteral("正在全部替换…"));
    showReplaceProgress();
    m_progressTimer.start();
}

void FindController::showReplaceProgress() {
    if (!m_job || !m_find)
        return;
    const qint64 span = qMax(1, m_job->end - m_job->start);
    m_find->showProgress(int((m_job->reached.load() - m_job->start) * ReplaceJob::computeShare / span));
}

void FindController::abandonReplaceAll(const QString &why) {
    if (!m_job || m_job->cancel)
        return;
    m_job->cancel = true;
    m_job->abandoned = true;
    m_job->why = why;
    if (!why.isEmpty())
        report(QStringLiteral("正在取消…"));
}

void FindController::finishReplaceAll() {
    const std::shared_ptr<ReplaceJob> job = std::move(m_job);
    m_job.reset();
    m_worker = nullptr;
    m_progressTimer.stop();
    const ReplaceAllResult &r = job->result;
    if (job->abandoned) {
        if (!job->why.isEmpty())
            report(job->why);
    } else if (r.stoppedAt >= 0) {
        report(tooComplexText(r.stoppedAt) + QStringLiteral("，未替换"));
    } else if (r.count == 0) {
        report(notFoundText());
    } else {
        applyReplaceAll(*job);
    }
    if (m_find)
        m_find->endProgress();
    emit replaceAllFinished();
}

void FindController::applyReplaceAll(ReplaceJob &job) {
    ReplaceAllResult &r = job.result;
    // The page is as it was when the job started (an edit would have ended it); the caret and
    // the view may have moved meanwhile and are taken now.
    const int selectionStart = m_editor->caretOffset();
    const int selectionEnd = selectionStart + m_editor->selectionLength();
    const long firstLine = m_editor->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
    const long xOffset = m_editor->SendScintilla(QsciScintillaBase::SCI_GETXOFFSET);
    // One undo step. From the last piece to the first, so that the offsets of those still to
    // come hold; each piece's text goes once the editor has it.
    m_editor->beginUndoAction();
    const qsizetype pieces = r.pieces.size();
    for (qsizetype i = pieces - 1; i >= 0; --i) {
        // The editor takes a while on a long page as well: the progress shows on there, but
        // without letting events run (the page is only half changed) and past cancelling.
        if (m_find && job.clock.elapsed() >= m_progressDelay) {
            const qsizetype done = pieces - 1 - i;
            m_find->showProgress(int(ReplaceJob::computeShare + (1000 - ReplaceJob::computeShare) * done / pieces),
                                 false);
            m_find->setStatus(QStringLiteral("正在全部替换…"));
            m_find->repaint();
        }
        ReplaceAllResult::Piece &piece = r.pieces[i];
        const QByteArray bytes = piece.text.toUtf8();
        piece.text = QString();
        m_editor->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, m_editor->positionOfOffset(piece.start),
                                m_editor->positionOfOffset(piece.end));
        m_editor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<unsigned long>(bytes.size()),
                                bytes.constData());
    }
    m_editor->endUndoAction();

    if (m_inSelection) {
        // Nothing before the range changed; its end moved by the change in length.
        m_rangeEnd += r.newEnds.last() - r.oldMatches.last().end();
        m_editor->selectRange(m_rangeStart, m_rangeEnd - m_rangeStart);
    } else {
        const int newStart = r.mapOffset(selectionStart);
        m_editor->selectRange(newStart, r.mapOffset(selectionEnd) - newStart);
    }
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, firstLine);
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETXOFFSET, xOffset);
    m_lastSelected = TextMatch();
    report(QStringLiteral("已替换 %1 处").arg(r.count));
}

void FindController::count() {
    if (!takeQuery())
        return;
    remember();
    updateMatches();
    if (m_stoppedAt >= 0)
        report(QStringLiteral("%1，此前共 %2 个").arg(tooComplexText(m_stoppedAt)).arg(m_matches.size()));
    else
        report(m_matches.isEmpty() ? notFoundText() : QStringLiteral("共 %1 个").arg(m_matches.size()));
}

void FindController::goToLine() {
    const int lines = m_editor->lines();
    const QString answer =
        prompts().inputText(QStringLiteral("转到第几行（1 - %1）：").arg(lines), QStringLiteral("转到行"));
    if (answer.isEmpty())
        return;
    // Full-width digits, as a Chinese input method may type them, count as digits.
    bool ok = false;
    const int line = answer.normalized(QString::NormalizationForm_KC).trimmed().toInt(&ok);
    if (!ok || line < 1 || line > lines) {
        prompts().message(QStringLiteral("请输入 1 到 %1 之间的行号。").arg(lines), Prompts::Exclamation,
                          QStringLiteral("转到行"));
        return;
    }
    m_editor->SendScintilla(QsciScintillaBase::SCI_GOTOLINE, line - 1);
    const long onScreen = m_editor->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
    const long visible = m_editor->SendScintilla(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE, line - 1);
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, qMax(0L, visible - onScreen / 2));
    m_editor->setFocus();
}

void FindController::scheduleHighlight() {
    if (m_find)
        m_highlightTimer.start();
}

void FindController::clearHighlight() {
    if (!m_editor)
        return;
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, matchIndicator);
    m_editor->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, 0UL, m_editor->length());
}

void FindController::highlightVisible() {
    clearHighlight();
    if (!m_find)
        return;
    const TextSearch search(m_find->query());
    if (!search.isValid())
        return;
    // The lines in view and a few below, so that a match running off the bottom still shows.
    const long lineCount = m_editor->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);
    const long first = m_editor->SendScintilla(QsciScintillaBase::SCI_DOCLINEFROMVISIBLE,
                                               m_editor->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE));
    const long last = qMin(lineCount - 1, first + m_editor->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN) + 3);
    long startPos = m_editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, first);
    long endPos = m_editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, last + 1);
    if (endPos < 0 || last + 1 >= lineCount)
        endPos = m_editor->length();
    if (endPos - startPos > highlightLimit)
        endPos = m_editor->SendScintilla(QsciScintillaBase::SCI_POSITIONBEFORE, startPos + highlightLimit);
    const auto *bytes = reinterpret_cast<const char *>(
        m_editor->SendScintilla(QsciScintillaBase::SCI_GETRANGEPOINTER, startPos, endPos - startPos));
    const QString piece = QString::fromUtf8(bytes, endPos - startPos);
    const int pieceOffset = m_editor->offsetOfPosition(startPos);

    long position = startPos;
    int offset = 0;
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, matchIndicator);
    for (const TextMatch &m : search.findAll(piece, 0, int(piece.size()))) {
        if (m.length == 0)
            continue;
        if (m_find->inSelection() && (pieceOffset + m.start < m_rangeStart || pieceOffset + m.end() > m_rangeEnd))
            continue;
        position += utf8Length(QStringView(piece).mid(offset, m.start - offset));
        const long length = utf8Length(QStringView(piece).mid(m.start, m.length));
        m_editor->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, position, length);
        position += length;
        offset = m.end();
    }
}
