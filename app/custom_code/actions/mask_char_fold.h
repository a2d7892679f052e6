#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

// The folding of single characters, as the masker reads text: one table over the BMP built
// once, the rest folded as met. See mask_text_view.h for what folds into what.
namespace solvane::masking {

// Table entries besides a single character: nothing; nothing, but a boundary (an invisible or
// direction mark); several characters from the pool (length in bits 24 to 30, offset below).
constexpr std::uint32_t kDrop = 0xFFFFFFFFu;
constexpr std::uint32_t kBoundary = 0xFFFFFFFEu;
constexpr std::uint32_t kMulti = 0x80000000u;

struct FoldTable {
    std::vector<std::uint32_t> entry; // per BMP code point
    std::vector<char32_t> pool;       // results longer than one character
    std::bitset<0x10000> word;        // isWordChar of the BMP
};
const FoldTable& foldTable();

// The folding of any code point, appended to out (nothing for what folds away).
void foldSlow(char32_t c, std::u32string& out);

// Invisible and direction marks that stand between words or between a value and its
// neighbours when they stand anywhere but inside one: the zero-width space, the byte-order
// mark, the direction marks, embeddings, overrides and isolates. Folded away like every
// invisible character; the view notes where they stood. Joiners, the soft hyphen and the word
// joiner belong inside words and are not among them.
bool isBoundaryMark(char32_t c);

} // namespace solvane::masking
