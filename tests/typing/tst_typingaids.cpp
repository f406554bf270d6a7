#include "gui/editor/codeeditor.h"
#include "gui/editor/typingaids.h"
#include "support/testmain.h"

#include <QInputMethodEvent>

class TestTypingAids : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<CodeEditor> m_editor;

    // An editor holding `text` with the caret at its end.
    CodeEditor &editorWith(const QString &text) {
        m_editor = std::make_unique<CodeEditor>();
        m_editor->resize(600, 400);
        m_editor->show();
        m_editor->setFocus();
        m_editor->setWholeText(text);
        m_editor->selectRange(int(text.size()), 0);
        return *m_editor;
    }

    void sendInputMethod(const QString &preedit, const QString &commit) {
        QInputMethodEvent event(preedit, {});
        if (!commit.isEmpty())
            event.setCommitString(commit);
        QCoreApplication::sendEvent(m_editor.get(), &event);
    }

private slots:
    void init() {
        QSettings settings;
        settings.remove(QLatin1String(TypingAids::completionKey));
        settings.remove(QLatin1String(TypingAids::closeTagsKey));
    }

    void cleanup() { m_editor.reset(); }

    void closesTags_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("caret");
        QTest::newRow("start tag") << ""
                                   << "<div>"
                                   << "<div></div>" << 5;
        QTest::newRow("after Chinese and non-BMP") << "<p>中文𠀀"
                                                   << "<b>"
                                                   << "<p>中文𠀀<b></b>" << 10;
        QTest::newRow("end tag named") << "<ul>\r\n<li>一"
                                       << "</"
                                       << "<ul>\r\n<li>一</li>" << 16;
        QTest::newRow("void element") << ""
                                      << "<br>"
                                      << "<br>" << 4;
    }

    void closesTags() {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        QFETCH(int, caret);
        CodeEditor &editor = editorWith(before);
        QTest::keyClicks(&editor, typed);
        QCOMPARE(editor.wholeText(), after);
        QCOMPARE(editor.caretOffset(), caret);
    }

    void startTagBeforeItsEndTagGetsNoSecond() {
        CodeEditor &editor = editorWith(QStringLiteral("</p>"));
        editor.selectRange(0, 0);
        QTest::keyClicks(&editor, QStringLiteral("<p>"));
        QCOMPARE(editor.wholeText(), QStringLiteral("<p></p>"));
    }

    void completesElementThenCloses() {
        CodeEditor &editor = editorWith(QStringLiteral("<body>\r\n"));
        QTest::keyClicks(&editor, QStringLiteral("<di"));
        QVERIFY(editor.isListActive());
        QTest::keyClick(&editor, Qt::Key_Return);
        QVERIFY(!editor.isListActive());
        QCOMPARE(editor.wholeText(), QStringLiteral("<body>\r\n<div"));
        QTest::keyClicks(&editor, QStringLiteral(">"));
        QCOMPARE(editor.wholeText(), QStringLiteral("<body>\r\n<div></div>"));
    }

    void completesAttributeAndValue() {
        CodeEditor &editor = editorWith(QStringLiteral("<p>说明</p><input "));
        QTest::keyClicks(&editor, QStringLiteral("ty"));
        QVERIFY(editor.isListActive());
        QTest::keyClick(&editor, Qt::Key_Return);
        QCOMPARE(editor.wholeText(), QStringLiteral("<p>说明</p><input type=\"\""));
        QCOMPARE(editor.caretOffset(), int(editor.wholeText().size()) - 1);
        QTRY_VERIFY(editor.isListActive()); // the input types
        QTest::keyClicks(&editor, QStringLiteral("ch"));
        QTest::keyClick(&editor, Qt::Key_Return);
        QCOMPARE(editor.wholeText(), QStringLiteral("<p>说明</p><input type=\"checkbox\""));
        // The whole choice undoes as one step, back to what was typed.
        editor.undo();
        QCOMPARE(editor.wholeText(), QStringLiteral("<p>说明</p><input type=\"ch\""));
    }

    void inputMethodKeepsItsKeys() {
        CodeEditor &editor = editorWith(QStringLiteral("<p>"));
        QTest::keyClicks(&editor, QStringLiteral("<d"));
        QVERIFY(editor.isListActive());
        // Composing closes the list, so that the keys that pick a candidate of the input method
        // (Return, arrows, digits) do not pick a name here.
        sendInputMethod(QStringLiteral("zhong"), {});
        QVERIFY(!editor.isListActive());
        sendInputMethod(QStringLiteral("zhongwen"), {});
        QVERIFY(!editor.isListActive());
        sendInputMethod({}, QStringLiteral("中文"));
        QVERIFY(!editor.isListActive());
        QCOMPARE(editor.wholeText(), QStringLiteral("<p><d中文"));
        // Composing right after '<' closes the list too.
        editor.setWholeText(QStringLiteral("<p>"));
        editor.selectRange(3, 0);
        QTest::keyClicks(&editor, QStringLiteral("<"));
        QVERIFY(editor.isListActive());
        sendInputMethod(QStringLiteral("a"), {});
        QVERIFY(!editor.isListActive());
    }

    void switchesTurnTheAidsOff() {
        QSettings settings;
        settings.setValue(QLatin1String(TypingAids::completionKey), false);
        settings.setValue(QLatin1String(TypingAids::closeTagsKey), false);
        CodeEditor &editor = editorWith(QStringLiteral("<ul>"));
        QTest::keyClicks(&editor, QStringLiteral("<li>x</"));
        QVERIFY(!editor.isListActive());
        QCOMPARE(editor.wholeText(), QStringLiteral("<ul><li>x</"));
    }
};

PAGORA_TEST_MAIN(TestTypingAids)
#include "tst_typingaids.moc"
