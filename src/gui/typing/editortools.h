#pragma once

#include "base/app/result.h"
#include "base/typing/editorsettings.h"
#include "gui/typing/editorsettingswindow.h"

#include <QObject>
#include <QPointer>

class AbbreviationSession;
class PageDocument;
class PageFormatter;
class QAction;

// The editing commands of 工具 (展开缩写, 格式化, 切换注释, 全部折叠, 全部展开) and the
// 编辑器设置 window: the user's editor settings are loaded at start, applied to the editor and
// the commands, and every command whose help is switched off is disabled.
class EditorTools : public QObject {
    Q_OBJECT
public:
    struct Actions {
        QAction *expandAbbreviation = nullptr;
        QAction *format = nullptr;
        QAction *toggleComment = nullptr;
        QAction *foldAll = nullptr;
        QAction *unfoldAll = nullptr;
        QAction *settings = nullptr;
    };

    // Applies the stored settings to the document's editor. `parent` also parents the window.
    EditorTools(PageDocument *document, QWidget *parent);

    // Connects the menu's commands and keeps them enabled as the settings say.
    void connectActions(const Actions &actions);

    const EditorSettings &settings() const { return m_settings; }
    void applySettings(const EditorSettings &settings);

    Status expandAbbreviation();
    // Re-indents the selected lines, or the whole page; the text is replaced later, as one undo
    // step, and only if the page has not changed meanwhile. formatFinished() tells the outcome.
    void format();
    void toggleComment();
    void foldAll();
    void unfoldAll();
    void showSettings();

    EditorSettingsWindow *settingsWindow() const { return m_window; }
    AbbreviationSession *abbreviations() const { return m_abbreviations; }
    PageFormatter *formatter() const { return m_formatter; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // A word for the user about a command that did nothing (shown beside the caret, not in a box).
    void message(const QString &text);
    // 格式化 is done: the text was replaced, or it was left alone for the reason given.
    void formatFinished(const Status &status);

private:
    void tell(const QString &text);
    void updateActions();

    PageDocument *m_document;
    EditorSettings m_settings;
    AbbreviationSession *m_abbreviations;
    PageFormatter *m_formatter;
    Actions m_actions;
    QPointer<EditorSettingsWindow> m_window;
    quint64 m_changes = 0; // counts the page's changes, so that a late result is dropped
};
