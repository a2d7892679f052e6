#pragma once

// How much ordinary text a masker takes away beyond what the masking rules ask: ordinary prose,
// mail and chat are masked with a list of mask words, and every placeholder that no rule pattern
// explains is counted by the word it was written in. The rules are the plain patterns: a mask
// word as a whole word in any letter case, and the value patterns (address, IBAN, Emirates ID,
// UAE and international phone with their checks, card with Luhn). A listed word after the
// Arabic article alone ("الأمل" with "أمل") is counted apart: family names are written that way.

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <utility>

namespace over_masking {

// A masker: the masked text and its placeholders' values.
using MaskFn = std::function<std::pair<QString, QHash<QString, QString>>(const QString& text)>;

struct Report {
    int texts = 0;
    qsizetype characters = 0;
    int placeholders = 0;
    int withinRules = 0;
    int unaligned = 0;                  // texts whose masked form is not the text with placeholders
    std::map<QString, int> beyond;      // by the word written, the article forms apart
    std::map<QString, int> articleForm; // the article and a listed word

    int beyondCount() const;
    int articleCount() const;
    // The figures in a few lines: totals, then the words beyond the rules and the article forms,
    // each with its count, most first.
    QString summary(int words) const;
};

// The plain rules' spans of a text: [start, end) and kind ("NAME", "EMAIL", "IBAN",
// "EMIRATES_ID", "PHONE", "CARD").
struct RuleSpan {
    qsizetype start = 0;
    qsizetype end = 0;
    QString kind;
};
std::vector<RuleSpan> ruleSpans(const QString& text, const QStringList& words);

// Masks every text and counts its placeholders.
Report measure(const QStringList& texts, const QStringList& words, const MaskFn& mask);

// The lines of a list file that are not empty or comments ("#").
QStringList readList(const QString& path);
// The paragraphs of text files (blocks between empty lines), each masked as one text.
QStringList readParagraphs(const QStringList& paths);

} // namespace over_masking
