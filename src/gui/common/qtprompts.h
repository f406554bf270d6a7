#pragma once

#include "base/app/prompts.h"

// The real prompts: the only code that shows QMessageBox, QInputDialog or QFileDialog.
class QtPrompts : public Prompts {
public:
    void message(const QString &text, int style, const QString &title) override;
    QString inputText(const QString &prompt, const QString &title) override;
    QString openPath(const QString &dialogName, const QString &filter) override;
    QString savePath(const QString &dialogName, const QString &filter) override;
    SaveChoice askSaveChanges(const QString &text) override;
    int choose(const QString &text, const QStringList &buttons, int style) override;
};

// The prompts in use; a Qt implementation unless a test installed its own.
Prompts &prompts();
// Installs another implementation (not owned); nullptr restores the Qt one.
void setPrompts(Prompts *replacement);
