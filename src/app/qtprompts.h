#pragma once

#include "prompts.h"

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
