/*
 * Builds lookup tables from a JSON document and a tab-separated text: HTML element names, which
 * elements are void, each element's attributes and the global ones, named value sets, and
 * descriptions. Completion queries are answered from these tables. builtIn parses the embedded
 * resources once and keeps the result for the program's lifetime. parse fills a fresh vocabulary
 * and returns a Failure message on the first bad input. Queries lower-case element and attribute
 * names before looking them up, and several try an element-specific entry before the general one.
 */
#include "htmlvocabulary.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>

namespace {

// The value set of the HTML data that marks a boolean attribute ("disabled", "checked").
const QString booleanSet = QStringLiteral("v");

// Builds the lookup key for the description tables: "input" and "type" give "input/type", while an
// empty element gives "type" alone, the general key.
QString key(QStringView element, QStringView attribute) {
    return element.isEmpty() ? attribute.toString() : element.toString() + u'/' + attribute.toString();
}

} // namespace

const HtmlVocabulary &HtmlVocabulary::builtIn() {
    // A function-local static is initialised once, on the first call, even when several threads
    // call at the same time. A missing resource or a parse failure is logged and leaves an empty
    // vocabulary, so completion offers nothing instead of failing.
    static const HtmlVocabulary vocabulary = [] {
        QFile data(QStringLiteral(":/typing/htmldata.json"));
        QFile text(QStringLiteral(":/typing/completion-zh.tsv"));
        if (!data.open(QIODevice::ReadOnly) || !text.open(QIODevice::ReadOnly)) {
            qWarning("The completion data is missing from the program's resources.");
            return HtmlVocabulary();
        }
        Result<HtmlVocabulary> parsed = parse(data.readAll(), text.readAll());
        if (!parsed.ok()) {
            qWarning("%s", qPrintable(parsed.error()));
            return HtmlVocabulary();
        }
        return std::move(parsed).value();
    }();
    return vocabulary;
}

Result<HtmlVocabulary> HtmlVocabulary::parse(QByteArrayView htmlData, QByteArrayView descriptions) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(htmlData.toByteArray(), &error);
    if (!document.isObject())
        return Failure{QStringLiteral("补全用的 HTML 数据无法读取：%1").arg(error.errorString())};
    const QJsonObject root = document.object();
    // Each list entry is an attribute name, optionally followed by '=' and the name of its value
    // set. The split is at the first '=', so "dir=dirs" gives name "dir" and set "dirs"; a bare
    // name gets an empty set, meaning open text.
    auto readAttributes = [](const QJsonArray &list) {
        QList<Attribute> attributes;
        for (const QJsonValue &value : list) {
            const QString entry = value.toString();
            const qsizetype eq = entry.indexOf(u'=');
            attributes.append(eq < 0 ? Attribute{entry, {}} : Attribute{entry.left(eq), entry.mid(eq + 1)});
        }
        return attributes;
    };

    HtmlVocabulary vocabulary;
    for (const QJsonValue &value : root.value(QLatin1String("elements")).toArray()) {
        // An element entry is an array of name, a number that is non-zero for a void element, and
        // the attribute list. Missing positions read as empty or zero, and an entry with an empty
        // name is skipped.
        const QJsonArray entry = value.toArray();
        const QString name = entry.at(0).toString().toLower();
        if (name.isEmpty())
            continue;
        vocabulary.m_elements.insert(name, Element{entry.at(1).toInt() != 0, readAttributes(entry.at(2).toArray())});
        vocabulary.m_elementNames.append(name);
    }
    // Sorted once here so that elements() can hand out the list by reference.
    vocabulary.m_elementNames.sort();
    vocabulary.m_global = readAttributes(root.value(QLatin1String("global")).toArray());
    const QJsonObject sets = root.value(QLatin1String("valueSets")).toObject();
    for (auto it = sets.begin(); it != sets.end(); ++it) {
        QStringList values;
        for (const QJsonValue &v : it.value().toArray())
            values.append(v.toString());
        vocabulary.m_valueSets.insert(it.key(), values);
    }
    // Only the elements are required: missing global attributes or value sets just leave those
    // tables empty.
    if (vocabulary.m_elements.isEmpty())
        return Failure{QStringLiteral("补全用的 HTML 数据中没有元素。")};

    const QString text = QString::fromUtf8(descriptions);
    int lineNumber = 0;
    // Line numbers count every line, blank and comment lines included, so error messages point at
    // the line as it stands in the file.
    for (QStringView line : QStringView(text).split(u'\n')) {
        ++lineNumber;
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QList<QStringView> fields = line.split(u'\t');
        // Each line must hold exactly three tab-separated fields, with a non-empty name and
        // description; an empty or unknown kind fails further down.
        if (fields.size() != 3 || fields[1].isEmpty() || fields[2].isEmpty())
            return Failure{
                QStringLiteral("补全说明第 %1 行应为三列（种类、名称、说明），以制表符分开。").arg(lineNumber)};
        const QStringView kind = fields[0];
        const QString name = fields[1].toString();
        if (kind == QLatin1String("element")) {
            vocabulary.m_descriptions.insert(QStringLiteral("e:") + name, fields[2].toString());
        } else if (kind == QLatin1String("attribute")) {
            vocabulary.m_descriptions.insert(QStringLiteral("a:") + name, fields[2].toString());
        } else if (kind == QLatin1String("value")) {
            // A value line names "attribute=value" or "element/attribute=value", and the part
            // before the first '=' must not be empty. "input/type=text" is stored under
            // "v:input/type=text" and appends "text" to the list kept for "input/type".
            const qsizetype eq = name.indexOf(u'=');
            if (eq <= 0)
                return Failure{QStringLiteral("补全说明第 %1 行的值应写成“属性=值”。").arg(lineNumber)};
            vocabulary.m_descriptions.insert(QStringLiteral("v:") + name, fields[2].toString());
            vocabulary.m_ownValues[name.left(eq)].append(name.mid(eq + 1));
        } else {
            return Failure{QStringLiteral("补全说明第 %1 行的种类不明：%2").arg(lineNumber).arg(kind)};
        }
    }
    return vocabulary;
}

bool HtmlVocabulary::isVoidElement(QStringView element) const {
    const auto it = m_elements.constFind(element.toString().toLower());
    return it != m_elements.cend() && it->isVoid;
}

QStringList HtmlVocabulary::attributes(QStringView element) const {
    QStringList names;
    const auto it = m_elements.constFind(element.toString().toLower());
    if (it != m_elements.cend())
        for (const Attribute &a : it->attributes)
            names.append(a.name);
    // An unknown element contributes nothing, so the answer is then the global attributes alone.
    for (const Attribute &a : m_global)
        if (!names.contains(a.name))
            names.append(a.name);
    return names;
}

const HtmlVocabulary::Attribute *HtmlVocabulary::findAttribute(QStringView element, QStringView attribute) const {
    const auto it = m_elements.constFind(element.toString().toLower());
    // The element's own attributes are searched first, so one sharing a name with a global
    // attribute wins, value set included.
    if (it != m_elements.cend())
        for (const Attribute &a : it->attributes)
            if (a.name.compare(attribute, Qt::CaseInsensitive) == 0)
                return &a;
    for (const Attribute &a : m_global)
        if (a.name.compare(attribute, Qt::CaseInsensitive) == 0)
            return &a;
    return nullptr;
}

QStringList HtmlVocabulary::values(QStringView element, QStringView attribute) const {
    const QString elementName = element.toString().toLower();
    const QString attributeName = attribute.toString().toLower();
    const Attribute *known = findAttribute(elementName, attributeName);
    // A boolean attribute offers its own stored name as its only value, as in disabled="disabled".
    if (known && known->valueSet == booleanSet)
        return {known->name};
    // A named set missing from the value sets gives an empty list, the same answer as open text.
    if (known && !known->valueSet.isEmpty())
        return m_valueSets.value(known->valueSet);
    // No set in the HTML data: the description file's own list, the element's before the general one.
    const auto own = m_ownValues.constFind(key(elementName, attributeName));
    if (own != m_ownValues.cend())
        return *own;
    return m_ownValues.value(attributeName);
}

QString HtmlVocabulary::elementDescription(QStringView element) const {
    return m_descriptions.value(QStringLiteral("e:") + element.toString().toLower());
}

QString HtmlVocabulary::attributeDescription(QStringView element, QStringView attribute) const {
    const QString attributeName = attribute.toString().toLower();
    const QString own = m_descriptions.value(QStringLiteral("a:") + key(element.toString().toLower(), attributeName));
    // An empty description counts as missing, so the element-specific entry falls back to the
    // general one for the attribute.
    return own.isEmpty() ? m_descriptions.value(QStringLiteral("a:") + attributeName) : own;
}

QString HtmlVocabulary::valueDescription(QStringView element, QStringView attribute, QStringView value) const {
    const QString attributeName = attribute.toString().toLower();
    // The value is used as written, not lower-cased, while the element and attribute are
    // lower-cased.
    const QString own = m_descriptions.value(QStringLiteral("v:") + key(element.toString().toLower(), attributeName) +
                                             u'=' + value.toString());
    return own.isEmpty() ? m_descriptions.value(QStringLiteral("v:") + attributeName + u'=' + value.toString()) : own;
}
