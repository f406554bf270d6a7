/*
 * Implements the Prompts interface with modal Qt message boxes, an input dialog and file dialogs,
 * each parented to the active window. prompts() returns a replacement installed with setPrompts(),
 * or else a function-local QtPrompts. An empty title falls back to the application title, and
 * message texts have their line ends normalised before display.
 */
#include "qtprompts.h"

#include "base/app/appstate.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

// May be null when no window of the program is active; the dialog then has no parent.
QWidget *parentWindow() {
    return QApplication::activeWindow();
}

QString titleOrDefault(const QString &title) {
    return title.isEmpty() ? AppText::appTitle : title;
}

// Messages may break their lines with a lone carriage return; show every line end as a break.
QString displayText(QString text) {
    // CRLF is replaced first, so that it becomes one break rather than two when the lone CR pass
    // runs.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Any style other than these three shows no icon.
QMessageBox::Icon iconFor(int style) {
    switch (style) {
    case Prompts::Critical:
        return QMessageBox::Critical;
    case Prompts::Exclamation:
        return QMessageBox::Warning;
    case Prompts::Information:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

void QtPrompts::message(const QString &text, int style, const QString &title) {
    QMessageBox box(iconFor(style), titleOrDefault(title), displayText(text), QMessageBox::Ok, parentWindow());
    box.exec();
}

QString QtPrompts::inputText(const QString &prompt, const QString &title) {
    bool ok = false;
    const QString answer =
        QInputDialog::getText(parentWindow(), titleOrDefault(title), prompt, QLineEdit::Normal, QString(), &ok);
    // A cancelled dialog gives a null string, whatever was typed.
    return ok ? answer : QString();
}

QString QtPrompts::openPath(const QString &, const QString &filter) {
    return QFileDialog::getOpenFileName(parentWindow(), QString(), QString(), filter);
}

QString QtPrompts::savePath(const QString &, const QString &filter) {
    return QFileDialog::getSaveFileName(parentWindow(), QString(), QString(), filter);
}

Prompts::SaveChoice QtPrompts::askSaveChanges(const QString &text) {
    QMessageBox box(QMessageBox::Question, AppText::appTitle, text, QMessageBox::NoButton, parentWindow());
    QPushButton *save = box.addButton(QStringLiteral("保存"), QMessageBox::AcceptRole);
    QPushButton *discard = box.addButton(QStringLiteral("不保存"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    // Any outcome other than the two named buttons, including Esc (bound to cancel), counts as
    // Cancel.
    if (box.clickedButton() == save)
        return SaveChoice::Save;
    if (box.clickedButton() == discard)
        return SaveChoice::Discard;
    return SaveChoice::Cancel;
}

int QtPrompts::choose(const QString &text, const QStringList &buttons, int style) {
    QMessageBox box(iconFor(style), AppText::appTitle, displayText(text), QMessageBox::NoButton, parentWindow());
    QList<QPushButton *> added;
    for (const QString &caption : buttons)
        added.append(box.addButton(caption, QMessageBox::ActionRole));
    // Closing the box chooses nothing.
    box.setEscapeButton(static_cast<QAbstractButton *>(nullptr));
    box.exec();
    // Gives the index of the caption in buttons, or -1 when the box closed with no button clicked
    // or with one not in the list.
    return added.indexOf(static_cast<QPushButton *>(box.clickedButton()));
}

namespace {
Prompts *installed = nullptr;
}

// Falls back to a function-local instance made on first use.
Prompts &prompts() {
    if (installed)
        return *installed;
    static QtPrompts qtPrompts;
    return qtPrompts;
}

void setPrompts(Prompts *replacement) {
    installed = replacement;
}
