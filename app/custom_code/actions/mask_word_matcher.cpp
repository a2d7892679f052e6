#include "custom_code/actions/mask_word_matcher.h"

#include <QString>

#include <algorithm>
#include <deque>
#include <unordered_set>

extern const char kArabicCommonWords[];

using namespace solvane::masking;

namespace {

constexpr std::uint32_t kSkip = 0xFFFFFFFF;
constexpr char32_t kAlef = 0x0627;
constexpr char32_t kLam = 0x0644;
constexpr char32_t kWaw = 0x0648;
constexpr char32_t kFa = 0x0641;
constexpr char32_t kBa = 0x0628;
constexpr char32_t kKaf = 0x0643;
constexpr char32_t kYa = 0x064A;

constexpr char32_t kAlefMaksura = 0x0649;

// Alef maksura and yeh end the same names in the ways people write them ("ليلى", "ليلي");
// the automaton reads them as one letter, and a match written with the other one than its
// word must not be an ordinary word ("على" is "on", not "علي").
char32_t symbolChar(char32_t c) {
    const char32_t folded = caseFolded(c);
    return folded == kAlefMaksura ? kYa : folded;
}

// Names that take the alef of the indefinite accusative ("رأيت خالدا"): not after an alef,
// heh (teh marbuta is read as heh), alef maksura, hamza or waw, which carry none.
bool takesAccusativeAlef(char32_t last) {
    return last >= 0x0621 && last <= 0x064A && last != kAlef && last != 0x0647 && last != kAlefMaksura &&
           last != 0x0621 && last != kWaw;
}

// What may stand between the parts of a name, or be left out there.
bool isNameSeparator(char32_t c) {
    return c == ' ' || c == '\t' || c == '-' || c == '\n' || c == '\'';
}

// The most separator characters between two parts of a name ("Sara  Al", "Sara -\n Al").
constexpr int kMaxSeparators = 4;

// The longest run of clitic letters ("وبال", "فلل").
constexpr std::int32_t kMaxClitics = 4;

const std::unordered_set<std::u32string>& ordinaryWords() {
    static const std::unordered_set<std::u32string> words = [] {
        std::unordered_set<std::u32string> set;
        const QStringList lines = QString::fromUtf8(kArabicCommonWords).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            const QString word = line.trimmed();
            if (word.isEmpty() || word.startsWith(QLatin1Char('#'))) {
                continue;
            }
            set.insert(MaskWordMatcher::matchForm(word));
        }
        return set;
    }();
    return words;
}

// Markdown emphasis written with underscores ("_Khalid_", "__Khalid__"): the same run of one
// to three underscores on both sides of the match, with no letter, digit or further underscore
// beyond either run. An underscore joined to a word ("Omar_Khalid") still makes one word.
bool underscoreWrapped(const char32_t* c, std::int32_t n, std::int32_t start, std::int32_t end) {
    std::int32_t left = 0;
    while (left < 3 && start - left > 0 && c[start - left - 1] == '_') {
        ++left;
    }
    std::int32_t right = 0;
    while (right < 3 && end + right < n && c[end + right] == '_') {
        ++right;
    }
    if (left == 0 || right != left) {
        return false;
    }
    const std::int32_t before = start - left - 1;
    const std::int32_t after = end + right;
    return (before < 0 || !(isWordChar(c[before]) || c[before] == '_')) &&
           (after >= n || !(isWordChar(c[after]) || c[after] == '_'));
}

// Whether a name may start at `start` at all: nothing glued in front (an invisible or
// direction mark between counts as nothing), Arabic clitic letters ("وبال"), or markdown's
// underscores. Looked at once per place, before any word that starts there.
bool mayStartHere(const TextView& view, std::int32_t start) {
    const char32_t* c = view.chars.data();
    std::int32_t r = start;
    while (r > 0 && start - r <= kMaxClitics && isWordChar(c[r - 1]) && !view.markBefore(r)) {
        --r;
    }
    if (r == start || c[start - 1] == '_') {
        return true;
    }
    return start - r <= kMaxClitics &&
           MaskWordMatcher::isCliticPrefix(std::u32string_view(c + r, size_t(start - r)));
}

} // namespace

std::u32string MaskWordMatcher::matchForm(QStringView text) {
    // Read as a text is read, so a value stored in an encoded form finds its word again.
    const std::vector<char32_t> folded = foldedView(text).chars;
    std::u32string out;
    out.reserve(folded.size());
    for (const char32_t c : folded) {
        if (!isNameSeparator(c)) {
            out.push_back(caseFolded(c));
        }
    }
    return out;
}

bool MaskWordMatcher::isCliticPrefix(std::u32string_view letters) {
    if (letters.empty()) {
        return false;
    }
    if (letters == std::u32string_view(U"\u064A\u0627")) {
        return true; // "يا", calling someone
    }
    std::u32string_view rest = letters;
    if (rest.front() == kWaw || rest.front() == kFa) {
        rest.remove_prefix(1); // "and", "so"
    }
    if (rest.empty()) {
        return true;
    }
    if (rest.size() == 2 && rest[0] == kLam && rest[1] == kLam) {
        return true; // "for the", written without the article's alef
    }
    if (rest.front() == kBa || rest.front() == kKaf || rest.front() == kLam) {
        if (rest.size() == 1) {
            return true; // "with", "like", "for"
        }
        if (rest.front() == kLam) {
            return false; // "for" before the article is written "لل"
        }
        rest.remove_prefix(1);
    }
    return rest.size() == 2 && rest[0] == kAlef && rest[1] == kLam; // "the"
}

bool MaskWordMatcher::isOrdinaryWord(std::u32string_view word) {
    return ordinaryWords().count(std::u32string(word)) > 0;
}

MaskWordMatcher::MaskWordMatcher(const QStringList& words) {
    nodes_.emplace_back();
    std::vector<std::vector<Edge>> children(1);
    std::unordered_map<char32_t, std::uint32_t> symbols;
    const auto symbolFor = [&](char32_t c) {
        const auto [it, added] = symbols.try_emplace(c, std::uint32_t(symbols.size() + 1));
        return it->second;
    };
    // Words go in back to front: the text is read from its end, so every match is found at
    // its first character, longest first.
    const auto insert = [&](const std::u32string& form, std::int32_t index, bool variant) {
        std::int32_t node = 0;
        for (auto it = form.rbegin(); it != form.rend(); ++it) {
            const char32_t c = *it;
            const std::uint32_t symbol = symbolFor(symbolChar(c));
            auto& edges = children[size_t(node)];
            const auto found =
                std::find_if(edges.begin(), edges.end(), [&](const Edge& e) { return e.symbol == symbol; });
            if (found != edges.end()) {
                node = found->target;
                continue;
            }
            const auto next = std::int32_t(nodes_.size());
            edges.push_back(Edge{symbol, next});
            Node child;
            child.depth = nodes_[size_t(node)].depth + 1;
            nodes_.push_back(child);
            children.emplace_back();
            node = next;
        }
        Node& end = nodes_[size_t(node)];
        std::int32_t& slot = variant ? end.variant : end.word;
        if (slot < 0) {
            slot = index;
        }
        maxDepth_ = std::max(maxDepth_, end.depth);
    };
    for (qsizetype i = 0; i < words.size(); ++i) {
        const std::u32string form = matchForm(words[i]);
        if (form.empty()) {
            continue;
        }
        wordForms_.resize(size_t(i) + 1);
        wordForms_[size_t(i)] = form;
        forms_.try_emplace(form, std::int32_t(i));
        insert(form, std::int32_t(i), false);
        // "للمنصوري": after "ل" the article of "المنصوري" loses its alef.
        if (form.size() > 2 && form[0] == kAlef && form[1] == kLam) {
            const std::u32string variant = form.substr(1);
            forms_.try_emplace(variant, std::int32_t(i));
            insert(variant, std::int32_t(i), true);
        }
    }

    std::vector<std::uint32_t> dense(0x10000, 0);
    for (const auto& [c, symbol] : symbols) {
        if (c < 0x10000) {
            dense[c] = symbol;
        } else {
            otherSymbol_.emplace(c, symbol);
        }
    }
    bmpSymbol_.resize(0x10000);
    for (char32_t u = 0; u < 0x10000; ++u) {
        if (isNameSeparator(u)) {
            bmpSymbol_[u] = kSkip;
            continue;
        }
        const char32_t folded = symbolChar(u);
        bmpSymbol_[u] = folded < 0x10000 ? dense[folded] : 0;
    }
    for (auto& edges : children) {
        std::sort(edges.begin(), edges.end(),
                  [](const Edge& a, const Edge& b) { return a.symbol < b.symbol; });
    }
    for (size_t n = 0; n < nodes_.size(); ++n) {
        nodes_[n].firstEdge = std::uint32_t(edges_.size());
        nodes_[n].edgeCount = std::uint32_t(children[n].size());
        edges_.insert(edges_.end(), children[n].begin(), children[n].end());
    }
    rootNext_.assign(symbols.size() + 1, 0);
    for (const Edge& e : children[0]) {
        rootNext_[e.symbol] = e.target;
    }
    rootFor_.resize(0x10000);
    for (char32_t u = 0; u < 0x10000; ++u) {
        const std::uint32_t symbol = bmpSymbol_[u];
        rootFor_[u] = symbol == kSkip || symbol == 0 ? 0 : rootNext_[symbol];
    }

    // Breadth first, so every fail target is complete before it is used.
    std::deque<std::int32_t> queue;
    for (const Edge& e : children[0]) {
        nodes_[size_t(e.target)].fail = 0;
        queue.push_back(e.target);
    }
    while (!queue.empty()) {
        const std::int32_t u = queue.front();
        queue.pop_front();
        Node& node = nodes_[size_t(u)];
        const bool ends = node.word >= 0 || node.variant >= 0;
        node.output = ends ? u : nodes_[size_t(node.fail)].output;
        for (const Edge& e : children[size_t(u)]) {
            nodes_[size_t(e.target)].fail = step(node.fail, e.symbol);
            queue.push_back(e.target);
        }
    }
}

std::int32_t MaskWordMatcher::step(std::int32_t state, std::uint32_t symbol) const {
    while (state != 0) {
        const Node& node = nodes_[size_t(state)];
        const Edge* first = edges_.data() + node.firstEdge;
        const Edge* last = first + node.edgeCount;
        const Edge* found = std::lower_bound(first, last, symbol,
                                             [](const Edge& e, std::uint32_t s) { return e.symbol < s; });
        if (found != last && found->symbol == symbol) {
            return found->target;
        }
        state = node.fail;
    }
    return rootNext_[symbol];
}

std::uint32_t MaskWordMatcher::symbolOf(char32_t c) const {
    if (c < 0x10000) {
        return bmpSymbol_[c];
    }
    const auto it = otherSymbol_.find(symbolChar(c));
    return it == otherSymbol_.end() ? 0 : it->second;
}

// Whether a match of a word at [start, end) is its name. The letters glued in front are looked
// at over a bounded stretch (a run longer than any clitic fails at once), so the check costs
// the same wherever the match stands.
bool MaskWordMatcher::isName(const TextView& view, std::int32_t start, std::int32_t end, std::int32_t word,
                             bool variant, bool suffixed) const {
    const char32_t* c = view.chars.data();
    std::int32_t r = start;
    while (r > 0 && start - r <= kMaxClitics && isWordChar(c[r - 1]) && !view.markBefore(r)) {
        --r;
    }
    if (start - r > kMaxClitics) {
        return false;
    }
    if (r == start && variant) {
        return false;
    }
    if (r < start) {
        const std::u32string_view prefix(c + r, size_t(start - r));
        if (variant) {
            // The article's alef dropped after the preposition "ل": "ل", "ول", "فل" before it.
            const bool lam =
                prefix.back() == kLam &&
                (prefix.size() == 1 || (prefix.size() == 2 && (prefix[0] == kWaw || prefix[0] == kFa)));
            if (!lam) {
                return false;
            }
        } else if (!isCliticPrefix(prefix)) {
            return false;
        }
    }
    // The written word as a whole, and its forms with fewer clitics, against the ordinary
    // words, whenever it is not the mask word as the user wrote it: a clitic in front, the
    // accusative alef behind, or the other of alef maksura and yeh. A name of several parts
    // is never one ordinary word.
    for (std::int32_t k = r; k < end; ++k) {
        if (isNameSeparator(c[k])) {
            return true;
        }
    }
    std::u32string token;
    token.reserve(size_t(end - r));
    for (std::int32_t k = r; k < end; ++k) {
        token.push_back(caseFolded(c[k]));
    }
    const std::u32string& form = wordForms_[size_t(word)];
    const std::u32string_view written = std::u32string_view(token).substr(
        size_t(start - r), token.size() - size_t(start - r) - (suffixed ? 1 : 0));
    const std::u32string_view expected =
        variant ? std::u32string_view(form).substr(1) : std::u32string_view(form);
    const bool otherSpelling = written != expected;
    std::int32_t clitics = start - r;
    // The word as the user listed it, alone or after the article ("الصقر" with the word "صقر"):
    // the user named it, so no list of ordinary words overrules that.
    const bool article = clitics == 2 && c[r] == kAlef && c[r + 1] == kLam;
    if ((clitics == 0 || (article && !variant)) && !suffixed && !otherSpelling) {
        return true;
    }
    const auto& ordinary = ordinaryWords();
    std::u32string_view t(token);
    while (true) {
        if (clitics > 0 || suffixed || otherSpelling) {
            if (ordinary.count(std::u32string(t)) > 0) {
                return false;
            }
            if (t.size() > 2 && t[0] == kLam && t[1] == kLam) {
                std::u32string withArticle(U"\u0627");
                withArticle.append(t.substr(1));
                if (ordinary.count(withArticle) > 0) {
                    return false;
                }
            }
        }
        if (clitics == 0) {
            return true;
        }
        t.remove_prefix(1);
        --clitics;
    }
}

// Where a match of `word` at [start, end) ends when it stands on its own: the letters after
// it end there, or are the accusative alef of an Arabic name ("خالدا", taken into the match),
// or an English plural ending ("Khans", "Joneses", left outside it); or it is wrapped in
// markdown's underscores. -1 when it does not stand on its own.
std::int32_t MaskWordMatcher::standsAlone(const TextView& view, std::int32_t start, std::int32_t end,
                                          std::int32_t word, bool variant) const {
    const char32_t* c = view.chars.data();
    const std::int32_t n = view.size();
    const auto joined = [&](std::int32_t k) { return k < n && isWordChar(c[k]) && !view.markBefore(k); };
    if (!variant && underscoreWrapped(c, n, start, end)) {
        return end;
    }
    bool suffixed = false;
    std::int32_t after = end;
    if (joined(end)) {
        const char32_t last = c[end - 1];
        if (c[end] == kAlef && takesAccusativeAlef(last) && !joined(end + 1)) {
            after = end + 1;
            suffixed = true;
        } else if (isAsciiLetter(last)) {
            const auto is = [&](std::int32_t k, char lower) {
                return k < n && (c[k] == char32_t(lower) || c[k] == char32_t(lower - 'a' + 'A'));
            };
            const bool sibilant =
                last == 's' || last == 'S' || last == 'x' || last == 'X' || last == 'z' || last == 'Z' ||
                ((last == 'h' || last == 'H') && end - 2 >= start &&
                 (c[end - 2] == 'c' || c[end - 2] == 'C' || c[end - 2] == 's' || c[end - 2] == 'S'));
            if (is(end, 's') && !joined(end + 1)) {
                after = end; // "Khans": the plural ending stays outside the match
            } else if (sibilant && is(end, 'e') && is(end + 1, 's') && !joined(end + 2)) {
                after = end;
            } else {
                return -1;
            }
        } else {
            return -1;
        }
    }
    return isName(view, start, after, word, variant, suffixed) ? after : -1;
}

std::vector<MaskWordMatcher::Span> MaskWordMatcher::find(const TextView& view,
                                                         const std::vector<Found>& taken) const {
    std::vector<Span> spans;
    const std::int32_t n = view.size();
    if (isEmpty() || n == 0) {
        return spans;
    }
    // Read from the end: at each place where a word starts, the first match on the output chain
    // is the longest one starting there. One match per place is kept: the longest that stands
    // on its own and ends before the next value found first. `longest` is filled from the end.
    std::vector<Span> longest;
    size_t ring = 1;
    while (ring <= size_t(maxDepth_)) {
        ring <<= 1;
    }
    // Positions of the last symbols read (to the right of the current one), enough to find
    // where any word that starts here ends.
    std::vector<std::int32_t> ends(ring, 0);
    const size_t mask = ring - 1;
    size_t count = 0;
    std::int32_t state = 0;
    const char32_t* c = view.chars.data();
    const std::int32_t* fromRoot = rootFor_.data();
    size_t next = taken.size(); // taken[next] is the first value starting after the current place
    int separators = 0;
    for (std::int32_t i = n - 1; i >= 0; --i) {
        if (state == 0) {
            // Most characters end no word: one lookup each until one does.
            while (i >= 0) {
                const char32_t ch = c[i];
                if (ch < 0x10000 ? fromRoot[ch] > 0 : (symbolOf(ch) != 0 && symbolOf(ch) != kSkip)) {
                    break;
                }
                --i;
            }
            if (i < 0) {
                break;
            }
        }
        const std::uint32_t symbol = symbolOf(c[i]);
        if (symbol == kSkip) {
            // a space, hyphen, apostrophe or line break between a name's parts; a longer run
            // of them ends what comes after
            if (++separators > kMaxSeparators) {
                state = 0;
            }
            continue;
        }
        separators = 0;
        state = symbol == 0 ? 0 : state == 0 ? rootNext_[symbol] : step(state, symbol);
        if (state == 0) {
            continue;
        }
        ends[count & mask] = i;
        ++count;
        std::int32_t o = nodes_[size_t(state)].output;
        if (o <= 0) {
            continue;
        }
        while (next > 0 && taken[next - 1].start > i) {
            --next;
        }
        if (next > 0 && taken[next - 1].end > i) {
            continue; // inside a value found first
        }
        const std::int32_t bound = next < taken.size() ? taken[next].start : n;
        if (!mayStartHere(view, i)) {
            continue;
        }
        for (; o > 0; o = nodes_[size_t(nodes_[size_t(o)].fail)].output) {
            const Node& node = nodes_[size_t(o)];
            const std::int32_t end = ends[(count - size_t(node.depth)) & mask] + 1;
            if (end > bound) {
                continue;
            }
            std::int32_t stop = -1;
            std::int32_t word = node.word;
            if (node.word >= 0) {
                stop = standsAlone(view, i, end, node.word, false);
            }
            if (stop < 0 && node.variant >= 0) {
                word = node.variant;
                stop = standsAlone(view, i, end, node.variant, true);
            }
            if (stop >= 0 && stop <= bound) {
                longest.push_back(Span{i, stop, word});
                break;
            }
        }
    }
    // From the start of the text on: at each place not inside a name kept before, its longest.
    std::int32_t free = 0;
    for (auto it = longest.rbegin(); it != longest.rend(); ++it) {
        if (it->start >= free) {
            spans.push_back(*it);
            free = it->end;
        }
    }
    return spans;
}

std::int32_t MaskWordMatcher::wholeWord(const QString& value) const {
    const auto it = forms_.find(matchForm(value));
    return it == forms_.end() ? -1 : it->second;
}
