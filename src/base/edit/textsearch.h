#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringView>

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

// The result of replacing every match in a range: the text from `start` to `end` of the old
// text becomes `replacement`. Only the span from the first match to the last one is given, so
// that the editor changes as little as it must.
struct ReplaceAllResult {
    int start = 0;
    int end = 0;
    QString replacement;
    int count = 0;
    // Where an offset of the old text lands in the new one: unchanged before the first match,
    // moved by the change in length of the matches before it, at the end of a replaced match's
    // new text when it was inside that match.
    QList<TextMatch> oldMatches;
    QList<int> newEnds; // end of each match's new text, in the new text
    int mapOffset(int offset) const;
};

// Finds and replaces in a text, without any widget. Every search, plain or not, goes through
// one regular-expression engine (PCRE2 via QRegularExpression), so that the options mean the
// same in every mode: a plain pattern is matched as its escaped literal.
//
// Lines: ^ and $ match at every line end (CR, LF or CR LF, never between the CR and the LF of a
// pair); . matches no line-end character; \r, \n and \s match them explicitly, so a match can
// span lines. Case-insensitive matching uses Unicode case folding. A whole word is a match not
// preceded and not followed by a letter, digit or underscore (CJK characters are letters).
// Empty matches are allowed; iteration always moves on by at least one character.
class TextSearch {
public:
    explicit TextSearch(const SearchQuery &query);

    bool isValid() const { return m_valid; }
    // The user-facing reason why the pattern is unusable (empty, or the expression's error and
    // its position); empty when valid.
    QString errorText() const { return m_error; }

    // The first match that starts at or after `from` and lies within [rangeStart, rangeEnd].
    // With skipEmptyAtFrom, an empty match exactly at `from` does not count (it was found
    // last time). Invalid when there is none.
    TextMatch findNext(QStringView text, int from, int rangeStart, int rangeEnd, bool skipEmptyAtFrom = false) const;
    // The match with the greatest start before `from` within [rangeStart, rangeEnd].
    TextMatch findPrevious(QStringView text, int from, int rangeStart, int rangeEnd) const;
    // findNext or findPrevious; when nothing is found and `wrap` is set, the search starts over
    // from the other end of the range and `wrapped` says so.
    TextMatch find(QStringView text, int from, int rangeStart, int rangeEnd, bool backwards, bool wrap,
                   bool skipEmptyAtFrom = false, bool *wrapped = nullptr) const;
    // Every match within [rangeStart, rangeEnd], in order, not overlapping.
    QList<TextMatch> findAll(QStringView text, int rangeStart, int rangeEnd) const;

    // In a list from findAll: the index of the first match at or after `from` (-1: none), and
    // of the last match that starts before `from`.
    static int indexOfNext(const QList<TextMatch> &matches, int from, bool skipEmptyAtFrom = false);
    static int indexOfPrevious(const QList<TextMatch> &matches, int from);

    // The text that replaces `match`: for a regular expression, the template with $0-$99,
    // \0-\9, ${name}, $$, \\, \r, \n and \t expanded; otherwise the template itself. `rangeEnd` is
    // the end of the range the match was found in (-1: the end of the text).
    QString replacementFor(QStringView text, const TextMatch &match, const QString &replaceTemplate,
                           int rangeEnd = -1) const;
    // Replaces every match within [rangeStart, rangeEnd].
    ReplaceAllResult replaceAll(QStringView text, int rangeStart, int rangeEnd, const QString &replaceTemplate) const;

private:
    struct Piece {
        QString literal;
        int group = -1; // -1: the literal
        QString name;   // a named group
    };
    QList<Piece> compileTemplate(const QString &replaceTemplate) const;
    void appendExpansion(QString &out, const QRegularExpressionMatch &m, const QList<Piece> &pieces) const;
    QRegularExpressionMatch matchAt(QStringView text, int from, int rangeEnd) const;

    QRegularExpression m_regex;
    bool m_regexMode = false;
    bool m_valid = false;
    QString m_error;
};

// Puts an entry at the top of a most-recent-first list, without repeats, keeping at most `limit`.
void rememberEntry(QStringList &entries, const QString &entry, int limit = 20);
