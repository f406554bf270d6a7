/*
 * Tests the abbreviation expander. It loads on the first expand and turns abbreviations into text
 * with numbered fields. It indents with the caller's string and reports bad input through the
 * Result's error, staying usable afterwards. withFields folds the fields into the text so that
 * each row compares a single string.
 */
#include "gui/typing/abbreviationexpander.h"
#include "support/basetestmain.h"

#include <QtTest>

namespace {

// The expansion with each field shown as [index:placeholder], to compare in one string.
QString withFields(const AbbreviationExpansion &expansion) {
    QString text = expansion.text;
    // Walks the fields from last to first so replacing one never moves the offsets still to be
    // used; e.g. with empty fields at 9 and 11, inserting "[1:]" at 9 first would leave 11
    // pointing into that marker.
    for (qsizetype i = expansion.fields.size() - 1; i >= 0; --i) {
        const AbbreviationField &f = expansion.fields[i];
        text.replace(f.start, f.length,
                     QStringLiteral("[%1:%2]").arg(f.index).arg(expansion.text.mid(f.start, f.length)));
    }
    return text;
}

} // namespace

class TestAbbreviations : public QObject {
    Q_OBJECT

private slots:
    void startsOnFirstUse() {
        // The engine's compiler has nothing to say to the user about emmet's code.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("used before its declaration")));
        AbbreviationExpander expander;
        // Constructing the expander does not load it; the first expand call does, as the two
        // isLoaded checks show.
        QVERIFY(!expander.isLoaded());
        const Result<AbbreviationExpansion> expanded = expander.expand(QStringLiteral("p"));
        QVERIFY2(expanded.ok(), qPrintable(expanded.error()));
        QVERIFY(expander.isLoaded());
        QCOMPARE(expanded.value().text, QStringLiteral("<p></p>"));
    }

    void expands_data() {
        QTest::addColumn<QString>("abbreviation");
        QTest::addColumn<QString>("expected"); // fields as [index:placeholder]
        // The default indent is a tab, as these rows show; indentIsTheCallers checks a
        // caller-given one.
        QTest::newRow("numbered items") << "ul>li.item$*3"
                                        << "<ul>\n\t<li class=\"item1\">[1:]</li>\n\t<li class=\"item2\">[2:]</li>\n"
                                           "\t<li class=\"item3\">[3:]</li>\n</ul>";
        // Field indexes need not be consecutive; this row fixes them as 1, 3 and 5.
        QTest::newRow("form with Chinese text") << "form#f>input:text+button{提交}"
                                                << "<form action=\"[1:]\" id=\"f\"><input type=\"text\" name=\"[3:]\" "
                                                   "id=\"[5:]\"><button>提交</button></form>";
        QTest::newRow("table") << "table>tr*2>td*3"
                               << "<table>\n\t<tr>\n\t\t<td>[1:]</td>\n\t\t<td>[2:]</td>\n\t\t<td>[3:]</td>\n\t</tr>\n"
                                  "\t<tr>\n\t\t<td>[4:]</td>\n\t\t<td>[5:]</td>\n\t\t<td>[6:]</td>\n\t</tr>\n</table>";
        QTest::newRow("Chinese text") << "p{你好，世界}"
                                      << "<p>你好，世界</p>";
        QTest::newRow("numbered Chinese") << "ol>li{第$项}*2"
                                          << "<ol>\n\t<li>第1项</li>\n\t<li>第2项</li>\n</ol>";
        // 𠀀 is two UTF-16 units, so this row only matches if field offsets count QString units, as
        // withFields uses them.
        QTest::newRow("non-BMP text then field") << "span{𠀀}+a"
                                                 << "<span>𠀀</span><a href=\"[1:]\">[2:]</a>";
        // Blanks around the abbreviation are dropped before expanding.
        QTest::newRow("surrounding blanks") << "  em "
                                            << "<em>[1:]</em>";
    }

    void expands() {
        QFETCH(QString, abbreviation);
        QFETCH(QString, expected);
        AbbreviationExpander expander;
        const Result<AbbreviationExpansion> expanded = expander.expand(abbreviation);
        QVERIFY2(expanded.ok(), qPrintable(expanded.error()));
        QCOMPARE(withFields(expanded.value()), expected);
    }

    void indentIsTheCallers() {
        AbbreviationExpander expander;
        // The second argument replaces the default tab at each nesting level.
        const Result<AbbreviationExpansion> expanded = expander.expand(QStringLiteral("ul>li"), QStringLiteral("  "));
        QVERIFY(expanded.ok());
        QCOMPARE(expanded.value().text, QStringLiteral("<ul>\n  <li></li>\n</ul>"));
    }

    void badAbbreviationsFail_data() {
        QTest::addColumn<QString>("abbreviation");
        QTest::addColumn<QString>("error");
        QTest::newRow("double >") << "ul>>li"
                                  << "缩写“ul>>li”无法展开：";
        QTest::newRow("stray )") << "div)"
                                 << "缩写“div)”无法展开：";
        QTest::newRow("Chinese class") << "div.说明"
                                       << "缩写“div.说明”无法展开：";
        // A blank-only abbreviation gets its own message rather than the cannot-expand one.
        QTest::newRow("empty") << "  "
                               << "没有可展开的缩写。";
        QTest::newRow("control character") << QStringLiteral("p{a\u0001b}") << "缩写“p{a\u0001b}”中有控制字符";
    }

    void badAbbreviationsFail() {
        QFETCH(QString, abbreviation);
        QFETCH(QString, error);
        AbbreviationExpander expander;
        const Result<AbbreviationExpansion> expanded = expander.expand(abbreviation);
        QVERIFY(!expanded.ok());
        // Only the start of the message is fixed by the table; whatever follows it is not checked.
        QVERIFY2(expanded.error().startsWith(error), qPrintable(expanded.error()));
        // The expander still works after a failure.
        QVERIFY(expander.expand(QStringLiteral("b")).ok());
    }
};

PAGORA_BASE_TEST_MAIN(TestAbbreviations)
#include "tst_abbreviations.moc"
