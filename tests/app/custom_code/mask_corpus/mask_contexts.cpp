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

// Numbers people write beside a value: a count or list number, amounts with grouping and
// decimals, dates, a month and year, a time, a year, a code of "00" and two digits.
std::vector<QString> neighbourNumbers(Rng& rng) {
    const QString day = QString::number(10 + rng.below(19));
    const QString month = QString::number(10 + rng.below(3));
    return {rng.digitsNoLeadingZero(1 + rng.below(3)),
            rng.digitsNoLeadingZero(1) + " " + rng.digits(3) + ",00",
            rng.digitsNoLeadingZero(1) + "," + rng.digits(3) + ".50",
            rng.digitsNoLeadingZero(3) + ".75",
            month + "/" + QString::number(25 + rng.below(10)),
            day + "/" + month + "/2026",
            "2026-" + month + "-" + day,
            day + "." + month + ".2026",
            QString::number(10 + rng.below(13)) + ":" + QString::number(10 + rng.below(50)),
            "20" + rng.digits(2),
            "00" + rng.digits(2)};
}

// A few of them, drawn anew for every gap (enough beside a name, which takes no digits).
std::vector<QString> someNeighbours(Rng& rng) {
    std::vector<QString> all = neighbourNumbers(rng);
    for (size_t k = 0; k < 3; ++k) {
        std::swap(all[k], all[k + size_t(rng.below(int(all.size() - k)))]);
    }
    all.resize(3);
    return all;
}

// The gaps that set a neighbour apart from a value: a tab (a table's next cell), doubled
// spaces, a line break, a spaced dash, a dash at the end of a line, a slash.
const QStringList& looseGaps() {
    static const QStringList gaps = {"\t",           "  ",  "   ",   "\n", "\r\n", " - ",
                                     u8(" \u2013 "), "-\n", "-\r\n", "/",  " / ",  "\t\t"};
    return gaps;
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
    for (const QString& gap : looseGaps()) {
        for (const QString& neighbour : forName ? someNeighbours(rng) : neighbourNumbers(rng)) {
            out.push_back(side("neighbour", {{neighbour + gap}}));
        }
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
        // A label joined by a hyphen.
        for (const char* w : {"Visa-", "Tel-", "رقم-"}) {
            out.push_back(side("dash-glued", {{u8(w)}}));
        }
    }
    // A list's bullet written against the value.
    for (const QString w : {"-", "\n-", "- "}) {
        out.push_back(side("dash-glued", {{w}}));
    }
    // Brackets and quotes around it (the other side is drawn).
    for (const char* w : {"(", "Driver (", "[", "«", "\"", "(\u200F"}) {
        out.push_back(side("bracket", {{u8(w)}}));
    }
    return out;
}

// What stands after a value (lettersGlued: a number's, which letters may touch).
std::vector<Side> suffixes(Rng& rng, bool forName, bool lettersGlued) {
    std::vector<Side> out;
    const QStringList ends = {"", ".", ")", ":"};
    for (const QString joiner : {" ", "\t", "\n", ". ", ", ", "/", " - ", "-", ": ", ") ", " #", ".", ":"}) {
        out.push_back(side("list-number", {{joiner + number(rng) + ends.at(rng.below(4))}}));
    }
    for (const QString gap : {" ", "\t", "\n", "  "}) {
        out.push_back(side("number", {{gap + number(rng)}}));
    }
    for (const QString& gap : looseGaps()) {
        for (const QString& neighbour : forName ? someNeighbours(rng) : neighbourNumbers(rng)) {
            out.push_back(side("neighbour", {{gap + neighbour}}));
        }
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
    if (lettersGlued) {
        // Letters typed right after a number: an extension, a word, a language's name, an
        // Arabic letter. The number ends where its digits end.
        for (const char* w : {"x204", "ext204", "ok", "C++", "x1", "ب", "pls"}) {
            out.push_back(side("letters-glued", {{u8(w)}}));
        }
    }
    for (const char* w : {")", ").", "]", "»", "\"", "\u200F)"}) {
        out.push_back(side("bracket", {{u8(w)}}));
    }
    return out;
}

// The kinds that are numbers (an address or a name takes letters glued to it in).
bool isNumber(const QString& kind) {
    return kind != "EMAIL" && kind != "NAME";
}

// Every prefix context with a drawn suffix, and every suffix context with a drawn prefix.
void addCases(std::vector<Case>& out, Rng& rng, const QString& kind, const QString& value) {
    const bool name = kind == "NAME";
    const std::vector<Side> before = prefixes(rng, name);
    const std::vector<Side> after = suffixes(rng, name, isNumber(kind));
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

// Whether the context's digits [from, to) go on, past one character of a number's punctuation,
// into more digits on their far side from the value: the hour of a time ("17:57"), the day of a
// date ("16/12/2026"), the first digits of an amount ("2 915,00"). They are then part of a
// number of their own, not the wrapped end of the value.
bool goesOn(const QString& text, qsizetype from, qsizetype to, bool before) {
    const auto punctuation = [](QChar c) { return QStringView(u" .,:/-").contains(c); };
    if (before) {
        return from >= 2 && punctuation(text.at(from - 1)) && isDigit(text.at(from - 2));
    }
    return to + 1 < text.size() && punctuation(text.at(to)) && isDigit(text.at(to + 1));
}

// Whether the context's digits next to the value, read with the value's digits, make another
// valid value: a card (digits of any value with a card's length and checksum), an Emirates ID,
// a UAE number, a longer international number, a UAE number with its country code before it. Then the two
// readings cannot be told apart, and masking the context's digits along with the value is the reading that
// leaves the value hidden. ownNumber: the context's digits go on into a number of their own.
bool joinedReading(const Case& c, const QString& context, const QString& between, bool before,
                   bool ownNumber) {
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
        // A line break too (after a hyphen where a word was broken): a number wrapped onto the
        // next line is read whole, and its wrapped last digits cannot be told from a short
        // number that stands alone on that line ("+49 30 66070525\n1"). An international number
        // has at most fifteen digits, its "00" not counted.
        QString plain = between;
        plain.removeIf([](QChar ch) { return isBoundaryMark(ch); });
        const qsizetype digits = v.size() - (v.startsWith("00") ? 2 : 0);
        return !before && !ownNumber &&
               (plain == " " || plain == "-" || plain == "\n" || plain == "\r\n" || plain == "-\n" ||
                plain == "-\r\n" || plain.isEmpty()) &&
               digits + context.size() <= 15;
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

// Names listed in both scripts: their parts sound alike, and not every part is listed alone.
const std::vector<std::pair<QString, QString>>& bothScripts() {
    static const std::vector<std::pair<QString, QString>> pairs = {{"Fatima Al Zaabi", u8("فاطمة الزعابي")},
                                                                   {"Layla Farouk", u8("ليلى فاروق")},
                                                                   {"Hessa Al Qasimi", u8("حصة القاسمي")},
                                                                   {"Omar Haddad", u8("عمر حداد")}};
    return pairs;
}

} // namespace

const QStringList& maskWords() {
    static const QStringList words = [] {
        QStringList w = mask_corpus::maskWordPool();
        for (const auto& [latin, arabic] : bothScripts()) {
            w << latin << arabic;
        }
        return w;
    }();
    return words;
}

const QStringList& ordinaryMaskWords() {
    static const QStringList words = maskWords() +
                                     QStringList{"Mark", "Hope", "Rose", "Grace", "Will", "Joy"} +
                                     QStringList{u8("أمل"),  u8("نور"),  u8("سعيد"), u8("كريم"),
                                                 u8("سالم"), u8("أمين"), u8("عادل"), u8("جميلة")};
    return words;
}

std::vector<Case> mixedScriptCases(std::uint64_t seed) {
    std::vector<Case> out;
    Rng rng(corpus_text::mix(seed, 3));
    for (const auto& [latin, arabic] : bothScripts()) {
        QStringList l = latin.split(' ');
        if (l.size() > 2 && l.at(l.size() - 2) == "Al") {
            const QString family = l.takeLast();
            l.last() += " " + family;
        }
        const QStringList a = arabic.split(' ');
        addCases(out, rng, "NAME", l.first() + " " + a.last());
        addCases(out, rng, "NAME", a.first() + " " + l.last());
    }
    return out;
}

namespace {

// A plural ending as English writes it.
QString plural(const QString& word) {
    const QString lower = word.toLower();
    const bool es = lower.endsWith('s') || lower.endsWith('x') || lower.endsWith('z') ||
                    lower.endsWith("ch") || lower.endsWith("sh");
    return lower + (es ? "es" : "s");
}

bool isListed(const QString& fragment) {
    return std::any_of(ordinaryMaskWords().begin(), ordinaryMaskWords().end(),
                       [&](const QString& w) { return w.compare(fragment, Qt::CaseInsensitive) == 0; });
}

} // namespace

std::vector<OrdinaryCase> ordinaryCases(std::uint64_t seed) {
    Rng rng(corpus_text::mix(seed, 4));
    const std::vector<QString> before = {"", "Note: ", u8("قال: "), "\n", "1. ", u8("شكرا ")};
    const std::vector<QString> after = {"", ".", " today", u8("، شكرا"), "\n", "?"};
    std::vector<OrdinaryCase> out;
    const auto add = [&](const QString& family, const QString& word, const QString& lead,
                         const QString& words, const QString& tail) {
        const QString head = rng.pick(before) + lead;
        out.push_back(OrdinaryCase{family, word, head + words + tail + rng.pick(after), head.size(),
                                   head.size() + words.size()});
    };
    for (const QString& word : ordinaryMaskWords()) {
        // A space inside a part, at every place between two of its letters.
        const QStringList parts = word.split(' ');
        for (qsizetype p = 0; p < parts.size(); ++p) {
            const QString& part = parts.at(p);
            for (qsizetype k = 1; k < part.size(); ++k) {
                const QString left = part.left(k);
                const QString right = part.mid(k);
                if (isListed(left) || isListed(right)) {
                    continue;
                }
                const QString lead = QStringList(parts.mid(0, p)).join(' ');
                const QString tail = QStringList(parts.mid(p + 1)).join(' ');
                add("split", word, lead.isEmpty() ? lead : lead + " ", left + " " + right,
                    tail.isEmpty() ? tail : " " + tail);
            }
        }
        // The plural of a one-part Latin name in small letters.
        if (parts.size() == 1 && word.at(0).unicode() < 0x0250) {
            add("plural", word, rng.pick(std::vector<QString>{"full ", "the ", "two ", "all "}), plural(word),
                rng.pick(std::vector<QString>{" in the garden", "", " were given"}));
        }
    }
    // Arabic set expressions and accusatives of words that are given names too.
    static const std::vector<std::pair<const char*, const char*>> expressions = {
        {"حمد", "الحمد لله"},         {"حمد", "الحمد لله رب العالمين"},
        {"حمد", "لله الحمد"},         {"حمد", "حمداً لله على السلامة"},
        {"حمد", "فالحمد لله"},        {"كريم", "رمضان الكريم"},
        {"كريم", "القرآن الكريم"},    {"كريم", "الشهر الكريم"},
        {"كريم", "الضيف الكريم"},     {"سعيد", "العام السعيد"},
        {"سعيد", "عيد الفطر السعيد"}, {"سعيد", "عاش سعيداً"},
        {"سعيد", "الحظ السعيد"},      {"سعيد", "عاماً سعيداً"},
        {"أمل", "أملاً في النجاح"},    {"أمل", "خيبة الأمل"},
        {"أمل", "بصيص الأمل"},        {"نور", "صباح النور"},
        {"نور", "مساء النور"},        {"نور", "رأى النور"},
        {"سالم", "عاد سالماً"},        {"أمين", "البلد الأمين"},
        {"عادل", "الحكم العادل"},     {"جميلة", "المدينة الجميلة"}};
    for (const auto& [word, text] : expressions) {
        add("expression", u8(word), "", u8(text), "");
    }
    return out;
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
    const std::vector<Side> after = suffixes(rng, kind == "NAME", isNumber(kind));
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
    if (joinedReading(c, text.mid(pFrom, pTo - pFrom), between, true, goesOn(text, pFrom, pTo, true))) {
        std::fill(mayGo.begin() + pFrom, mayGo.begin() + pTo, true);
    }
    const auto [sFrom, sTo] = adjacentDigits(text, end, false, between);
    if (joinedReading(c, text.mid(sFrom, sTo - sFrom), between, false, goesOn(text, sFrom, sTo, false))) {
        std::fill(mayGo.begin() + sFrom, mayGo.begin() + sTo, true);
    }
    if (c.kind == "EMAIL") {
        // An address reads on across an invisible mark: what is glued before it may be its start.
        for (qsizetype u = start; u > 0 && (isLocalChar(text.at(u - 1)) || isBoundaryMark(text.at(u - 1)));
             --u) {
            mayGo[size_t(u - 1)] = true;
        }
    }
    // Brackets and quotes of the context stay outside the value too.
    const auto kept = [](QChar ch) {
        return ch.isLetterOrNumber() || QStringView(u"()[]{}«»\"").contains(ch);
    };
    for (qsizetype u = 0; u < text.size() && v.contextKept; ++u) {
        if ((u < start || u >= end) && replaced[size_t(u)] && !mayGo[size_t(u)] && kept(text.at(u))) {
            v.contextKept = false;
            v.why = QStringLiteral("the context's own text was masked");
        }
    }
    return v;
}

} // namespace mask_contexts
