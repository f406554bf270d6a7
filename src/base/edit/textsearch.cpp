#include "textsearch.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <mutex>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace {

// How much backtracking one match attempt may do before the search gives up on it: PCRE2's
// own default, as the find window has always had. (a+)+b on 5,000 letters reaches it within
// a few hundredths of a second.
constexpr uint32_t matchLimit = 10'000'000;
// The same kind of bound for the engine's interpreter, used only where the expression cannot
// be compiled to machine code: its memory for backtracking, and how deep it may nest.
constexpr uint32_t heapLimitKib = 256 * 1024;
constexpr uint32_t depthLimit = 10'000'000;
// The compiled code's stack: PCRE2's 32 KiB first, up to this when an expression needs more.
constexpr size_t jitStackStart = 32 * 1024;
constexpr size_t jitStackMax = 1024 * 1024;

// replaceAll: the pieces of new text stay near this size (UTF-16 units), and a stretch longer
// than this many units without a match ends a piece rather than being copied into one.
constexpr int pieceSize = 1 << 20;
constexpr int longGap = 1 << 12;
// How often replaceAll reports progress, in units of text gone through.
constexpr int progressStep = 1 << 16;

PCRE2_SPTR16 codeUnits(QStringView text) {
    return reinterpret_cast<PCRE2_SPTR16>(text.utf16());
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

QString errorMessage(int code) {
    char16_t buffer[256];
    const int length = pcre2_get_error_message_16(code, reinterpret_cast<PCRE2_UCHAR16 *>(buffer), 256);
    const QString english = QString::fromUtf16(buffer, std::max(length, 0));
    // As Qt's own regular expressions report it, translated where Qt's translation is loaded.
    return QCoreApplication::translate("QRegularExpression", english.toLatin1().constData());
}

int recordAttemptStart(pcre2_callout_block_16 *block, void *data) {
    *static_cast<int *>(data) = int(block->start_match);
    return 0;
}

} // namespace

// The compiled expression; shared by copies of a TextSearch and only read while matching, so
// that copies may match on different threads.
struct TextSearch::Code {
    pcre2_code_16 *code = nullptr;
    int captureCount = 0;
    QHash<QString, int> names;
    // The same expression with a callout at its start, which tells where each attempt starts:
    // compiled the first time a stop has to be placed.
    QString locatorPattern;
    uint32_t options = 0;
    mutable std::once_flag locatorCompiled;
    mutable pcre2_code_16 *locator = nullptr;

    Code() = default;
    Code(const Code &) = delete;
    Code &operator=(const Code &) = delete;
    ~Code() {
        pcre2_code_free_16(code);
        pcre2_code_free_16(locator);
    }
};

// One thread's matching state for one compiled expression: its match data (the offsets of the
// last match and its groups), the limits, and a larger stack for the compiled code when needed.
class TextSearch::Matcher {
public:
    enum Outcome { Found, NotFound, GaveUp };

    explicit Matcher(const pcre2_code_16 *code)
        : m_code(code), m_data(pcre2_match_data_create_from_pattern_16(code, nullptr)),
          m_context(pcre2_match_context_create_16(nullptr)) {
        if (m_context) {
            pcre2_set_match_limit_16(m_context, matchLimit);
            pcre2_set_depth_limit_16(m_context, depthLimit);
            pcre2_set_heap_limit_16(m_context, heapLimitKib);
        }
    }
    ~Matcher() {
        pcre2_match_context_free_16(m_context);
        pcre2_match_data_free_16(m_data);
        pcre2_jit_stack_free_16(m_stack);
    }
    Matcher(const Matcher &) = delete;
    Matcher &operator=(const Matcher &) = delete;

    void setCallout(int (*callout)(pcre2_callout_block_16 *, void *), void *data) {
        if (m_context)
            pcre2_set_callout_16(m_context, callout, data);
    }

    // Searches `subject` (valid UTF-16) for a match that starts at or after `from`.
    Outcome match(QStringView subject, int from) {
        if (!m_data || !m_context)
            return GaveUp;
        int rc = run(subject, from);
        if (rc == PCRE2_ERROR_JIT_STACKLIMIT && !m_stack) {
            m_stack = pcre2_jit_stack_create_16(jitStackStart, jitStackMax, nullptr);
            if (!m_stack)
                return GaveUp;
            pcre2_jit_stack_assign_16(m_context, nullptr, m_stack);
            rc = run(subject, from);
        }
        if (rc >= 0)
            return Found;
        switch (rc) {
        case PCRE2_ERROR_MATCHLIMIT:
        case PCRE2_ERROR_DEPTHLIMIT:
        case PCRE2_ERROR_HEAPLIMIT:
        case PCRE2_ERROR_JIT_STACKLIMIT:
        case PCRE2_ERROR_NOMEMORY:
            return GaveUp;
        default:
            return NotFound;
        }
    }

    // Of the last match: where a group starts and ends (-1 for a group that took no part).
    int start(int group = 0) const { return offset(2 * group); }
    int end(int group = 0) const { return offset(2 * group + 1); }
    TextMatch whole() const { return {start(), end() - start()}; }

private:
    int run(QStringView subject, int from) {
        return pcre2_match_16(m_code, codeUnits(subject), PCRE2_SIZE(subject.size()), PCRE2_SIZE(from),
                              PCRE2_NO_UTF_CHECK, m_data, m_context);
    }
    int offset(int index) const {
        if (index / 2 >= int(pcre2_get_ovector_count_16(m_data)))
            return -1;
        const PCRE2_SIZE value = pcre2_get_ovector_pointer_16(m_data)[index];
        return value == PCRE2_UNSET ? -1 : int(value);
    }

    const pcre2_code_16 *m_code;
    pcre2_match_data_16 *m_data;
    pcre2_match_context_16 *m_context;
    pcre2_jit_stack_16 *m_stack = nullptr;
};

TextSearch::TextSearch(const SearchQuery &query) : m_regexMode(query.regularExpression) {
    if (query.pattern.isEmpty()) {
        m_error = QStringLiteral("请输入要查找的内容");
        return;
    }
    // UTF: the text is matched as characters, not code units; UCP: \w, \b, \d and case folding
    // know every script, so that Chinese characters are letters.
    uint32_t options = PCRE2_UTF | PCRE2_MULTILINE | PCRE2_UCP;
    if (!query.caseSensitive)
        options |= PCRE2_CASELESS;
    const QString core = m_regexMode ? query.pattern : QRegularExpression::escape(query.pattern);
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    if (m_regexMode) {
        // Checked on its own, so that the error position counts in the user's own pattern.
        pcre2_code_16 *own =
            pcre2_compile_16(codeUnits(core), PCRE2_SIZE(core.size()), options, &errorCode, &errorOffset, nullptr);
        if (!own) {
            m_error = QStringLiteral("正则表达式有误（位置 %1）：%2").arg(errorOffset).arg(errorMessage(errorCode));
            return;
        }
        pcre2_code_free_16(own);
    }
    // (*ANYCRLF): ^ and $ know CR, LF and CR LF as line ends, like the editor.
    const QString body = query.wholeWord ? QStringLiteral("(?<!\\w)(?:") + core + QStringLiteral(")(?!\\w)") : core;
    const QString full = QStringLiteral("(*ANYCRLF)") + body;
    auto code = std::make_shared<Code>();
    code->code = pcre2_compile_16(codeUnits(full), PCRE2_SIZE(full.size()), options, &errorCode, &errorOffset, nullptr);
    if (!code->code) {
        m_error = QStringLiteral("正则表达式有误：%1").arg(errorMessage(errorCode));
        return;
    }
    // Machine code where the platform allows; the interpreter otherwise, with the same results.
    pcre2_jit_compile_16(code->code, PCRE2_JIT_COMPLETE);
    uint32_t captures = 0;
    pcre2_pattern_info_16(code->code, PCRE2_INFO_CAPTURECOUNT, &captures);
    code->captureCount = int(captures);
    uint32_t nameCount = 0, entrySize = 0;
    PCRE2_SPTR16 table = nullptr;
    pcre2_pattern_info_16(code->code, PCRE2_INFO_NAMECOUNT, &nameCount);
    pcre2_pattern_info_16(code->code, PCRE2_INFO_NAMEENTRYSIZE, &entrySize);
    pcre2_pattern_info_16(code->code, PCRE2_INFO_NAMETABLE, &table);
    // Each entry: the group's number, then its name ending in a zero. With (?J) a name can
    // stand for several groups; the first one counts.
    for (uint32_t i = 0; i < nameCount; ++i) {
        const PCRE2_SPTR16 entry = table + i * entrySize;
        const QString name = QString::fromUtf16(reinterpret_cast<const char16_t *>(entry + 1));
        if (!code->names.contains(name))
            code->names.insert(name, int(entry[0]));
    }
    code->locatorPattern = QStringLiteral("(*ANYCRLF)(?C)") + body;
    code->options = options;
    m_code = std::move(code);
    m_valid = true;
}

int TextSearch::locateStop(QStringView subject, int from) const {
    const Code &code = *m_code;
    std::call_once(code.locatorCompiled, [&code] {
        int errorCode = 0;
        PCRE2_SIZE errorOffset = 0;
        code.locator = pcre2_compile_16(codeUnits(code.locatorPattern), PCRE2_SIZE(code.locatorPattern.size()),
                                        code.options, &errorCode, &errorOffset, nullptr);
        if (code.locator)
            pcre2_jit_compile_16(code.locator, PCRE2_JIT_COMPLETE);
    });
    if (!code.locator)
        return from;
    // The same search again, noting where each attempt starts; the last one noted gave up.
    int attempt = from;
    Matcher m(code.locator);
    m.setCallout(recordAttemptStart, &attempt);
    return m.match(subject, from) == Matcher::GaveUp ? attempt : from;
}

TextMatch TextSearch::findNext(QStringView text, int from, int rangeStart, int rangeEnd, bool skipEmptyAtFrom,
                               int *stoppedAt) const {
    if (stoppedAt)
        *stoppedAt = -1;
    if (!m_valid || !text.isValidUtf16())
        return {};
    rangeEnd = std::clamp(rangeEnd, 0, int(text.size()));
    from = alignToCharacter(text, std::clamp(from, rangeStart, rangeEnd));
    const QStringView subject = text.left(rangeEnd);
    Matcher matcher(m_code->code);
    while (from <= rangeEnd) {
        const Matcher::Outcome outcome = matcher.match(subject, from);
        if (outcome == Matcher::NotFound)
            return {};
        if (outcome == Matcher::GaveUp) {
            if (stoppedAt)
                *stoppedAt = locateStop(subject, from);
            return {};
        }
        const TextMatch m = matcher.whole();
        if (insideLineBreak(text, m) || (skipEmptyAtFrom && m.length == 0 && m.start == from)) {
            from = stepOver(text, m.start);
            skipEmptyAtFrom = false;
            continue;
        }
        return m;
    }
    return {};
}

TextMatch TextSearch::findPrevious(QStringView text, int from, int rangeStart, int rangeEnd, int *stoppedAt) const {
    if (stoppedAt)
        *stoppedAt = -1;
    if (!m_valid || !text.isValidUtf16())
        return {};
    rangeEnd = std::clamp(rangeEnd, 0, int(text.size()));
    // Up to one past the end, so that an empty match at the end counts when wrapping around.
    from = std::clamp(from, rangeStart, rangeEnd + 1);
    const QStringView subject = text.left(rangeEnd);
    Matcher matcher(m_code->code);
    // The engine only searches forwards: look for matches in a window before `from`, every
    // start tried, and widen the window until a match or the range's start is reached.
    int window = 4096;
    int windowEnd = from;
    while (windowEnd > rangeStart) {
        const int windowStart = alignToCharacter(text, std::max(rangeStart, windowEnd - window));
        TextMatch last;
        int at = windowStart;
        while (at < windowEnd) {
            const Matcher::Outcome outcome = matcher.match(subject, at);
            if (outcome == Matcher::NotFound)
                break;
            if (outcome == Matcher::GaveUp) {
                // Past the window, it is no concern of this one: everything in it was tried.
                const int stop = locateStop(subject, at);
                if (stop >= windowEnd)
                    break;
                if (stoppedAt)
                    *stoppedAt = stop;
                return {};
            }
            const TextMatch m = matcher.whole();
            if (m.start >= windowEnd)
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
                           bool skipEmptyAtFrom, bool *wrapped, int *stoppedAt) const {
    if (wrapped)
        *wrapped = false;
    int stop = -1;
    TextMatch m = backwards ? findPrevious(text, from, rangeStart, rangeEnd, &stop)
                            : findNext(text, from, rangeStart, rangeEnd, skipEmptyAtFrom, &stop);
    if (!m.isValid() && wrap && stop < 0) {
        m = backwards ? findPrevious(text, rangeEnd + 1, rangeStart, rangeEnd, &stop)
                      : findNext(text, rangeStart, rangeStart, rangeEnd, false, &stop);
        if (wrapped)
            *wrapped = m.isValid();
    }
    if (stoppedAt)
        *stoppedAt = stop;
    return m;
}

QList<TextMatch> TextSearch::findAll(QStringView text, int rangeStart, int rangeEnd, int *stoppedAt) const {
    if (stoppedAt)
        *stoppedAt = -1;
    QList<TextMatch> matches;
    if (!m_valid || !text.isValidUtf16())
        return matches;
    rangeEnd = std::clamp(rangeEnd, 0, int(text.size()));
    const QStringView subject = text.left(rangeEnd);
    Matcher matcher(m_code->code);
    int from = alignToCharacter(text, std::clamp(rangeStart, 0, rangeEnd));
    while (from <= rangeEnd) {
        const Matcher::Outcome outcome = matcher.match(subject, from);
        if (outcome == Matcher::NotFound)
            break;
        if (outcome == Matcher::GaveUp) {
            if (stoppedAt)
                *stoppedAt = locateStop(subject, from);
            break;
        }
        const TextMatch m = matcher.whole();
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
            pieces.append({literal, -1});
        literal.clear();
    };
    auto group = [&](int number) {
        flush();
        pieces.append({{}, number});
    };
    const int groups = m_code->captureCount;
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
                pieces.append({{}, number});
            else if (m_code->names.contains(name))
                pieces.append({{}, m_code->names.value(name)});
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

void TextSearch::appendExpansion(QString &out, QStringView text, const Matcher &m, const QList<Piece> &pieces) const {
    for (const Piece &piece : pieces) {
        if (piece.group == -1) {
            out += piece.literal;
        } else if (const int start = m.start(piece.group); start >= 0) {
            out += text.mid(start, m.end(piece.group) - start);
        }
    }
}

QString TextSearch::replacementFor(QStringView text, const TextMatch &match, const QString &replaceTemplate,
                                   int rangeEnd) const {
    if (!m_valid || !match.isValid())
        return {};
    if (!m_regexMode)
        return replaceTemplate;
    if (!text.isValidUtf16())
        return {};
    // Matched again at its place for its groups, bounded by the range it was found in, so that
    // it is the same match.
    const int end = rangeEnd < 0 ? int(text.size()) : std::clamp(rangeEnd, match.end(), int(text.size()));
    Matcher matcher(m_code->code);
    QString out;
    if (matcher.match(text.left(end), match.start) == Matcher::Found && matcher.start() == match.start)
        appendExpansion(out, text, matcher, compileTemplate(replaceTemplate));
    return out;
}

ReplaceAllResult TextSearch::replaceAll(QStringView text, int rangeStart, int rangeEnd, const QString &replaceTemplate,
                                        const Progress &progress) const {
    ReplaceAllResult result;
    if (!m_valid || !text.isValidUtf16())
        return result;
    rangeEnd = std::clamp(rangeEnd, 0, int(text.size()));
    const QStringView subject = text.left(rangeEnd);
    const QList<Piece> expansion = m_regexMode ? compileTemplate(replaceTemplate) : QList<Piece>();
    Matcher matcher(m_code->code);
    int from = alignToCharacter(text, std::clamp(rangeStart, 0, rangeEnd));
    int reported = from;
    if (progress && !progress(from)) {
        result.cancelled = true;
        return result;
    }
    ReplaceAllResult::Piece piece;
    int copiedTo = -1;
    int delta = 0;
    auto closePiece = [&] {
        piece.end = copiedTo;
        // Growing by doubling can leave a piece with much unused room; every piece is kept
        // until the editor has taken them all.
        if (piece.text.capacity() > piece.text.size() + piece.text.size() / 4)
            piece.text.squeeze();
        result.pieces.append(std::move(piece));
        piece = {};
    };
    while (from <= rangeEnd) {
        if (progress && from - reported >= progressStep) {
            reported = from;
            if (!progress(from)) {
                ReplaceAllResult cancelled;
                cancelled.cancelled = true;
                return cancelled;
            }
        }
        const Matcher::Outcome outcome = matcher.match(subject, from);
        if (outcome == Matcher::NotFound)
            break;
        if (outcome == Matcher::GaveUp) {
            // All or nothing: a replacement that left out what could not be searched would look
            // complete.
            ReplaceAllResult stopped;
            stopped.stoppedAt = locateStop(subject, from);
            return stopped;
        }
        const TextMatch match = matcher.whole();
        if (insideLineBreak(text, match)) {
            from = stepOver(text, match.start);
            continue;
        }
        if (copiedTo < 0) {
            result.start = match.start;
            piece.start = match.start;
        } else if (match.start - copiedTo > longGap || piece.text.size() >= pieceSize) {
            closePiece();
            piece.start = match.start;
        } else {
            piece.text += text.mid(copiedTo, match.start - copiedTo);
        }
        const qsizetype before = piece.text.size();
        if (m_regexMode)
            appendExpansion(piece.text, text, matcher, expansion);
        else
            piece.text += replaceTemplate;
        delta += int(piece.text.size() - before) - match.length;
        result.oldMatches.append(match);
        result.newEnds.append(match.end() + delta);
        copiedTo = match.end();
        from = match.length > 0 ? match.end() : stepOver(text, match.start);
    }
    if (copiedTo >= 0)
        closePiece();
    result.count = int(result.oldMatches.size());
    result.end = copiedTo < 0 ? result.start : copiedTo;
    return result;
}

QString ReplaceAllResult::replacement(QStringView oldText) const {
    QString out;
    int at = start;
    for (const Piece &piece : pieces) {
        out += oldText.mid(at, piece.start - at);
        out += piece.text;
        at = piece.end;
    }
    return out;
}

QString ReplaceAllResult::apply(QStringView oldText) const {
    if (count == 0)
        return oldText.toString();
    QString out = oldText.left(start).toString();
    out += replacement(oldText);
    out += oldText.mid(end);
    return out;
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
