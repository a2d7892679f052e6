#include "custom_code/actions/mask_word_matcher.h"

#include <QChar>

#include <algorithm>
#include <deque>

namespace {

constexpr std::uint32_t kBmp = 0x10000;

// The code point starting at unit i, and its length in units (lone surrogates are taken as
// they are; the masker makes its text well-formed first).
char32_t codePointAt(const QString& text, qsizetype i, qsizetype& length) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        length = 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    length = 1;
    return c.unicode();
}

// The code point ending just before unit i.
char32_t codePointBefore(const QString& text, qsizetype i, qsizetype& length) {
    const QChar c = text.at(i - 1);
    if (c.isLowSurrogate() && i >= 2 && text.at(i - 2).isHighSurrogate()) {
        length = 2;
        return QChar::surrogateToUcs4(text.at(i - 2), c);
    }
    length = 1;
    return c.unicode();
}

// Letters, digits and underscore: what may not touch a mask word (\p{L}, \p{N}, _).
bool isWordChar(char32_t c) {
    return c == U'_' || QChar::isLetterOrNumber(c);
}

bool isMark(char32_t c) {
    const QChar::Category cat = QChar::category(c);
    return cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining ||
           cat == QChar::Mark_Enclosing;
}

char32_t foldOne(char32_t c) {
    if (c == 0x00A0 || c == 0x202F) {
        return U' ';
    }
    return QChar::toCaseFolded(c);
}

bool isArabicLetter(char32_t c) {
    const bool arabicBlock = (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) ||
                             (c >= 0x08A0 && c <= 0x08FF) || (c >= 0xFB50 && c <= 0xFDFF) ||
                             (c >= 0xFE70 && c <= 0xFEFF);
    return arabicBlock && QChar::isLetter(c);
}

// Simple case folding of every BMP code point, with no-break spaces as spaces; built once.
const std::vector<char32_t>& bmpFolds() {
    static const std::vector<char32_t> folds = [] {
        std::vector<char32_t> table(kBmp);
        for (char32_t c = 0; c < kBmp; ++c) {
            table[c] = QChar::isSurrogate(c) ? c : foldOne(c);
        }
        return table;
    }();
    return folds;
}

} // namespace

bool MaskWordMatcher::isIgnorable(char32_t c) {
    return (c >= 0x064B && c <= 0x065F) || c == 0x0670 || c == 0x0640;
}

std::u32string MaskWordMatcher::fold(QStringView text) {
    std::u32string out;
    out.reserve(size_t(text.size()));
    const QString owned = text.toString();
    for (qsizetype i = 0; i < owned.size();) {
        qsizetype length = 1;
        const char32_t c = codePointAt(owned, i, length);
        i += length;
        if (!isIgnorable(c)) {
            out.push_back(foldOne(c));
        }
    }
    return out;
}

bool MaskWordMatcher::isCliticPrefix(QStringView letters) {
    constexpr char16_t waw = 0x0648, fa = 0x0641, ba = 0x0628, kaf = 0x0643, lam = 0x0644, alef = 0x0627;
    if (letters.isEmpty()) {
        return false;
    }
    QStringView rest = letters;
    if (rest.front() == QChar(waw) || rest.front() == QChar(fa)) {
        rest = rest.mid(1); // "and", "so"
    }
    if (rest.isEmpty()) {
        return true;
    }
    const auto preposition = [&](QChar c) { return c == QChar(ba) || c == QChar(kaf) || c == QChar(lam); };
    const auto article = [&](QStringView s) {
        return s.size() == 2 && s[0] == QChar(alef) && s[1] == QChar(lam);
    };
    if (rest.size() == 1) {
        return preposition(rest[0]); // "with", "like", "for"
    }
    if (article(rest)) {
        return true; // "the"
    }
    if (rest.size() == 2 && rest[0] == QChar(lam) && rest[1] == QChar(lam)) {
        return true; // "for the", written without the article's alef
    }
    return rest.size() == 3 && preposition(rest[0]) && article(rest.mid(1));
}

MaskWordMatcher::MaskWordMatcher(const QStringList& words) {
    nodes_.emplace_back();
    std::vector<std::vector<Edge>> children(1);
    std::unordered_map<char32_t, std::uint32_t> symbols;
    const auto symbolFor = [&](char32_t c) {
        const auto [it, added] = symbols.try_emplace(c, std::uint32_t(symbols.size() + 1));
        return it->second;
    };
    for (const QString& word : words) {
        const std::u32string folded = fold(word);
        if (folded.empty()) {
            continue;
        }
        std::int32_t node = 0;
        for (const char32_t c : folded) {
            const std::uint32_t symbol = symbolFor(c);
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
        end.word = true;
        end.arabicInitial = end.arabicInitial || isArabicLetter(folded.front());
        maxDepth_ = std::max(maxDepth_, end.depth);
    }

    std::vector<std::uint32_t> foldedSymbol(kBmp, 0);
    for (const auto& [c, symbol] : symbols) {
        if (c < kBmp) {
            foldedSymbol[c] = symbol;
        } else {
            otherSymbol_.emplace(c, symbol);
        }
    }
    const std::vector<char32_t>& folds = bmpFolds();
    unitSymbol_.resize(kBmp);
    for (std::uint32_t u = 0; u < kBmp; ++u) {
        unitSymbol_[u] = isIgnorable(u) ? kSkip : folds[u] < kBmp ? foldedSymbol[folds[u]] : 0;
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
        node.output = node.word ? u : nodes_[size_t(node.fail)].output;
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

QList<MaskWordMatcher::Span> MaskWordMatcher::find(const QString& text) const {
    QList<Span> spans;
    if (isEmpty() || text.isEmpty()) {
        return spans;
    }
    // Start units of the last symbols read, enough to find where any word began.
    size_t ring = 1;
    while (ring <= size_t(maxDepth_)) {
        ring <<= 1;
    }
    std::vector<qsizetype> starts(ring, 0);
    const size_t mask = ring - 1;
    size_t count = 0;
    std::int32_t state = 0;

    const auto leftBoundOk = [&](qsizetype start, bool arabicInitial) {
        qsizetype p = start;
        qsizetype length = 1;
        while (p > 0 && isIgnorable(codePointBefore(text, p, length))) {
            p -= length;
        }
        if (p == 0 || !isWordChar(codePointBefore(text, p, length))) {
            return true;
        }
        if (!arabicInitial) {
            return false;
        }
        // The letters glued in front must be a clitic prefix as a whole.
        QString letters;
        qsizetype q = p;
        while (q > 0) {
            const char32_t c = codePointBefore(text, q, length);
            if (!isWordChar(c) && !isMark(c)) {
                break;
            }
            q -= length;
        }
        for (qsizetype k = q; k < p;) {
            const char32_t c = codePointAt(text, k, length);
            if (!isMark(c) && !isIgnorable(c)) {
                letters.append(QStringView(text).mid(k, length));
            }
            k += length;
        }
        return isCliticPrefix(letters);
    };

    const QChar* units = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        const qsizetype at = i;
        const char16_t u = units[i].unicode();
        std::uint32_t symbol = 0;
        if (QChar::isSurrogate(u)) {
            qsizetype length = 1;
            const char32_t c = codePointAt(text, i, length);
            i += length;
            if (c >= kBmp) {
                const auto it = otherSymbol_.find(QChar::toCaseFolded(c));
                symbol = it == otherSymbol_.end() ? 0 : it->second;
            }
        } else {
            ++i;
            symbol = unitSymbol_[u];
            if (symbol == kSkip) {
                continue;
            }
        }
        state = symbol == 0 ? 0 : state == 0 ? rootNext_[symbol] : step(state, symbol);
        starts[count & mask] = at;
        ++count;
        for (std::int32_t o = nodes_[size_t(state)].output; o > 0;
             o = nodes_[size_t(nodes_[size_t(o)].fail)].output) {
            const Node& node = nodes_[size_t(o)];
            const qsizetype start = starts[(count - size_t(node.depth)) & mask];
            qsizetype end = i;
            while (end < text.size()) {
                qsizetype next = 1;
                if (!isIgnorable(codePointAt(text, end, next))) {
                    break;
                }
                end += next;
            }
            qsizetype next = 1;
            if (end < text.size() && isWordChar(codePointAt(text, end, next))) {
                continue;
            }
            if (leftBoundOk(start, node.arabicInitial)) {
                spans.append(Span{start, end});
            }
        }
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        return a.start != b.start ? a.start < b.start : a.end > b.end;
    });
    return spans;
}
