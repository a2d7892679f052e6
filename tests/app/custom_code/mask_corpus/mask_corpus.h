#pragma once

// A generated corpus of prompts holding private values in the forms real text carries them
// (mail, spreadsheets, PDFs, chat exports, web pages; English, Arabic and mixed), each with its
// ground truth: where every private value stands, which of its characters reveal it, and which
// nearby texts only look like one and must reach the model unchanged.
//
// Generation is deterministic for a seed on every machine: one integer generator of its own,
// no floating point, no hash order, and every item draws from a stream derived from its row
// and number alone, so adding a row leaves the items of the others as they were.

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace mask_corpus {

enum class Role { Secret, LookAlike };

struct Span {
    qsizetype start = 0; // UTF-16 units in Item::text, [start, end)
    qsizetype end = 0;
    Role role = Role::Secret;
    // A secret: EMAIL, IBAN, EMIRATES_ID, PHONE_UAE, PHONE_INTL, CARD or NAME. A look-alike:
    // what it is (date, amount, order number, ...).
    QString kind;
    // Secret only: the units whose survival in the masked text would reveal the value (its
    // digits and letters, however encoded); separators, invisibles and encoding syntax are
    // not among them.
    std::vector<qsizetype> significant;
};

struct Item {
    int id = 0;
    QString kind;    // the row: the kind of the item's main value (or LOOKALIKE)
    QString axis;    // the way that value's form varies here
    QString carrier; // the kind of text around it
    QString lang;    // en, ar or mixed
    QStringList words;
    QString text;
    std::vector<Span> spans;
};

// Every row (kind x axis) with `perRow` items; the same seed gives the same items everywhere.
std::vector<Item> generate(std::uint64_t seed, int perRow);

// One line of JSON for an item; characters a reader cannot see are written as \uXXXX.
QString toJsonLine(const Item& item);

// ---- values on their own -------------------------------------------------------------------

// A valid value of a promised kind as it is commonly written (grouped as printed, compact as
// stored, with each of its usual prefixes), for checks that write their own text around it.
// Numbers and addresses are ASCII; a NAME is a mask word, written as stored.
struct PlainValue {
    QString kind; // EMAIL, IBAN, EMIRATES_ID, PHONE_UAE, PHONE_INTL, CARD or NAME
    QString text;
};

// perKind values of every kind but NAME, drawn from the generator's own values.
std::vector<PlainValue> plainValues(std::uint64_t seed, int perKind);
// The mask words the generator writes names from: Latin and Arabic, one part and several.
QStringList maskWordPool();

// ---- scoring -------------------------------------------------------------------------------

// How one item fared. A secret counts as masked when every one of its significant units lies
// inside text the masker replaced; a look-alike counts as kept when none of its units does.
// Replaced text is found by reading the masked output the way restore reads it (placeholders
// and the values they stand for), so a masker cannot pass by changing text around a value
// without a placeholder for it, and masking the whole text keeps no look-alike.
struct ItemScore {
    bool aligned = false;           // the masked text is the original with placeholders for parts of it
    bool roundTrip = false;         // restore(mask(text)) == text exactly
    std::vector<bool> secretMasked; // per span of the item (look-alike spans: unused)
    std::vector<bool> lookAlikeKept;
    // Letters or digits replaced outside every secret (look-alikes included): text the model
    // no longer sees although it was not private.
    qsizetype overreach = 0;
};

ItemScore score(const Item& item, const QString& masked, const QHash<QString, QString>& values,
                const QString& restored);

// One placeholder of a masked text and the units of the original it replaced.
struct PlaceholderSpan {
    qsizetype start = 0;
    qsizetype end = 0;
    QString placeholder; // "[NAME_1]"
};
// The placeholders of `masked` in text order with what each replaced in `original`, read as
// replacedUnits reads them; false when `masked` is not `original` with parts replaced.
bool placeholderSpans(const QString& original, const QString& masked, const QHash<QString, QString>& values,
                      std::vector<PlaceholderSpan>& spans);

// Marks the units of `original` that `masked` replaced, reading placeholders as restore does with
// the masker's values. False when `masked` is not `original` with some parts replaced by
// placeholders (text outside the placeholders changed).
bool replacedUnits(const QString& original, const QString& masked, const QHash<QString, QString>& values,
                   std::vector<bool>& replaced);

} // namespace mask_corpus
