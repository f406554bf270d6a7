#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>

// What the user asked to find: the pattern and the options of the find window.
struct SearchQuery {
    QString pattern;
    bool caseSensitive = false;
    bool wholeWord = false;
    bool regularExpression = false;
};

// One match, in UTF-16 units of the searched text.
struct TextMatch {
    int start = -1;
    int length = 0;
    bool isValid() const { return start >= 0; }
    int end() const { return start + length; }
    friend bool operator==(const TextMatch &a, const TextMatch &b) {
        return a.start == b.start && a.length == b.length;
    }
};

// The result of replacing every match in a range. The changes come as pieces, in order and
// apart: the old text from a piece's `start` to its `end` becomes its `text`. Long stretches
// without a match between them are left out, and no piece is much longer than a million
// characters, so that the editor changes as little as it must and no second copy of a large
// page is needed.
//
// All or nothing: when the search stopped (see TextSearch) or was cancelled, nothing is given
// and `count` is 0.
struct ReplaceAllResult {
    struct Piece {
        int start = 0;
        int end = 0;
        QString text;
    };
    QList<Piece> pieces;
    // From the first match's start to the last one's end, in the old text.
    int start = 0;
    int end = 0;
    int count = 0;
    // Where the search stopped because the expression was too complex (-1: it did not).
    int stoppedAt = -1;
    bool cancelled = false;
    // Where an offset of the old text lands in the new one: unchanged before the first match,
    // moved by the change in length of the matches before it, at the end of a replaced match's
    // new text when it was inside that match.
    QList<TextMatch> oldMatches;
    QList<int> newEnds; // end of each match's new text, in the new text
    int mapOffset(int offset) const;
    // The new text of the span from `start` to `end`, and the whole new text (for checks and
    // small texts; the editor applies the pieces one by one).
    QString replacement(QStringView oldText) const;
    QString apply(QStringView oldText) const;
};

// Finds and replaces in a text, without any widget. Every search, plain or not, goes through
// one regular-expression engine (PCRE2, its 16-bit library on the UTF-16 text, compiled just
// in time), so that the options mean the same in every mode: a plain pattern is matched as its
// escaped literal.
//
// Lines: ^ and $ match at every line end (CR, LF or CR LF, never between the CR and the LF of a
// pair); . matches no line-end character; \r, \n and \s match them explicitly, so a match can
// span lines. Case-insensitive matching uses Unicode case folding. A whole word is a match not
// preceded and not followed by a letter, digit or underscore (CJK characters are letters).
// Empty matches are allowed; iteration always moves on by at least one character.
//
// Too complex: an expression such as (a+)+b can take longer than the age of the universe on a
// long line. The engine gives up on a match attempt after a fixed amount of backtracking (or
// when it runs out of stack or memory); a search then stops and says where (`stoppedAt`, the
// offset where that attempt started), and never takes it for "no match": nothing at or after
// that offset was searched. Plain patterns never stop.
class TextSearch {
public:
    explicit TextSearch(const SearchQuery &query);

    bool isValid() const { return m_valid; }
    // The user-facing reason why the pattern is unusable (empty, or the expression's error and
    // its position); empty when valid.
    QString errorText() const { return m_error; }

    // Each search sets `stoppedAt`, when given, to where it stopped as too complex, or to -1.
    // Without it, a search that stops simply ends there (which spares finding out where).

    // The first match that starts at or after `from` and lies within [rangeStart, rangeEnd].
    // With skipEmptyAtFrom, an empty match exactly at `from` does not count (it was found
    // last time). Invalid when there is none, or when the search stopped first.
    TextMatch findNext(QStringView text, int from, int rangeStart, int rangeEnd, bool skipEmptyAtFrom = false,
                       int *stoppedAt = nullptr) const;
    // The match with the greatest start before `from` within [rangeStart, rangeEnd].
    TextMatch findPrevious(QStringView text, int from, int rangeStart, int rangeEnd, int *stoppedAt = nullptr) const;
    // findNext or findPrevious; when nothing is found and `wrap` is set, the search starts over
    // from the other end of the range and `wrapped` says so. A stop is never wrapped past.
    TextMatch find(QStringView text, int from, int rangeStart, int rangeEnd, bool backwards, bool wrap,
                   bool skipEmptyAtFrom = false, bool *wrapped = nullptr, int *stoppedAt = nullptr) const;
    // Every match within [rangeStart, rangeEnd], in order, not overlapping; when the search
    // stopped, those before the stop.
    QList<TextMatch> findAll(QStringView text, int rangeStart, int rangeEnd, int *stoppedAt = nullptr) const;

    // In a list from findAll: the index of the first match at or after `from` (-1: none), and
    // of the last match that starts before `from`.
    static int indexOfNext(const QList<TextMatch> &matches, int from, bool skipEmptyAtFrom = false);
    static int indexOfPrevious(const QList<TextMatch> &matches, int from);

    // The text that replaces `match`: for a regular expression, the template with $0-$99,
    // \0-\9, ${name}, $$, \\, \r, \n and \t expanded; otherwise the template itself. `rangeEnd` is
    // the end of the range the match was found in (-1: the end of the text).
    QString replacementFor(QStringView text, const TextMatch &match, const QString &replaceTemplate,
                           int rangeEnd = -1) const;
    // Called now and then during replaceAll with the offset reached; false cancels.
    using Progress = std::function<bool(int reached)>;
    // Replaces every match within [rangeStart, rangeEnd]: all of them, or none when the search
    // stopped or `progress` cancelled it.
    ReplaceAllResult replaceAll(QStringView text, int rangeStart, int rangeEnd, const QString &replaceTemplate,
                                const Progress &progress = {}) const;

private:
    struct Code;
    class Matcher;
    struct Piece {
        QString literal;
        int group = -1; // -1: the literal
    };
    QList<Piece> compileTemplate(const QString &replaceTemplate) const;
    void appendExpansion(QString &out, QStringView text, const Matcher &m, const QList<Piece> &pieces) const;
    // Where the attempt that gave up, in a search of `subject` from `from`, started.
    int locateStop(QStringView subject, int from) const;

    std::shared_ptr<const Code> m_code; // shared by copies: it is only read while matching
    bool m_regexMode = false;
    bool m_valid = false;
    QString m_error;
};

// Puts an entry at the top of a most-recent-first list, without repeats, keeping at most `limit`.
void rememberEntry(QStringList &entries, const QString &entry, int limit = 20);
