/*
 * Checks, through a running main window held by MainWindowFixture, the 工具 menu's typing commands,
 * their shortcuts, the editor settings window and abbreviation expansion with its fill-in places.
 * Each test writes the page with setText, where '|' marks the caret, drives it with press or a key
 * click, and reads it back with markedText in the same marked form. init saves default settings
 * and applies them to the live editor tools, so each test starts from defaults. cleanup closes a
 * settings window left open and moves the caret to the start. Data-driven tests pair a _data
 * function giving rows of input and expected text with the test that reads them.
 */
#include "base/typing/editorsettings.h"
#include "gui/document/pagedocument.h"
#include "gui/editor/codeeditor.h"
#include "gui/typing/abbreviationsession.h"
#include "gui/typing/editorsettingswindow.h"
#include "gui/typing/editortools.h"
#include "support/mainwindowfixture.h"
#include "support/testmain.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>

// The typing commands of 工具 in the running program: the settings window, abbreviations in the
// editor (展开缩写, Tab and the places to fill in).
class TestEditorTools : public QObject {
    Q_OBJECT

private:
    // The running program and its window, shared by every test; storedSettingsAtStart tears it
    // down and sets it up again in the middle of the run.
    MainWindowFixture m_fixture;

    // Both accessors dereference the fixture's pointers, so they are valid only between setUp and
    // tearDown.
    PageDocument &document() const { return *m_fixture.program()->document(); }
    CodeEditor &editor() const { return *m_fixture.editor(); }

    // The page holds `text` with the caret where '|' is (at the end when there is none).
    void setText(const QString &marked) {
        QString text = marked;
        // The first '|' gives the caret, taken before the marker is dropped, so it is the offset
        // of the character that followed it: "ul|li" gives the text "ulli" and caret 2. Every '|'
        // is removed, so a page cannot hold a literal bar.
        const qsizetype caret = text.indexOf(u'|');
        text.remove(u'|');
        editor().setWholeText(text);
        // Focus goes to the editor first, so later key clicks and shortcuts reach it.
        editor().setFocus();
        // A length of 0 leaves a bare caret; indexOf gives -1 when there is no marker, and the
        // caret then goes after the last character.
        document().select(int(caret < 0 ? text.size() : caret), 0);
    }

    // The page's text with '|' where the caret is.
    QString markedText() const {
        QString text = document().text();
        // insert works on the local copy, so the document's own text is left as it was.
        return text.insert(document().caretOffset(), u'|');
    }

    // "command" triggers the menu action directly, with no key at all; "ctrl+e" and "tab" go
    // through the editor's key handling. Any other name fails the running test.
    void press(const QString &key) {
        if (key == QLatin1String("ctrl+e"))
            QTest::keyClick(&editor(), Qt::Key_E, Qt::ControlModifier);
        else if (key == QLatin1String("command"))
            m_fixture.trigger(QStringLiteral("mExpandAbbreviation"));
        else if (key == QLatin1String("tab"))
            QTest::keyClick(&editor(), Qt::Key_Tab);
        else
            QFAIL(qPrintable(key));
    }

    // Matches by object name and visibility, so a closed settings window is skipped; returns null
    // when none is shown.
    EditorSettingsWindow *shownSettingsWindow() const {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("FrmEditorSettings") && widget->isVisible())
                return qobject_cast<EditorSettingsWindow *>(widget);
        return nullptr;
    }

    // Saves first and then applies, so the stored settings and the live editor agree;
    // settingsWindow compares EditorSettings::load() against what the editor shows.
    void useSettings(const EditorSettings &settings) {
        settings.save();
        m_fixture.program()->editorTools()->applySettings(settings);
    }

private slots:
    void initTestCase() {
        // Defaults are stored before setUp, so the program starts from them whatever an earlier
        // run left behind.
        EditorSettings().save();
        m_fixture.setUp();
        // Makes the main window active so that application shortcuts such as Ctrl+E are delivered.
        QApplication::setActiveWindow(m_fixture.window());
    }

    void cleanupTestCase() { m_fixture.tearDown(); }

    void init() { useSettings(EditorSettings()); }

    void cleanup() {
        // The "应用" row of settingsWindow leaves the window open; closing it here keeps the next
        // test from finding it.
        if (EditorSettingsWindow *window = shownSettingsWindow())
            window->close();
        document().select(0, 0);
    }

    // The commands sit together in 工具, after the existing editing commands and before the
    // account server.
    void commandsInToolsMenu() {
        // Action object names are collected in menu order, so positions can be compared.
        auto *tools = m_fixture.window()->findChild<QMenu *>(QStringLiteral("mTools"));
        QVERIFY(tools);
        QStringList names;
        for (QAction *action : tools->actions())
            names << action->objectName();
        const QStringList ours{QStringLiteral("mExpandAbbreviation"), QStringLiteral("mFormat"),
                               QStringLiteral("mToggleComment"),      QStringLiteral("mFoldAll"),
                               QStringLiteral("mUnfoldAll"),          QStringLiteral("mEditorSettings")};
        // The six commands must follow one another in this exact order, starting at the first.
        const qsizetype first = names.indexOf(ours.first());
        QCOMPARE(names.mid(first, ours.size()), ours);
        // Together these place the block after mCheckPage, wholly before the separator, with
        // mServerAddress right after the separator.
        QVERIFY(first > names.indexOf(QStringLiteral("mCheckPage")));
        QVERIFY(first + ours.size() <= names.indexOf(QStringLiteral("mToolsSeparator")));
        QCOMPARE(names.indexOf(QStringLiteral("mToolsSeparator")) + 1, names.indexOf(QStringLiteral("mServerAddress")));
        auto *settings = m_fixture.window()->findChild<QAction *>(QStringLiteral("mEditorSettings"));
        QCOMPARE(settings->text(), QStringLiteral("编辑器设置(&E)..."));
    }

    void shortcutsFromTheEditor_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // Key and modifiers are stored as int and cast back in the test.
        QTest::newRow("展开缩写") << "mExpandAbbreviation" << int(Qt::Key_E) << int(Qt::ControlModifier);
        QTest::newRow("格式化") << "mFormat" << int(Qt::Key_F) << int(Qt::ShiftModifier | Qt::AltModifier);
        QTest::newRow("切换注释") << "mToggleComment" << int(Qt::Key_Slash) << int(Qt::ControlModifier);
    }

    // The keys reach the commands while the editor has the focus (its own key map does not
    // take them).
    void shortcutsFromTheEditor() {
        QFETCH(QString, action);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        // The spy is attached to the menu action, while the key goes to the editor widget, so a
        // count of 1 shows the editor did not consume the key and the command ran exactly once.
        QSignalSpy triggered(m_fixture.window()->findChild<QAction *>(action), &QAction::triggered);
        setText(QStringLiteral("<p>文字</p>"));
        QTest::keyClick(&editor(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(triggered.size(), 1);
    }

    void settingsWindow_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("staysOpen");
        // saved tells whether the changed values reach storage and the editor; staysOpen tells
        // whether the window is still shown after the click.
        QTest::newRow("确定") << "editorSettingsOk" << true << false;
        QTest::newRow("应用") << "editorSettingsApply" << true << true;
        QTest::newRow("取消") << "editorSettingsCancel" << false << false;
    }

    // Each switch and number is saved and used at once; the window is one at a time and modeless.
    void settingsWindow() {
        QFETCH(QString, button);
        QFETCH(bool, saved);
        QFETCH(bool, staysOpen);
        m_fixture.trigger(QStringLiteral("mEditorSettings"));
        EditorSettingsWindow *window = shownSettingsWindow();
        QVERIFY(window);
        QVERIFY(!window->isModal());
        QVERIFY(!window->windowIcon().isNull());
        // A second trigger must bring back the same window rather than open another.
        m_fixture.trigger(QStringLiteral("mEditorSettings"));
        QCOMPARE(shownSettingsWindow(), window);

        // Every control is moved away from its default, so any value that is not saved or not
        // applied shows up in the comparisons below.
        window->findChild<QCheckBox *>(QStringLiteral("abbreviations"))->setChecked(false);
        window->findChild<QCheckBox *>(QStringLiteral("formatting"))->setChecked(false);
        window->findChild<QSpinBox *>(QStringLiteral("tabWidth"))->setValue(2);
        window->findChild<QRadioButton *>(QStringLiteral("indentWithSpaces"))->setChecked(true);
        window->findChild<QSpinBox *>(QStringLiteral("fontSize"))->setValue(14);
        QTest::mouseClick(window->findChild<QPushButton *>(button), Qt::LeftButton);

        QCOMPARE(shownSettingsWindow() != nullptr, staysOpen);
        // Left as defaults for 取消, which must store and apply nothing.
        EditorSettings expected;
        if (saved) {
            expected.abbreviations = false;
            expected.formatting = false;
            expected.tabWidth = 2;
            expected.indentWithTabs = false;
            expected.fontSize = 14;
        }
        QVERIFY(EditorSettings::load() == expected);
        QCOMPARE(editor().tabWidth(), expected.tabWidth);
        QCOMPARE(editor().indentationsUseTabs(), expected.indentWithTabs);
        auto enabled = [this](const char *name) {
            return m_fixture.window()->findChild<QAction *>(QLatin1String(name))->isEnabled();
        };
        // Switching abbreviations and formatting off disables their menu commands; the comment
        // command has its own switch and stays enabled.
        QCOMPARE(enabled("mExpandAbbreviation"), !saved);
        QCOMPARE(enabled("mFormat"), !saved);
        QVERIFY(enabled("mToggleComment"));
        // Switched off, neither the command nor Tab expands.
        const QString expanded = QStringLiteral("<ul>\r\n\t<li>|</li>\r\n</ul>");
        setText(QStringLiteral("ul>li"));
        press(QStringLiteral("command"));
        // With abbreviations off the command leaves the text alone. The cancelled row keeps tab
        // indentation and CRLF, as the expanded string shows.
        QCOMPARE(markedText(), saved ? QStringLiteral("ul>li|") : expanded);
        setText(QStringLiteral("ul>li"));
        press(QStringLiteral("tab"));
        // With abbreviations off Tab just indents with spaces: the caret is at column 5, the next
        // stop for width 2 is column 6, so one space is inserted.
        QCOMPARE(markedText(), saved ? QStringLiteral("ul>li |") : expanded);
    }

    void expands_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("before"); // '|' is the caret
        QTest::addColumn<QString>("after");
        // $ numbers the copies 1 to 3, and the caret lands in the first empty element.
        QTest::newRow("numbered list, Ctrl+E") << "ctrl+e"
                                               << "ul>li.item$*3"
                                               << "<ul>\r\n\t<li class=\"item1\">|</li>\r\n\t<li "
                                                  "class=\"item2\"></li>\r\n\t<li class=\"item3\"></li>\r\n</ul>";
        // Text in braces becomes element text; the caret goes to the first empty attribute, the
        // form's action.
        QTest::newRow("Chinese text in a form")
            << "command"
            << "<body>\r\n    form#f>input:text+button{提交}|\r\n</body>"
            << "<body>\r\n    <form action=\"|\" id=\"f\"><input type=\"text\" name=\"\" id=\"\">"
               "<button>提交</button></form>\r\n</body>";
        // An LF page keeps LF in the expansion, and each new line is prefixed with its line's own
        // indentation "  " ahead of the nesting tab.
        QTest::newRow("indented like its line, LF page")
            << "command"
            << "<body>\n  ul>li*2|\n</body>"
            << "<body>\n  <ul>\n  \t<li>|</li>\n  \t<li></li>\n  </ul>\n</body>";
        // The abbreviation starts after the tag before it, and "<div>" stays in front of the
        // expansion.
        QTest::newRow("table after a tag, Tab")
            << "tab"
            << "<div>table>tr*2>td*3"
            << "<div><table>\r\n\t<tr>\r\n\t\t<td>|</td>\r\n\t\t<td></td>\r\n\t\t<td></td>\r\n\t</tr>\r\n"
               "\t<tr>\r\n\t\t<td></td>\r\n\t\t<td></td>\r\n\t\t<td></td>\r\n\t</tr>\r\n</table>";
        // The abbreviation starts after the space, braces keep their own spaces, and with no place
        // to fill in the caret goes to the end.
        QTest::newRow("text with spaces in braces") << "tab"
                                                    << "中文 p.note{你好 世界}|"
                                                    << "中文 <p class=\"note\">你好 世界</p>|";
        // An unclosed brace gives no abbreviation; the command then changes nothing and inserts no
        // tab.
        QTest::newRow("unbalanced: nothing changes") << "command"
                                                     << "ul>li{未完"
                                                     << "ul>li{未完|";
    }

    // The abbreviation before the caret becomes its HTML, as one undo step.
    void expands() {
        QFETCH(QString, key);
        QFETCH(QString, before);
        QFETCH(QString, after);
        setText(before);
        // Kept so a single undo can be shown to restore the page exactly.
        const QString original = document().text();
        press(key);
        QCOMPARE(markedText(), after);
        editor().undo();
        QCOMPARE(document().text(), original);
    }

    void tabIndents_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // With default settings Tab inserts a tab character wherever the text before the caret is
        // no abbreviation.
        QTest::newRow("a plain word") << "hello|"
                                      << "hello\t|";
        QTest::newRow("a sentence") << "It is 3.5."
                                    << "It is 3.5.\t|";
        QTest::newRow("inside a tag") << "<div class=\"x\" p|"
                                      << "<div class=\"x\" p\t|";
        // The caret sits inside a word here, so "ul" is not taken as an abbreviation.
        QTest::newRow("before a word") << "ul|li"
                                       << "ul\t|li";
        QTest::newRow("empty line") << "<p>\r\n|"
                                    << "<p>\r\n\t|";
        // Inside a comment, script or style sheet nothing is expanded, even where the word would
        // be a valid abbreviation.
        QTest::newRow("in a comment") << "<!-- ul|"
                                      << "<!-- ul\t|";
        QTest::newRow("in a script") << "<script>\r\nvar x = b|"
                                     << "<script>\r\nvar x = b\t|";
        QTest::newRow("in a style sheet") << "<style>\r\nbody|"
                                          << "<style>\r\nbody\t|";
    }

    // Where the text before the caret is no abbreviation, Tab indents as it always does.
    void tabIndents() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        setText(before);
        press(QStringLiteral("tab"));
        QCOMPARE(markedText(), after);
    }

    // After an expansion Tab walks through the places to fill in, then to the end; Esc ends
    // the walk.
    void tabThroughFields() {
        setText(QStringLiteral("<p>\r\n\ta|\r\n</p>"));
        // "a" expands to a link and the caret lands in its empty href.
        press(QStringLiteral("tab"));
        QCOMPARE(markedText(), QStringLiteral("<p>\r\n\t<a href=\"|\"></a>\r\n</p>"));
        QTest::keyClicks(&editor(), QStringLiteral("x.html"));
        // Tab moves from the filled href to the element's content.
        press(QStringLiteral("tab"));
        QCOMPARE(markedText(), QStringLiteral("<p>\r\n\t<a href=\"x.html\">|</a>\r\n</p>"));
        // Shift+Tab goes back to the previous place and selects what was typed there.
        QTest::keyClick(&editor(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(document().selectedText(), QStringLiteral("x.html"));
        press(QStringLiteral("tab"));
        editor().insert(QStringLiteral("链接")); // as an input method commits it
        // Moves the caret past the two inserted characters, as typing would.
        document().select(document().caretOffset() + 2, 0);
        // After the last place, Tab goes to the end of the expansion, and the walk ends.
        press(QStringLiteral("tab"));
        QCOMPARE(markedText(), QStringLiteral("<p>\r\n\t<a href=\"x.html\">链接</a>|\r\n</p>"));
        QVERIFY(!m_fixture.program()->editorTools()->abbreviations()->isActive());

        // Moving out of the places ends the walk too.
        setText(QStringLiteral("<p>a|</p>"));
        press(QStringLiteral("tab"));
        // Moving the caret to offset 0 leaves the places; QTRY_VERIFY polls, so the walk may end
        // after a delay.
        document().select(0, 0);
        QTRY_VERIFY(!m_fixture.program()->editorTools()->abbreviations()->isActive());

        setText(QStringLiteral("a"));
        press(QStringLiteral("tab"));
        // After Esc, Tab no longer moves to the end: it inserts a tab inside the href.
        QTest::keyClick(&editor(), Qt::Key_Escape);
        press(QStringLiteral("tab"));
        QCOMPARE(markedText(), QStringLiteral("<a href=\"\t|\"></a>"));
    }

    // The program starts with the stored settings.
    void storedSettingsAtStart() {
        EditorSettings stored;
        // Every stored value differs from the defaults, so the restarted program must have read
        // them; init of the next test brings defaults back.
        stored.comments = false;
        stored.tabWidth = 3;
        stored.indentWithTabs = false;
        stored.save();
        m_fixture.tearDown();
        m_fixture.setUp();
        QCOMPARE(editor().tabWidth(), 3);
        QVERIFY(!editor().indentationsUseTabs());
        // With comments switched off, the comment command starts disabled.
        QVERIFY(!m_fixture.window()->findChild<QAction *>(QStringLiteral("mToggleComment"))->isEnabled());
        QVERIFY(m_fixture.program()->editorTools()->settings() == stored);
    }

    void abbreviationStart_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("abbreviation");
        // The start is found by scanning back from the given offset: white space or the '>' that
        // ends a tag stops it, while a '>' between names is the child operator and is kept.
        QTest::newRow("after white space") << "text ul>li"
                                           << "ul>li";
        QTest::newRow("after a tag") << "<p class=\"a\">ul>li"
                                     << "ul>li";
        QTest::newRow("child operator kept") << "<p>div>ul>li"
                                             << "div>ul>li";
        // Quotes and braces shield the spaces and '>' inside them from ending the abbreviation,
        // and an apostrophe in braces opens no quote.
        QTest::newRow("spaces in attribute quotes") << " a[title=\"x > y\"]"
                                                    << "a[title=\"x > y\"]";
        QTest::newRow("text in braces") << "x p{a > b}"
                                        << "p{a > b}";
        QTest::newRow("apostrophe in braces") << "p{it's}"
                                              << "p{it's}";
        QTest::newRow("group") << "\t(header>h1)+main"
                               << "(header>h1)+main";
        // An unclosed brace makes the start equal the offset passed in, so the slice is empty.
        QTest::newRow("unbalanced") << "ul>li{a"
                                    << "";
    }

    void abbreviationStart() {
        QFETCH(QString, line);
        QFETCH(QString, abbreviation);
        // Called with the offset at the end of the line, as for a caret at line end.
        const qsizetype start = AbbreviationSession::abbreviationStart(line, line.size());
        QCOMPARE(line.sliced(start), abbreviation);
    }
};

PAGORA_TEST_MAIN(TestEditorTools)
#include "tst_editortools.moc"
