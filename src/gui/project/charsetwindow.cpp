/*
 * Builds a fixed-size window with two charset options and 确定/取消, each placed from twip measures.
 * Clicking an option writes its name at once into the caller's string, so the choice outlasts the
 * window. 确定 hands that string to AppState, reports it and closes, while 取消 only closes. Each
 * close destroys the window.
 */
#include "charsetwindow.h"

#include "base/app/appstate.h"
#include "gui/common/qtprompts.h"
#include "gui/common/twips.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Places a control at its layout box; a control whose text needs more height than the box
// grows around the box's middle instead of being clipped.
void place(QWidget *control, const QRect &box) {
    // The taller of the box and the control's own size hint is used, centred on the box's middle
    // row, so a tall text spills evenly above and below.
    const int height = qMax(box.height(), control->sizeHint().height());
    control->setGeometry(box.left(), box.center().y() - height / 2, box.width(), height);
}

} // namespace

CharsetWindow::CharsetWindow(AppState &state, QString *chosenCharset)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_state(state), m_chosenCharset(chosenCharset) {
    setObjectName(QStringLiteral("FrmZF"));
    // Since every close deletes the window, each opening builds fresh radio buttons that start
    // unchecked, even though the kept choice may already be set.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("工程字符编码"));
    setWindowIcon(QApplication::windowIcon());
    setFixedSize(twipsSize(5385, 1875));

    const QFont font = uiFont(10.5);
    m_option1 = new QRadioButton(QStringLiteral("UTF-8"), this);
    m_option1->setObjectName(QStringLiteral("Option1"));
    m_option2 = new QRadioButton(QStringLiteral("GB2312"), this);
    m_option2->setObjectName(QStringLiteral("Option2"));
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    for (QWidget *control : {static_cast<QWidget *>(m_option1), static_cast<QWidget *>(m_option2),
                             static_cast<QWidget *>(ok), static_cast<QWidget *>(cancel)})
        control->setFont(font);
    place(m_option1, twipsRect(840, 480, 1215, 180));
    place(m_option2, twipsRect(840, 960, 1215, 180));
    place(ok, twipsRect(3840, 360, 1215, 375));
    place(cancel, twipsRect(3840, 840, 1215, 375));

    // The choice is stored on click, not on 确定: a choice made before a 取消, or in an earlier
    // opening, is still what a later 确定 applies.
    connect(m_option1, &QRadioButton::clicked, this, [this] { *m_chosenCharset = QStringLiteral("UTF-8"); });
    connect(m_option2, &QRadioButton::clicked, this, [this] { *m_chosenCharset = QStringLiteral("GB2312"); });
    connect(ok, &QPushButton::clicked, this, &CharsetWindow::accept);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
}

void CharsetWindow::accept() {
    // Nothing chosen in this run yet: the window stays open and nothing is said.
    if (m_chosenCharset->isEmpty())
        return;
    m_state.setCharset(*m_chosenCharset);
    prompts().message(QStringLiteral("成功将字符编码调整为") + *m_chosenCharset, Prompts::Information);
    close();
}
