/*
 * Builds the find-and-replace window: two editable history fields, five option boxes, a status
 * line, a hidden progress row with 取消, and a column of buttons, each click passed on as a signal
 * for the controller. The window keeps no search state of its own. The getters read the widgets
 * when asked, and setQuery and setHistory write them back, blocking the signals that would
 * otherwise look like the user's doing. showProgress locks the window on its first call of a run,
 * and endProgress unlocks it.
 */
#include "findwindow.h"

#include "gui/common/twips.h"
#include "gui/dialogs/appicon.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QComboBox *makeField(const char *name, QWidget *parent) {
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    // Entries are added by the controller, newest first; typing Enter must not add them.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMaxCount(20);
    box->setMinimumContentsLength(28);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return box;
}

QCheckBox *makeOption(const QString &text, const char *name, QWidget *parent) {
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// clear() also empties the edit text, so the text being typed is saved first and put back. For
// example, with "abc" in the field, the list is replaced and the field still reads "abc".
void refill(QComboBox *box, const QStringList &entries) {
    const QString current = box->currentText();
    box->clear();
    box->addItems(entries);
    box->setEditText(current);
}

} // namespace

// No parent and Qt::Window make this a top-level window. WA_DeleteOnClose deletes it once closed,
// so anything that holds it must expect the pointer to go.
FindWindow::FindWindow() : QWidget(nullptr, Qt::Window) {
    setObjectName(QStringLiteral("FrmFind"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("查找和替换"));
    setWindowIcon(appIcon());
    setFont(uiFont(9));

    m_find = makeField("cboFind", this);
    m_replace = makeField("cboReplace", this);
    auto *findLabel = new QLabel(QStringLiteral("查找内容(&N)："), this);
    findLabel->setBuddy(m_find);
    auto *replaceLabel = new QLabel(QStringLiteral("替换为(&P)："), this);
    replaceLabel->setBuddy(m_replace);

    m_case = makeOption(QStringLiteral("区分大小写"), "chkCase", this);
    m_word = makeOption(QStringLiteral("全字匹配"), "chkWord", this);
    m_regex = makeOption(QStringLiteral("正则表达式"), "chkRegex", this);
    m_selection = makeOption(QStringLiteral("仅在选区中"), "chkSelection", this);
    m_wrap = makeOption(QStringLiteral("循环查找"), "chkWrap", this);
    // On by default, as the controller's own wrap setting starts.
    m_wrap->setChecked(true);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_progressRow = new QWidget(this);
    auto *progressLine = new QHBoxLayout(m_progressRow);
    progressLine->setContentsMargins(0, 0, 0, 0);
    m_progress = new QProgressBar(m_progressRow);
    m_progress->setObjectName(QStringLiteral("barProgress"));
    // In permille, the unit showProgress takes.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    auto *cancel = new QPushButton(QStringLiteral("取消"), m_progressRow);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    // Not an auto-default button, so Enter in a field goes to 查找下一个, the one default button.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &FindWindow::cancelClicked);
    progressLine->addWidget(m_progress, 1);
    progressLine->addWidget(cancel);
    // Shown only while a 全部替换 reports progress.
    m_progressRow->hide();

    m_buttons = new QWidget(this);
    auto *buttonColumn = new QVBoxLayout(m_buttons);
    buttonColumn->setContentsMargins(0, 0, 0, 0);
    QPushButton *next = addButton(QStringLiteral("查找下一个"), "cmdFindNext");
    next->setDefault(true);
    connect(next, &QPushButton::clicked, this, &FindWindow::findNextClicked);
    connect(addButton(QStringLiteral("查找上一个"), "cmdFindPrevious"), &QPushButton::clicked, this,
            &FindWindow::findPreviousClicked);
    connect(addButton(QStringLiteral("替换"), "cmdReplace"), &QPushButton::clicked, this, &FindWindow::replaceClicked);
    connect(addButton(QStringLiteral("全部替换"), "cmdReplaceAll"), &QPushButton::clicked, this,
            &FindWindow::replaceAllClicked);
    connect(addButton(QStringLiteral("计数"), "cmdCount"), &QPushButton::clicked, this, &FindWindow::countClicked);
    connect(addButton(QStringLiteral("关闭"), "cmdClose"), &QPushButton::clicked, this, &QWidget::close);
    buttonColumn->addStretch();

    auto *grid = new QGridLayout(this);
    grid->addWidget(findLabel, 0, 0);
    grid->addWidget(m_find, 0, 1);
    grid->addWidget(replaceLabel, 1, 0);
    grid->addWidget(m_replace, 1, 1);
    auto *options = new QGridLayout;
    options->addWidget(m_case, 0, 0);
    options->addWidget(m_word, 0, 1);
    options->addWidget(m_regex, 0, 2);
    options->addWidget(m_selection, 1, 0);
    options->addWidget(m_wrap, 1, 1);
    grid->addLayout(options, 2, 0, 1, 2);
    grid->addWidget(m_status, 3, 0, 1, 2);
    grid->addWidget(m_progressRow, 4, 0, 1, 2);
    // The button column spans all six rows on the right; row 5 takes any extra height.
    grid->addWidget(m_buttons, 0, 2, 6, 1);
    grid->setRowStretch(5, 1);

    // Only the pattern and the four options below reach queryChanged. Wrap-around is left out
    // because it does not change which matches exist.
    connect(m_find, &QComboBox::editTextChanged, this, &FindWindow::queryChanged);
    // Enter in either field finds the next match, as the default button would in a dialog.
    connect(m_find->lineEdit(), &QLineEdit::returnPressed, this, &FindWindow::findNextClicked);
    connect(m_replace->lineEdit(), &QLineEdit::returnPressed, this, &FindWindow::findNextClicked);
    auto *escape = new QAction(this);
    escape->setShortcut(Qt::Key_Escape);
    connect(escape, &QAction::triggered, this, &QWidget::close);
    addAction(escape);
    for (QCheckBox *box : {m_case, m_word, m_regex, m_selection})
        connect(box, &QCheckBox::toggled, this, &FindWindow::queryChanged);
    // Only switching the option on asks for the range; switching it off is already covered by
    // queryChanged.
    connect(m_selection, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            emit inSelectionChecked();
    });
}

QPushButton *FindWindow::addButton(const QString &text, const char *name) {
    // Auto-default is off for every added button, so only the button given setDefault answers
    // Enter.
    auto *button = new QPushButton(text, m_buttons);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    m_buttons->layout()->addWidget(button);
    return button;
}

void FindWindow::closeEvent(QCloseEvent *event) {
    // Emitted before the base handling, while every field still holds its value; deletion follows
    // afterwards because of WA_DeleteOnClose.
    emit closing();
    QWidget::closeEvent(event);
}

SearchQuery FindWindow::query() const {
    SearchQuery q;
    q.pattern = m_find->currentText();
    q.caseSensitive = m_case->isChecked();
    q.wholeWord = m_word->isChecked();
    q.regularExpression = m_regex->isChecked();
    return q;
}

QString FindWindow::replaceText() const {
    return m_replace->currentText();
}

bool FindWindow::inSelection() const {
    return m_selection->isChecked();
}

bool FindWindow::wrapAround() const {
    return m_wrap->isChecked();
}

void FindWindow::setQuery(const SearchQuery &query, bool inSelection, bool wrapAround) {
    // Only 仅在选区中 is muted, so restoring it does not take the editor's current selection as a new
    // range. The pattern and the other options still emit queryChanged.
    const QSignalBlocker blockSelection(m_selection);
    m_find->setEditText(query.pattern);
    m_case->setChecked(query.caseSensitive);
    m_word->setChecked(query.wholeWord);
    m_regex->setChecked(query.regularExpression);
    m_selection->setChecked(inSelection);
    m_wrap->setChecked(wrapAround);
}

void FindWindow::setFindText(const QString &text) {
    m_find->setEditText(text);
}

void FindWindow::setReplaceText(const QString &text) {
    m_replace->setEditText(text);
}

void FindWindow::setHistory(const QStringList &finds, const QStringList &replacements) {
    // refill clears and resets the edit text, which would emit editTextChanged and so queryChanged
    // although the pattern ends up the same. The replace field is not connected to queryChanged,
    // so it needs no blocker.
    const QSignalBlocker blockFind(m_find);
    refill(m_find, finds);
    refill(m_replace, replacements);
}

void FindWindow::setStatus(const QString &text) {
    m_status->setText(text);
}

QString FindWindow::status() const {
    return m_status->text();
}

void FindWindow::showProgress(int permille, bool cancellable) {
    // The value and the 取消 state update on every call; the locking below runs only on the first
    // call, while the row is still hidden.
    m_progress->setValue(permille);
    m_progressRow->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->setEnabled(cancellable);
    if (m_progressRow->isVisible())
        return;
    const QList<QWidget *> fields = {m_find, m_replace, m_case, m_word, m_regex, m_selection, m_wrap};
    for (QWidget *w : fields)
        w->setEnabled(false);
    // Every button in the column except 关闭 is disabled, so the window can still be closed mid-run.
    for (QPushButton *b : m_buttons->findChildren<QPushButton *>())
        b->setEnabled(b->objectName() == QLatin1String("cmdClose"));
    m_progressRow->show();
}

void FindWindow::endProgress() {
    // Re-enables every child widget, including a 取消 that an earlier call made uncancellable.
    m_progressRow->hide();
    for (QWidget *w : findChildren<QWidget *>())
        w->setEnabled(true);
}

void FindWindow::focusFind() {
    m_find->setFocus();
    // Selecting the text lets the next keystroke replace it.
    m_find->lineEdit()->selectAll();
}

void FindWindow::focusReplace() {
    m_replace->setFocus();
    m_replace->lineEdit()->selectAll();
}
