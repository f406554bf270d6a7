#pragma once

#include <QWidget>

class AppState;
class QRadioButton;

// The encoding window (工程字符编码): two options and 确定/取消. The choice is kept by the
// caller, so it survives the window, which is created at each opening and destroyed at each
// closing.
class CharsetWindow : public QWidget {
    Q_OBJECT
public:
    // `state` and `chosenCharset` are not owned and must outlive the window.
    CharsetWindow(AppState &state, QString *chosenCharset);

    QRadioButton *utf8Option() const { return m_option1; }
    QRadioButton *gb2312Option() const { return m_option2; }

    // 确定: takes the choice (if any was made in this run) as the project's charset.
    void accept();

private:
    QRadioButton *m_option1 = nullptr;
    QRadioButton *m_option2 = nullptr;
    AppState &m_state;
    QString *m_chosenCharset = nullptr;
};
