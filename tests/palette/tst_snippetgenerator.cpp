/*
 * Table-driven test of generateSnippet, the function that turns the palette's inputs into an HTML
 * fragment. Each row gives a widget kind, the option number picked (0 for none), the value, name
 * and link boxes and a form method, then the expected fragment and whether the preview is
 * refreshed. fragments() builds one SnippetInputs per row and checks three things: that a fragment
 * exists exactly when the expected string is non-null, that its text matches, and that the refresh
 * flag matches. The rows pin down exact output, including empty type attributes for the other
 * widget's codes, an unquoted id on text fields, and quotes, brackets and line breaks passed
 * through with no escaping.
 */
#include "base/palette/snippetgenerator.h"
#include "support/basetestmain.h"

// Without this declaration QTest could not hold FormMethod in a data column or QFETCH it back.
Q_DECLARE_METATYPE(FormMethod)

class TestSnippetGenerator : public QObject {
    Q_OBJECT
private slots:
    void fragments_data();
    void fragments();
};

void TestSnippetGenerator::fragments_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("option"); // 0: no option clicked yet
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("link");
    QTest::addColumn<FormMethod>("method");
    QTest::addColumn<QString>("fragment"); // null: nothing to insert
    QTest::addColumn<bool>("refresh");

    // Every row that is not a form passes Unchosen, so the method must not affect those kinds.
    const FormMethod none = FormMethod::Unchosen;
    const QString http = QStringLiteral("http://");
    // A default-constructed QString is null, which fragments() reads as "no fragment expected"; an
    // empty literal is non-null and would demand an empty fragment instead.
    const QString nothing;
    // Holds a quote, angle brackets, an ampersand and CRLF; rows that use it expect it verbatim in
    // the output, so any escaping added to the generator breaks them.
    const QString special = QStringLiteral("a\"b<c>&d\r\ne");

    // A button's name is always the literal "Submit"; the name box is not read.
    QTest::newRow("button submit") << "button" << 1 << "a"
                                   << "button" << http << none << R"(<input type="submit" name="Submit" value="a" />)"
                                   << true;
    // The name box holds "xyz" here, yet the fragment still says name="Submit".
    QTest::newRow("button reset") << "button" << 2 << "a"
                                  << "xyz" << http << none << R"(<input type="reset" name="Submit" value="a" />)"
                                  << true;
    QTest::newRow("button plain") << "button" << 3 << "a"
                                  << "button" << http << none << R"(<input type="button" name="Submit" value="a" />)"
                                  << true;
    // Codes 4 to 6 are text-field options; for a button they still yield a fragment, with type
    // left empty.
    for (int code : {4, 5, 6})
        QTest::addRow("button after text-field code %d", code)
            << "button" << code << "a"
            << "button" << http << none << R"(<input type="" name="Submit" value="a" />)" << true;
    // No option picked gives no button fragment, but the preview is still refreshed.
    QTest::newRow("button without option") << "button" << 0 << "a"
                                           << "button" << http << none << nothing << true;
    // An empty value is kept as value="" rather than suppressing the fragment.
    QTest::newRow("button empty value") << "button" << 1 << ""
                                        << "button" << http << none
                                        << R"(<input type="submit" name="Submit" value="" />)" << true;

    // Here the id is written unquoted, unlike the text area's id.
    QTest::newRow("textfield single line")
        << "textfield" << 4 << "a"
        << "textfield" << http << none << R"(<input name="textfield" type="text" value="a" id=textfield />)" << true;
    QTest::newRow("textfield password") << "textfield" << 6 << "a"
                                        << "textfield" << http << none
                                        << R"(<input name="textfield" type="password" value="a" id=textfield />)"
                                        << true;
    // Button codes on a text field give type="" in the same way codes 4 to 6 do on a button.
    for (int code : {1, 2, 3})
        QTest::addRow("textfield after button code %d", code)
            << "textfield" << code << "a"
            << "textfield" << http << none << R"(<input name="textfield" type="" value="a" id=textfield />)" << true;
    // The text area takes name and id from the value box and leaves the preview alone.
    QTest::newRow("text area") << "textfield" << 5 << "a"
                               << "textfield" << http << none << R"(<textarea name="a" id="a"></textarea>)" << false;
    // The value's quotes land raw inside both attributes, so the expected string is built by
    // concatenation.
    QTest::newRow("text area special value")
        << "textfield" << 5 << special << "textfield" << http << none
        << "<textarea name=\"" + special + "\" id=\"" + special + "\"></textarea>" << false;
    // As for the button, no option means no fragment but a refresh.
    QTest::newRow("textfield without option") << "textfield" << 0 << "a"
                                              << "textfield" << http << none << nothing << true;

    // The file input ignores the option and the name box; the doubled space before "/>" is part of
    // the expected text.
    QTest::newRow("file: two blanks") << "file" << 0 << "a"
                                      << "file" << http << none << R"(<input type="file" name="a"  />)" << true;
    // Option 3 is ignored for a label; the value becomes its text.
    QTest::newRow("label") << "label" << 3 << "a"
                           << "label" << http << none << "<label>a</label>" << true;
    QTest::newRow("label empty") << "label" << 0 << ""
                                 << "label" << http << none << "<label></label>" << true;
    QTest::newRow("label special") << "label" << 0 << special << "label" << http << none
                                   << "<label>" + special + "</label>" << true;

    // The link box supplies href and the value box the link text; the name box is unused.
    QTest::newRow("hyperlink") << "hyperlink" << 0 << "a"
                               << "hyperlink"
                               << "x.html" << none << R"(<a href="x.html">a</a>)" << true;
    QTest::newRow("hyperlink untouched") << "hyperlink" << 0 << "a"
                                         << "hyperlink" << http << none << R"(<a href="http://">a</a>)" << true;
    // LF and CRLF inside the link are copied into href unchanged.
    QTest::newRow("hyperlink line breaks") << "hyperlink" << 0 << "a"
                                           << "hyperlink"
                                           << "x\ny\r\nz" << none << "<a href=\"x\ny\r\nz\">a</a>" << true;

    // Every form ends with five carriage returns before </form>.
    const QString fiveCr = QStringLiteral("\r\r\r\r\r</form>");
    // With Unchosen the method falls back to POST; the value gives id and name, and the name box
    // (b.asp) gives the action.
    QTest::newRow("form neither method") << "form" << 0 << "a"
                                         << "b.asp" << http << none
                                         << R"(<form id="a" name="a" method="POST" action="b.asp">)" + fiveCr << true;
    QTest::newRow("form post") << "form" << 0 << "a"
                               << "b.asp" << http << FormMethod::Post
                               << R"(<form id="a" name="a" method="POST" action="b.asp">)" + fiveCr << true;
    // The option number plays no part for a form, and an empty name box yields action="".
    QTest::newRow("form get") << "form" << 2 << "a"
                              << "" << http << FormMethod::Get
                              << R"(<form id="a" name="a" method="GET" action="">)" + fiveCr << true;

    // The value box names the input and the name box gives src.
    QTest::newRow("picture") << "picture" << 0 << "a"
                             << "p.gif" << http << none << R"(<input name="a" type="image" src="p.gif" />)" << true;
    QTest::newRow("picture without path") << "picture" << 0 << "a"
                                          << "" << http << none << R"(<input name="a" type="image" src="" />)" << true;
    // Non-ASCII text, backslashes and embedded quotes in the path all reach src untouched.
    QTest::newRow("picture windows path") << "picture" << 0 << "图"
                                          << R"(C:\图片\p "1".gif)" << http << none
                                          << R"(<input name="图" type="image" src="C:\图片\p "1".gif" />)" << true;

    // "mailto:" is prefixed to the name box; the value is the link text.
    QTest::newRow("email") << "email" << 0 << "a"
                           << "b" << http << none << R"(<a href="mailto:b">a</a>)" << true;
    QTest::newRow("email special") << "email" << 0 << special << "x@y.z?subject=<1>" << http << none
                                   << "<a href=\"mailto:x@y.z?subject=<1>\">" + special + "</a>" << true;

    // No window open (kjtype empty) or a word of another case: nothing inserted, preview still refreshed.
    QTest::newRow("empty kind") << "" << 1 << "a"
                                << "" << http << none << nothing << true;
    // "Button" differs from "button" only in case and still matches no kind.
    QTest::newRow("kind is case-sensitive") << "Button" << 1 << "a"
                                            << "" << http << none << nothing << true;
}

void TestSnippetGenerator::fragments() {
    QFETCH(QString, kind);
    QFETCH(int, option);
    QFETCH(QString, value);
    QFETCH(QString, name);
    QFETCH(QString, link);
    QFETCH(FormMethod, method);
    QFETCH(QString, fragment);
    QFETCH(bool, refresh);

    // An int column cannot carry an optional, so 0 is mapped to nullopt and any other number is
    // passed as is.
    const SnippetInputs inputs{kind, option ? std::optional<int>(option) : std::nullopt, value, name, link, method};
    const Snippet snippet = generateSnippet(inputs);
    // This compares presence first, so an empty but non-null expected string still requires a
    // fragment to exist.
    QCOMPARE(snippet.fragment.has_value(), !fragment.isNull());
    // Only dereference when a fragment exists; the presence check above has already failed the row
    // otherwise.
    if (snippet.fragment)
        QCOMPARE(*snippet.fragment, fragment);
    // The refresh flag is checked on every row, including those that give no fragment.
    QCOMPARE(snippet.refreshPreview, refresh);
}

PAGORA_BASE_TEST_MAIN(TestSnippetGenerator)
#include "tst_snippetgenerator.moc"
