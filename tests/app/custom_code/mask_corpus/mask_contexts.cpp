#include "mask_contexts.h"

#include "mask_corpus.h"

#include <algorithm>
#include <functional>

namespace mask_contexts {

using corpus_text::Rng;

QString Side::text() const {
    QString out;
    for (const Piece& p : pieces) {
        out += p.text;
    }
    return out;
}

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// Invisible and direction marks people's editors leave around values: direction marks,
// isolates and embeddings, the byte-order mark, the zero-width space.
const QStringList& boundaryMarks() {
    static const QStringList marks = {QString(QChar(0x200F)), QString(QChar(0x200E)), QString(QChar(0x061C)),
                                      QString(QChar(0xFEFF)), QString(QChar(0x200B)), QString(QChar(0x2066)),
                                      QString(QChar(0x2067)), QString(QChar(0x2068)), QString(QChar(0x2069)),
                                      QString(QChar(0x202A)), QString(QChar(0x202B)), QString(QChar(0x202C)),
                                      QString(QChar(0x202D)), QString(QChar(0x202E))};
    return marks;
}

const QStringList& kinds() {
    static const QStringList k = {"PHONE_UAE", "PHONE_INTL", "CARD", "EMIRATES_ID", "IBAN", "EMAIL", "NAME"};
    return k;
}

// Values of every kind to stand in a context, drawn once.
const std::vector<mask_corpus::PlainValue>& contextValues() {
    static const std::vector<mask_corpus::PlainValue> values = mask_corpus::plainValues(0xC0E7E47u, 6);
    return values;
}

QString someValue(Rng& rng, const QString& kind) {
    if (kind == "NAME") {
        return mask_corpus::maskWordPool().at(rng.below(int(mask_corpus::maskWordPool().size())));
    }
    std::vector<QString> pool;
    for (const mask_corpus::PlainValue& v : contextValues()) {
        if (v.kind == kind) {
            pool.push_back(v.text);
        }
    }
    return rng.pick(pool);
}

QString number(Rng& rng) {
    return rng.digits(1 + rng.below(6));
}

Side side(const QString& family, std::initializer_list<Piece> pieces) {
    return Side{family, std::vector<Piece>(pieces)};
}

// What stands before a value.
std::vector<Side> prefixes(Rng& rng, bool forName) {
    std::vector<Side> out;
    const QStringList marks = {".", ")", ":", "-", "/"};
    const QStringList gaps = {" ", "\t", "\n", "\r\n", ""};
    for (const QString& mark : marks) {
        for (const QString& gap : gaps) {
            out.push_back(side("list-number", {{number(rng) + mark + gap}}));
        }
    }
    for (const QString gap : {" ", "\t", "\n"}) {
        out.push_back(side("hash-number", {{"#" + number(rng) + gap}}));
    }
    for (const QString gap : {" ", "\t", "\n", "  ", "\r\n"}) {
        out.push_back(side("number", {{number(rng) + gap}}));
    }
    out.push_back(side("amount", {{"Total was " + rng.digitsNoLeadingZero(3) + ". "}}));
    out.push_back(side("amount", {{"AED " + rng.digitsNoLeadingZero(1) + "," + rng.digits(3) + ".50 "}}));
    out.push_back(side("amount", {{rng.digitsNoLeadingZero(1) + " " + rng.digits(3) + ",00\t"}}));
    out.push_back(side("amount", {{"USD " + rng.digitsNoLeadingZero(4) + ": "}}));
    out.push_back(side("date", {{"14/12/2026. "}}));
    out.push_back(side("date", {{"2026-12-" + QString::number(10 + rng.below(19)) + " "}}));
    out.push_back(side("date", {{QString::number(10 + rng.below(19)) + ".12.2026\t"}}));
    out.push_back(side("date", {{"on 14-12-2026: "}}));
    out.push_back(side("date", {{QString::number(10 + rng.below(13)) + ":30 "}}));
    out.push_back(side("room", {{"Room " + rng.digitsNoLeadingZero(1 + rng.below(3)) + " "}}));
    out.push_back(side("room", {{"PO Box " + rng.digitsNoLeadingZero(5) + " "}}));
    out.push_back(side("room", {{u8("ص.ب ") + rng.digitsNoLeadingZero(5) + " "}}));
    out.push_back(side("room", {{u8("غرفة ") + rng.digitsNoLeadingZero(2) + " "}}));
    for (const QString& kind : kinds()) {
        for (const QString gap : {" ", "/", "\t", "\n", ", ", " / ", ""}) {
            const QString g = QString(gap).isEmpty()
                                  ? boundaryMarks().at(rng.below(int(boundaryMarks().size())))
                                  : QString(gap);
            out.push_back(side("value", {{someValue(rng, kind), true}, {g}}));
        }
    }
    for (const QString& mark : boundaryMarks()) {
        out.push_back(side("mark", {{mark}}));
        out.push_back(side("mark", {{number(rng) + mark}}));
        out.push_back(side("mark", {{(rng.chance(50) ? u8("رقمي") : QStringLiteral("Contact")) + mark}}));
    }
    for (const QString s : {"", " ", "\t", "\n", "\r\n"}) {
        out.push_back(side("space", {{s}}));
    }
    for (const QString w : {"Call ", "Contacts:\n", "Name\t"}) {
        out.push_back(side("word", {{w}}));
    }
    for (const char* w : {"رقمي ", "هاتفي: ", "قال، ", "الاسم\t"}) {
        out.push_back(side("word", {{u8(w)}}));
    }
    if (!forName) {
        // Arabic typed against the value without a space.
        for (const char* w : {"رقمي", "هو"}) {
            out.push_back(side("word-glued", {{u8(w)}}));
        }
    }
    return out;
}

// What stands after a value.
std::vector<Side> suffixes(Rng& rng, bool forName) {
    std::vector<Side> out;
    const QStringList ends = {"", ".", ")", ":"};
    for (const QString joiner : {" ", "\t", "\n", ". ", ", ", "/", " - ", "-", ": ", ") ", " #", ".", ":"}) {
        out.push_back(side("list-number", {{joiner + number(rng) + ends.at(rng.below(4))}}));
    }
    for (const QString gap : {" ", "\t", "\n", "  "}) {
        out.push_back(side("number", {{gap + number(rng)}}));
    }
    out.push_back(side("amount", {{" AED " + rng.digitsNoLeadingZero(1) + "," + rng.digits(3) + ".50"}}));
    out.push_back(side("amount", {{" " + rng.digitsNoLeadingZero(3) + "."}}));
    out.push_back(side("amount", {{"\t" + rng.digitsNoLeadingZero(1) + " " + rng.digits(3) + ",00"}}));
    out.push_back(side("date", {{" 14/12/2026"}}));
    out.push_back(side("date", {{" on 2026-12-" + QString::number(10 + rng.below(19))}}));
    out.push_back(side("date", {{"\t" + QString::number(10 + rng.below(19)) + ".12.2026"}}));
    out.push_back(side("date", {{" " + QString::number(10 + rng.below(13)) + ":30"}}));
    out.push_back(side("date", {{" 12/27"}}));
    for (const QString& kind : kinds()) {
        for (const QString gap : {" ", "/", "\t", "\n", ", ", " / ", ""}) {
            const QString g = QString(gap).isEmpty()
                                  ? boundaryMarks().at(rng.below(int(boundaryMarks().size())))
                                  : QString(gap);
            out.push_back(side("value", {{g}, {someValue(rng, kind), true}}));
        }
    }
    for (const QString& mark : boundaryMarks()) {
        out.push_back(side("mark", {{mark}}));
        out.push_back(side("mark", {{mark + number(rng)}}));
        out.push_back(side("mark", {{mark + (rng.chance(50) ? u8("شكرا") : QStringLiteral("Thanks"))}}));
    }
    for (const QString s : {"", " ", "\t", "\n", "\r\n"}) {
        out.push_back(side("space", {{s}}));
    }
    for (const QString w : {" Thanks", " is my number", "\tDubai", "\nRegards"}) {
        out.push_back(side("word", {{w}}));
    }
    for (const char* w : {" شكرا", " فقط", "\tدبي"}) {
        out.push_back(side("word", {{u8(w)}}));
    }
    for (const char* p : {"،", "؛", "؟", "، شكرا", "؛ تمام", "؟\n", ".", ",", "!", ")", "…"}) {
        out.push_back(side("punctuation", {{u8(p)}}));
    }
    if (!forName) {
        for (const char* w : {"شكرا", "وشكرا"}) {
            out.push_back(side("word-glued", {{u8(w)}}));
        }
    }
    return out;
}

// Every prefix context with a drawn suffix, and every suffix context with a drawn prefix.
void addCases(std::vector<Case>& out, Rng& rng, const QString& kind, const QString& value) {
    const bool name = kind == "NAME";
    const std::vector<Side> before = prefixes(rng, name);
    const std::vector<Side> after = suffixes(rng, name);
    for (const Side& p : before) {
        out.push_back(Case{kind, value, p, after[size_t(rng.below(int(after.size())))], true});
    }
    for (const Side& s : after) {
        out.push_back(Case{kind, value, before[size_t(rng.below(int(before.size())))], s, false});
    }
}

bool isDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}

QString digitsOf(const QString& s) {
    QString out;
    for (QChar c : s) {
        if (isDigit(c)) {
            out += c;
        }
    }
    return out;
}

bool luhn(const QString& digits) {
    int sum = 0;
    for (qsizetype k = 0; k < digits.size(); ++k) {
        int d = digits.at(digits.size() - 1 - k).unicode() - '0';
        if (k % 2 == 1) {
            d = d * 2 > 9 ? d * 2 - 9 : d * 2;
        }
        sum += d;
    }
    return sum % 10 == 0;
}

bool isBoundaryMark(QChar c) {
    return boundaryMarks().contains(QString(c));
}

// The digits of the context standing right next to the value, with only separators or marks
// between them and the value: [from, to) in the text, or an empty range.
std::pair<qsizetype, qsizetype> adjacentDigits(const QString& text, qsizetype edge, bool before,
                                               QString& between) {
    const auto separator = [&](QChar c) {
        return c == ' ' || c == '-' || c == '.' || c == '/' || c == '\t' || c == '\n' || c == '\r' ||
               isBoundaryMark(c);
    };
    between.clear();
    if (before) {
        qsizetype k = edge;
        while (k > 0 && separator(text.at(k - 1))) {
            between.prepend(text.at(--k));
        }
        const qsizetype to = k;
        while (k > 0 && isDigit(text.at(k - 1))) {
            --k;
        }
        return {k, to};
    }
    qsizetype k = edge;
    while (k < text.size() && separator(text.at(k))) {
        between.append(text.at(k++));
    }
    const qsizetype from = k;
    while (k < text.size() && isDigit(text.at(k))) {
        ++k;
    }
    return {from, k};
}

// Whether the context's digits next to the value, read with the value's digits, make another
// valid value: a card (digits of any value with a card's length and checksum), an Emirates ID,
// a UAE number, a longer international number, a UAE number with its country code before it. Then the two
// readings cannot be told apart, and masking the context's digits along with the value is the reading that
// leaves the value hidden.
bool joinedReading(const Case& c, const QString& context, const QString& between, bool before) {
    const QString v = digitsOf(c.value);
    if (context.isEmpty() || v.isEmpty()) {
        return false;
    }
    {
        const QString all = before ? context + v : v + context;
        const qsizetype split = before ? context.size() : v.size();
        for (qsizetype a = 0; a < all.size(); ++a) {
            for (qsizetype len = 13; len <= 19 && a + len <= all.size(); ++len) {
                if (a < split && a + len > split && luhn(all.mid(a, len))) {
                    return true;
                }
            }
        }
    }
    {
        // An Emirates ID: 784 and twelve digits more.
        const QString all = before ? context + v : v + context;
        const qsizetype split = before ? context.size() : v.size();
        for (qsizetype a = 0; a + 15 <= all.size(); ++a) {
            if (a < split && a + 15 > split && all.mid(a, 3) == "784") {
                return true;
            }
        }
    }
    {
        // A UAE number: 0, a mobile code (5 and a digit) or an area code, seven digits.
        const QString all = before ? context + v : v + context;
        const qsizetype split = before ? context.size() : v.size();
        for (qsizetype a = 0; a + 9 <= all.size(); ++a) {
            if (all.at(a) != '0') {
                continue;
            }
            const QChar code = all.at(a + 1);
            const qsizetype length = code == '5' ? 10 : QString("234679").contains(code) ? 9 : 0;
            if (length > 0 && a + length <= all.size() && a < split && a + length > split) {
                return true;
            }
        }
    }
    if (c.kind == "PHONE_INTL") {
        // A line break too: a number wrapped onto the next line is read whole, and its wrapped
        // last digits cannot be told from a short number on that line ("+49 30 66070525\n1").
        QString plain = between;
        plain.removeIf([](QChar ch) { return isBoundaryMark(ch); });
        return !before &&
               (plain == " " || plain == "-" || plain == "\n" || plain == "\r\n" || plain.isEmpty()) &&
               v.size() + context.size() <= 15;
    }
    if (c.kind == "PHONE_UAE") {
        return before && context.endsWith("971") && c.value.startsWith('0');
    }
    return false;
}

// A character of an address's local part: the address standard's atext and the dot.
bool isLocalChar(QChar c) {
    const char16_t u = c.unicode();
    return (u < 0x80 && QChar(u).isLetterOrNumber()) || QStringView(u"._%+-!#$&'*/=?^`{|}~").contains(c);
}

} // namespace

const QStringList& maskWords() {
    static const QStringList words = mask_corpus::maskWordPool();
    return words;
}

std::vector<Case> valueCases(std::uint64_t seed, int perKind) {
    std::vector<Case> out;
    Rng rng(corpus_text::mix(seed, 1));
    for (const mask_corpus::PlainValue& v : mask_corpus::plainValues(seed, perKind)) {
        addCases(out, rng, v.kind, v.text);
    }
    return out;
}

std::vector<Case> wordCases(std::uint64_t seed) {
    std::vector<Case> out;
    Rng rng(corpus_text::mix(seed, 2));
    for (const QString& word : maskWords()) {
        addCases(out, rng, "NAME", word);
    }
    return out;
}

Case randomCase(Rng& rng) {
    const QString kind = kinds().at(rng.below(int(kinds().size())));
    QString value;
    if (kind == "NAME") {
        value = someValue(rng, kind);
    } else {
        const std::vector<mask_corpus::PlainValue> drawn = mask_corpus::plainValues(rng.next(), 1);
        for (const mask_corpus::PlainValue& v : drawn) {
            if (v.kind == kind) {
                value = v.text;
            }
        }
    }
    const std::vector<Side> before = prefixes(rng, kind == "NAME");
    const std::vector<Side> after = suffixes(rng, kind == "NAME");
    return Case{kind, value, rng.pick(before), rng.pick(after), rng.chance(50)};
}

Verdict judge(const Case& c, const QString& masked, const QHash<QString, QString>& values) {
    Verdict v;
    const QString text = c.text();
    std::vector<bool> replaced;
    if (!mask_corpus::replacedUnits(text, masked, values, replaced)) {
        return Verdict{false, false, "the masked text is not the text with placeholders in it"};
    }
    const qsizetype start = c.prefix.text().size();
    const qsizetype end = start + c.value.size();
    int run = 0;
    for (qsizetype u = start; u < end && v.valueMasked; ++u) {
        const QChar ch = text.at(u);
        if (ch.isLetter() && !replaced[size_t(u)]) {
            v.valueMasked = false;
            v.why = "a letter of the value stays";
        } else if (isDigit(ch)) {
            run = replaced[size_t(u)] ? 0 : run + 1;
            if (run >= 4) {
                v.valueMasked = false;
                v.why = "four digits of the value stay";
            }
        }
    }
    // Context text that may go along with the value: a value of its own, digits that read with
    // the value's digits as another value of its kind, or the start of an address glued to it.
    std::vector<bool> mayGo(size_t(text.size()), false);
    qsizetype at = 0;
    for (const Side* s : {&c.prefix, &c.suffix}) {
        for (const Piece& p : s->pieces) {
            for (qsizetype u = 0; u < p.text.size(); ++u) {
                mayGo[size_t(at + u)] = p.value;
            }
            at += p.text.size();
        }
        if (s == &c.prefix) {
            at += c.value.size();
        }
    }
    QString between;
    const auto [pFrom, pTo] = adjacentDigits(text, start, true, between);
    if (joinedReading(c, text.mid(pFrom, pTo - pFrom), between, true)) {
        std::fill(mayGo.begin() + pFrom, mayGo.begin() + pTo, true);
    }
    const auto [sFrom, sTo] = adjacentDigits(text, end, false, between);
    if (joinedReading(c, text.mid(sFrom, sTo - sFrom), between, false)) {
        std::fill(mayGo.begin() + sFrom, mayGo.begin() + sTo, true);
    }
    if (c.kind == "EMAIL") {
        // An address reads on across an invisible mark: what is glued before it may be its start.
        for (qsizetype u = start; u > 0 && (isLocalChar(text.at(u - 1)) || isBoundaryMark(text.at(u - 1)));
             --u) {
            mayGo[size_t(u - 1)] = true;
        }
    }
    for (qsizetype u = 0; u < text.size() && v.contextKept; ++u) {
        if ((u < start || u >= end) && replaced[size_t(u)] && !mayGo[size_t(u)] &&
            text.at(u).isLetterOrNumber()) {
            v.contextKept = false;
            v.why = QStringLiteral("the context's own text was masked");
        }
    }
    return v;
}

} // namespace mask_contexts
