#pragma once

// Properties of the masker over generated contexts: a valid value (or a mask word) written
// after and before anything people put beside one (list numbers, amounts, dates, room and box
// numbers, other values, slashes, tabs, line breaks, invisible and direction marks, words in
// both scripts, Arabic punctuation, numbers set apart by a loose gap: counts, amounts, dates,
// times, years and codes across tabs, doubled spaces, line breaks, dashes and slashes) is
// masked whole, and the text around it stays unless it is itself a value.
//
// Every case is one value between one prefix and one suffix. For every value, every prefix
// context is tried (with a suffix drawn at random) and every suffix context (with a prefix
// drawn at random), so each context meets each value. The same seed gives the same cases on
// every machine.

#include "corpus_text.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace mask_contexts {

// A piece of the text around the value: ordinary text, or a value of its own.
struct Piece {
    QString text;
    bool value = false;
};

struct Side {
    QString family; // what the context is: "list-number", "mark", "value", ...
    std::vector<Piece> pieces;
    QString text() const;
};

struct Case {
    QString kind;  // EMAIL, IBAN, EMIRATES_ID, PHONE_UAE, PHONE_INTL, CARD or NAME
    QString value; // as written
    Side prefix;
    Side suffix;
    bool checkPrefix = true; // the side whose context this case was made for (the other is drawn)
    QString text() const { return prefix.text() + value + suffix.text(); }
};

// The mask words every case is masked with (names of both scripts and of several parts; some
// listed in both scripts).
const QStringList& maskWords();

// perKind values of every kind but NAME, each with every prefix and every suffix context.
std::vector<Case> valueCases(std::uint64_t seed, int perKind);
// Every mask word with every prefix and every suffix context.
std::vector<Case> wordCases(std::uint64_t seed);
// Every name listed in both scripts written half in each ("Fatima الزعابي"), with every prefix
// and every suffix context.
std::vector<Case> mixedScriptCases(std::uint64_t seed);
// One case drawn at random: a value or a mask word between a prefix and a suffix of any family.
Case randomCase(corpus_text::Rng& rng);

// Ordinary text that holds the letters of a mask word and goes out as written: the letters of
// a listed word with a space where the word has none ("S ara"), an English plural in small
// letters ("full marks"), an Arabic set expression or accusative ("الحمد لله", "أملاً في").
struct OrdinaryCase {
    QString family; // "split", "plural", "expression"
    QString word;   // the mask word whose letters it holds
    QString text;
    qsizetype from = 0; // the ordinary words: [from, to) of text, which must stay
    qsizetype to = 0;
};
// The mask words for those: maskWords() and given names that are ordinary words too.
const QStringList& ordinaryMaskWords();
std::vector<OrdinaryCase> ordinaryCases(std::uint64_t seed);

struct Verdict {
    bool valueMasked = true; // no digit run of the value of four or more digits and no letter of it stays
    bool contextKept = true; // no letter or digit of the context's own text was replaced
    QString why;
};

// How the masked text (with the masker's placeholder values) treats the case.
Verdict judge(const Case& c, const QString& masked, const QHash<QString, QString>& values);

} // namespace mask_contexts
