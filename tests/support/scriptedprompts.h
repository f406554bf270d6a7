#pragma once

#include "base/app/prompts.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <functional>

// Answers the program's prompts from a script. Each prompt must match the next expected one;
// anything else is recorded as unexpected (and answered as a cancel), so a test can fail on it.
// Installs itself on construction and restores the real prompts when destroyed.
class ScriptedPrompts : public Prompts {
public:
    struct Shown {
        QString kind; // "message", "input", "open", "save", "ask"
        QString text; // message text, input prompt or dialog name
        int style = 0;
        QString title;       // as the program passed it (empty: the application title)
        QStringList buttons; // for a choice
    };

    ScriptedPrompts();
    ~ScriptedPrompts() override;

    // Each expectation may run an action while the prompt is "open" (to look at the window).
    ScriptedPrompts &expectMessage(const QString &text, int style = -1, const QString &title = QString(),
                                   std::function<void()> during = {});
    // A message whose text starts with `prefix`: for texts that end in the system's own reason.
    ScriptedPrompts &expectMessagePrefix(const QString &prefix, int style = -1, const QString &title = QString());
    ScriptedPrompts &expectInput(const QString &prompt, const QString &answer);
    ScriptedPrompts &expectOpen(const QString &dialogName, const QString &path);
    ScriptedPrompts &expectSave(const QString &dialogName, const QString &path);
    ScriptedPrompts &expectAskSave(SaveChoice choice);
    // A choice among buttons whose text starts with `textStart`; answered with the index given
    // (-1: the box closed). The buttons shown are recorded in Shown::buttons.
    ScriptedPrompts &expectChoice(const QString &textStart, int answer, std::function<void()> during = {});

    // Prompts that came without being expected, and expectations that never came.
    QStringList unexpected() const { return m_unexpected; }
    QStringList pending() const;
    // Everything that was shown, in order.
    const QList<Shown> &shown() const { return m_shown; }
    void clear();

    void message(const QString &text, int style, const QString &title) override;
    QString inputText(const QString &prompt, const QString &title) override;
    QString openPath(const QString &dialogName, const QString &filter) override;
    QString savePath(const QString &dialogName, const QString &filter) override;
    SaveChoice askSaveChanges(const QString &text) override;
    int choose(const QString &text, const QStringList &buttons, int style) override;

private:
    struct Expected {
        QString kind;
        QString text;
        int style = -1;      // -1: any
        bool prefix = false; // the text need only start with `text`
        QString title;       // null: any
        QString answer;
        SaveChoice choice = SaveChoice::Cancel;
        int index = -1;
        std::function<void()> during;
    };
    // An expected prompt that is answered with a text (an input or a path).
    ScriptedPrompts &expectAnswer(const QString &kind, const QString &text, const QString &answer);
    bool take(const QString &kind, const QString &text, int style, const QString &title, Expected &out);

    QList<Expected> m_expected;
    QList<Shown> m_shown;
    QStringList m_unexpected;
};

// In a test function: fails unless every expected prompt came and nothing else did.
#define VERIFY_PROMPTS(p)                                                                                              \
    do {                                                                                                               \
        QCOMPARE((p).unexpected(), QStringList());                                                                     \
        QCOMPARE((p).pending(), QStringList());                                                                        \
    } while (false)

// Message styles by name in test tables.
Q_DECLARE_METATYPE(Prompts::Style)
