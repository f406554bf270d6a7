#pragma once

#include "base/app/result.h"

#include <QJSValue>
#include <QList>
#include <QString>

#include <memory>

class QJSEngine;

// A place the user fills in after an expansion (an attribute value, an element's text), in
// UTF-16 units of the expanded text. Tab moves through them by index.
struct AbbreviationField {
    int index = 0;
    qsizetype start = 0;
    qsizetype length = 0; // of the placeholder text, often 0
};

struct AbbreviationExpansion {
    QString text;
    QList<AbbreviationField> fields; // in text order
};

// Expands abbreviations ("ul>li.item$*3", "form#f>input:text+button{提交}") into HTML with the
// emmet library from npm, run in a JavaScript engine that is started on first use.
class AbbreviationExpander {
public:
    AbbreviationExpander();
    ~AbbreviationExpander();
    AbbreviationExpander(const AbbreviationExpander &) = delete;
    AbbreviationExpander &operator=(const AbbreviationExpander &) = delete;

    // `indent` is one level of indentation in the result; lines after the first are not
    // indented further (the caller adds the indentation of the line it inserts into).
    Result<AbbreviationExpansion> expand(const QString &abbreviation, const QString &indent = QStringLiteral("\t"));

    // Whether the engine has been started (by a first expand()).
    bool isLoaded() const { return m_engine != nullptr; }

private:
    Status load();

    std::unique_ptr<QJSEngine> m_engine;
    QJSValue m_expand;
    QString m_loadError; // a failed start is not tried again
};
