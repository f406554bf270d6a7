#include "username.h"

#include <QList>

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
    // Parts separated by single spaces: no space at either end, none doubled.
    for (const QString &part : name.split(QLatin1Char(' '))) {
        if (part.isEmpty())
            return std::nullopt;
        for (const char32_t c : codePoints(part)) {
            if (!identifierPoint(c))
                return std::nullopt;
        }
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
