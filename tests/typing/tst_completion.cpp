/*
 * Tests HTML completion in two stages. completionContext reads the text before the caret and says
 * whether an element name, an attribute name or a value is being typed. It also gives the typed
 * prefix, where it starts, the element, the attribute and the attributes already present.
 * completionCandidates turns that context into ordered candidates with descriptions from the
 * HtmlVocabulary. Further tests cover prefix against fuzzy ordering, the vocabulary's description
 * table and its errors, and how far back the context looks.
 */
#include "base/typing/completion.h"
#include "support/basetestmain.h"

#include <QtTest>

// Lets the kind enum be a column type in context_data.
Q_DECLARE_METATYPE(CompletionContext::Kind)

namespace {

// The text with the caret at the '|', and the caret's offset.
std::pair<QString, qsizetype> withCaret(const QString &marked) {
    // The bar's offset is the caret once the bar is removed; each caller passes exactly one bar.
    const qsizetype caret = marked.indexOf(u'|');
    return {QString(marked).remove(caret, 1), caret};
}

QStringList texts(const QList<CompletionCandidate> &candidates) {
    QStringList names;
    for (const CompletionCandidate &c : candidates)
        names.append(c.text);
    return names;
}

QString description(const QList<CompletionCandidate> &candidates, const QString &text) {
    for (const CompletionCandidate &c : candidates)
        if (c.text == text)
            return c.description;
    return QStringLiteral("<none>");
}

} // namespace

class TestCompletion : public QObject {
    Q_OBJECT

private slots:
    void context_data() {
        QTest::addColumn<QString>("marked");
        QTest::addColumn<CompletionContext::Kind>("kind");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("attribute");
        using K = CompletionContext::Kind;
        // Right after '<' the kind is Element with an empty prefix.
        QTest::newRow("after <") << "<p>文字<|" << K::Element << ""
                                 << ""
                                 << "";
        QTest::newRow("element name") << "<body>\r\n<di|" << K::Element << "di"
                                      << ""
                                      << "";
        QTest::newRow("upper case") << "<DI|" << K::Element << "DI"
                                    << ""
                                    << "";
        // Text outside a tag is None even when it looks like a name; None rows leave the other
        // columns unchecked.
        QTest::newRow("text") << "<p>段落 di|" << K::None << ""
                              << ""
                              << "";
        QTest::newRow("text after tag") << "<p>|" << K::None << ""
                                        << ""
                                        << "";
        // Names after "</" are not completed here.
        QTest::newRow("end tag") << "<div></di|" << K::None << ""
                                 << ""
                                 << "";
        // A '<' followed by a blank does not start a tag.
        QTest::newRow("less-than in text") << "<p>a < b|" << K::None << ""
                                           << ""
                                           << "";
        QTest::newRow("comment") << "<!-- 注释 <di|" << K::None << ""
                                 << ""
                                 << "";
        QTest::newRow("after comment") << "<!-- <p> --><di|" << K::Element << "di"
                                       << ""
                                       << "";
        QTest::newRow("doctype") << "<!DOCTYPE ht|" << K::None << ""
                                 << ""
                                 << "";
        // In script, style and textarea bodies a '<' is content, not a tag; after </script>
        // completion works again.
        QTest::newRow("script body") << "<script>if (a <b|" << K::None << ""
                                     << ""
                                     << "";
        QTest::newRow("style body") << "<style type=\"text/css\">\np<a|" << K::None << ""
                                    << ""
                                    << "";
        QTest::newRow("after script") << "<script>a<b</script><sp|" << K::Element << "sp"
                                      << ""
                                      << "";
        QTest::newRow("textarea body") << "<textarea><b|" << K::None << ""
                                       << ""
                                       << "";
        // After a blank inside a start tag the kind is Attribute, carrying the element's name.
        QTest::newRow("after space in tag") << "<input type=\"text\" |" << K::Attribute << ""
                                            << "input"
                                            << "";
        QTest::newRow("attribute name") << "<input ty|" << K::Attribute << "ty"
                                        << "input"
                                        << "";
        // The quoted '>' does not end the tag.
        QTest::newRow("after quoted >") << "<a title=\"x>y\" hr|" << K::Attribute << "hr"
                                        << "a"
                                        << "";
        QTest::newRow("multi-line tag") << "<form\r\n  method=\"post\"\r\n  ac|" << K::Attribute << "ac"
                                        << "form"
                                        << "";
        QTest::newRow("after =") << "<input type=|" << K::Value << ""
                                 << "input"
                                 << "type";
        QTest::newRow("after quote") << "<input type=\"|" << K::Value << ""
                                     << "input"
                                     << "type";
        // The attribute is reported in lower case (TYPE as type), while element prefixes keep
        // their case, as in the "upper case" row.
        QTest::newRow("in quoted value") << "<input TYPE='ch|" << K::Value << "ch"
                                         << "input"
                                         << "type";
        QTest::newRow("unquoted value") << "<form method=po|" << K::Value << "po"
                                        << "form"
                                        << "method";
        // Inside a quoted value only the last blank-separated word is the prefix.
        QTest::newRow("second word") << "<a rel=\"noopener no|" << K::Value << "no"
                                     << "a"
                                     << "rel";
        // context() checks this row on its own terms, so these columns are not compared.
        QTest::newRow("closed value") << "<a target=\"_blank\"|" << K::None << ""
                                      << ""
                                      << "";
        QTest::newRow("Chinese and non-BMP before") << "<p>中文𠀀</p><sp|" << K::Element << "sp"
                                                    << ""
                                                    << "";
    }

    void context() {
        QFETCH(QString, marked);
        QFETCH(CompletionContext::Kind, kind);
        QFETCH(QString, prefix);
        QFETCH(QString, element);
        QFETCH(QString, attribute);
        const auto [text, caret] = withCaret(marked);
        const CompletionContext context = completionContext(text, caret);
        // This row only requires the kind not to be Value; which kind comes back is left open.
        if (QTest::currentDataTag() == QLatin1String("closed value")) {
            // The caret right after the closing quote is not yet in a new attribute.
            QVERIFY(context.kind != CompletionContext::Kind::Value);
            return;
        }
        QCOMPARE(context.kind, kind);
        // For None the other fields carry no meaning, so they are not compared.
        if (kind == CompletionContext::Kind::None)
            return;
        QCOMPARE(context.prefix, prefix);
        // The replaced span ends at the caret and covers the prefix; e.g. for "<body>\r\n<di|" the
        // caret is 11 and the prefix "di" starts at 9.
        QCOMPARE(context.replaceStart, caret - prefix.size());
        QCOMPARE(context.element, element);
        QCOMPARE(context.attribute, attribute);
    }

    void presentAttributesAreLeftOut() {
        const auto [text, caret] = withCaret(QStringLiteral("<input type=\"text\" name=\"q\" |"));
        const CompletionContext context = completionContext(text, caret);
        // Attributes already in the tag are listed in the order written.
        QCOMPARE(context.presentAttributes, QStringList({"type", "name"}));
        const QStringList names = texts(completionCandidates(context));
        QVERIFY(!names.contains("type"));
        QVERIFY(!names.contains("name"));
        QVERIFY(names.contains("placeholder"));
        // The element's own attributes come before the global ones.
        QVERIFY(names.indexOf("placeholder") < names.indexOf("class"));
        QCOMPARE(description(completionCandidates(context), "placeholder"), QStringLiteral("输入框为空时显示的提示"));
    }

    void candidates_data() {
        QTest::addColumn<QString>("marked");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("firstDescription");
        QTest::addColumn<QStringList>("alsoHolds");
        QTest::addColumn<QStringList>("lacks");
        QTest::newRow("element prefix") << "<ta|"
                                        << "table"
                                        << "表格" << QStringList{"textarea"} << QStringList{"div"};
        // An exact match comes first, ahead of longer names sharing the prefix.
        QTest::newRow("exact before longer")
            << "<b|"
            << "b"
            << "引人注意的文字（通常为粗体）" << QStringList{"body", "blockquote", "br"} << QStringList{"div"};
        // A fuzzy match: b and q appear in that order in blockquote, while b itself is not
        // offered.
        QTest::newRow("fuzzy") << "<bq|"
                               << "blockquote"
                               << "大段引用" << QStringList{} << QStringList{"b"};
        // Matching ignores case, candidates keep their lower-case names, and among prefix matches
        // the shorter div precedes dialog.
        QTest::newRow("case ignored, shorter first") << "<DI|"
                                                     << "div"
                                                     << "通用块级容器" << QStringList{"dialog"} << QStringList{};
        QTest::newRow("element's attribute") << "<form me|"
                                             << "method"
                                             << "表单提交的方式" << QStringList{"name"} << QStringList{"href"};
        QTest::newRow("global attribute") << "<div cla|"
                                          << "class"
                                          << "样式类名，多个用空格分开" << QStringList{} << QStringList{"href"};
        // With an empty value prefix, input's type values are offered, hidden first.
        QTest::newRow("input type") << "<input type=\"|"
                                    << "hidden"
                                    << "隐藏字段" << QStringList{"text", "checkbox", "radio", "password"}
                                    << QStringList{"get"};
        QTest::newRow("input type prefix") << "<input type=\"ch|"
                                           << "checkbox"
                                           << "复选框" << QStringList{} << QStringList{"text"};
        QTest::newRow("button type") << "<button type=|"
                                     << "button"
                                     << "普通按钮，不提交" << QStringList{"submit", "reset"} << QStringList{"checkbox"};
        QTest::newRow("target") << "<a href=\"x.html\" target=\"_b|"
                                << "_blank"
                                << "在新窗口或新标签页打开" << QStringList{} << QStringList{"_self"};
        QTest::newRow("method") << "<form method='|"
                                << "get"
                                << "把数据放在地址中提交" << QStringList{"post"} << QStringList{};
        QTest::newRow("dir") << "<p dir=|"
                             << "ltr"
                             << "从左到右" << QStringList{"rtl", "auto"} << QStringList{};
        // A boolean attribute's value candidate is its own name, with an empty description.
        QTest::newRow("boolean") << "<input disabled=\"|"
                                 << "disabled"
                                 << "" << QStringList{} << QStringList{};
        // For link's rel and the prefix st, stylesheet is offered and icon is not.
        QTest::newRow("rel, own list") << "<link rel=\"st|"
                                       << "stylesheet"
                                       << "样式表" << QStringList{} << QStringList{"icon"};
        QTest::newRow("charset, own list") << "<meta charset=\"|"
                                           << "utf-8"
                                           << "UTF-8 编码" << QStringList{"gb18030", "gbk"} << QStringList{};
    }

    void candidates() {
        QFETCH(QString, marked);
        QFETCH(QString, first);
        QFETCH(QString, firstDescription);
        QFETCH(QStringList, alsoHolds);
        QFETCH(QStringList, lacks);
        const auto [text, caret] = withCaret(marked);
        const QList<CompletionCandidate> candidates = completionCandidates(completionContext(text, caret));
        // first() on an empty list is not allowed, so emptiness is ruled out before it.
        QVERIFY(!candidates.isEmpty());
        QCOMPARE(candidates.first().text, first);
        QCOMPARE(candidates.first().description, firstDescription);
        const QStringList names = texts(candidates);
        for (const QString &name : alsoHolds)
            QVERIFY2(names.contains(name), qPrintable(name));
        for (const QString &name : lacks)
            QVERIFY2(!names.contains(name), qPrintable(name));
        // removeDuplicates returns how many it removed, so 0 means no candidate appears twice; it
        // works on a copy, leaving names unchanged.
        QCOMPARE(QStringList(names).removeDuplicates(), 0);
    }

    void prefixMatchesComeBeforeFuzzyOnes() {
        // "te": prefix matches (template, textarea) before the subsequence one (title, tfoot...).
        const QStringList names = texts(completionCandidates(completionContext(u"<te", 3)));
        // Only the first two places are fixed; time, whose letters t…e match only as a
        // subsequence, must still be present somewhere.
        QCOMPARE(names.mid(0, 2), QStringList({"template", "textarea"}));
        QVERIFY(names.contains("time"));
    }

    void openValuesGiveNothing() {
        const auto [text, caret] = withCaret(QStringLiteral("<a href=\"|"));
        // An unfinished href value gives no candidates.
        QVERIFY(completionCandidates(completionContext(text, caret)).isEmpty());
    }

    void everyElementHasADescription() {
        const HtmlVocabulary &vocabulary = HtmlVocabulary::builtIn();
        // The size check keeps the loop from passing on a nearly empty vocabulary.
        QVERIFY(vocabulary.elements().size() > 100);
        for (const QString &element : vocabulary.elements())
            QVERIFY2(!vocabulary.elementDescription(element).isEmpty(), qPrintable(element));
    }

    void badDescriptionLinesAreReported_data() {
        QTest::addColumn<QByteArray>("tsv");
        QTest::addColumn<QString>("error");
        // Line numbers count every line, the comment line included, so the bad line is 2.
        QTest::newRow("two columns") << QByteArray("# x\nelement\tdiv\n") << "补全说明第 2 行应为三列";
        QTest::newRow("unknown kind") << QByteArray("tag\tdiv\t容器\n") << "补全说明第 1 行的种类不明";
        // A value line whose name column has no '='.
        QTest::newRow("value without =") << QByteArray("value\ttype\t类型\n") << "补全说明第 1 行的值";
    }

    void badDescriptionLinesAreReported() {
        QFETCH(QByteArray, tsv);
        QFETCH(QString, error);
        // A one-element vocabulary; the valid parse below shows this JSON is accepted, so each
        // failure comes from the description table alone.
        const QByteArray data = R"({"elements":[["div",0,[]]],"global":[],"valueSets":{}})";
        QVERIFY(HtmlVocabulary::parse(data, "element\tdiv\t容器\n").ok());
        const Result<HtmlVocabulary> parsed = HtmlVocabulary::parse(data, tsv);
        QVERIFY(!parsed.ok());
        QVERIFY2(parsed.error().startsWith(error), qPrintable(parsed.error()));
    }

    void looksOnlyABoundedDistanceBack() {
        // A comment opened far before the caret is out of reach; the tag at the caret still counts.
        const QString text = QStringLiteral("<!--") + QString(completionLookBack * 2, u'x') + QStringLiteral("><di");
        QCOMPARE(completionContext(text, text.size()).kind, CompletionContext::Kind::Element);
    }
};

PAGORA_BASE_TEST_MAIN(TestCompletion)
#include "tst_completion.moc"
