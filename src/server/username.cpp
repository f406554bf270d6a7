#include "username.h"

#include <QList>
#include <algorithm>

namespace Username {

namespace {

// Default-ignorable code points that the general categories below would let through.
bool ignorable(char32_t c) {
    return c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F) ||
           c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFFA0 || (c >= 0xE0100 && c <= 0xE01EF);
}

bool oldHangulJamo(char32_t c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xD7B0 && c <= 0xD7FF);
}

// IdentifierClass (RFC 8264, section 9.1 and 4.2): printable ASCII, or letters and digits
// without compatibility forms.
bool identifierPoint(char32_t c) {
    if (c >= 0x21 && c <= 0x7E)
        return true;
    switch (QChar::category(c)) {
    case QChar::Letter_Lowercase:
    case QChar::Letter_Uppercase:
    case QChar::Letter_Other:
    case QChar::Letter_Modifier:
    case QChar::Number_DecimalDigit:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
        break;
    default:
        return false; // controls, format characters, spaces, symbols, punctuation, unassigned...
    }
    const QChar::Decomposition tag = QChar::decompositionTag(c);
    if (tag != QChar::NoDecomposition && tag != QChar::Canonical)
        return false; // HasCompat
    return !ignorable(c) && !oldHangulJamo(c);
}

bool rightToLeft(char32_t c) {
    const QChar::Direction d = QChar::direction(c);
    return d == QChar::DirR || d == QChar::DirAL || d == QChar::DirAN;
}

// The Bidi Rule of RFC 5893 (section 2) for one part of a name that holds a right-to-left
// character: without it, a name such as "1" followed by Hebrew letters shows in another order
// than it is stored, and two different names can look the same.
bool bidiRuleHolds(const QList<char32_t> &part) {
    using D = QChar::Direction;
    const D first = QChar::direction(part.first());
    if (first != D::DirL && first != D::DirR && first != D::DirAL)
        return false;
    const bool rtl = first != D::DirL;
    bool european = false;
    bool arabic = false;
    for (const char32_t c : part) {
        const D d = QChar::direction(c);
        switch (d) {
        case D::DirEN:
            european = true;
            break;
        case D::DirES:
        case D::DirCS:
        case D::DirET:
        case D::DirON:
        case D::DirBN:
        case D::DirNSM:
            break;
        case D::DirL:
            if (rtl)
                return false;
            break;
        case D::DirR:
        case D::DirAL:
        case D::DirAN:
            if (!rtl)
                return false;
            arabic = arabic || d == D::DirAN;
            break;
        default:
            return false;
        }
    }
    if (european && arabic)
        return false;
    qsizetype end = part.size() - 1;
    while (end > 0 && QChar::direction(part.at(end)) == D::DirNSM)
        --end;
    const D last = QChar::direction(part.at(end));
    if (rtl)
        return last == D::DirR || last == D::DirAL || last == D::DirEN || last == D::DirAN;
    return last == D::DirL || last == D::DirEN;
}

QList<char32_t> codePoints(const QString &text) {
    QList<char32_t> points;
    for (const uint c : text.toUcs4())
        points.append(char32_t(c));
    return points;
}

} // namespace

std::optional<QString> prepare(const QString &typed) {
    // Width mapping: only the <wide> and <narrow> compatibility decompositions.
    QString mapped;
    for (const char32_t c : codePoints(typed)) {
        const QChar::Decomposition tag = QChar::decompositionTag(c);
        if (tag == QChar::Wide || tag == QChar::Narrow)
            mapped += QChar::decomposition(c);
        else
            mapped += QString::fromUcs4(&c, 1);
    }
    const QString name = mapped.normalized(QString::NormalizationForm_C);
    if (name.isEmpty())
        return std::nullopt;
    const QList<char32_t> all = codePoints(name);
    const bool bidi = std::any_of(all.cbegin(), all.cend(), rightToLeft);
    // Parts separated by single spaces: no space at either end, none doubled.
    for (const QString &part : name.split(QLatin1Char(' '))) {
        if (part.isEmpty())
            return std::nullopt;
        const QList<char32_t> points = codePoints(part);
        for (const char32_t c : points) {
            if (!identifierPoint(c))
                return std::nullopt;
        }
        // In a name with right-to-left characters every part keeps the rule, as every label of
        // such a domain name does.
        if (bidi && !bidiRuleHolds(points))
            return std::nullopt;
    }
    return name;
}

QString key(const QString &name) {
    return name.toCaseFolded().normalized(QString::NormalizationForm_C);
}

QString escaped(const QString &name) {
    QString shown;
    for (const char32_t c : codePoints(name)) {
        bool hidden = c == '\\';
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            hidden = true;
            break;
        default:
            hidden = hidden || ignorable(c);
            break;
        }
        if (hidden)
            shown += QStringLiteral("\\u{%1}").arg(QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'));
        else
            shown += QString::fromUcs4(&c, 1);
    }
    return shown;
}

} // namespace Username
