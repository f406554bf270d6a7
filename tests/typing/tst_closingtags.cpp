/*
 * Tests two caret-based helpers for HTML end tags. closingTagAfterTyping takes the text and the
 * caret just after a typed '>' and returns the end tag to insert, or an empty string.
 * innermostOpenElement takes the caret just after "</" and returns the name of the innermost
 * element still open. Each row marks the caret with '|', which withCaret strips. The rows cover
 * void and self-closing tags, comments, doctype, script text, case, CRLF, non-BMP text and end
 * tags that already follow the caret.
 */
#include "base/typing/closingtags.h"
#include "support/basetestmain.h"

#include <QtTest>

namespace {

// The text with the caret at the '|', and the caret's offset.
std::pair<QString, qsizetype> withCaret(const QString &marked) {
    // The bar's offset becomes the caret once the bar is removed, i.e. the position of the
    // character that followed it; every row holds exactly one bar.
    const qsizetype caret = marked.indexOf(u'|');
    return {QString(marked).remove(caret, 1), caret};
}

} // namespace

class TestClosingTags : public QObject {
    Q_OBJECT

private slots:
    void afterTypingGreaterThan_data() {
        QTest::addColumn<QString>("marked");
        QTest::addColumn<QString>("inserted");
        QTest::newRow("start tag") << "<body>\r\n<div>|"
                                   << "</div>";
        QTest::newRow("with attributes") << "<p class=\"说明\" id=x>|"
                                         << "</p>";
        QTest::newRow("quoted >") << "<a title=\"a>b\">|"
                                  << "</a>";
        QTest::newRow("case kept") << "<DIV>|"
                                   << "</DIV>";
        QTest::newRow("script") << "<script>|"
                                << "</script>";
        QTest::newRow("after non-BMP") << "<p>𠀀中文<b>|"
                                       << "</b>";
        // Void elements take no end tag, whatever their case.
        QTest::newRow("void") << "<br>|"
                              << "";
        QTest::newRow("void upper") << "<INPUT type=text>|"
                                    << "";
        QTest::newRow("self-closing") << "<span/>|"
                                      << "";
        QTest::newRow("end tag") << "<p>x</p>|"
                                 << "";
        // A '>' typed in text, outside any tag, inserts nothing.
        QTest::newRow("text") << "<p>a >|"
                              << "";
        QTest::newRow("comment") << "<!-- <div>|"
                                 << "";
        // Inside script the typed <b> is script text, not a tag.
        QTest::newRow("script body") << "<script>s = '<b>|"
                                     << "";
        QTest::newRow("doctype") << "<!DOCTYPE html>|"
                                 << "";
        // An end tag already after the caret, right there or further on, means nothing is
        // inserted.
        QTest::newRow("end tag follows") << "<div>|</div>"
                                         << "";
        QTest::newRow("end tag follows later") << "<div>|<p>文字</p>\r\n</div>"
                                               << "";
        // Open tags and following end tags are counted: two open divs with one </div> after the
        // caret still lack one.
        QTest::newRow("nested, one end tag") << "<div><div>|</div>"
                                             << "</div>";
        QTest::newRow("nested, both end tags") << "<div><div>|</div></div>"
                                               << "";
        // The </div> after the caret belongs to the inner div opened after it, so the outer div
        // still needs its end tag.
        QTest::newRow("inner end tag only") << "<div>|<div></div>"
                                            << "</div>";
        // The </ul> after the caret ends the list around the li, so that li stays unclosed and
        // gets </li>; the later </li> belongs to another list.
        QTest::newRow("parent ends first") << "<ul><li>|</ul><ul><li>a</li></ul>"
                                           << "</li>";
        // The </div> that follows is the parent's, so the p still gets its end tag.
        QTest::newRow("inside parent") << "<div><p>|</div>"
                                       << "</p>";
    }

    void afterTypingGreaterThan() {
        QFETCH(QString, marked);
        QFETCH(QString, inserted);
        const auto [text, caret] = withCaret(marked);
        QCOMPARE(closingTagAfterTyping(text, caret), inserted);
    }

    void innermostOpen_data() {
        QTest::addColumn<QString>("marked");
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "<div><p>段落</p></|"
                                << "div";
        QTest::newRow("innermost") << "<div><p>段落</|"
                                   << "p";
        QTest::newRow("case kept") << "<Div>x</|"
                                   << "Div";
        QTest::newRow("optional end tags") << "<ul><li>一<li>二</|"
                                           << "li";
        QTest::newRow("void skipped") << "<div><br><img src=x></|"
                                      << "div";
        QTest::newRow("self-closing skipped") << "<div><span/></|"
                                              << "div";
        // </ul> also closes the li inside it, leaving div as the innermost open element.
        QTest::newRow("end tag closes inner ones") << "<div><ul><li>a</ul></|"
                                                   << "div";
        // An end tag with no open element of that name is passed over.
        QTest::newRow("stray end tag") << "<div></span></|"
                                       << "div";
        QTest::newRow("nothing open") << "<p>x</p></|"
                                      << "";
        QTest::newRow("comment") << "<div><!-- </|"
                                 << "";
        // Inside script, "</" may begin the script's own end tag, so script is returned.
        QTest::newRow("script body") << "<div><script>s = 1</|"
                                     << "script";
        QTest::newRow("non-BMP") << "<em>𠀀</|"
                                 << "em";
        QTest::newRow("no </") << "<div>|"
                               << "";
        // After the end tag put in after '>': the element is closed already.
        QTest::newRow("end tag follows") << "<div></|</div>"
                                         << "";
        QTest::newRow("end tag follows later") << "<ul><li>一</|\r\n</li></ul>"
                                               << "";
        QTest::newRow("script's end tag follows") << "<script>s = 1</|</script>"
                                                  << "";
        // Two divs are open and one </div> follows, taken as the inner one's, so the outer div is
        // still named.
        QTest::newRow("nested, outer end tag follows") << "<div><div>文字</|</div>"
                                                       << "div";
        // The </ul> after the caret ends the list, not the li, so li is still returned.
        QTest::newRow("only the parent's end tag follows") << "<ul><li>一</|</ul>"
                                                           << "li";
    }

    void innermostOpen() {
        QFETCH(QString, marked);
        QFETCH(QString, name);
        const auto [text, caret] = withCaret(marked);
        QCOMPARE(innermostOpenElement(text, caret), name);
    }
};

PAGORA_BASE_TEST_MAIN(TestClosingTags)
#include "tst_closingtags.moc"
