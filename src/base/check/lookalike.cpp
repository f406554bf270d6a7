#include "lookalike.h"

namespace {

struct Candidate {
    char16_t character;
    char ascii;
    const char16_t *name;
};

// u"…" literals keep the names readable as Chinese in the source.
constexpr Candidate candidates[] = {
    {u'＜', '<', u"全角小于号"},   {u'＞', '>', u"全角大于号"},   {u'／', '/', u"全角斜杠"},
    {u'＝', '=', u"全角等号"},     {u'“', '"', u"中文左双引号"},  {u'”', '"', u"中文右双引号"},
    {u'‘', '\'', u"中文左单引号"}, {u'’', '\'', u"中文右单引号"}, {u'＂', '"', u"全角双引号"},
    {u'＇', '\'', u"全角单引号"},  {u'：', ':', u"全角冒号"},     {u'\u3000', ' ', u"全角空格"},
};

const Candidate *candidateOf(QChar c) {
    for (const Candidate &k : candidates)
        if (k.character == c.unicode())
            return &k;
    return nullptr;
}

bool isQuote(QChar c) {
    const QChar r = LookAlikes::replacementOf(c);
    return r == u'"' || r == u'\'';
}

bool isNameChar(QChar c) {
    return c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'-' || c == u'_');
}

bool isTagStyle(unsigned char style) {
    using namespace LookAlikes;
    switch (style) {
    case Tag:
    case UnknownTag:
    case Attribute:
    case UnknownAttribute:
    case Number:
    case Other:
    case TagEnd:
    case Value:
        return true;
    default:
        return false;
    }
}

} // namespace

namespace LookAlikes {

bool isCandidate(QChar c) {
    return candidateOf(c) != nullptr;
}

QChar replacementOf(QChar c) {
    const Candidate *k = candidateOf(c);
    return k ? QChar(char16_t(k->ascii)) : QChar();
}

QString kindName(QChar c) {
    const Candidate *k = candidateOf(c);
    return k ? QString::fromUtf16(k->name) : QString();
}

QString explanation(QChar c) {
    const Candidate *k = candidateOf(c);
    if (!k)
        return QString();
    if (k->ascii == ' ')
        return QStringLiteral("标记中的全角空格，应为半角空格");
    return QStringLiteral("标记中的%1%2，应为半角 %3").arg(kindName(c), QString(c), QChar(char16_t(k->ascii)));
}

QList<LookAlike> find(QStringView text, const unsigned char *styles, int base) {
    QList<LookAlike> found;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        // Every candidate is above ASCII; most text is not, so this test comes first.
        if (c.unicode() < 0x2000 || !isCandidate(c) || !isTagStyle(styles[i]))
            continue;
        if (styles[i] == Value) {
            // An unquoted value may hold anything but a quote at either end (which was meant
            // to quote it) or a ＞ (which was meant to end the tag).
            const bool atEdge = i == 0 || styles[i - 1] != Value || i + 1 == n || styles[i + 1] != Value;
            if (!(c == u'＞' || (isQuote(c) && atEdge)))
                continue;
        } else if (c == u'：') {
            // A colon belongs between the parts of a name (xml：lang); elsewhere, as after a
            // mistyped ＝ that makes the lexer read a meant value as names, it may be the text's own.
            if (i == 0 || i + 1 == n || !isNameChar(text[i - 1]) || !isNameChar(text[i + 1]))
                continue;
        }
        found.append(LookAlike{base + int(i), c});
    }
    return found;
}

QString fixed(QStringView text, const QList<LookAlike> &marks) {
    QString result = text.toString();
    for (const LookAlike &m : marks)
        if (m.offset >= 0 && m.offset < result.size() && result[m.offset] == m.character)
            result[m.offset] = m.replacement();
    return result;
}

} // namespace LookAlikes

QChar LookAlike::replacement() const {
    return LookAlikes::replacementOf(character);
}
