#pragma once

#include "base/app/result.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

// What completion knows about HTML: element names, void elements, each element's attributes
// beside the global ones, the closed value sets of attributes, and a one-line Chinese
// description of each. Names compare in lower case.
class HtmlVocabulary {
public:
    // The vocabulary the program ships (packed at build time), read once on first use.
    static const HtmlVocabulary &builtIn();
    // `htmlData`: the compact JSON made at build time from the npm package's HTML data;
    // `descriptions`: the tab-separated description file (UTF-8).
    static Result<HtmlVocabulary> parse(QByteArrayView htmlData, QByteArrayView descriptions);

    // Every element name, sorted.
    const QStringList &elements() const { return m_elementNames; }
    bool isVoidElement(QStringView element) const;
    // The element's own attributes first, then the global ones; no name twice.
    QStringList attributes(QStringView element) const;
    // The closed set of values the attribute takes on the element; empty when any text goes.
    // A boolean attribute gives its own name.
    QStringList values(QStringView element, QStringView attribute) const;

    QString elementDescription(QStringView element) const;
    QString attributeDescription(QStringView element, QStringView attribute) const;
    QString valueDescription(QStringView element, QStringView attribute, QStringView value) const;

private:
    struct Attribute {
        QString name;
        QString valueSet; // "" for open text
    };
    struct Element {
        bool isVoid = false;
        QList<Attribute> attributes;
    };
    const Attribute *findAttribute(QStringView element, QStringView attribute) const;

    QHash<QString, Element> m_elements;
    QStringList m_elementNames;
    QList<Attribute> m_global;
    QHash<QString, QStringList> m_valueSets;
    // Value lists of the description file, keyed "attr" or "element/attr".
    QHash<QString, QStringList> m_ownValues;
    // Keyed "e:div", "a:type", "a:input/type", "v:input/type=text", "v:target=_blank".
    QHash<QString, QString> m_descriptions;
};
