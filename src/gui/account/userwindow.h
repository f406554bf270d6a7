#pragma once

#include <QWidget>

class AppState;
class QLabel;

// The user window (FrmUserMain): greets the signed-in user by name. The name is taken once,
// when the window is created, and stays until it is closed.
class UserWindow : public QWidget {
    Q_OBJECT
public:
    explicit UserWindow(const AppState &state, QWidget *parent = nullptr);

private:
    QLabel *m_label1 = nullptr;
    QLabel *m_label2 = nullptr;
};
