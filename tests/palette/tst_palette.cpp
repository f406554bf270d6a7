/*
 * Tests the control palette. Activating an item by double-click or Enter either inserts text at
 * once, as Br does, or opens a modeless window that builds an HTML fragment from its boxes and
 * options. The controller's ControlDialog carries state across windows: kjtype holds the
 * lower-cased item name while a window is open and is empty otherwise, and kjoption keeps the last
 * option code after the window is gone and feeds it into the next fragment. Helpers click list
 * items as a user does, find buttons by caption, click options on their indicator and type text
 * key by key.
 */
#include "base/app/textcodec.h"
#include "gui/common/twips.h"
#include "gui/editor/codeeditor.h"
#include "gui/palette/controldialog.h"
#include "gui/palette/newcontrolwindow.h"
#include "gui/palette/palettecontroller.h"
#include "support/mainwindowfixture.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

namespace {

// Matches on the caption, not the object name, returning the first match in findChildren order, or
// nullptr when no button has that text.
QPushButton *buttonWithCaption(QWidget *window, const QString &caption) {
    for (QPushButton *button : window->findChildren<QPushButton *>())
        if (button->text() == caption)
            return button;
    return nullptr;
}

// Clicks an option button on its indicator, where a short caption still counts as a hit.
void clickOption(QRadioButton *option) {
    // x 6 lands on the indicator at the left edge; y is the middle of the button's height.
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
}

// Types a text key by key; unlike QTest::keyClicks it also takes Chinese characters.
void typeText(QWidget *widget, const QString &text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Object names of the checked radio buttons; an empty list means no option is chosen.
QStringList chosenOptions(QWidget *window) {
    QStringList chosen;
    for (QRadioButton *option : window->findChildren<QRadioButton *>())
        if (option->isChecked())
            chosen << option->objectName();
    return chosen;
}

} // namespace

class TestPalette : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void brInsertsAfterSelection_data();
    void brInsertsAfterSelection();
    void enterActsAsDoubleClick_data();
    void enterActsAsDoubleClick();
    void doubleClickClosesOpenDialog_data();
    void doubleClickClosesOpenDialog();
    void preparation_data();
    void preparation();
    void newDialogReplacesOpenOne();
    void optionCodes_data();
    void optionCodes();
    void optionCodeOutlivesWindow_data();
    void optionCodeOutlivesWindow();
    void picturePath_data();
    void picturePath();
    void confirmInsertsFragment_data();
    void confirmInsertsFragment();
    void confirmWithoutOptionInsertsNothing_data();
    void confirmWithoutOptionInsertsNothing();

private:
    // The controller's dialog object outlives each window, so its state can still be checked after
    // a window is destroyed.
    ControlDialog *dialog() const { return m_fx.program()->paletteController()->controlDialog(); }
    // Double-clicks a palette item the way the user does; returns the dialog window then open.
    NewControlWindow *doubleClick(const QString &item);
    // Searches the window open at the moment and gives nullptr when none is open, without
    // dereferencing a null window.
    template <typename T> T *child(const char *name) const {
        return dialog()->window() ? dialog()->window()->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }

    MainWindowFixture m_fx;
};

void TestPalette::init() {
    m_fx.setUp();
    // Every test starts without a preview file, so a check of binHtmlPath afterwards shows only
    // what that test wrote.
    QVERIFY(!QFile::exists(binHtmlPath()));
}

void TestPalette::cleanup() {
    m_fx.closeWindow();
    // An open dialog window goes with the main window.
    const auto dialogWindowLeft = [] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::any_of(windows.cbegin(), windows.cend(),
                           [](const QWidget *w) { return w->objectName() == QLatin1String("FrmNewKj"); });
    };
    QTRY_VERIFY(!dialogWindowLeft());
    m_fx.tearDown();
}

// Returns nullptr at once unless exactly one item has that exact text. The item is scrolled into
// view so that its rectangle is on screen, and a single click selects it before the double-click.
// The result is whatever window the dialog holds afterwards, so nullptr also means the item
// inserted text without opening one.
NewControlWindow *TestPalette::doubleClick(const QString &item) {
    QListWidget *list = m_fx.paletteList();
    const QList<QListWidgetItem *> found = list->findItems(item, Qt::MatchExactly);
    if (found.size() != 1)
        return nullptr;
    list->scrollToItem(found.first());
    const QPoint pos = list->visualItemRect(found.first()).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pos);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, pos);
    return dialog()->window();
}

// Br inserts its tag right after the selection without replacing it: offset 1 and length 3 in
// abcdefgh select bcd, so the tag goes at position 4, giving abcd</br>efgh.
void TestPalette::brInsertsAfterSelection_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("expected");
    QTest::newRow("caret after the fifth of eight") << "abcdefgh" << 5 << 0 << "abcde</br>fgh";
    QTest::newRow("after a selection") << "abcdefgh" << 1 << 3 << "abcd</br>efgh";
    QTest::newRow("empty editor") << "" << 0 << 0 << "</br>";
}

void TestPalette::brInsertsAfterSelection() {
    QFETCH(QString, text);
    QFETCH(int, offset);
    QFETCH(int, length);
    QFETCH(QString, expected);
    CodeEditor *editor = m_fx.editor();
    editor->setWholeText(text);
    editor->selectRange(offset, length);

    // Br opens no window, which doubleClick reports as nullptr.
    QCOMPARE(doubleClick(QStringLiteral("Br")), nullptr);
    QCOMPARE(editor->wholeText(), expected);
    // No window opened, so kjtype stays empty.
    QCOMPARE(dialog()->kjtype(), QString());
    QVERIFY(!QFile::exists(binHtmlPath())); // no preview refresh
}

// Return on the main keys and Enter on the keypad both act on the current item: Br inserts at
// offset 1 of abc, while Button opens its window and leaves the text alone.
void TestPalette::enterActsAsDoubleClick_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expected"); // the editor's text
    QTest::newRow("Return on Br") << "Br" << int(Qt::Key_Return) << "a</br>bc";
    QTest::newRow("keypad Enter on Button") << "Button" << int(Qt::Key_Enter) << "abc";
}

void TestPalette::enterActsAsDoubleClick() {
    QFETCH(QString, item);
    QFETCH(int, key);
    QFETCH(QString, expected);
    CodeEditor *editor = m_fx.editor();
    editor->setWholeText(QStringLiteral("abc"));
    editor->selectRange(1, 0);
    QListWidget *list = m_fx.paletteList();
    list->setCurrentItem(list->findItems(item, Qt::MatchExactly).value(0));
    // Key_Enter is sent with KeypadModifier, as the keypad produces it.
    const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(list, Qt::Key(key), modifiers);
    QCOMPARE(editor->wholeText(), expected);
    // kjtype is the lower-cased item name when a window opened, and empty for Br.
    QCOMPARE(dialog()->kjtype(), item == QLatin1String("Br") ? QString() : item.toLower());
    QCOMPARE(dialog()->window() != nullptr, item != QLatin1String("Br"));
}

// Whatever is activated while a window is open, that window is closed and destroyed first; of
// these rows only the list's Br then inserts text. Rows not taken from the list call itemActivated
// directly with the text, and the lower-case names open nothing and insert nothing, so matching is
// case-sensitive.
void TestPalette::doubleClickClosesOpenDialog_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("fromList"); // else the handler is called with the text, as for no selection
    QTest::addColumn<QString>("expected");
    QTest::newRow("Flash(None)") << "Flash(None)" << true << "abc";
    QTest::newRow("Br") << "Br" << true << "a</br>bc";
    QTest::newRow("nothing selected") << "" << false << "abc";
    QTest::newRow("lower-case br") << "br" << false << "abc";
    QTest::newRow("lower-case button") << "button" << false << "abc";
}

void TestPalette::doubleClickClosesOpenDialog() {
    QFETCH(QString, item);
    QFETCH(bool, fromList);
    QFETCH(QString, expected);
    CodeEditor *editor = m_fx.editor();
    editor->setWholeText(QStringLiteral("abc"));
    editor->selectRange(1, 0);

    const QPointer<NewControlWindow> open = doubleClick(QStringLiteral("Button"));
    QVERIFY(open);
    // Typed text and a chosen option give the window state that must not survive it; Option1
    // stores code 1.
    typeText(open->valueBox(), QStringLiteral("typed"));
    clickOption(open->findChild<QRadioButton *>(QStringLiteral("Option1")));
    QCOMPARE(dialog()->kjtype(), QStringLiteral("button"));

    if (fromList)
        doubleClick(item);
    else
        m_fx.program()->paletteController()->itemActivated(item);
    QVERIFY(!open->isVisible());
    QCOMPARE(dialog()->window(), nullptr);
    QCOMPARE(dialog()->kjtype(), QString());
    // The option code is still 1 after the window is gone, unlike kjtype.
    QCOMPARE(dialog()->kjoption(), std::optional<int>(1));
    QCOMPARE(editor->wholeText(), expected);
    QVERIFY(!QFile::exists(binHtmlPath()));
    QTRY_VERIFY(open.isNull()); // the window is destroyed, not kept hidden
}

// Each row gives the window title, the kjtype set on opening, both label texts, whether the name
// box is read-only and pre-filled with the kind, and the one panel shown; File, Label and Email
// share the mNone panel.
void TestPalette::preparation_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("label1");
    QTest::addColumn<QString>("label2");
    QTest::addColumn<bool>("nameLocked");
    QTest::addColumn<QString>("panel");
    const QString value = QStringLiteral("值(Value):");
    const QString name = QStringLiteral("控件名称:");
    QTest::newRow("Button") << "Button"
                            << "新建 Button控件"
                            << "button" << value << name << true << "mbotton";
    QTest::newRow("TextField") << "TextField"
                               << "新建 TextField控件"
                               << "textfield" << value << name << true << "mtextfield";
    QTest::newRow("File") << "File"
                          << "新建File控件"
                          << "file" << value << name << true << "mNone";
    QTest::newRow("Label") << "Label"
                           << "新建Label控件"
                           << "label" << value << name << true << "mNone";
    QTest::newRow("HyperLink") << "HyperLink"
                               << "新建超链接"
                               << "hyperlink" << value << name << true << "mhlink";
    QTest::newRow("Form") << "Form"
                          << "新建表单"
                          << "form"
                          << "名称:"
                          << "动作:" << false << "mForm";
    QTest::newRow("Picture") << "Picture"
                             << "新建图片控件"
                             << "picture" << value << "图片路径:" << false << "mPic";
    QTest::newRow("Email") << "Email"
                           << "新建Email控件"
                           << "email"
                           << "文本:"
                           << "Email:" << false << "mNone";
}

void TestPalette::preparation() {
    QFETCH(QString, item);
    QFETCH(QString, caption);
    QFETCH(QString, kind);
    QFETCH(QString, label1);
    QFETCH(QString, label2);
    QFETCH(bool, nameLocked);
    QFETCH(QString, panel);

    NewControlWindow *window = doubleClick(item);
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(window->isWindow());
    QCOMPARE(window->parent(), nullptr);
    QCOMPARE(window->objectName(), QStringLiteral("FrmNewKj"));
    QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!(window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // twipsSize turns 6750 by 2970 twips into pixels; equal minimum and maximum sizes keep the
    // window from being resized.
    QCOMPARE(window->minimumSize(), twipsSize(6750, 2970));
    QCOMPARE(window->maximumSize(), twipsSize(6750, 2970));
    QVERIFY(m_fx.window()->isEnabled()); // modeless: the main window stays usable

    QCOMPARE(window->windowTitle(), caption);
    QCOMPARE(dialog()->kjtype(), kind);
    QCOMPARE(child<QLabel>("Label1")->text(), label1);
    QCOMPARE(child<QLabel>("Label2")->text(), label2);

    auto *valueBox = child<QLineEdit>("kj_text");
    auto *nameBox = child<QLineEdit>("kj_type");
    // The value box has focus on opening, so typing goes there first.
    QCOMPARE(window->focusWidget(), valueBox);
    QCOMPARE(valueBox->text(), QString());
    QCOMPARE(nameBox->text(), nameLocked ? kind : QString());
    QCOMPARE(nameBox->isReadOnly(), nameLocked);
    // Typing into a read-only name box leaves the kind in it; an editable one takes the typed x.
    typeText(nameBox, QStringLiteral("x"));
    QCOMPARE(nameBox->text(), nameLocked ? kind : QStringLiteral("x"));
    typeText(valueBox, QStringLiteral("v"));
    QCOMPARE(valueBox->text(), QStringLiteral("v"));

    // All six panels exist in every window, and exactly the row's panel is visible within it.
    for (const char *name : {"mbotton", "mtextfield", "mNone", "mhlink", "mForm", "mPic"}) {
        auto *p = child<QWidget>(name);
        QVERIFY2(p, name);
        QCOMPARE(p->isVisibleTo(window), panel == QLatin1String(name));
    }

    // Every other control in its design state.
    QCOMPARE(chosenOptions(window), QStringList());
    QCOMPARE(child<QPlainTextEdit>("linktext")->toPlainText(), QStringLiteral("http://"));
    for (const char *name : {"picchang", "pickuan"}) {
        QCOMPARE(child<QLineEdit>(name)->text(), QString());
        QVERIFY(child<QLineEdit>(name)->isReadOnly());
    }
    // Object names do not follow caption order: Option6 is 单行 and Option4 is 多行.
    const QList<QPair<const char *, QString>> captions = {
        {"Option1", "提交表单"}, {"Option2", "重置表单"}, {"Option3", "无"},   {"Option6", "单行"},
        {"Option5", "密码"},     {"Option4", "多行"},     {"Option7", "POST"}, {"Option8", "GET"}};
    for (const auto &[name, text] : captions)
        QCOMPARE(child<QRadioButton>(name)->text(), text);
    for (const QString &text : {QStringLiteral("确定"), QStringLiteral("取消"), QStringLiteral("图片路径")})
        QVERIFY(buttonWithCaption(window, text));
}

// Opening a second item hides the first window, destroys it afterwards, and opens a fresh one with
// an empty value box and no option checked, while kjoption keeps the first window's code 1.
void TestPalette::newDialogReplacesOpenOne() {
    const QPointer<NewControlWindow> first = doubleClick(QStringLiteral("Button"));
    QVERIFY(first);
    typeText(first->valueBox(), QStringLiteral("typed"));
    clickOption(first->findChild<QRadioButton *>(QStringLiteral("Option1")));

    NewControlWindow *second = doubleClick(QStringLiteral("Label"));
    QVERIFY(second);
    QVERIFY(second != first);
    QVERIFY(!first->isVisible());
    QVERIFY(second->isVisible());
    QCOMPARE(second->windowTitle(), QStringLiteral("新建Label控件"));
    QCOMPARE(second->valueBox()->text(), QString());
    QCOMPARE(dialog()->kjtype(), QStringLiteral("label"));
    QCOMPARE(dialog()->kjoption(), std::optional<int>(1));
    QCOMPARE(chosenOptions(second), QStringList());
    QTRY_VERIFY(first.isNull());
    QCOMPARE(dialog()->window(), second);
}

// Code stored in kjoption for each option; 0 in the table stands for nothing stored, as with both
// Form methods. For TextField, Option6 gives 4, Option4 gives 5 and Option5 gives 6.
void TestPalette::optionCodes_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("code"); // 0: nothing stored
    QTest::newRow("提交表单") << "Button"
                              << "Option1" << 1;
    QTest::newRow("重置表单") << "Button"
                              << "Option2" << 2;
    QTest::newRow("无") << "Button"
                        << "Option3" << 3;
    QTest::newRow("单行") << "TextField"
                          << "Option6" << 4;
    QTest::newRow("多行") << "TextField"
                          << "Option4" << 5;
    QTest::newRow("密码") << "TextField"
                          << "Option5" << 6;
    QTest::newRow("POST") << "Form"
                          << "Option7" << 0;
    QTest::newRow("GET") << "Form"
                         << "Option8" << 0;
}

void TestPalette::optionCodes() {
    QFETCH(QString, item);
    QFETCH(QString, option);
    QFETCH(int, code);
    NewControlWindow *window = doubleClick(item);
    QVERIFY(window);
    // No code is stored before an option is clicked.
    QCOMPARE(dialog()->kjoption(), std::nullopt);
    auto *button = window->findChild<QRadioButton *>(option);
    QVERIFY(button);
    clickOption(button);
    QCOMPARE(chosenOptions(window), QStringList{option});
    // A table code of 0 becomes std::nullopt.
    QCOMPARE(dialog()->kjoption(), code ? std::optional<int>(code) : std::nullopt);
}

// A code chosen in one window stays after it is closed by Cancel or the close box and is used by
// the next window's fragment, even for another kind: code 5 from the text field leaves the type
// empty in a button's input, and code 3 from a button leaves it empty in a text field's input.
void TestPalette::optionCodeOutlivesWindow_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("byCloseBox"); // else by 取消
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("expected");
    QTest::newRow("submit kept after 取消") << "Button"
                                            << "Option1" << 1 << false << "Button"
                                            << R"(<input type="submit" name="Submit" value="a" />)";
    QTest::newRow("text-area code left for a button") << "TextField"
                                                      << "Option4" << 5 << true << "Button"
                                                      << R"(<input type="" name="Submit" value="a" />)";
    QTest::newRow("button code left for a text field")
        << "Button"
        << "Option3" << 3 << false << "TextField"
        << R"(<input name="textfield" type="" value="a" id=textfield />)";
}

void TestPalette::optionCodeOutlivesWindow() {
    QFETCH(QString, first);
    QFETCH(QString, option);
    QFETCH(int, code);
    QFETCH(bool, byCloseBox);
    QFETCH(QString, second);
    QFETCH(QString, expected);
    m_fx.editor()->setWholeText(QString());

    const QPointer<NewControlWindow> window = doubleClick(first);
    QVERIFY(window);
    clickOption(window->findChild<QRadioButton *>(option));
    if (byCloseBox)
        window->close();
    else
        QTest::mouseClick(buttonWithCaption(window, QStringLiteral("取消")), Qt::LeftButton);
    QVERIFY(!window->isVisible());
    QCOMPARE(dialog()->kjtype(), QString());
    QCOMPARE(dialog()->kjoption(), std::optional<int>(code));
    QTRY_VERIFY(window.isNull());
    QCOMPARE(dialog()->window(), nullptr);

    NewControlWindow *again = doubleClick(second);
    QVERIFY(again);
    // The new window shows no option checked, although the stored code is still set.
    QCOMPARE(chosenOptions(again), QStringList());
    QCOMPARE(dialog()->kjoption(), std::optional<int>(code));
    typeText(again->valueBox(), QStringLiteral("a"));
    // OK without clicking an option builds the fragment from the stored code.
    QTest::mouseClick(buttonWithCaption(again, QStringLiteral("确定")), Qt::LeftButton);
    QCOMPARE(m_fx.editor()->wholeText(), expected);
}

// A file chosen in the open dialog replaces whatever is in the path box; cancelling, shown by an
// empty chosen path, leaves the typed text as it was.
void TestPalette::picturePath_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen"); // empty: the file dialog was cancelled
    QTest::addColumn<QString>("expected");
    const QString chosen = QStringLiteral("/home/user/图片/logo 1.gif");
    QTest::newRow("chosen file replaces typed path") << "old.gif" << chosen << chosen;
    QTest::newRow("chosen file into empty box") << "" << chosen << chosen;
    QTest::newRow("cancel keeps typed path") << "old.gif"
                                             << ""
                                             << "old.gif";
    QTest::newRow("cancel on empty box") << ""
                                         << ""
                                         << "";
}

void TestPalette::picturePath() {
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    QFETCH(QString, expected);
    NewControlWindow *window = doubleClick(QStringLiteral("Picture"));
    QVERIFY(window);
    // For Picture the name box is the path box, labelled with the picture path text in
    // preparation.
    typeText(window->nameBox(), typed);
    // Scripts the file dialog identified by openpic to return chosen.
    m_fx.prompts().expectOpen(QStringLiteral("openpic"), chosen);
    QTest::mouseClick(buttonWithCaption(window, QStringLiteral("图片路径")), Qt::LeftButton);
    VERIFY_PROMPTS(m_fx.prompts());
    QCOMPARE(window->nameBox()->text(), expected);
    // Choosing a path leaves the window open and kjtype unchanged.
    QVERIFY(window->isVisible());
    QCOMPARE(dialog()->kjtype(), QStringLiteral("picture"));
}

// Each row fills one window and expects its fragment inserted after the selection in the editor's
// paragraph; refresh says whether the preview file is written, and the multi-line text field is
// the one row where it is not.
void TestPalette::confirmInsertsFragment_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("option"); // empty: none clicked
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("name");     // typed into the name box where it is editable
    QTest::addColumn<QStringList>("link"); // lines typed over the link box; empty: untouched
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<bool>("refresh");
    const QStringList untouched;
    QTest::newRow("Button") << "Button"
                            << "Option2"
                            << "ok"
                            << "" << untouched << R"(<input type="reset" name="Submit" value="ok" />)" << true;
    QTest::newRow("TextField 单行") << "TextField"
                                    << "Option6"
                                    << "a"
                                    << "" << untouched
                                    << R"(<input name="textfield" type="text" value="a" id=textfield />)" << true;
    QTest::newRow("TextField 密码") << "TextField"
                                    << "Option5"
                                    << "a"
                                    << "" << untouched
                                    << R"(<input name="textfield" type="password" value="a" id=textfield />)" << true;
    // With Option4 the typed value becomes both name and id of a textarea.
    QTest::newRow("TextField 多行") << "TextField"
                                    << "Option4"
                                    << "t1"
                                    << "" << untouched << R"(<textarea name="t1" id="t1"></textarea>)" << false;
    QTest::newRow("File") << "File"
                          << ""
                          << "up"
                          << "" << untouched << R"(<input type="file" name="up"  />)" << true;
    // Label text is inserted as typed, quotes, markup and ampersand included, with no escaping.
    QTest::newRow("Label") << "Label"
                           << ""
                           << R"(中文"<b>"&)"
                           << "" << untouched << R"(<label>中文"<b>"&</label>)" << true;
    QTest::newRow("Label empty") << "Label"
                                 << ""
                                 << ""
                                 << "" << untouched << "<label></label>" << true;
    QTest::newRow("HyperLink untouched") << "HyperLink"
                                         << ""
                                         << "home"
                                         << "" << untouched << R"(<a href="http://">home</a>)" << true;
    // The link box keeps the LF from Return, so href holds x.html, a line break and y.
    QTest::newRow("HyperLink typed over two lines")
        << "HyperLink"
        << ""
        << "a"
        << "" << QStringList{"x.html", "y"} << "<a href=\"x.html\ny\">a</a>" << true;
    QTest::newRow("Form GET") << "Form"
                              << "Option8"
                              << "f"
                              << "b.asp" << untouched
                              << "<form id=\"f\" name=\"f\" method=\"GET\" action=\"b.asp\">\r\r\r\r\r</form>" << true;
    QTest::newRow("Form POST") << "Form"
                               << "Option7"
                               << "f"
                               << "" << untouched
                               << "<form id=\"f\" name=\"f\" method=\"POST\" action=\"\">\r\r\r\r\r</form>" << true;
    // With no method option the form still uses POST.
    QTest::newRow("Form neither method")
        << "Form"
        << ""
        << "f"
        << "b.asp" << untouched << "<form id=\"f\" name=\"f\" method=\"POST\" action=\"b.asp\">\r\r\r\r\r</form>"
        << true;
    QTest::newRow("Picture") << "Picture"
                             << ""
                             << "p"
                             << "img/p.gif" << untouched << R"(<input name="p" type="image" src="img/p.gif" />)"
                             << true;
    QTest::newRow("Picture without path") << "Picture"
                                          << ""
                                          << "p"
                                          << "" << untouched << R"(<input name="p" type="image" src="" />)" << true;
    QTest::newRow("Email") << "Email"
                           << ""
                           << "写信"
                           << "a@b.c" << untouched << R"(<a href="mailto:a@b.c">写信</a>)" << true;
}

void TestPalette::confirmInsertsFragment() {
    QFETCH(QString, item);
    QFETCH(QString, option);
    QFETCH(QString, value);
    QFETCH(QString, name);
    QFETCH(QStringList, link);
    QFETCH(QString, fragment);
    QFETCH(bool, refresh);
    CodeEditor *editor = m_fx.editor();
    editor->setWholeText(QStringLiteral("<p>选中</p>"));
    // Offset 3 and length 2 select the two Chinese characters, so each fragment lands at offset 5,
    // just before the closing tag.
    editor->selectRange(3, 2);

    const QPointer<NewControlWindow> window = doubleClick(item);
    QVERIFY(window);
    if (!option.isEmpty())
        clickOption(window->findChild<QRadioButton *>(option));
    typeText(window->valueBox(), value);
    // The name box takes typing only where it is editable; rows with a locked name leave it as it
    // is.
    if (!window->nameBox()->isReadOnly())
        typeText(window->nameBox(), name);
    if (!link.isEmpty()) {
        window->linkBox()->selectAll();
        for (int i = 0; i < link.size(); ++i) {
            if (i > 0)
                QTest::keyClick(window->linkBox(), Qt::Key_Return);
            typeText(window->linkBox(), link[i]);
        }
    }
    // Saved so the check after OK shows that confirming leaves the stored option code as it was.
    const std::optional<int> optionBefore = dialog()->kjoption();

    QTest::mouseClick(buttonWithCaption(window, QStringLiteral("确定")), Qt::LeftButton);
    const QString expected = QStringLiteral("<p>选中") + fragment + QStringLiteral("</p>");
    QCOMPARE(editor->wholeText(), expected);
    if (refresh)
        QCOMPARE(readFile(binHtmlPath()), TextCodec::record(expected));
    else
        QVERIFY(!QFile::exists(binHtmlPath()));
    QVERIFY(!window->isVisible());
    QCOMPARE(dialog()->kjtype(), QString());
    QCOMPARE(dialog()->kjoption(), optionBefore);
    QTRY_VERIFY(window.isNull());
}

// Button and TextField are the kinds whose fragments need an option; confirming with none inserts
// nothing and still closes the window.
void TestPalette::confirmWithoutOptionInsertsNothing_data() {
    QTest::addColumn<QString>("item");
    QTest::newRow("Button") << "Button";
    QTest::newRow("TextField") << "TextField";
}

void TestPalette::confirmWithoutOptionInsertsNothing() {
    QFETCH(QString, item);
    const QString text = QStringLiteral("<p>x</p>");
    m_fx.editor()->setWholeText(text);
    const QPointer<NewControlWindow> window = doubleClick(item);
    QVERIFY(window);
    typeText(window->valueBox(), QStringLiteral("a"));
    QTest::mouseClick(buttonWithCaption(window, QStringLiteral("确定")), Qt::LeftButton);
    QCOMPARE(m_fx.editor()->wholeText(), text);
    QCOMPARE(readFile(binHtmlPath()), TextCodec::record(text)); // the preview is refreshed all the same
    QVERIFY(!window->isVisible());
    QCOMPARE(dialog()->kjtype(), QString());
    // No option was chosen in this test, so kjoption stays empty.
    QCOMPARE(dialog()->kjoption(), std::nullopt);
}

PAGORA_TEST_MAIN(TestPalette)
#include "tst_palette.moc"
