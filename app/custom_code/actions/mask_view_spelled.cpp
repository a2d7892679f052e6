#include "custom_code/actions/mask_view_writer.h"

#include <algorithm>

// Addresses spelled out so that harvesters miss them: "sara at example dot com", "sara [at]
// example (dot) com", "[.]", "(@)".
namespace solvane::masking {

// "at" (2) or "dot" (3) in any case at j, or 0.
int ViewWriter::spelledWordAt(std::int32_t j) const {
    if (j + 1 < n_ && matchesAsciiNoCase(u_[j], 'a') && matchesAsciiNoCase(u_[j + 1], 't')) {
        return 2;
    }
    if (j + 2 < n_ && matchesAsciiNoCase(u_[j], 'd') && matchesAsciiNoCase(u_[j + 1], 'o') &&
        matchesAsciiNoCase(u_[j + 2], 't')) {
        return 3;
    }
    return 0;
}

// "sara at example dot com": an address spelled out in words. Read as one only when the
// whole address follows: a domain whose labels are joined by at least one spelled " dot "
// and that ends in letters ("look at example.com" is prose). The " dot "s found are read
// as dots when the text gets there.
bool ViewWriter::spelledAddressAt(std::int32_t i) {
    // i: the space before "at"; the local part ends just before it.
    if (v_.chars.empty() || !(isAsciiAlnum(v_.chars.back()) || v_.chars.back() == '_')) {
        return false;
    }
    std::int32_t j = i + 4; // " at "
    std::vector<std::int32_t> dots;
    int labels = 0;
    bool lettersOnly = false;
    std::int32_t lastLength = 0;
    const std::int32_t limit = std::min(n_, i + 260);
    while (j < limit) {
        const std::int32_t labelStart = j;
        lettersOnly = true;
        while (j < limit && (isAsciiAlnum(u_[j]) || u_[j] == '-')) {
            lettersOnly = lettersOnly && isAsciiLetter(u_[j]);
            ++j;
        }
        if (j == labelStart) {
            return false;
        }
        lastLength = j - labelStart;
        ++labels;
        if (j + 5 <= n_ && u_[j] == ' ' && spelledWordAt(j + 1) == 3 && u_[j + 4] == ' ' && j + 5 < n_ &&
            isAsciiAlnum(u_[j + 5])) {
            dots.push_back(j);
            j += 5;
        } else if (j + 1 < n_ && u_[j] == '.' && isAsciiAlnum(u_[j + 1])) {
            ++j;
        } else {
            break;
        }
    }
    if (dots.empty() || labels < 2 || !lettersOnly || lastLength < 2) {
        return false;
    }
    pendingDots_.insert(pendingDots_.end(), dots.begin(), dots.end());
    localDots();
    return true;
}

// "john dot smith at ...": the " dot "s already read in the local part become dots too.
void ViewWriter::localDots() {
    const auto isLocal = [](char32_t c) { return isAsciiAlnum(c) || c == '_' || c == '-' || c == '+'; };
    const auto spelledDotAt = [&](size_t k) {
        const char32_t* t = v_.chars.data() + k;
        return t[0] == ' ' && matchesAsciiNoCase(t[1], 'd') && matchesAsciiNoCase(t[2], 'o') &&
               matchesAsciiNoCase(t[3], 't') && t[4] == ' ';
    };
    std::vector<size_t> found;
    size_t k = v_.chars.size();
    while (k > 0 && isLocal(v_.chars[k - 1])) {
        --k;
    }
    while (k >= 6 && found.size() < 8 && spelledDotAt(k - 5) && isLocal(v_.chars[k - 6])) {
        k -= 5;
        found.push_back(k);
        while (k > 0 && isLocal(v_.chars[k - 1])) {
            --k;
        }
    }
    if (found.empty()) {
        return;
    }
    // Read the tail again from the first of them, each " dot " as one dot.
    const size_t first = found.back();
    struct Unit {
        char32_t c;
        std::int32_t from;
        std::int32_t to;
    };
    std::vector<Unit> tail;
    for (size_t m = first; m < v_.chars.size(); ++m) {
        if (std::find(found.begin(), found.end(), m) != found.end()) {
            tail.push_back(Unit{'.', v_.from(std::int32_t(m)), v_.to(std::int32_t(m + 4))});
            m += 4;
            continue;
        }
        tail.push_back(Unit{v_.chars[m], v_.from(std::int32_t(m)), v_.to(std::int32_t(m))});
    }
    truncate(first);
    for (const Unit& u : tail) {
        push(u.c, u.from, u.to);
    }
}

// A space that may start " at " or " dot " of an address spelled out in words.
std::int32_t ViewWriter::space(std::int32_t i) {
    queryToken_ = false;
    if (nextDot_ < pendingDots_.size() && pendingDots_[nextDot_] == i) {
        ++nextDot_;
        push('.', i, i + 5);
        return i + 5;
    }
    if (i + 3 < n_ && spelledWordAt(i + 1) == 2 && u_[i + 3] == ' ' && spelledAddressAt(i)) {
        push('@', i, i + 4);
        return i + 4;
    }
    push(' ', i, i + 1);
    return i + 1;
}

// "sara [at] example [dot] com", "(at)", "{dot}", "<at>", "[.]", "(@)": the address's "@"
// and ".", spelled out in brackets so that harvesters miss them.
std::int32_t ViewWriter::spelledOut(std::int32_t i) {
    const char32_t open = u_[i];
    const char32_t close = open == '[' ? ']' : open == '(' ? ')' : open == '{' ? '}' : '>';
    std::int32_t j = i + 1;
    if (j < n_ && u_[j] == ' ') {
        ++j;
    }
    char32_t symbol = 0;
    if (j < n_ && (u_[j] == '@' || u_[j] == '.')) {
        symbol = u_[j];
        j += 1;
    } else if (const int length = spelledWordAt(j)) {
        symbol = length == 2 ? '@' : '.';
        j += length;
    }
    if (symbol != 0 && j < n_ && u_[j] == ' ') {
        ++j;
    }
    if (symbol == 0 || j >= n_ || u_[j] != close) {
        addFolded(open, i, i + 1);
        return i + 1;
    }
    ++j;
    // Spaces on both sides belong to the spelled-out sign when letters or digits stand
    // beyond them.
    size_t keep = v_.chars.size();
    int spaces = 0;
    while (keep > 0 && v_.chars[keep - 1] == ' ' && spaces < 2) {
        --keep;
        ++spaces;
    }
    std::int32_t after = j;
    int trailing = 0;
    while (after < n_ && u_[after] == ' ' && trailing < 2) {
        ++after;
        ++trailing;
    }
    if (keep == 0 || !isAsciiAlnum(v_.chars[keep - 1]) || after >= n_ || !isAsciiAlnum(u_[after])) {
        addFolded(open, i, i + 1);
        return i + 1;
    }
    const std::int32_t start = keep < v_.chars.size() ? v_.from(std::int32_t(keep)) : i;
    truncate(keep);
    push(symbol, start, after);
    return after;
}

} // namespace solvane::masking
