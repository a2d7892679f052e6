#pragma once

#include "custom_code/actions/mask_values.h"

#include <vector>

class MaskWordMatcher;

namespace solvane::masking {

// Every value in the view, in text order, none overlapping another. The scanners' values are
// settled by weakness (see Found), then priority (a lower one first), then start: each is kept
// when it overlaps none kept before. A value left out that reaches beyond the values it
// overlaps joins them into one (the weakest readings only values as weak; a weak card never):
// where a run of digits reads as two values, or as a number and a value, the reading that
// leaves none of them unmasked wins. One that reaches beyond them across a loose gap, a line
// break or a slash yields (what it adds is a number beside the value), and so does a weak
// value that would add only three digits or fewer (no four digits stay), or that starts at an
// inner group of a value read whole and runs on past its end (those groups are the value's). Then
// the mask words, each where no value stands; last, an address takes in the letters glued
// before it across an invisible mark, a slash or a bar where no name or value stands.
std::vector<Found> findValues(const TextView& view, const MaskWordMatcher& words);

} // namespace solvane::masking
