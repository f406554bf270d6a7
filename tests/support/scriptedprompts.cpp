#include "scriptedprompts.h"

#include "base/app/appstate.h"
#include "gui/common/qtprompts.h"

// Registers this object through setPrompts for as long as it lives; the destructor passes nullptr
// again.
ScriptedPrompts::ScriptedPrompts() {
    setPrompts(this);
}

ScriptedPrompts::~ScriptedPrompts() {
    setPrompts(nullptr);
}

ScriptedPrompts &ScriptedPrompts::expectMessage(const QString &text, int style, const QString &title,
                                                std::function<void()> during) {
    Expected e;
    e.kind = QStringLiteral("message");
    e.text = text;
    e.style = style;
    e.title = title;
    e.during = std::move(during);
    m_expected.append(e);
    return *this;
}

ScriptedPrompts &ScriptedPrompts::expectMessagePrefix(const QString &prefix, int style, const QString &title) {
    expectMessage(prefix, style, title);
    // Relies on expectMessage having just appended the entry, so last() is that entry.
    m_expected.last().prefix = true;
    return *this;
}

ScriptedPrompts &ScriptedPrompts::expectInput(const QString &prompt, const QString &answer) {
    return expectAnswer(QStringLiteral("input"), prompt, answer);
}

ScriptedPrompts &ScriptedPrompts::expectOpen(const QString &dialogName, const QString &path) {
    return expectAnswer(QStringLiteral("open"), dialogName, path);
}

ScriptedPrompts &ScriptedPrompts::expectSave(const QString &dialogName, const QString &path) {
    return expectAnswer(QStringLiteral("save"), dialogName, path);
}

ScriptedPrompts &ScriptedPrompts::expectAnswer(const QString &kind, const QString &text, const QString &answer) {
    Expected e;
    e.kind = kind;
    e.text = text;
    e.answer = answer;
    m_expected.append(e);
    return *this;
}

ScriptedPrompts &ScriptedPrompts::expectAskSave(SaveChoice choice) {
    Expected e;
    e.kind = QStringLiteral("ask");
    e.choice = choice;
    m_expected.append(e);
    return *this;
}

// Each entry is listed as kind:text; expectAskSave stores no text, so it appears as "ask:".
QStringList ScriptedPrompts::pending() const {
    QStringList out;
    for (const Expected &e : m_expected)
        out << e.kind + QLatin1Char(':') + e.text;
    return out;
}

void ScriptedPrompts::clear() {
    m_expected.clear();
    m_shown.clear();
    m_unexpected.clear();
}

bool ScriptedPrompts::take(const QString &kind, const QString &text, int style, const QString &title, Expected &out) {
    m_shown.append({kind, text, style, title, {}});
    // An empty title is compared as the application title, so an expectation can name the title
    // the user sees; the unexpected log shows that title too.
    const QString effectiveTitle = title.isEmpty() ? AppText::appTitle : title;
    if (!m_expected.isEmpty()) {
        const Expected &next = m_expected.first();
        // Because ?: binds looser than ||, choices and prefix expectations use startsWith and all
        // others need equal text; "ask" entries skip the text test below.
        const bool textMatches =
            kind == QLatin1String("choice") || next.prefix ? text.startsWith(next.text) : next.text == text;
        // A style of -1 or a null title in the expectation accepts any value.
        const bool matches = next.kind == kind && (kind == QLatin1String("ask") || textMatches) &&
                             (next.style < 0 || next.style == style) &&
                             (next.title.isNull() || next.title == effectiveTitle);
        if (matches) {
            out = m_expected.takeFirst();
            // The entry is already off the queue when during runs, so a prompt raised inside it is
            // matched against the following expectation.
            if (out.during)
                out.during();
            return true;
        }
    }
    m_unexpected << QStringLiteral("%1:%2 (style %3, title %4)").arg(kind, text).arg(style).arg(effectiveTitle);
    return false;
}

void ScriptedPrompts::message(const QString &text, int style, const QString &title) {
    Expected e;
    take(QStringLiteral("message"), text, style, title, e);
}

QString ScriptedPrompts::inputText(const QString &prompt, const QString &title) {
    Expected e;
    // Inputs and dialogs report style 0, which their expectations (style -1) accept; a miss
    // returns a null QString.
    return take(QStringLiteral("input"), prompt, 0, title, e) ? e.answer : QString();
}

QString ScriptedPrompts::openPath(const QString &dialogName, const QString &) {
    Expected e;
    return take(QStringLiteral("open"), dialogName, 0, QString(), e) ? e.answer : QString();
}

QString ScriptedPrompts::savePath(const QString &dialogName, const QString &) {
    Expected e;
    return take(QStringLiteral("save"), dialogName, 0, QString(), e) ? e.answer : QString();
}

Prompts::SaveChoice ScriptedPrompts::askSaveChanges(const QString &text) {
    Expected e;
    // A miss answers Cancel.
    return take(QStringLiteral("ask"), text, 0, QString(), e) ? e.choice : SaveChoice::Cancel;
}

ScriptedPrompts &ScriptedPrompts::expectChoice(const QString &textStart, int answer, std::function<void()> during) {
    Expected e;
    e.during = std::move(during);
    e.kind = QStringLiteral("choice");
    e.text = textStart;
    e.index = answer;
    m_expected.append(e);
    return *this;
}

int ScriptedPrompts::choose(const QString &text, const QStringList &buttons, int style) {
    Expected e;
    const bool expected = take(QStringLiteral("choice"), text, style, QString(), e);
    // take always appends to m_shown first, so last() is this prompt's entry, even when it was
    // unexpected.
    m_shown.last().buttons = buttons;
    // -1 on a miss.
    return expected ? e.index : -1;
}
