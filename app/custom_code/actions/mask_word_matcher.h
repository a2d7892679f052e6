#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <unordered_map>
#include <vector>

// Finds all of a user's mask words in a text in one pass, however many words there are: one
// Aho-Corasick automaton over case-folded code points. A word matches where it stands on its
// own (no letter, digit or underscore touching either end), in any letter case, with no-break
// spaces in place of its spaces, and, for Arabic, with diacritics or tatweel inside or after it
// and with a clitic prefix glued in front (و ف ب ك ل, "ال", "لل" and their usual combinations).
class MaskWordMatcher {
public:
    struct Span {
        qsizetype start = 0; // first unit of the word itself; a clitic prefix stays outside
        qsizetype end = 0;   // after the word and any diacritics that follow it
    };

    explicit MaskWordMatcher(const QStringList& words);

    bool isEmpty() const { return nodes_.size() <= 1; }

    // Every place a word matches, ordered by start and, at one start, longest first. Spans
    // may overlap (a first name inside a full name); the caller decides which one wins.
    QList<Span> find(const QString& text) const;

    // Arabic diacritics (harakat, superscript alef) and tatweel: writing decoration that
    // does not change a word, so matching skips them.
    static bool isIgnorable(char32_t c);
    // The word as matching compares it: diacritics and tatweel removed, simple case folding,
    // no-break spaces as spaces.
    static std::u32string fold(QStringView text);
    // True when the glued letters in front of an Arabic word (diacritics already removed)
    // form a clitic prefix.
    static bool isCliticPrefix(QStringView letters);

private:
    struct Node {
        std::uint32_t firstEdge = 0; // edges_[firstEdge, firstEdge + edgeCount), sorted by symbol
        std::uint32_t edgeCount = 0;
        std::int32_t fail = 0;
        std::int32_t output = -1;   // nearest node on the fail chain (itself included) ending a word
        std::int32_t depth = 0;     // symbols from the root
        bool word = false;          // a word ends here
        bool arabicInitial = false; // that word starts with an Arabic letter (prefixes allowed)
    };
    struct Edge {
        std::uint32_t symbol = 0;
        std::int32_t target = 0;
    };

    std::int32_t step(std::int32_t state, std::uint32_t symbol) const;
    static constexpr std::uint32_t kSkip = 0xFFFFFFFF;

    std::vector<Node> nodes_;
    std::vector<Edge> edges_;
    std::vector<std::int32_t> rootNext_; // dense transitions of the root, by symbol
    // Symbol of every BMP unit as read from the text (folding done once here, not per
    // character): 0 for none, kSkip for diacritics and tatweel.
    std::vector<std::uint32_t> unitSymbol_;
    std::unordered_map<char32_t, std::uint32_t> otherSymbol_; // folded code points beyond the BMP
    std::int32_t maxDepth_ = 0;
};
