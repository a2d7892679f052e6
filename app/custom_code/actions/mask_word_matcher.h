#pragma once

#include "custom_code/actions/mask_text_view.h"
#include "custom_code/actions/mask_values.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Finds a user's mask words in a folded text view in one pass, however many words there are:
// one Aho-Corasick automaton over case-folded characters, read from the end of the text to its
// start, so that at each place the longest word starting there comes first. Its time and memory
// grow with the text only, whatever the words: at most one match per place is kept.
//
// A word matches in the ways a name is written: in any letter case, with or without accents
// and Arabic diacritics, with the spellings of hamza and teh marbuta people mix, and with the
// spaces, hyphens, apostrophes and line breaks between its parts doubled, changed or left out
// ("Abdul Rahman", "Abdul-Rahman", "Abdulrahman"; "O'Brien", "O’Brien"). A separator is never
// read where the listed word has none: "a man" is not "Aman", "no or" not "Noor"; only a line
// ending in a hyphen is read through inside a part ("Moham-" + line break + "med"). In English
// a word written as a name (a capital inside a sentence: "the Khans") may take a plural ending,
// which stays outside the match; "full marks", "Marks" starting a sentence and a headline's
// "Rally Marks Record" are no names. In Arabic the word takes alef maksura or
// yeh at its end and the accusative alef ("خالدا"). It must stand on its own: no letter, digit
// or underscore touching its end, and in front either none or Arabic clitic letters glued on
// (و ف ب ك ل, the article, "لل" before a word whose own article then loses its alef, the
// vocative يا); an invisible or direction mark between it and a neighbour is a boundary. The
// clitics stay outside the match.
//
// Beyond the word as listed, ordinary language is let through: when a clitic, the accusative
// alef or the other of alef maksura and yeh makes the written word an ordinary Arabic word
// ("فعلي", "بالعمر", "على", "أملاً", "حمداً"), it is not a name; nor is the word after the
// article in a set expression ("الحمد لله", "رمضان الكريم", "صباح النور") or as the adjective of
// a noun that has the article ("العام السعيد", "القرآن الكريم"; not after a title: "الدكتور
// السعيد"). The word as the user listed it, alone, always is a name, and after the article
// alone it is one everywhere else (family names are written so: "مشروع الصقر").
//
// A name the user listed in both scripts with its parts in the same order ("Fatima Al Zaabi"
// and "فاطمة الزعابي": the parts sound alike) is also found written half in each ("Fatima
// الزعابي"); such a form is a name of its own (`words()` lists it after the given ones).
class MaskWordMatcher {
public:
    struct Span {
        std::int32_t start = 0; // folded view positions of the word itself, clitics outside
        std::int32_t end = 0;
        std::int32_t word = 0; // index into words()
    };

    explicit MaskWordMatcher(const QStringList& words);

    bool isEmpty() const { return nodes_.size() <= 1; }

    // The words given, then the forms written half in each script that they make.
    const QStringList& words() const { return words_; }

    // The names to mask in text order: from the start of the text on, at each place the longest
    // word that matches there and overlaps neither a name kept before it nor any of `taken`
    // (values found first: sorted by start, none overlapping another).
    std::vector<Span> find(const solvane::masking::TextView& view,
                           const std::vector<solvane::masking::Found>& taken) const;

    // The index of the word that the whole value is written as, or -1.
    std::int32_t wholeWord(const QString& value) const;

    // The characters of a word as matching compares them: folded, case-folded, without the
    // separators between its parts.
    static std::u32string matchForm(QStringView text);
    // True when the letters glued in front of a word (folded) are clitics.
    static bool isCliticPrefix(std::u32string_view letters);
    // True when the written word (folded, as matchForm gives it) is an ordinary Arabic word.
    static bool isOrdinaryWord(std::u32string_view word);

private:
    struct Node {
        std::uint32_t firstEdge = 0; // edges_[firstEdge, firstEdge + edgeCount), sorted by symbol
        std::uint32_t edgeCount = 0;
        std::int32_t fail = 0;
        std::int32_t output = -1;  // nearest node on the fail chain (itself included) ending a word
        std::int32_t depth = 0;    // symbols from the root
        std::int32_t word = -1;    // the word ending here
        std::int32_t variant = -1; // the word whose article lost its alef ends here ("لمنصوري")
    };
    struct Edge {
        std::uint32_t symbol = 0;
        std::int32_t target = 0;
    };

    std::int32_t step(std::int32_t state, std::uint32_t symbol) const;
    std::uint32_t symbolOf(char32_t c) const;
    // Where a match of the word at [start, end) ends when it stands on its own there (a suffix
    // it takes along included), or -1.
    std::int32_t standsAlone(const solvane::masking::TextView& view, std::int32_t start, std::int32_t end,
                             std::int32_t word, bool variant) const;
    bool isName(const solvane::masking::TextView& view, std::int32_t start, std::int32_t end,
                std::int32_t word, bool variant, bool suffixed) const;

    QStringList words_;
    std::vector<Node> nodes_;
    std::vector<Edge> edges_;
    std::vector<std::int32_t> rootNext_;                      // dense transitions of the root
    std::vector<std::int32_t> rootFor_;                       // the root's transition for each BMP unit
    std::vector<std::uint32_t> bmpSymbol_;                    // symbol of each folded BMP character
    std::unordered_map<char32_t, std::uint32_t> otherSymbol_; // beyond the BMP
    std::uint32_t gapSymbol_ = 0;                             // separators between a word's parts
    std::unordered_map<std::u32string, std::int32_t> forms_;  // match form -> word
    std::vector<std::u32string> wordForms_;                   // match form of each word
    std::int32_t maxDepth_ = 0;
};
