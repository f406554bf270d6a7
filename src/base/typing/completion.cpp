/*
 * Finds what the caret is in by scanning the page text just before it, then lists vocabulary names
 * that fit, best matches first. The context's replaceStart and prefix tell the caller which typed
 * text a chosen candidate replaces. completionCandidates reads only the context and the
 * vocabulary, so it can be run again on a saved context.
 */
#include "completion.h"

#include "base/typing/htmlscan.h"

#include <algorithm>

CompletionContext completionContext(QStringView text, qsizetype caret) {
    CompletionContext context;
    // An out-of-range caret gives Kind::None with replaceStart -1, and completionCandidates
    // returns nothing for it.
    if (caret < 0 || caret > text.size())
        return context;
    const ScanStop stop = scanHtml(text, scanStartBefore(text, caret, completionLookBack), caret);
    // Only the inside of a start tag gives a context; text, comments, script or style bodies and
    // end tags stop the scan elsewhere.
    if (stop.where != ScanStop::Where::Tag || stop.closing)
        return context;
    context.element = stop.element;
    switch (stop.part) {
    case ScanStop::Part::Name:
        context.kind = CompletionContext::Kind::Element;
        context.replaceStart = stop.partStart;
        // The element's name is what is being typed, so no element is known yet.
        context.element.clear();
        break;
    case ScanStop::Part::BetweenAttributes:
    case ScanStop::Part::AfterAttribute:
    case ScanStop::Part::AttributeName:
        context.kind = CompletionContext::Kind::Attribute;
        // After a space or after a finished attribute the prefix is empty (it starts at the
        // caret); inside a name it starts at the name's first letter.
        context.replaceStart = stop.part == ScanStop::Part::AttributeName ? stop.partStart : caret;
        // completionCandidates removes these, so an attribute is not offered twice.
        context.presentAttributes = stop.attributes;
        break;
    case ScanStop::Part::BeforeValue:
    case ScanStop::Part::Value: {
        context.kind = CompletionContext::Kind::Value;
        context.attribute = stop.attribute;
        // A quoted value may hold several words (class="a b", rel="noopener noreferrer"): complete the last.
        qsizetype start = stop.part == ScanStop::Part::Value ? stop.partStart : caret;
        // For class="btn pri" with the caret after "pri", the backward search finds the space,
        // start moves past it, and the prefix is "pri". An unquoted value skips the search.
        if (!stop.quote.isNull())
            for (qsizetype i = caret - 1; i >= start; --i)
                if (text[i] == u' ' || text[i] == u'\t') {
                    start = i + 1;
                    break;
                }
        context.replaceStart = start;
        break;
    }
    }
    context.prefix = text.sliced(context.replaceStart, caret - context.replaceStart).toString();
    return context;
}

namespace {

// How well `name` matches `prefix`: 0 for no match; prefix matches rank before subsequence ones,
// closer matches before looser ones.
struct Match {
    int group = 0; // 0 exact, 1 prefix, 2 subsequence, 3 none
    // The distance from the first matched letter to one past the last; for prefix "tx" in "text",
    // 't' is at 0 and 'x' at 2, so the spread is 3.
    qsizetype spread = 0;
};

Match match(QStringView name, QStringView prefix) {
    // An empty prefix puts every name in group 1, so the whole list is kept and only the tie rules
    // order it.
    if (prefix.isEmpty())
        return {1, 0};
    if (name.compare(prefix, Qt::CaseInsensitive) == 0)
        return {0, 0};
    if (name.startsWith(prefix, Qt::CaseInsensitive))
        return {1, 0};
    // Each prefix letter is searched for after the previous one's position, ignoring case; a
    // letter not found puts the name in group 3, which is dropped.
    qsizetype first = -1;
    qsizetype at = 0;
    for (QChar c : prefix) {
        const QChar lower = c.toLower();
        while (at < name.size() && name[at].toLower() != lower)
            ++at;
        if (at == name.size())
            return {3, 0};
        if (first < 0)
            first = at;
        ++at;
    }
    return {2, at - first};
}

} // namespace

QList<CompletionCandidate> completionCandidates(const CompletionContext &context, const HtmlVocabulary &vocabulary) {
    QStringList names;
    switch (context.kind) {
    // No context, no candidates.
    case CompletionContext::Kind::None:
        return {};
    case CompletionContext::Kind::Element:
        names = vocabulary.elements();
        break;
    case CompletionContext::Kind::Attribute:
        names = vocabulary.attributes(context.element);
        // Compared without case, so "CLASS" in the tag also removes "class".
        names.removeIf([&](const QString &n) { return context.presentAttributes.contains(n, Qt::CaseInsensitive); });
        break;
    case CompletionContext::Kind::Value:
        names = vocabulary.values(context.element, context.attribute);
        break;
    }
    struct Ranked {
        Match match;
        qsizetype order;
        QString name;
    };
    QList<Ranked> ranked;
    // i is the name's index in the vocabulary list, kept as the last tie-break for attributes and
    // values.
    for (qsizetype i = 0; i < names.size(); ++i) {
        const Match m = match(names[i], context.prefix);
        if (m.group < 3)
            ranked.append({m, i, names[i]});
    }
    // Attributes keep the element's own before the global ones, values the data's order (the usual
    // ones first); elements go by length, then name.
    const bool byName = context.kind == CompletionContext::Kind::Element;
    // Exact matches come first, then prefix matches, then fuzzy ones by spread; for elements, ties
    // go by length, so "div" (3) comes before "dialog" (6).
    std::stable_sort(ranked.begin(), ranked.end(), [&](const Ranked &a, const Ranked &b) {
        if (a.match.group != b.match.group)
            return a.match.group < b.match.group;
        if (a.match.spread != b.match.spread)
            return a.match.spread < b.match.spread;
        if (byName) // the shorter, more common names first: div before dialog
            return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
        return a.order < b.order;
    });
    QList<CompletionCandidate> candidates;
    candidates.reserve(ranked.size());
    for (const Ranked &r : ranked) {
        QString description;
        // Values fall to the default branch, which looks up the description with both element and
        // attribute.
        switch (context.kind) {
        case CompletionContext::Kind::Element:
            description = vocabulary.elementDescription(r.name);
            break;
        case CompletionContext::Kind::Attribute:
            description = vocabulary.attributeDescription(context.element, r.name);
            break;
        default:
            description = vocabulary.valueDescription(context.element, context.attribute, r.name);
        }
        candidates.append({r.name, description});
    }
    return candidates;
}
