#pragma once

#include "custom_code/actions/mask_text_view.h"

#include <cstdint>
#include <memory>
#include <vector>

// The scanners that find private values in a folded text view, one file per kind
// (mask_emails.cpp, mask_ibans.cpp, mask_emirates_id.cpp, mask_phones.cpp, mask_cards.cpp;
// what the number scanners share is in mask_numbers.h; the places they look at are found in
// one pass, mask_starts.cpp). Each one reads the view once from left to right and tries a
// bounded stretch at each place where its value can start, so its time grows with the length
// of the text only. A value is looked for wherever it may start, whatever stands before it
// (another number, a list number, a slash, an invisible mark), and ends where its own format
// ends (a phone number's digit count for its country, an IBAN's registered length, the
// Emirates ID's fifteen digits), never where a pattern happens to stop. Which of overlapping
// values wins is settled after all of them are found (mask_find.h).
namespace solvane::masking {

enum class Kind : std::uint8_t { Text, Email, Iban, EmiratesId, Phone, Card, Name };

struct Found {
    std::int32_t start = 0; // folded view positions [start, end)
    std::int32_t end = 0;
    Kind kind = Kind::Text;
    std::int8_t priority = 0; // a lower one wins an overlap
    std::int32_t word = -1;   // NAME: index of the mask word
    // How weak a reading of digits it is (0: not weak). 1: a number that stops short of the end
    // of its digits ("023 050 123" in "023 050 123 4567"), starts or ends at an invisible mark
    // inside digits or starts at a later group of a grouped number, or a card read in a
    // grouping no card is printed in or whose separators change to a loose gap; 2: a number or
    // a card read across an invisible mark between two digits, or a number across a line
    // break. Weaker readings yield to the values they overlap.
    std::uint8_t weakness = 0;
    // EMAIL: where the address starts when read across the invisible marks before it, or -1.
    std::int32_t from = -1;
    // A number read across a boundary inside its digits (an invisible mark, a line break) that
    // also reads as a number cut back before it: where that one ends, or -1, and its weakness.
    // The cut reading stands in when the longer one yields to a value beyond the boundary
    // ("+49 151 41910654" + mark + "06 947 8961"), so neither stays.
    std::int32_t cutEnd = -1;
    std::uint8_t cutWeakness = 0;
};

// Positions in the view a scanner looks at, found for all of them in one pass.
class Positions {
public:
    const std::int32_t* begin() const { return data_.get(); }
    const std::int32_t* end() const { return data_.get() + size_; }

private:
    friend void indexStarts(const TextView& view, struct Starts& starts);
    friend struct PositionsWriter;
    std::unique_ptr<std::int32_t[]> data_; // filled without initialising first: reused buffer
    size_t size_ = 0;
    size_t capacity_ = 0;
};

struct Starts {
    Positions numbers; // the first digit of every group of digits (an invisible mark inside
                       // digits starts one too), every "+" and "("
    Positions ats;     // every "@"
    Positions opens;   // every "["
    Positions letters; // two letters (or a letter and a line break) with a digit soon after
};
void indexStarts(const TextView& view, Starts& starts);

// Text already shaped like a placeholder ("[EMAIL_1]", "\[EMAIL_1\]").
void findPlaceholderShapes(const TextView& view, const Starts& starts, std::vector<Found>& out);
void findEmails(const TextView& view, const Starts& starts, std::vector<Found>& out);
void findIbans(const TextView& view, const Starts& starts, std::vector<Found>& out);
void findEmiratesIds(const TextView& view, const Starts& starts, std::vector<Found>& out);
void findUaePhones(const TextView& view, const Starts& starts, std::vector<Found>& out);
void findInternationalPhones(const TextView& view, const Starts& starts, std::vector<Found>& out);
void findCards(const TextView& view, const Starts& starts, std::vector<Found>& out);

// Registered IBAN length of a country (two capitals), 0 when none is registered.
int ibanLength(char32_t first, char32_t second);
bool luhnOk(const char32_t* digits, int count);

} // namespace solvane::masking
