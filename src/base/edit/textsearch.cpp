#include "textsearch.h"

#include <algorithm>

namespace {

// Every match goes through PCRE2's UTF mode; the text is checked once per call instead of on
// every match attempt (which would scan the whole text each time).
QRegularExpression::MatchOptions matchOptionsFor(QStringView text) {
    return text.isValidUtf16() ? QRegularExpression::DontCheckSubjectStringMatchOption
                               : QRegularExpression::NoMatchOption;
}

// The next place to try after an empty match at `at`: one whole character further on.
int stepOver(QStringView text, int at) {
    if (at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate())
        return at + 2;
    return at + 1;
}

// Moves a start position off the second half of a surrogate pair.
int alignToCharacter(QStringView text, int at) {
    if (at > 0 && at < text.size() && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate())
        return at - 1;
    return at;
}

// An empty match between the CR and the LF of a pair: $ finds one there (the LF alone is a
// line end to the engine), but to the user CR LF is one line break.
bool insideLineBreak(QStringView text, const TextMatch &m) {
    return m.length == 0 && m.start > 0 && m.start < text.size() && text[m.start - 1] == u'\r' &&
           text[m.start] == u'\n';
}

TextMatch toMatch(const QRegularExpressionMatch &m) {
    if (!m.hasMatch())
        return {};
    return {int(m.capturedStart()), int(m.capturedLength())};
}

} // namespace

TextSearch::TextSearch(const SearchQuery &query) : m_regexMode(query.regularExpression) {
    if (query.pattern.isEmpty()) {
        m_error = QStringLiteral("请输入要查找的内容");
        return;
    }
    QRegularExpression::PatternOptions options =
        QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption;
    if (!query.caseSensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    const QString core = m_regexMode ? query.pattern : QRegularExpression::escape(query.pattern);
    if (m_regexMode) {
        // Checked on its own, so that the error position counts in the user's own pattern.
        const QRegularExpression own(core, options);
        if (!own.isValid()) {
            m_error =
                QStringLiteral("正则表达式有误（位置 %1）：%2").arg(own.patternErrorOffset()).arg(own.errorString());
            return;
        }
    }
    // (*ANYCRLF): ^ and $ know CR, LF and CR LF as line ends, like the editor.
    QString full = QStringLiteral("(*ANYCRLF)");
    if (query.wholeWord)
        full += QStringLiteral("(?<!\\w)(?:") + core + QStringLiteral(")(?!\\w)");
    else
        full += core;
    m_regex = QRegularExpression(full, options);
    m_valid = m_regex.isValid();
    if (!m_valid)
        m_error = QStringLiteral("正则表达式有误：%1").arg(m_regex.errorString());
}

QRegularExpressionMatch TextSearch::matchAt(QStringView text, int from, int rangeEnd) const {
    return m_regex.match(text.left(rangeEnd), from, QRegularExpression::NormalMatch, matchOptionsFor(text));
}

TextMatch TextSearch::findNext(QStringView text, int from, int rangeStart, int rangeEnd, bool skipEmptyAtFrom) const {
    if (!m_valid)
        return {};
    rangeEnd = std::clamp(rangeEnd, 0, int(text.size()));
    from = alignToCharacter(text, std::clamp(from, rangeStart, rangeEnd));
    const QRegularExpression::MatchOptions options = matchOptionsFor(text);
    const QStringView subject = text.left(rangeEnd);
    while (from <= rangeEnd) {
        const TextMatch m = toMatch(m_regex.match(subject, from, QRegularExpression::NormalMatch, options));
        if (!m.isValid())
            return {};
        if (insideLineBreak(text, m) || (skipEmptyAtFrom && m.length == 0 && m.start == from)) {
            from = stepOver(text, m.start);
            skipEmptyAtFrom = false;
            continue;
        }
        return m;
    }
    return {};
}

TextMatch TextSearch::findPrevious(QStringView text, int from, int rangeStart, int rangeEnd) const {
    if (!m_valid)
        return {};
    rangeEnd = std::clamp(rangeEnd, 0, int(text.size()));
    // Up to one past the end, so that an empty match at the end counts when wrapping around.
    from = std::clamp(from, rangeStart, rangeEnd + 1);
    const QRegularExpression::MatchOptions options = matchOptionsFor(text);
    const QStringView subject = text.left(rangeEnd);
    // The engine only searches forwards: look for matches in a window before `from`, every
    // start tried, and widen the window until a match or the range's start is reached.
    int window = 4096;
    int windowEnd = from;
    while (windowEnd > rangeStart) {
        const int windowStart = alignToCharacter(text, std::max(rangeStart, windowEnd - window));
        TextMatch last;
        int at = windowStart;
        while (at < windowEnd) {
            const TextMatch m = toMatch(m_regex.match(subject, at, QRegularExpression::NormalMatch, options));
            if (!m.isValid() || m.start >= windowEnd)
                break;
            if (!insideLineBreak(text, m))
                last = m;
            at = stepOver(text, m.start);
        }
        if (last.isValid())
            return last;
        windowEnd = windowStart;
        window *= 2;
    }
    return {};
}

TextMatch TextSearch::find(QStringView text, int from, int rangeStart, int rangeEnd, bool backwards, bool wrap,
                           bool skipEmptyAtFrom, bool *wrapped) const {
    if (wrapped)
        *wrapped = false;
    TextMatch m = backwards ? findPrevious(text, from, rangeStart, rangeEnd)
                            : findNext(text, from, rangeStart, rangeEnd, skipEmptyAtFrom);
    if (m.isValid() || !wrap)
        return m;
    m = backwards ? findPrevious(text, rangeEnd + 1, rangeStart, rangeEnd)
                  : findNext(text, rangeStart, rangeStart, rangeEnd);
    if (wrapped)
        *wrapped = m.isValid();
    return m;
}

QList<TextMatch> TextSearch::findAll(QStringView text, int rangeStart, int rangeEnd) const {
    QList<TextMatch> matches;
    if (!m_valid)
        return matches;
    rangeEnd = std::clamp(rangeEnd, 0, int(text.size()));
    const QRegularExpression::MatchOptions options = matchOptionsFor(text);
    const QStringView subject = text.left(rangeEnd);
    int from = alignToCharacter(text, std::clamp(rangeStart, 0, rangeEnd));
    while (from <= rangeEnd) {
        const TextMatch m = toMatch(m_regex.match(subject, from, QRegularExpression::NormalMatch, options));
        if (!m.isValid())
            break;
        if (!insideLineBreak(text, m))
            matches.append(m);
        from = m.length > 0 ? m.end() : stepOver(text, m.start);
    }
    return matches;
}

int TextSearch::indexOfNext(const QList<TextMatch> &matches, int from, bool skipEmptyAtFrom) {
    auto it = std::lower_bound(matches.cbegin(), matches.cend(), from,
                               [](const TextMatch &m, int value) { return m.start < value; });
    if (skipEmptyAtFrom && it != matches.cend() && it->start == from && it->length == 0)
        ++it;
    return it == matches.cend() ? -1 : int(it - matches.cbegin());
}

int TextSearch::indexOfPrevious(const QList<TextMatch> &matches, int from) {
    auto it = std::lower_bound(matches.cbegin(), matches.cend(), from,
                               [](const TextMatch &m, int value) { return m.start < value; });
    return it == matches.cbegin() ? -1 : int(it - matches.cbegin()) - 1;
}

QList<TextSearch::Piece> TextSearch::compileTemplate(const QString &replaceTemplate) const {
    QList<Piece> pieces;
    QString literal;
    auto flush = [&] {
        if (!literal.isEmpty())
            pieces.append({literal, -1, {}});
        literal.clear();
    };
    auto group = [&](int number) {
        flush();
        pieces.append({{}, number, {}});
    };
    const int groups = m_regex.captureCount();
    const int n = int(replaceTemplate.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = replaceTemplate[i];
        const QChar next = i + 1 < n ? replaceTemplate[i + 1] : QChar();
        if (c == u'$' && next == u'$') {
            literal += u'$';
            ++i;
        } else if (c == u'$' && next == u'&') {
            group(0);
            ++i;
        } else if (c == u'$' && next.isDigit() && next.unicode() < 128) {
            int number = next.digitValue();
            int used = 1;
            // Two digits when that group exists ($10), as in ECMAScript.
            if (i + 2 < n && replaceTemplate[i + 2].unicode() >= '0' && replaceTemplate[i + 2].unicode() <= '9' &&
                number * 10 + replaceTemplate[i + 2].digitValue() <= groups) {
                number = number * 10 + replaceTemplate[i + 2].digitValue();
                used = 2;
            }
            if (number > groups) {
                literal += replaceTemplate.mid(i, 1 + used);
            } else {
                group(number);
            }
            i += used;
        } else if (c == u'$' && next == u'{') {
            const int close = replaceTemplate.indexOf(u'}', i + 2);
            if (close < 0) {
                literal += c;
                continue;
            }
            const QString name = replaceTemplate.mid(i + 2, close - i - 2);
            bool isNumber = false;
            const int number = name.toInt(&isNumber);
            flush();
            if (isNumber && number >= 0 && number <= groups)
                pieces.append({{}, number, {}});
            else if (m_regex.namedCaptureGroups().contains(name))
                pieces.append({{}, -2, name});
            else
                literal += replaceTemplate.mid(i, close - i + 1);
            i = close;
        } else if (c == u'\\' && i + 1 < n) {
            ++i;
            switch (next.unicode()) {
            case 'n':
                literal += u'\n';
                break;
            case 'r':
                literal += u'\r';
                break;
            case 't':
                literal += u'\t';
                break;
            case '\\':
                literal += u'\\';
                break;
            default:
                if (next.unicode() >= '0' && next.unicode() <= '9' && next.digitValue() <= groups) {
                    group(next.digitValue());
                } else {
                    literal += c;
                    literal += next;
                }
            }
        } else {
            literal += c;
        }
    }
    flush();
    return pieces;
}

void TextSearch::appendExpansion(QString &out, const QRegularExpressionMatch &m, const QList<Piece> &pieces) const {
    for (const Piece &piece : pieces) {
        if (piece.group == -1)
            out += piece.literal;
        else if (piece.group == -2)
            out += m.capturedView(piece.name);
        else
            out += m.capturedView(piece.group);
    }
}

QString TextSearch::replacementFor(QStringView text, const TextMatch &match, const QString &replaceTemplate,
                                   int rangeEnd) const {
    if (!m_valid || !match.isValid())
        return {};
    if (!m_regexMode)
        return replaceTemplate;
    // Matched again at its place for its groups, bounded by the range it was found in, so that
    // it is the same match.
    const int end = rangeEnd < 0 ? int(text.size()) : std::clamp(rangeEnd, match.end(), int(text.size()));
    const QRegularExpressionMatch m = matchAt(text, match.start, end);
    QString out;
    if (m.hasMatch() && m.capturedStart() == match.start)
        appendExpansion(out, m, compileTemplate(replaceTemplate));
    return out;
}

ReplaceAllResult TextSearch::replaceAll(QStringView text, int rangeStart, int rangeEnd,
                                        const QString &replaceTemplate) const {
    ReplaceAllResult result;
    if (!m_valid)
        return result;
    rangeEnd = std::clamp(rangeEnd, 0, int(text.size()));
    const QRegularExpression::MatchOptions options = matchOptionsFor(text);
    const QStringView subject = text.left(rangeEnd);
    const QList<Piece> pieces = m_regexMode ? compileTemplate(replaceTemplate) : QList<Piece>();
    int from = alignToCharacter(text, std::clamp(rangeStart, 0, rangeEnd));
    int copiedTo = -1;
    int delta = 0;
    while (from <= rangeEnd) {
        const QRegularExpressionMatch m = m_regex.match(subject, from, QRegularExpression::NormalMatch, options);
        if (!m.hasMatch())
            break;
        const TextMatch match = toMatch(m);
        if (insideLineBreak(text, match)) {
            from = stepOver(text, match.start);
            continue;
        }
        if (copiedTo < 0) {
            result.start = match.start;
            copiedTo = match.start;
        }
        result.replacement += text.mid(copiedTo, match.start - copiedTo);
        const qsizetype before = result.replacement.size();
        if (m_regexMode)
            appendExpansion(result.replacement, m, pieces);
        else
            result.replacement += replaceTemplate;
        delta += int(result.replacement.size() - before) - match.length;
        result.oldMatches.append(match);
        result.newEnds.append(match.end() + delta);
        copiedTo = match.end();
        from = match.length > 0 ? match.end() : stepOver(text, match.start);
    }
    result.count = int(result.oldMatches.size());
    result.end = copiedTo < 0 ? result.start : copiedTo;
    return result;
}

int ReplaceAllResult::mapOffset(int offset) const {
    // The matches that start before the offset, and an empty one right at it (its text goes in
    // before the offset).
    auto after = std::upper_bound(oldMatches.cbegin(), oldMatches.cend(), offset,
                                  [](int value, const TextMatch &m) { return value < m.start; });
    qsizetype k = after - oldMatches.cbegin();
    if (k > 0 && oldMatches[k - 1].start == offset && oldMatches[k - 1].length > 0)
        --k;
    if (k == 0)
        return offset;
    const TextMatch &m = oldMatches[k - 1];
    if (m.end() > offset)
        return newEnds[k - 1];
    return offset + (newEnds[k - 1] - m.end());
}

void rememberEntry(QStringList &entries, const QString &entry, int limit) {
    if (entry.isEmpty())
        return;
    entries.removeAll(entry);
    entries.prepend(entry);
    while (entries.size() > limit)
        entries.removeLast();
}
