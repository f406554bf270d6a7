#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>

// A small forward scan of HTML markup for the typing aids: it reports each complete tag and
// where the scan stopped (in text, a comment, a script or style body, or a tag being typed).
// It reads only the range it is given, so that work near the caret stays bounded on huge pages.

struct ScannedTag {
    qsizetype start = -1; // the '<'
    qsizetype end = -1;   // just past the '>'
    QString name;         // lower case
    bool closing = false;
    bool selfClosing = false;
};

// Where a scan stopped.
struct ScanStop {
    enum class Where {
        Text,
        Comment,
        Declaration, // <!DOCTYPE ...> or <? ... ?>
        RawText,     // the body of script, style, textarea or title
        Tag,
    };
    // Which part of a tag the stop falls in.
    enum class Part {
        Name,              // right after '<' or '</', or within the element name
        BetweenAttributes, // after white space
        AttributeName,     // within an attribute name
        AfterAttribute,    // white space after an attribute name
        BeforeValue,       // after '=' (and white space)
        Value,             // within a value, quoted or not
    };
    Where where = Where::Text;
    QString rawElement; // for RawText
    // For Tag:
    qsizetype tagStart = -1;
    bool closing = false;
    QString element; // lower case
    Part part = Part::Name;
    qsizetype partStart = -1; // where the name or value being typed begins
    QChar quote;              // the value's quote, or null
    QString attribute;        // the attribute being typed, or whose value is typed
    QStringList attributes;   // the attributes the tag holds before it (lower case)
};

// Scans text[from, to) starting in text. `onTag` sees each complete tag in order and returns
// false to stop the scan (the stop is then reported as Text after that tag).
ScanStop scanHtml(QStringView text, qsizetype from, qsizetype to,
                  const std::function<bool(const ScannedTag &)> &onTag = {});

// Where a scan that ends at `caret` may start: at most `distance` back, moved past the first '>' there
// so that it does not start inside a tag.
qsizetype scanStartBefore(QStringView text, qsizetype caret, qsizetype distance);
