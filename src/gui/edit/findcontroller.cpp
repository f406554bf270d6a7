#include "findcontroller.h"

#include "gui/app/codeeditor.h"
#include "gui/app/frmmain.h"
#include "gui/app/qtprompts.h"
#include "gui/app/singlewindow.h"
#include "gui/edit/frmfind.h"

#include <QAction>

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

FindController::FindController(FrmMain *window) : QObject(window), m_window(window), m_editor(window->editor()) {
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
    });
    connect(m_editor, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        if (updated & (QsciScintillaBase::SC_UPDATE_V_SCROLL | QsciScintillaBase::SC_UPDATE_H_SCROLL))
            scheduleHighlight();
    });
}

FindController::~FindController() {
    // The editor may already be gone: the window must not clear its marks on the way out.
    if (m_find) {
        disconnect(m_find, nullptr, this, nullptr);
        delete m_find;
    }
}

FrmFind *FindController::findWindow() const {
    return m_find;
}

QList<QAction *> FindController::keyActions() const {
    return {m_nextAction, m_previousAction, m_replaceAction};
}

FrmFind *FindController::openWindow() {
    return showOnce(
        m_find, [] { return new FrmFind; },
        [this](FrmFind *w) {
            w->setHistory(m_findHistory, m_replaceHistory);
            w->setQuery(m_query, m_inSelection, m_wrap);
            w->setReplaceText(m_replaceText);
            w->addActions(keyActions());
            connect(w, &FrmFind::findNextClicked, this, &FindController::findNext);
            connect(w, &FrmFind::findPreviousClicked, this, &FindController::findPrevious);
            connect(w, &FrmFind::replaceClicked, this, &FindController::replace);
            connect(w, &FrmFind::replaceAllClicked, this, &FindController::replaceAll);
            connect(w, &FrmFind::countClicked, this, &FindController::count);
            connect(w, &FrmFind::inSelectionChecked, this, &FindController::takeSelectionAsRange);
            connect(w, &FrmFind::queryChanged, this, [this] {
                invalidate();
                scheduleHighlight();
            });
            connect(w, &FrmFind::closing, this, &FindController::takeFromWindow);
            connect(w, &QObject::destroyed, this, [this] {
                m_highlightTimer.stop();
                clearHighlight();
            });
        });
}

void FindController::showFind() {
    FrmFind *w = openWindow();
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

void FindController::takeSelectionAsRange() {
    m_rangeStart = m_editor->caretOffset();
    m_rangeEnd = m_rangeStart + m_editor->selectionLength();
    invalidate();
}

void FindController::searchRange(int &start, int &end) const {
    const int length = int(m_text.size());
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
}

void FindController::updateMatches() {
    if (m_matchesValid)
        return;
    m_text = m_editor->wholeText();
    int start = 0, end = 0;
    searchRange(start, end);
    m_matches = TextSearch(m_query).findAll(m_text, start, end);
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
    const TextMatch m = m_matches[index];
    m_lastSelected = m;
    m_editor->selectRange(m.start, m.length);
    // The start of the match in view first, then as much of it as fits.
    m_editor->SendScintilla(QsciScintillaBase::SCI_SCROLLRANGE, m_editor->positionOfOffset(m.end()),
                            m_editor->positionOfOffset(m.start));
    QString status = QStringLiteral("第 %1 个，共 %2 个").arg(index + 1).arg(m_matches.size());
    if (wrapped)
        status += backwards ? QStringLiteral("（已从末尾重新开始）") : QStringLiteral("（已从头重新开始）");
    report(status);
    scheduleHighlight();
}

void FindController::replace() {
    if (!takeQuery())
        return;
    remember();
    updateMatches();
    const TextMatch selected{m_editor->caretOffset(), m_editor->selectionLength()};
    const int index = TextSearch::indexOfNext(m_matches, selected.start);
    // Only a selection that is a match is replaced; otherwise this finds the next one first.
    if (index >= 0 && m_matches[index] == selected) {
        int start = 0, end = 0;
        searchRange(start, end);
        const QString with = TextSearch(m_query).replacementFor(m_text, selected, m_replaceText, end);
        m_editor->replaceSelection(with);
        if (m_inSelection)
            m_rangeEnd += int(with.size()) - selected.length;
        m_lastSelected = selected.length == 0 ? TextMatch{selected.start + int(with.size()), 0} : TextMatch();
    }
    find(false);
}

void FindController::replaceAll() {
    if (!takeQuery())
        return;
    remember();
    const TextSearch search(m_query);
    m_text = m_editor->wholeText();
    int start = 0, end = 0;
    searchRange(start, end);
    const ReplaceAllResult r = search.replaceAll(m_text, start, end, m_replaceText);
    if (r.count == 0) {
        report(notFoundText());
        return;
    }
    const int selectionStart = m_editor->caretOffset();
    const int selectionEnd = selectionStart + m_editor->selectionLength();
    const long firstLine = m_editor->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
    const long xOffset = m_editor->SendScintilla(QsciScintillaBase::SCI_GETXOFFSET);

    // One change over the span from the first match to the last: one undo step, and far
    // cheaper on a large page than a change per match.
    const QByteArray bytes = r.replacement.toUtf8();
    m_editor->beginUndoAction();
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, m_editor->positionOfOffset(r.start),
                            m_editor->positionOfOffset(r.end));
    m_editor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<unsigned long>(bytes.size()),
                            bytes.constData());
    m_editor->endUndoAction();

    if (m_inSelection) {
        // Nothing before the range changed; its end moved by the change in length.
        m_rangeEnd += int(r.replacement.size()) - (r.end - r.start);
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
