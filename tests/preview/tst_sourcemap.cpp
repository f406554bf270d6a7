/*
 * Checks SourceMap, which parses page text into an element tree as a browser would and maps
 * between text offsets, tree paths and start tags. A path is a list of steps, each holding an
 * element's name and its index among its parent's element children; the helpers here convert paths
 * to and from the "name[index]/..." form used in the tables. The tests go from a caret offset to
 * its element, path and start tag, and from a browser path back to the nearest start tag. They
 * also round-trip every element of a mixed page and parse very deep nesting.
 */
#include "base/preview/sourcemap.h"
#include "support/basetestmain.h"

namespace {

// "html[0]/body[1]/p[0]": each step's name and its index among the element children.
QString pathText(const SourceMap::Path &path) {
    QStringList steps;
    for (const SourceMap::Step &step : path)
        steps.append(QStringLiteral("%1[%2]").arg(step.name).arg(step.index));
    return steps.join(u'/');
}

// The inverse of pathText. For "p[1]" the name is the text before '[' and the index is the digits
// between '[' and the last character, which chopped(1) removes as the ']'. Empty steps from a
// leading or doubled '/' are skipped.
SourceMap::Path pathFrom(const QString &text) {
    SourceMap::Path path;
    for (const QString &step : text.split(u'/', Qt::SkipEmptyParts)) {
        const qsizetype open = step.indexOf(u'[');
        // Step is built with the index first and the name second.
        path.append(SourceMap::Step{step.mid(open + 1).chopped(1).toInt(), step.left(open)});
    }
    return path;
}

// An invalid range means no start tag stands for the element; it gives a null string, which the
// tables write as QString().
QString tagText(const QString &text, SourceMap::Range range) {
    return range.isValid() ? text.mid(range.from, range.length()) : QString();
}

} // namespace

class TestSourceMap : public QObject {
    Q_OBJECT
private slots:
    void elementAtCaret_data();
    void elementAtCaret();
    void pathToStartTag_data();
    void pathToStartTag();
    void everyElementFoundByItsPath();
    void deepNestingAndLargePages();
};

void TestSourceMap::elementAtCaret_data() {
    // `|` marks the caret and is taken out. Expected: the path of the element holding it, as the
    // browser builds the tree, and the start tag that stands for it in the text.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("startTag");
    // body has index 1 because head comes before it as element 0, even though the text contains
    // neither of them.
    QTest::newRow("implied html and body") << "<p>一</p><p id=b>二|</p>"
                                           << "html[0]/body[1]/p[1]"
                                           << "<p id=b>";
    // Text with no tags at all has no start tag to point to, so the expected tag is empty.
    QTest::newRow("text in implied body only") << "你好|"
                                               << "html[0]/body[1]" << QString();
    // When body is implied, its first start tag in the text stands for it, even with the caret in
    // text before that tag.
    QTest::newRow("implied body stands in by its first tag") << "x|y<i id=i>z</i>"
                                                             << "html[0]/body[1]"
                                                             << "<i id=i>";
    // The parser inserts a tbody that the text never writes, and the second cell is td[1] inside
    // it.
    QTest::newRow("table without tbody") << "<table><tr><td>a<td id=t>b|</table>"
                                         << "html[0]/body[1]/table[0]/tbody[0]/tr[0]/td[1]"
                                         << "<td id=t>";
    // After </b> closes b, the parser reopens i as a second i, i[1] in body, and the span goes
    // inside that copy.
    QTest::newRow("misnested, reopened inline") << "<b id=o><i id=n>x</b><span id=s>y|</span></i>"
                                                << "html[0]/body[1]/i[1]/span[0]"
                                                << "<span id=s>";
    // Text after </b> falls into the reopened copy of i, which has no start tag of its own, so the
    // original <i id=n> stands for it.
    QTest::newRow("misnested, text in the copy") << "<b><i id=n>x</b>y|</i>"
                                                 << "html[0]/body[1]/i[1]"
                                                 << "<i id=n>";
    QTest::newRow("chinese") << "<div>中文<p id=c>汉字|</p></div>"
                             << "html[0]/body[1]/div[0]/p[0]"
                             << "<p id=c>";
    // The emoji and the supplementary character each take two UTF-16 units, and offsets after them
    // must still line up.
    QTest::newRow("beside non-BMP") << "<p>😀</p><p id=e>😀|𠀀</p>"
                                    << "html[0]/body[1]/p[1]"
                                    << "<p id=e>";
    // A lone surrogate is one UTF-16 unit with no partner, and the offsets after it must still map
    // to the right element.
    QTest::newRow("after a lone surrogate") << QStringLiteral("<p>") + QChar(0xD800) + "</p><p id=s>|x</p>"
                                            << "html[0]/body[1]/p[1]"
                                            << "<p id=s>";
    // A '<' inside a comment or script is not a tag, so no extra p is counted and the following
    // element keeps index 0.
    QTest::newRow("comment holding <") << "<!-- <p> --><div id=d>a|</div>"
                                       << "html[0]/body[1]/div[0]"
                                       << "<div id=d>";
    QTest::newRow("script holding <") << "<script>if (a<b) x='<p>';</script><p id=q>|z</p>"
                                      << "html[0]/body[1]/p[0]"
                                      << "<p id=q>";
    // A script that comes before any body content is placed in the implied head.
    QTest::newRow("in the script") << "<script>if (a<b|) x='<p>';</script><p>z</p>"
                                   << "html[0]/head[0]/script[0]"
                                   << "<script>";
    QTest::newRow("full document, title")
        << "<!DOCTYPE html>\n<html>\n<head><title>标|题</title></head>\n<body>\n</body>\n</html>\n"
        << "html[0]/head[0]/title[0]"
        << "<title>";
    // A caret among the start tag's attributes counts as being inside the element that tag opens.
    QTest::newRow("inside the start tag") << "<div><a href='#' id=x|>k</a></div>"
                                          << "html[0]/body[1]/div[0]/a[0]"
                                          << "<a href='#' id=x>";
    // A caret just before '<' belongs to the element that the tag opens, not to the parent.
    QTest::newRow("before the <") << "<div>|<a id=x>k</a></div>"
                                  << "html[0]/body[1]/div[0]/a[0]"
                                  << "<a id=x>";
    // A caret right after an end tag, with more of the parent following, belongs to the parent.
    QTest::newRow("right after the end tag") << "<div><a id=x>k</a>|</div>"
                                             << "html[0]/body[1]/div[0]"
                                             << "<div>";
    // At the very end of the text the caret after </p> still maps to that p, not to body.
    QTest::newRow("end of the text") << "<p id=z>end</p>|"
                                     << "html[0]/body[1]/p[0]"
                                     << "<p id=z>";
    // A p start tag closes the open p, so the second paragraph is body's second child rather than
    // nested in the first.
    QTest::newRow("paragraph closed by the next") << "<p id=1>a<p id=2>|b"
                                                  << "html[0]/body[1]/p[1]"
                                                  << "<p id=2>";
    // Names in the path are lower case even when the text writes them in mixed case, while the
    // start tag keeps the text's spelling.
    QTest::newRow("svg, mixed case") << "<svg><foreignObject id=f>|</foreignObject></svg>"
                                     << "html[0]/body[1]/svg[0]/foreignobject[0]"
                                     << "<foreignObject id=f>";
    QTest::newRow("custom element") << "<my-card id=m>|x</my-card>"
                                    << "html[0]/body[1]/my-card[0]"
                                    << "<my-card id=m>";
    // The template's content is not one of its element children, so the caret inside it maps to
    // the template itself.
    QTest::newRow("template content is not a child") << "<div><template><p>x|</p></template></div>"
                                                     << "html[0]/body[1]/div[0]/template[0]"
                                                     << "<template>";
    // An empty text yields an empty path and no start tag.
    QTest::newRow("empty text") << "|" << QString() << QString();
}

void TestSourceMap::elementAtCaret() {
    QFETCH(QString, text);
    QFETCH(QString, path);
    QFETCH(QString, startTag);
    // The marker's offset is the caret; removing it leaves the text the map is built from, so the
    // offsets match.
    const int caret = int(text.indexOf(u'|'));
    text.remove(caret, 1);
    const SourceMap map = SourceMap::parse(text);
    const int element = map.elementAt(caret);
    QCOMPARE(pathText(map.pathOf(element)), path);
    QCOMPARE(tagText(text, map.startTagOf(element)), startTag);
}

void TestSourceMap::pathToStartTag_data() {
    // A path from the browser's document, which the page's scripts may have changed.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("startTag");
    // Every row runs against the same text in pathToStartTag; li[1] is the second li, whose start
    // tag is <li id=b>.
    QTest::newRow("exact") << "html[0]/body[1]/div[0]/ul[1]/li[1]"
                           << "<li id=b>";
    // Steps that go deeper than the text's tree stop at the last step that matched.
    QTest::newRow("deeper than the text") << "html[0]/body[1]/div[0]/ul[1]/li[1]/span[0]"
                                          << "<li id=b>";
    // An index beyond the children falls back to the parent, the ul.
    QTest::newRow("index past the children") << "html[0]/body[1]/div[0]/ul[1]/li[7]"
                                             << "<ul>";
    // At div's second child the text has ul and not section, so matching stops at the div.
    QTest::newRow("another name at that place") << "html[0]/body[1]/div[0]/section[1]/li[0]"
                                                << "<div id=top>";
    // An implied body is represented by the first start tag in the text.
    QTest::newRow("implied body") << "html[0]/body[1]"
                                  << "<div id=top>";
    // A head that has no tags of its own maps to the first start tag of the text.
    QTest::newRow("implied head without tags") << "html[0]/head[0]"
                                               << "<div id=top>";
    // A path whose root is not html matches nothing, so there is no start tag.
    QTest::newRow("no match at all") << "svg[0]" << QString();
}

void TestSourceMap::pathToStartTag() {
    QFETCH(QString, path);
    QFETCH(QString, startTag);
    const QString text = QStringLiteral("<div id=top><h1>题</h1><ul><li id=a>一<li id=b>二</ul></div>");
    const SourceMap map = SourceMap::parse(text);
    QCOMPARE(tagText(text, map.startTagOf(map.elementOf(pathFrom(path)))), startTag);
}

void TestSourceMap::everyElementFoundByItsPath() {
    // The text mixes a doctype, implied head and body, a table without tbody, misnested b and i,
    // select options and SVG, so elements that are implied, inserted and reopened all need paths
    // that lead back to them.
    const QString text = QStringLiteral("<!DOCTYPE html><title>t</title><table><tr><td><b><i>x</b>y</i><td>z</table>"
                                        "<select><option>1<option>2</select><svg><g><circle/></g></svg>");
    const SourceMap map = SourceMap::parse(text);
    // Requiring more than 10 elements guards against a parse that drops most of them, which would
    // make the loop prove little.
    QVERIFY(map.elementCount() > 10);
    for (int e = 0; e < map.elementCount(); ++e)
        QCOMPARE(map.elementOf(map.pathOf(e)), e);
    // pathLiteral writes each step as [index,"name"]. The cell holding z is the second td of the
    // implied tbody.
    QCOMPARE(SourceMap::pathLiteral(map.pathOf(map.elementAt(int(text.indexOf(QLatin1String("z")))))),
             QStringLiteral(R"([[0,"html"],[1,"body"],[0,"table"],[0,"tbody"],[0,"tr"],[1,"td"]])"));
}

void TestSourceMap::deepNestingAndLargePages() {
    // Nesting without end is parsed and let go without running out of stack.
    const QString deep = QStringLiteral("<span>").repeated(100000) + QStringLiteral("x");
    const SourceMap deepMap = SourceMap::parse(deep);
    // The 100000 spans plus html, head and body make 100003 elements. The caret at the end lies in
    // the innermost span, whose path holds 100000 spans plus html and body.
    QCOMPARE(deepMap.elementCount(), 100000 + 3);
    QCOMPARE(deepMap.pathOf(deepMap.elementAt(int(deep.size()))).size(), 100000 + 2);
}

PAGORA_BASE_TEST_MAIN(TestSourceMap)
#include "tst_sourcemap.moc"
