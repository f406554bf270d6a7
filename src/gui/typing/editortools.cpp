/*
 * Ties the page editor's commands (abbreviation expansion, formatting, comment toggling, folding
 * and the settings window) to a PageDocument and its CodeEditor, and keeps them in step with the
 * current EditorSettings. The constructor loads the settings and applySettings() passes them to
 * the editor and the AbbreviationSession, and it runs again whenever the settings window emits
 * applied. updateActions() enables each QAction by its setting. Failures are reported through
 * tell(), as a tooltip at the caret and the message signal. Formatting runs asynchronously in a
 * PageFormatter, and a count of text changes lets its callback drop a result when the page changed
 * in the meantime.
 */
#include "editortools.h"

#include "gui/common/singlewindow.h"
#include "gui/dialogs/appicon.h"
#include "gui/document/pagedocument.h"
#include "gui/editor/codeeditor.h"
#include "gui/typing/abbreviationsession.h"
#include "gui/typing/editorsettingswindow.h"
#include "gui/typing/pageformatter.h"

#include <QAction>
#include <QKeyEvent>
#include <QToolTip>

namespace {

// Any "\r\n" wins, then "\n", then "\r": "a\nb\r\nc" gives "\r\n". Text with no break falls back
// to the editor's end-of-line mode.
QString dominantLineBreak(const QString &text, QsciScintilla::EolMode fallback) {
    if (text.contains(QLatin1String("\r\n")))
        return QStringLiteral("\r\n");
    if (text.contains(u'\n'))
        return QStringLiteral("\n");
    if (text.contains(u'\r'))
        return QStringLiteral("\r");
    return fallback == QsciScintilla::EolUnix  ? QStringLiteral("\n")
           : fallback == QsciScintilla::EolMac ? QStringLiteral("\r")
                                               : QStringLiteral("\r\n");
}

// Passed as endWithLineBreak, so the formatter is told whether the range ended on a break.
bool endsWithLineBreak(const QString &text) {
    return text.endsWith(u'\n') || text.endsWith(u'\r');
}

} // namespace

EditorTools::EditorTools(PageDocument *document, QWidget *parent)
    : QObject(parent), m_document(document), m_abbreviations(new AbbreviationSession(document)),
      m_formatter(new PageFormatter(this)) {
    // Every text change bumps m_changes; format() compares it before and after the asynchronous
    // run.
    connect(document, &PageDocument::textChanged, this, [this] { ++m_changes; });
    document->editor()->installEventFilter(this);
    // connectActions() calls updateActions() again once the actions exist.
    applySettings(EditorSettings::load());
}

void EditorTools::connectActions(const Actions &actions) {
    m_actions = actions;
    // The Status is dropped because expandAbbreviation() has already shown any failure.
    connect(actions.expandAbbreviation, &QAction::triggered, this, [this] { (void)expandAbbreviation(); });
    connect(actions.format, &QAction::triggered, this, &EditorTools::format);
    connect(actions.toggleComment, &QAction::triggered, this, &EditorTools::toggleComment);
    connect(actions.foldAll, &QAction::triggered, this, &EditorTools::foldAll);
    connect(actions.unfoldAll, &QAction::triggered, this, &EditorTools::unfoldAll);
    connect(actions.settings, &QAction::triggered, this, &EditorTools::showSettings);
    updateActions();
}

bool EditorTools::eventFilter(QObject *watched, QEvent *event) {
    // The editor's own key map claims some of the commands' keys (Ctrl+/ moves by word parts):
    // the commands come first.
    if (event->type() == QEvent::ShortcutOverride && watched == m_document->editor()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QKeySequence pressed(key->keyCombination());
        // Ignoring the ShortcutOverride and filtering it out keeps the key from the editor, so the
        // enabled action's shortcut fires; a disabled action leaves the key to the editor.
        for (QAction *action : {m_actions.expandAbbreviation, m_actions.format, m_actions.toggleComment})
            if (action && action->isEnabled() && action->shortcut() == pressed) {
                event->ignore();
                return true;
            }
    }
    return QObject::eventFilter(watched, event);
}

void EditorTools::applySettings(const EditorSettings &settings) {
    m_settings = settings;
    m_document->editor()->applySettings(settings);
    // Turning abbreviations off also ends an active walk, since setEnabled(false) calls finish().
    m_abbreviations->setEnabled(settings.abbreviations);
    m_abbreviations->setIndentUnit(settings.indentUnit());
    updateActions();
}

void EditorTools::updateActions() {
    const std::pair<QAction *, bool> switches[] = {
        {m_actions.expandAbbreviation, m_settings.abbreviations},
        {m_actions.format, m_settings.formatting},
        {m_actions.toggleComment, m_settings.comments},
        {m_actions.foldAll, m_settings.folding},
        {m_actions.unfoldAll, m_settings.folding},
    };
    // Folding switches both foldAll and unfoldAll, and actions not yet connected are skipped.
    for (const auto &[action, on] : switches)
        if (action)
            action->setEnabled(on);
}

void EditorTools::tell(const QString &text) {
    CodeEditor *editor = m_document->editor();
    // The caret's place, as the editor tells an input method (public only through QWidget).
    const QRect caret = static_cast<QWidget *>(editor)->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    if (editor->isVisible())
        QToolTip::showText(editor->mapToGlobal(caret.bottomLeft()), text, editor);
    emit message(text);
}

Status EditorTools::expandAbbreviation() {
    const Status expanded = m_abbreviations->expandAtCaret();
    if (!expanded.ok())
        tell(expanded.error());
    return expanded;
}

void EditorTools::format() {
    // The failure goes both to the user and through formatFinished, so a caller waiting on the
    // signal also gets an answer.
    if (!m_settings.formatting) {
        tell(QStringLiteral("格式化已在编辑器设置中关闭。"));
        emit formatFinished(Failure{QStringLiteral("格式化已在编辑器设置中关闭。")});
        return;
    }
    // The selected lines, whole, or the page.
    int from = 0;
    int to = m_document->length();
    PageFormatter::Options options;
    options.indentUnit = m_settings.indentUnit();
    if (m_document->selectionLength() > 0) {
        const int start = m_document->selectionStart();
        const int end = start + m_document->selectionLength();
        const int firstLine = m_document->lineOfOffset(start);
        int lastLine = m_document->lineOfOffset(end);
        if (lastLine > firstLine && m_document->lineStart(lastLine) == end)
            --lastLine; // a selection up to a line's start ends on the line before
        from = m_document->lineStart(firstLine);
        if (lastLine + 1 < m_document->lineCount()) {
            to = m_document->lineStart(lastLine + 1);
            const QString lineEnd = m_document->text(qMax(from, to - 2), to);
            // Steps back over the break ending lastLine, two units for "\r\n", so the break stays
            // outside the formatted text; on the page's last line `to` stays at length().
            to -= lineEnd.endsWith(QLatin1String("\r\n")) ? 2 : 1;
        }
        // The lines keep the indentation of the first one.
        const QString first = m_document->text(from, to);
        int spaces = 0;
        for (QChar c : first) {
            // A tab moves to the next multiple of tabWidth: with width 4, "\t  x" counts 4+2 = 6
            // columns, giving indentLevel 1.
            if (c == u'\t')
                spaces += m_settings.tabWidth - spaces % m_settings.tabWidth;
            else if (c == u' ')
                ++spaces;
            else
                break;
        }
        options.indentLevel = spaces / m_settings.tabWidth;
    }
    const QString text = m_document->text(from, to);
    options.lineBreak = dominantLineBreak(text, m_document->editor()->eolMode());
    options.endWithLineBreak = endsWithLineBreak(text);
    if (!m_formatter->isReady())
        tell(QStringLiteral("正在启动格式化引擎，第一次需要几秒钟……"));
    // The callback compares against this count, since from and to only still match `text` if
    // nothing was edited.
    const quint64 changesAtStart = m_changes;
    m_formatter->format(text, options, this, [=](const Result<QString> &result) {
        if (!result.ok()) {
            tell(result.error());
            emit formatFinished(result.failure());
            return;
        }
        if (m_changes != changesAtStart) {
            const QString note = QStringLiteral("网页在格式化期间被修改，没有更改。请再格式化一次。");
            tell(note);
            emit formatFinished(Failure{note});
            return;
        }
        // An unchanged result leaves the document alone; otherwise the caret goes to `from` and
        // the view place is restored so the page does not jump.
        if (result.value() != text) {
            const PageDocument::ViewPlace place = m_document->viewPlace();
            m_document->replace(from, to, result.value());
            m_document->select(from, 0);
            m_document->setViewPlace(place);
        }
        // Success is reported even when nothing had to change.
        emit formatFinished({});
    });
}

void EditorTools::toggleComment() {
    if (m_settings.comments)
        m_document->editor()->toggleComment();
}

// These guards cover calls that do not go through the disabled actions.
void EditorTools::foldAll() {
    if (m_settings.folding)
        m_document->editor()->foldEverything(true);
}

void EditorTools::unfoldAll() {
    if (m_settings.folding)
        m_document->editor()->foldEverything(false);
}

void EditorTools::showSettings() {
    auto *parent = qobject_cast<QWidget *>(this->parent());
    // The window is built from the current m_settings and its applied signal leads to
    // applySettings(), which reconfigures the editor and the actions.
    showOnce(
        m_window, [this, parent] { return new EditorSettingsWindow(m_settings, parent); },
        [this](EditorSettingsWindow *window) {
            window->setWindowIcon(appIcon());
            connect(window, &EditorSettingsWindow::applied, this, &EditorTools::applySettings);
        });
}
