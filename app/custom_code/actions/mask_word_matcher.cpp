#include "custom_code/actions/mask_word_matcher.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <deque>
#include <unordered_set>

extern const char kArabicCommonWords[];
extern const char kArabicSetExpressions[];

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

// The automaton's own letter for the separators between a word's parts: no character of a
// text folds into it.
constexpr char32_t kGapChar = 0x110000;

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

// A part whose separators may each be written or left out: every combination is a path of the
// automaton, for the first kOptionalGaps separators of a word (names have fewer); later ones
// must be written.
constexpr int kOptionalGaps = 5;

// A line that ends in a hyphen inside a word ("Moham-" + line break + "med"), as text laid out
// in columns breaks one: no separator between parts, read through. The run is [from, to].
bool isWrappedWord(const char32_t* c, std::int32_t from, std::int32_t to) {
    if (to - from < 1 || c[from] != '-' || c[from + 1] != '\n') {
        return false;
    }
    for (std::int32_t k = from + 2; k <= to; ++k) {
        if (c[k] != ' ') {
            return false;
        }
    }
    return true;
}

std::unordered_set<std::u32string> readWordList(const char* text) {
    std::unordered_set<std::u32string> set;
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString word = line.trimmed();
        if (word.isEmpty() || word.startsWith(QLatin1Char('#'))) {
            continue;
        }
        set.insert(MaskWordMatcher::matchForm(word));
    }
    return set;
}

const std::unordered_set<std::u32string>& ordinaryWords() {
    static const std::unordered_set<std::u32string> words = readWordList(kArabicCommonWords);
    return words;
}

// The set expressions that hold a name-word after the article, and the titles after which a
// word with the article is a family name.
struct SetExpressions {
    std::vector<std::vector<std::u32string>> phrases; // words, each as matchForm gives it
    // Per word: the phrases it stands in, and where.
    std::unordered_map<std::u32string, std::vector<std::pair<std::int32_t, std::int32_t>>> byWord;
    std::unordered_set<std::u32string> titles;
};

const SetExpressions& setExpressions() {
    static const SetExpressions table = [] {
        SetExpressions t;
        bool titles = false;
        const QStringList lines = QString::fromUtf8(kArabicSetExpressions).split(QLatin1Char('\n'));
        for (const QString& raw : lines) {
            const QString line = raw.trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
                continue;
            }
            if (line.startsWith(QLatin1Char('['))) {
                titles = line == QLatin1String("[titles]");
                continue;
            }
            if (titles) {
                t.titles.insert(MaskWordMatcher::matchForm(line));
                continue;
            }
            std::vector<std::u32string> phrase;
            for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                phrase.push_back(MaskWordMatcher::matchForm(word));
            }
            const auto index = std::int32_t(t.phrases.size());
            for (size_t k = 0; k < phrase.size(); ++k) {
                t.byWord[phrase[k]].emplace_back(index, std::int32_t(k));
            }
            t.phrases.push_back(std::move(phrase));
        }
        return t;
    }();
    return table;
}

// The word of the text that ends right before `at`, across at most two spaces (case-folded,
// folded as the view is), or an empty word; `from` is set to where it starts.
std::u32string wordBefore(const TextView& view, std::int32_t at, std::int32_t& from) {
    const char32_t* c = view.chars.data();
    std::int32_t k = at;
    while (k > 0 && at - k < 2 && c[k - 1] == ' ') {
        --k;
    }
    const std::int32_t end = k;
    while (k > 0 && end - k < 24 && isWordChar(c[k - 1]) && !view.markBefore(k)) {
        --k;
    }
    from = k;
    std::u32string word;
    if (k > 0 && isWordChar(c[k - 1]) && !view.markBefore(k)) {
        return word; // longer than any word of the table
    }
    for (std::int32_t q = k; q < end; ++q) {
        word.push_back(caseFolded(c[q]));
    }
    return word;
}

// The word of the text that starts at `at`, after at most two spaces; `to` is set to its end.
std::u32string wordAfter(const TextView& view, std::int32_t at, std::int32_t& to) {
    const char32_t* c = view.chars.data();
    const std::int32_t n = view.size();
    std::int32_t k = at;
    while (k < n && k - at < 2 && c[k] == ' ') {
        ++k;
    }
    const std::int32_t start = k;
    while (k < n && k - start < 24 && isWordChar(c[k]) && (k == start || !view.markBefore(k))) {
        ++k;
    }
    to = k;
    std::u32string word;
    if (k < n && isWordChar(c[k]) && !view.markBefore(k)) {
        return word;
    }
    for (std::int32_t q = start; q < k; ++q) {
        word.push_back(caseFolded(c[q]));
    }
    return word;
}

// A word without the clitics glued in front of its article ("والعام" -> "العام"), or as it is.
std::u32string_view withoutClitics(std::u32string_view word) {
    for (size_t k = 1; k <= 3 && k + 2 < word.size(); ++k) {
        if (word[k] == kAlef && word[k + 1] == kLam && MaskWordMatcher::isCliticPrefix(word.substr(0, k))) {
            return word.substr(k);
        }
    }
    return word;
}

// Whether a word of the text is the word of a set expression that starts there, clitics
// allowed in front ("ورمضان" for "رمضان").
bool sameWord(std::u32string_view written, std::u32string_view word) {
    if (written.size() < word.size() || written.substr(written.size() - word.size()) != word) {
        return false;
    }
    const size_t clitics = written.size() - word.size();
    return clitics == 0 || MaskWordMatcher::isCliticPrefix(written.substr(0, clitics));
}

// Whether the written word at [from, to) of the view (`forms`: it and its forms with fewer
// clitics in front) stands in one of the set expressions with the words around it.
bool inSetExpression(const TextView& view, std::int32_t from, std::int32_t to,
                     const std::vector<std::u32string_view>& forms) {
    const SetExpressions& table = setExpressions();
    for (const std::u32string_view form : forms) {
        const auto found = table.byWord.find(std::u32string(form));
        if (found == table.byWord.end()) {
            continue;
        }
        for (const auto& [phrase, index] : found->second) {
            const std::vector<std::u32string>& words = table.phrases[size_t(phrase)];
            bool fits = true;
            std::int32_t at = from;
            for (std::int32_t k = index - 1; k >= 0 && fits; --k) {
                std::int32_t start = at;
                const std::u32string word = wordBefore(view, at, start);
                fits = !word.empty() && sameWord(word, words[size_t(k)]);
                at = start;
            }
            at = to;
            for (size_t k = size_t(index) + 1; k < words.size() && fits; ++k) {
                std::int32_t end = at;
                fits = wordAfter(view, at, end) == words[k];
                at = end;
            }
            if (fits) {
                return true;
            }
        }
    }
    return false;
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

// Whether the word at [start, end) is written as a name is: a capital first, inside a sentence (not
// its first word, not after a line break) and not one of a line of capitalised words ("Rally
// Marks Longest Streak").
bool writtenAsName(const TextView& view, std::int32_t start, std::int32_t end) {
    const char32_t* c = view.chars.data();
    const std::int32_t n = view.size();
    if (!QChar::isUpper(c[start])) {
        return false;
    }
    std::int32_t k = start;
    while (k > 0 && c[k - 1] == ' ') {
        --k;
    }
    if (k == 0 || !(isWordChar(c[k - 1]) || c[k - 1] == ',' || c[k - 1] == ';')) {
        return false; // the start of a text, a line or a sentence, or after a quote or bracket
    }
    std::int32_t word = k;
    while (word > 0 && isWordChar(c[word - 1])) {
        --word;
    }
    std::int32_t next = end;
    while (next < n && isWordChar(c[next])) {
        ++next;
    }
    while (next < n && (c[next] == ' ' || c[next] == '\'')) {
        ++next;
    }
    const bool capitalBefore = isWordChar(c[word]) && QChar::isUpper(c[word]);
    const bool capitalAfter = next < n && QChar::isUpper(c[next]);
    return !(capitalBefore && capitalAfter);
}

// ---------------------------------------------------------------------------------------
// A name listed in both scripts

// The parts of a word (folded, case-folded), split where separators stand.
std::vector<std::u32string> partsOf(QStringView text) {
    std::vector<std::u32string> parts(1);
    for (const char32_t c : foldedView(text).chars) {
        if (isNameSeparator(c)) {
            if (!parts.back().empty()) {
                parts.emplace_back();
            }
            continue;
        }
        parts.back().push_back(caseFolded(c));
    }
    if (parts.back().empty()) {
        parts.pop_back();
    }
    return parts;
}

enum class Script { Latin, Arabic, Other };

Script scriptOf(const std::vector<std::u32string>& parts) {
    bool latin = false;
    bool arabic = false;
    for (const std::u32string& part : parts) {
        for (const char32_t c : part) {
            latin = latin || isAsciiLetter(c);
            arabic = arabic || (c >= 0x0620 && c <= 0x064A);
        }
    }
    return latin == arabic ? Script::Other : latin ? Script::Latin : Script::Arabic;
}

// The consonants of a Latin part as Arabic letters would write them, one class letter each:
// vowels, and w and y after the start, are left out (Arabic writes long vowels with the
// letters alef, waw and yeh, which the Arabic skeleton leaves out too), doubled letters count
// once, a final h is dropped (Fatima, Fatimah: فاطمة).
std::u32string latinSkeleton(std::u32string_view part) {
    // Letter pairs written for one Arabic letter, and letters that write another's sound; each
    // followed by its class.
    static constexpr std::u32string_view kPairs = U"khKshSchSthTdhzghGphf";
    static constexpr std::u32string_view kLetters = U"pbckqkgjvf";
    std::u32string out;
    for (size_t k = 0; k < part.size(); ++k) {
        char32_t cls = part[k];
        for (size_t p = 0; p < kPairs.size(); p += 3) {
            if (part.substr(k, 2) == kPairs.substr(p, 2)) {
                cls = kPairs[p + 2];
                ++k;
                break;
            }
        }
        if (cls == part[k]) {
            const size_t other = kLetters.find(cls);
            cls = other != std::u32string_view::npos && other % 2 == 0 ? kLetters[other + 1] : cls;
            if (std::u32string_view(U"aeiou'").find(cls) != std::u32string_view::npos ||
                ((cls == 'w' || cls == 'y') && k > 0)) {
                cls = 0;
            }
        }
        if (cls != 0 && (out.empty() || out.back() != cls)) {
            out.push_back(cls);
        }
    }
    if (out.size() > 1 && out.back() == 'h') {
        out.pop_back();
    }
    return out;
}

// The consonants of an Arabic part in the classes latinSkeleton gives: each letter followed by
// its class. Alef, ain, hamza and alef maksura are vowels there; waw and yeh too after the start.
std::u32string arabicSkeleton(std::u32string_view part) {
    static constexpr std::u32string_view kClasses =
        U"\u0628b\u062At\u0637t\u062BT\u062Cj\u062Dh\u0647h\u062EK\u062Fd\u0636d\u0630z\u0632z\u0638z"
        U"\u0631r\u0633s\u0635s\u0634S\u063AG\u0641f\u0642k\u0643k\u0644l\u0645m\u0646n";
    std::u32string out;
    for (size_t k = 0; k < part.size(); ++k) {
        char32_t cls = isAsciiDigit(part[k]) ? part[k] : 0;
        if (part[k] == kWaw || part[k] == kYa) {
            cls = k == 0 ? (part[k] == kWaw ? U'w' : U'y') : 0;
        }
        for (size_t c = 0; c < kClasses.size(); c += 2) {
            if (kClasses[c] == part[k]) {
                cls = kClasses[c + 1];
            }
        }
        if (cls != 0 && (out.empty() || out.back() != cls)) {
            out.push_back(cls);
        }
    }
    if (out.size() > 1 && out.back() == 'h') {
        out.pop_back();
    }
    return out;
}

// A listed name in both scripts: its units are the parts, with the Latin article "Al" or "El"
// joined to the part after it, as Arabic writes the article glued on ("Al Zaabi", "الزعابي").
struct ScriptName {
    std::vector<QString> units; // as written in the word
    std::u32string skeleton;    // of every unit, "|" between
};

ScriptName scriptName(const QString& word, Script script) {
    ScriptName name;
    const std::vector<std::u32string> parts = partsOf(word);
    for (size_t k = 0; k < parts.size(); ++k) {
        std::u32string unit = parts[k];
        QString written = QString::fromUcs4(parts[k].data(), qsizetype(parts[k].size()));
        if (script == Script::Latin && (unit == U"al" || unit == U"el") && k + 1 < parts.size()) {
            ++k;
            unit += parts[k];
            written += QLatin1Char(' ') + QString::fromUcs4(parts[k].data(), qsizetype(parts[k].size()));
        }
        const std::u32string skeleton = script == Script::Latin ? latinSkeleton(unit) : arabicSkeleton(unit);
        if (skeleton.empty()) {
            return ScriptName{};
        }
        name.units.push_back(written);
        name.skeleton += skeleton + U"|";
    }
    return name;
}

// The forms of the names listed in both scripts written half in each: for every Latin word
// and Arabic word of two units or more whose units sound alike, every mix of their units but
// the two words themselves.
QStringList mixedScriptForms(const QStringList& words) {
    std::unordered_map<std::u32string, std::vector<ScriptName>> arabic;
    std::vector<ScriptName> latin;
    for (const QString& word : words) {
        const Script script = scriptOf(partsOf(word));
        if (script == Script::Other) {
            continue;
        }
        ScriptName name = scriptName(word, script);
        if (name.units.size() < 2 || name.units.size() > 4) {
            continue;
        }
        if (script == Script::Arabic) {
            arabic[name.skeleton].push_back(std::move(name));
        } else {
            latin.push_back(std::move(name));
        }
    }
    QStringList forms;
    for (const ScriptName& l : latin) {
        const auto found = arabic.find(l.skeleton);
        if (found == arabic.end()) {
            continue;
        }
        for (const ScriptName& a : found->second) {
            const unsigned all = (1u << l.units.size()) - 1;
            for (unsigned mix = 1; mix < all; ++mix) {
                QStringList units;
                for (size_t k = 0; k < l.units.size(); ++k) {
                    units.append((mix >> k) & 1u ? l.units[k] : a.units[k]);
                }
                forms.append(units.join(QLatin1Char(' ')));
            }
        }
    }
    return forms;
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

MaskWordMatcher::MaskWordMatcher(const QStringList& words)
    : words_(words) {
    words_.append(mixedScriptForms(words));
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
            const std::uint32_t symbol = symbolFor(c == kGapChar ? kGapChar : symbolChar(c));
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
    // Every way of writing the separators between the parts: each one written (any separator)
    // or left out.
    const auto insertParts = [&](const std::vector<std::u32string>& parts, std::int32_t index, bool variant) {
        const int gaps = int(parts.size()) - 1;
        const unsigned ways = 1u << std::min(gaps, kOptionalGaps);
        for (unsigned left = 0; left < ways; ++left) {
            std::u32string form = parts.front();
            for (int g = 0; g < gaps; ++g) {
                if (g >= kOptionalGaps || ((left >> g) & 1u) == 0) {
                    form.push_back(kGapChar);
                }
                form += parts[size_t(g) + 1];
            }
            insert(form, index, variant);
        }
    };
    wordForms_.resize(size_t(words_.size()));
    for (qsizetype i = 0; i < words_.size(); ++i) {
        std::vector<std::u32string> parts = partsOf(words_[i]);
        const std::u32string form = matchForm(words_[i]);
        if (form.empty() || parts.empty()) {
            continue;
        }
        wordForms_[size_t(i)] = form;
        forms_.try_emplace(form, std::int32_t(i));
        insertParts(parts, std::int32_t(i), false);
        // "للمنصوري": after "ل" the article of "المنصوري" loses its alef.
        if (form.size() > 2 && form[0] == kAlef && form[1] == kLam && parts.front().size() > 2) {
            forms_.try_emplace(form.substr(1), std::int32_t(i));
            parts.front().erase(0, 1);
            insertParts(parts, std::int32_t(i), true);
        }
    }
    gapSymbol_ = symbols.count(kGapChar) > 0 ? symbols[kGapChar] : 0;

    std::vector<std::uint32_t> dense(0x10000, 0);
    for (const auto& [c, symbol] : symbols) {
        if (c < 0x10000) {
            dense[c] = symbol;
        } else if (c != kGapChar) {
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
    const std::int32_t clitics = start - r;
    if (clitics == 0 && !suffixed && !otherSpelling) {
        return true; // the word as the user listed it
    }
    // Beyond the word as listed: ordinary language goes out as written. The written word, and
    // its forms with fewer clitics, in a set expression with its neighbours, or as an ordinary
    // word.
    std::vector<std::u32string_view> forms;
    for (std::int32_t k = 0; k <= clitics; ++k) {
        forms.push_back(std::u32string_view(token).substr(size_t(k)));
    }
    if (inSetExpression(view, r, end, forms)) {
        return false;
    }
    const bool article = clitics == 2 && c[r] == kAlef && c[r + 1] == kLam;
    if (article && !variant && !suffixed && !otherSpelling) {
        // After the article alone: the user's word, a family name ("مشروع الصقر"), unless it is
        // an ordinary word describing the noun before it, which has the article too ("العام
        // السعيد", "القرآن الكريم"); a title before it names the family ("الدكتور السعيد").
        std::int32_t from = r;
        const std::u32string before = wordBefore(view, r, from);
        const std::u32string_view noun = withoutClitics(before);
        const bool adjective = isOrdinaryWord(token) && noun.size() > 3 && noun[0] == kAlef &&
                               noun[1] == kLam && setExpressions().titles.count(std::u32string(noun)) == 0;
        return !adjective;
    }
    // The word without clitics is the listed one unless it is written otherwise.
    if (!suffixed && !otherSpelling) {
        forms.pop_back();
    }
    const auto& ordinary = ordinaryWords();
    for (const std::u32string_view t : forms) {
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
    return true;
}

// Where a match of `word` at [start, end) ends when it stands on its own: the letters after
// it end there, or are the accusative alef of an Arabic name ("خالدا", taken into the match),
// or an English plural ending of a word written as a name ("the Khans", "Joneses", left outside
// it; not "full marks", nor "Marks" starting a sentence or in a headline's capitals); or it is
// wrapped in markdown's underscores. -1 when it does not stand on its own.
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
        } else if (isAsciiLetter(last) && writtenAsName(view, start, end)) {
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
            // Separators between two parts, read as one: a gap where the word has one. A longer
            // run ends what comes after; a line ending in a hyphen inside a part is read through.
            std::int32_t from = i;
            while (from > 0 && symbolOf(c[from - 1]) == kSkip && i - from < kMaxSeparators) {
                --from;
            }
            if (from > 0 && symbolOf(c[from - 1]) == kSkip) {
                state = 0;
                while (from > 0 && symbolOf(c[from - 1]) == kSkip) {
                    --from;
                }
            } else if (!isWrappedWord(c, from, i)) {
                state = step(state, gapSymbol_);
                if (state != 0) {
                    ends[count & mask] = from;
                    ++count;
                }
            }
            i = from;
            continue;
        }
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
