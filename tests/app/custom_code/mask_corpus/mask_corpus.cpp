/*
 * Generates the labelled corpus for the masking tests, giving the same items for the same seed.
 * rows() lists every kind and axis, and generate() gives each row and index its own Rng and calls
 * makeItem. makeItem has focusFor build a Focus (the value as Sig, Sep and Fix tokens, with its
 * glue, wrappers and carrier hints) and has writeCarrier write a carrier template through a
 * Builder, which records the value and each look-alike as spans. markWordLookAlikes then adds
 * ordinary words that hold a listed name, and toJsonLine writes the item with its spans.
 * plainValues and maskWordPool supply bare values and names.
 */
#include "mask_corpus.h"

#include "corpus_text.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <utility>

namespace mask_corpus {

using namespace corpus_text;

namespace {

// Turns UTF-8 literals, Arabic ones included, into a QStringList in the order given. utf8Vec below
// does the same into a std::vector, the form rng.pick takes.
QStringList utf8List(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* s : items) {
        out.append(QString::fromUtf8(s));
    }
    return out;
}

std::vector<QString> utf8Vec(std::initializer_list<const char*> items) {
    std::vector<QString> out;
    for (const char* s : items) {
        out.push_back(QString::fromUtf8(s));
    }
    return out;
}

// ---- the values of each kind ---------------------------------------------------------------

// A UAE number: the national significant number without trunk or country code.
struct UaeNumber {
    // The national significant number: a two-digit mobile code or a one-digit area code, then
    // seven subscriber digits. That makes nine digits for a mobile and eight for a landline, and
    // the group lists in uaeGroups must add up to these lengths.
    QString nsn;
    // Chooses which layouts uaeGroups offers and whether a one- or two-digit code leads, since the
    // two lengths need different groupings.
    bool mobile = true;
};

// Draws a mobile number, from six codes, seven times in ten; otherwise a landline from six area
// codes. Either way the seven subscriber digits come from digitsNoLeadingZero.
UaeNumber uaeNumber(Rng& rng) {
    if (rng.chance(70)) {
        static const std::vector<QString> codes = {"50", "52", "54", "55", "56", "58"};
        return {rng.pick(codes) + rng.digitsNoLeadingZero(7), true};
    }
    static const std::vector<QString> areas = {"2", "3", "4", "6", "7", "9"};
    return {rng.pick(areas) + rng.digitsNoLeadingZero(7), false};
}

// How the part before the groups is written, as uaeToks renders each value. Local glues a trunk 0
// to the code, Plus gives "+971", DoubleZero "00971", Bare "971", PlusTrunk "+971 (0)", ParenPlus
// "(+971)" and PlusSpace "+ 971".
enum class UaePrefix { Local, Plus, DoubleZero, Bare, PlusTrunk, ParenPlus, PlusSpace };

// The groups a UAE number is written in, after its prefix: the code first.
std::vector<int> uaeGroups(Rng& rng, bool mobile, bool varied) {
    // Without variation the usual grouping is the code, three digits, then four. Every layout
    // below sums to nine for mobiles and eight for landlines, which uaeToks relies on to use up
    // nsn exactly.
    if (!varied) {
        return mobile ? std::vector<int>{2, 3, 4} : std::vector<int>{1, 3, 4};
    }
    // Varied mobile layouts: the standard one, code plus seven, all nine together, or two splits
    // into pairs. The landline list mirrors these for the one-digit area code.
    if (mobile) {
        static const std::vector<std::vector<int>> layouts = {
            {2, 3, 4}, {2, 7}, {9}, {2, 3, 2, 2}, {2, 2, 2, 3}};
        return rng.pick(layouts);
    }
    static const std::vector<std::vector<int>> layouts = {{1, 3, 4}, {1, 7}, {8}, {1, 3, 2, 2}};
    return rng.pick(layouts);
}

// Tokens of a UAE number. sep is the separator between groups (and after the country code).
Toks uaeToks(const UaeNumber& n, UaePrefix prefix, const std::vector<int>& groups, const QString& sep,
             bool parenCode) {
    // The country code and the groups go in as Sig tokens, whose characters the Builder records as
    // the value's significant positions. "+", "00", "(0)" and brackets are Fix, and separators are
    // Sep, so separator axes rewrite only the gaps. Example: nsn 501234567, Plus, groups {2,3,4}
    // and sep " " give "+971 50 123 4567".
    Toks t;
    bool trunkInCode = false;
    switch (prefix) {
    case UaePrefix::Local:
        // No country code here: the trunk 0 is prepended to the first group in the loop below, so
        // it becomes part of a Sig token, as in "050".
        trunkInCode = true;
        break;
    case UaePrefix::Plus:
        addFix(t, "+");
        addSig(t, "971");
        addSep(t, sep.isEmpty() ? QString() : sep);
        break;
    case UaePrefix::DoubleZero:
        addFix(t, "00");
        addSig(t, "971");
        addSep(t, sep);
        break;
    case UaePrefix::Bare:
        addSig(t, "971");
        addSep(t, sep);
        break;
    case UaePrefix::PlusTrunk:
        addFix(t, "+");
        addSig(t, "971");
        // An empty sep still gets a space before "(0)". A compact layout therefore reads "+971
        // (0)501234567".
        addSep(t, sep.isEmpty() ? QStringLiteral(" ") : sep);
        addFix(t, "(0)");
        break;
    // As with PlusTrunk, an empty sep becomes one space after the closing bracket, giving "(+971)
    // 501234567" rather than gluing the bracket to the digits.
    case UaePrefix::ParenPlus:
        addFix(t, "(+");
        addSig(t, "971");
        addFix(t, ")");
        addSep(t, sep.isEmpty() ? QStringLiteral(" ") : sep);
        break;
    case UaePrefix::PlusSpace:
        // The space between "+" and 971 is always written, whatever sep is. The separator after
        // the code follows the same empty-means-space rule as the two cases above.
        addFix(t, "+");
        addSep(t, " ");
        addSig(t, "971");
        addSep(t, sep.isEmpty() ? QStringLiteral(" ") : sep);
        break;
    }
    // at walks through nsn one group at a time. A group list summing to less than nsn's length
    // would leave its last digits out of the value.
    qsizetype at = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        if (g > 0) {
            addSep(t, sep);
        }
        QString group = n.nsn.mid(at, groups[g]);
        at += groups[g];
        // The trunk 0 and the brackets apply only to the first group. For example, Local with
        // parenCode writes "(050) 123 4567", with the brackets as Fix around the Sig code.
        if (g == 0) {
            if (trunkInCode) {
                group.prepend(QLatin1Char('0'));
            }
            if (parenCode) {
                addFix(t, "(");
                addSig(t, group);
                addFix(t, ")");
                continue;
            }
        }
        addSig(t, group);
    }
    return t;
}

// An international number outside the UAE: its country code and the usual grouping there.
struct IntlPlan {
    // The country calling code, written as one Sig token right after the prefix.
    QString cc;
    QString lead; // first digits of the national number
    // Group lengths of the national number in the country's own style. Their sum is the national
    // number's full length, which intlNumber fills.
    std::vector<int> groups;
    QString seps;       // one separator character per gap (' ' or '-'); empty: all spaces
    bool trunk = false; // written with "(0)" after the country code in the home style
    // Brackets the first group in the home style only, as in "+1 (2xx) xxx-xxxx".
    bool parenFirst = false;
};

// Twenty-two plans, with several countries appearing more than once. lead fixes the first national
// digits, so {"49","151",{3,8}} gives an eleven-digit national number starting with 151. The seps
// strings apply only in home style.
const std::vector<IntlPlan>& intlPlans() {
    static const std::vector<IntlPlan> plans = {
        {"44", "20", {2, 4, 4}, "", true, false},       {"44", "7", {4, 6}, "", false, false},
        {"1", "", {3, 3, 4}, " -", false, true},        {"1", "", {3, 3, 4}, "--", false, false},
        {"33", "6", {1, 2, 2, 2, 2}, "", false, false}, {"49", "30", {2, 8}, "", true, false},
        {"49", "151", {3, 8}, "", false, false},        {"91", "9", {5, 5}, "", false, false},
        {"966", "5", {2, 3, 4}, "", false, false},      {"20", "10", {2, 4, 4}, "", false, false},
        {"92", "3", {3, 7}, "", false, false},          {"63", "9", {3, 3, 4}, "", false, false},
        {"7", "9", {3, 3, 2, 2}, " --", false, false},  {"86", "13", {3, 4, 4}, "", false, false},
        {"968", "9", {4, 4}, "", false, false},         {"974", "5", {4, 4}, "", false, false},
        {"965", "6", {4, 4}, "", false, false},         {"973", "3", {4, 4}, "", false, false},
        {"962", "7", {1, 4, 4}, "", false, false},      {"90", "5", {3, 3, 2, 2}, "", false, false},
        {"27", "8", {2, 3, 4}, "", false, false},       {"61", "4", {3, 3, 3}, "", false, false},
    };
    return plans;
}

struct IntlNumber {
    IntlPlan plan;
    QString national;
};

// The national number is the lead plus random digits up to the sum of the plan's groups. For
// {"966","5",{2,3,4}} that is "5" followed by eight digits.
IntlNumber intlNumber(Rng& rng) {
    IntlNumber n{rng.pick(intlPlans()), {}};
    int total = 0;
    for (int g : n.plan.groups) {
        total += g;
    }
    n.national = n.plan.lead + rng.digits(total - int(n.plan.lead.size()));
    if (n.plan.lead.isEmpty()) {
        n.national[0] = QChar(u'2' + rng.below(8)); // no 0 or 1 to start a North American area code
    }
    return n;
}

// Prefixes intlToks can write: "+cc", "00cc", "(+cc)", "+cc (0)" through PlusTrunk, and "+ cc"
// with a space after the plus.
enum class IntlPrefix { Plus, DoubleZero, ParenPlus, PlusTrunk, PlusSpace };

// sepOverride decides the separators. A null QString means a space after the code and, in home
// style, the plan's own seps between groups; a non-null string, even an empty one, is used in
// every gap. Plan {"7","9",{3,3,2,2}," --"} in home style gives "+7 9xx xxx-xx-xx", and with "" it
// gives "+79xxxxxxxxx".
Toks intlToks(const IntlNumber& n, IntlPrefix prefix, const QString& sepOverride, bool homeStyle) {
    Toks t;
    const QString firstSep = sepOverride.isNull() ? QStringLiteral(" ") : sepOverride;
    switch (prefix) {
    case IntlPrefix::Plus:
        addFix(t, "+");
        break;
    case IntlPrefix::DoubleZero:
        addFix(t, "00");
        break;
    case IntlPrefix::ParenPlus:
        addFix(t, "(+");
        break;
    case IntlPrefix::PlusTrunk:
    case IntlPrefix::PlusSpace:
        addFix(t, "+");
        break;
    }
    // PlusSpace differs from Plus only by this space between "+" and the country code.
    if (prefix == IntlPrefix::PlusSpace) {
        addSep(t, " ");
    }
    addSig(t, n.plan.cc);
    if (prefix == IntlPrefix::ParenPlus) {
        addFix(t, ")");
    }
    addSep(t, firstSep);
    // "(0)" goes after the separator that follows the code, giving "+49 (0)30 ..." with the
    // default space.
    if (prefix == IntlPrefix::PlusTrunk) {
        addFix(t, "(0)");
    }
    qsizetype at = 0;
    for (size_t g = 0; g < n.plan.groups.size(); ++g) {
        if (g > 0) {
            QString sep = firstSep;
            // Per-gap separators come from plan.seps only in home style with no override. Gap g
            // takes seps[g-1], and later gaps reuse the last character when seps is shorter: " -"
            // on three groups gives a space, then a hyphen.
            if (sepOverride.isNull() && homeStyle && !n.plan.seps.isEmpty()) {
                sep = n.plan.seps.at(qsizetype(std::min(g - 1, size_t(n.plan.seps.size() - 1))));
            }
            addSep(t, sep);
        }
        const QString group = n.national.mid(at, n.plan.groups[g]);
        at += n.plan.groups[g];
        // Only the home style brackets the first group; the other layouts write it bare.
        if (g == 0 && n.plan.parenFirst && homeStyle) {
            addFix(t, "(");
            addSig(t, group);
            addFix(t, ")");
        } else {
            addSig(t, group);
        }
    }
    return t;
}

// Tries the ten check digits in order. The Luhn scheme lets exactly one pass, so the result is
// always one digit longer than body.
QString luhnComplete(QString body) {
    // The check digit that makes body + digit pass the Luhn test.
    for (int d = 0; d <= 9; ++d) {
        if (luhnOk(body + QChar(u'0' + d))) {
            return body + QChar(u'0' + d);
        }
    }
    return body;
}

struct CardNumber {
    // All digits of the card, check digit included, together with the grouping its brand prints
    // them in.
    QString digits;
    std::vector<int> groups;
};

CardNumber cardNumber(Rng& rng) {
    struct Brand {
        QString prefix;
        int length;
        std::vector<int> groups;
    };
    // Each brand gives its leading digits, its total length and its print grouping, and each
    // grouping sums to that length: {4,6,5} for 15, {4,6,4} for 14, {4,4,4,4,3} for 19.
    static const std::vector<Brand> brands = {
        {"4", 16, {4, 4, 4, 4}},    {"51", 16, {4, 4, 4, 4}},    {"55", 16, {4, 4, 4, 4}},
        {"2221", 16, {4, 4, 4, 4}}, {"2720", 16, {4, 4, 4, 4}},  {"34", 15, {4, 6, 5}},
        {"37", 15, {4, 6, 5}},      {"6011", 16, {4, 4, 4, 4}},  {"36", 14, {4, 6, 4}},
        {"35", 16, {4, 4, 4, 4}},   {"62", 19, {4, 4, 4, 4, 3}}, {"4", 13, {4, 4, 5}},
    };
    const Brand& b = rng.pick(brands);
    // The body is one digit short of the length, so that luhnComplete's check digit brings it to
    // full length. For example, "37" plus twelve random digits plus the check digit makes fifteen.
    QString body = b.prefix + rng.digits(b.length - 1 - int(b.prefix.size()));
    return {luhnComplete(body), b.groups};
}

// Writes digits as Sig groups joined by sep. Digits beyond the listed groups form one more group
// after a separator, so {3,4} on a fifteen-digit ID gives groups of 3, 4 and 8.
Toks groupedToks(const QString& digits, const std::vector<int>& groups, const QString& sep) {
    Toks t;
    qsizetype at = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        if (g > 0) {
            addSep(t, sep);
        }
        addSig(t, digits.mid(at, groups[g]));
        at += groups[g];
    }
    if (at < digits.size()) {
        addSep(t, sep);
        addSig(t, digits.mid(at));
    }
    return t;
}

// 784, a four-digit year from 1950 to 2009, seven random digits and a Luhn check digit: fifteen
// digits in all.
QString emiratesId(Rng& rng) {
    const int year = 1950 + rng.below(60);
    return luhnComplete("784" + QString::number(year) + rng.digits(7));
}

// IBANs of countries people in the region deal with; check digits computed (ISO 7064).
QString ibanValue(Rng& rng) {
    struct Plan {
        QString cc;
        QString bban; // a: letter, n: digit, c: letter or digit
    };
    // Each plan's bban pattern is filled one character at a time. AE appears twice, so two draws
    // in sixteen give a UAE IBAN.
    static const std::vector<Plan> plans = {
        {"AE", "nnnnnnnnnnnnnnnnnnn"},        {"AE", "nnnnnnnnnnnnnnnnnnn"},
        {"SA", "nnnnnnnnnnnnnnnnnnnn"},       {"GB", "aaaannnnnnnnnnnnnn"},
        {"DE", "nnnnnnnnnnnnnnnnnn"},         {"FR", "nnnnnnnnnncccccccccccnn"},
        {"EG", "nnnnnnnnnnnnnnnnnnnnnnnnn"},  {"QA", "aaaaccccccccccccccccccccc"},
        {"KW", "aaaacccccccccccccccccccccc"}, {"BH", "aaaacccccccccccccc"},
        {"JO", "aaaannnncccccccccccccccccc"}, {"NL", "aaaannnnnnnnnn"},
        {"PK", "aaaacccccccccccccccc"},       {"CH", "nnnnncccccccccccc"},
        {"ES", "nnnnnnnnnnnnnnnnnnnn"},       {"OM", "nnncccccccccccccccc"},
    };
    const Plan& p = rng.pick(plans);
    QString bban;
    // 'a' always gives a capital letter. 'c' gives a capital one time in four and otherwise a
    // digit, and 'n' gives a digit.
    for (QChar c : p.bban) {
        const char16_t u = c.unicode();
        if (u == 'a' || (u == 'c' && rng.chance(25))) {
            bban.append(QChar(u'A' + rng.below(26)));
        } else {
            bban.append(QChar(u'0' + rng.below(10)));
        }
    }
    // ibanWithCheck puts the country code and the computed check digits in front of the bban.
    return ibanWithCheck(p.cc, bban);
}

// Every character becomes its own Sig token, so the case and digit axes reach single letters. With
// grouped set, sep goes before every fourth character, giving "AEkk nnnn nnnn ..." with a short
// last group.
Toks ibanToks(const QString& iban, bool grouped, const QString& sep) {
    Toks t;
    for (qsizetype i = 0; i < iban.size(); ++i) {
        if (grouped && i > 0 && i % 4 == 0) {
            addSep(t, sep);
        }
        addSig(t, iban.mid(i, 1));
    }
    return t;
}

// ---- e-mail addresses ----------------------------------------------------------------------

struct Email {
    // The part before the "@", built from a first name, a last name or a role.
    QString local;
    QString domain;
};

// Eight local-part shapes, drawn evenly: first name, first.last, initial.last, first_last,
// first.last with a plus tag, first name with last initial and two digits, a role address, and
// first-last.
Email emailValue(Rng& rng) {
    static const std::vector<QString> firsts = {"layla",  "khalid", "noura", "tarek",  "james", "priya",
                                                "mariam", "hassan", "elena", "yousef", "aisha", "daniel",
                                                "reem",   "faisal", "olga",  "rashid"};
    static const std::vector<QString> lasts = {"haddad", "almazrouei", "nair",      "kowalski", "rahman",
                                               "obrien", "suwaidi",    "fernandes", "qasim",    "lee"};
    static const std::vector<QString> roles = {"accounts.payable", "hr",       "info",      "billing",
                                               "support",          "no-reply", "sales.team"};
    static const std::vector<QString> domains = {
        "gmail.com",        "outlook.com",        "hotmail.com",      "yahoo.com",
        "icloud.com",       "emirates.net.ae",    "eim.ae",           "du.ae",
        "gulfsteel.ae",     "alnoor-trading.com", "uaeu.ac.ae",       "mail.dubai.gov.ae",
        "web.de",           "orange.fr",          "corp.example.org", "desert-rose.co",
        "btinternet.co.uk", "protonmail.ch"};
    const QString f = rng.pick(firsts);
    const QString l = rng.pick(lasts);
    QString local;
    switch (rng.below(8)) {
    case 0:
        local = f;
        break;
    case 1:
        local = f + "." + l;
        break;
    case 2:
        local = f.left(1) + "." + l;
        break;
    case 3:
        local = f + "_" + l;
        break;
    case 4:
        local = f + "." + l + "+" + rng.pick(std::vector<QString>{"news", "invoices", "work"});
        break;
    case 5:
        local = f + l.left(1) + rng.digits(2);
        break;
    case 6:
        local = rng.pick(roles);
        break;
    default:
        local = f + "-" + l;
        break;
    }
    return {local, rng.pick(domains)};
}

// Letters and digits become one Sig token each. Dots, hyphens, underscores, plus signs and the "@"
// are Fix, so later axes can find the "@" and "." tokens and change them without touching any
// letter.
Toks emailToks(const Email& e) {
    Toks t;
    const auto add = [&](const QString& part) {
        for (QChar c : part) {
            if (c.isLetterOrNumber()) {
                addSig(t, QString(c));
            } else {
                addFix(t, QString(c));
            }
        }
    };
    add(e.local);
    addFix(t, "@");
    add(e.domain);
    return t;
}

// ---- names ---------------------------------------------------------------------------------

// A mask word as the user stored it, and the tokens of one way it is written in a text.
struct NameForm {
    QString word;
    Toks toks;
    QString before; // glued in front (a clitic, a title)
    QString after;  // glued behind (a possessive)
};

// Each character is its own token. Letters and combining marks are Sig, whitespace is Sep so
// separator-style axes can swap it, and hyphens, apostrophes and other punctuation are Fix.
Toks latinNameToks(const QString& written) {
    Toks t;
    for (qsizetype i = 0; i < written.size(); ++i) {
        const QChar c = written.at(i);
        if (c.isLetter() || c.isMark()) {
            addSig(t, QString(c));
        } else if (c.isSpace()) {
            addSep(t, QString(c));
        } else {
            addFix(t, QString(c));
        }
    }
    return t;
}

// Arabic names: letters significant; harakat and tatweel decoration; the article of a family
// name ("ال") not private on its own.
Toks arabicNameToks(const QString& written, bool articleFix) {
    Toks t;
    // wordStart is true at the start and after each space, so the article is recognised only where
    // a word begins.
    bool wordStart = true;
    for (qsizetype i = 0; i < written.size(); ++i) {
        const QChar c = written.at(i);
        const char16_t u = c.unicode();
        if (c.isSpace()) {
            addSep(t, QString(c));
            wordStart = true;
            continue;
        }
        // With articleFix, an alef followed by a lam at a word's start becomes two Fix tokens, and
        // i skips past the lam. Without articleFix the same two letters count as the name's own
        // letters.
        if (articleFix && wordStart && u == 0x0627 && i + 1 < written.size() &&
            written.at(i + 1).unicode() == 0x0644) {
            addFix(t, QString(c));
            addFix(t, written.mid(i + 1, 1));
            ++i;
            wordStart = false;
            continue;
        }
        wordStart = false;
        // Harakat and tatweel become Fix, so they are never recorded as significant positions;
        // only the letters are.
        if (isHaraka(u) || u == 0x0640) {
            addFix(t, QString(c));
        } else {
            addSig(t, QString(c));
        }
    }
    return t;
}

// ---- the items -----------------------------------------------------------------------------

enum class Family { Contact, Money, Id, Person };

// Groups kinds for choices that differ by family, such as the signature carrier, PDF hyphens and
// compat digits. Any kind not listed here, NAME included, counts as Person.
Family familyOf(const QString& kind) {
    if (kind == "EMAIL" || kind == "PHONE_UAE" || kind == "PHONE_INTL") {
        return Family::Contact;
    }
    if (kind == "IBAN" || kind == "CARD") {
        return Family::Money;
    }
    if (kind == "EMIRATES_ID") {
        return Family::Id;
    }
    return Family::Person;
}

// What the axis decided about the main value of an item, before a carrier takes it.
struct Focus {
    QString kind;
    // The row's axis. The kind functions and commonAxis compare it by name.
    QString axis;
    // The value's tokens. Builder::secret writes them verbatim and records the characters of Sig
    // tokens as significant.
    Toks value;
    QString before; // glued carrier text in front of the value
    QString after;
    QString open; // wrappers (brackets, direction marks) around value and glue
    QString close;
    QString carrier;                      // forced carrier, or empty
    QString quote = QStringLiteral("> "); // line start in quoted mail
    QString property;                     // the vCard property line before the value, when set
    bool inSentence = false;              // only running text fits the value (glued words)
    QString lang;                         // forced language, or empty
    // The item's mask words. nameFocus prepends the stored name, baseFocus supplies
    // distractorWords, and mixed-script appends the other script's form.
    QStringList words;
    std::vector<std::pair<QString, QString>> trailing; // look-alikes right after: (glue, text)
    std::vector<std::pair<QString, QString>> leading;  // look-alikes right before: (text, glue)
    // Set from the kind by baseFocus; read by breakLine, commonAxis and the carriers.
    Family family = Family::Contact;
};

// Spaces other than U+0020, plus a tab, drawn by the space axis to replace separators.
const std::vector<QString>& spaceClass() {
    static const std::vector<QString> spaces = {
        QString(QChar(0x00A0)), QString(QChar(0x202F)), QString(QChar(0x2007)), QString(QChar(0x2009)),
        QString(QChar(0x2002)), QString(QChar(0x2003)), QString(QChar(0x2005)), QString(QChar(0x2006)),
        QString(QChar(0x2008)), QString(QChar(0x200A)), QString(QChar(0x205F)), QString(QChar(0x3000)),
        QString(QChar(0x2004)), QStringLiteral("\t")};
    return spaces;
}

// The ASCII hyphen and other dash and minus characters, drawn by the dash axis.
const std::vector<QString>& dashClass() {
    static const std::vector<QString> dashes = {
        QStringLiteral("-"),    QString(QChar(0x2010)), QString(QChar(0x2011)), QString(QChar(0x2012)),
        QString(QChar(0x2013)), QString(QChar(0x2014)), QString(QChar(0x2212)), QString(QChar(0xFE63)),
        QString(QChar(0xFF0D)), QString(QChar(0x2015)), QString(QChar(0x058A)), QString(QChar(0x2E3A))};
    return dashes;
}

// Characters with no visible width. insertInvisibles puts one to three of them inside a value and
// sometimes around it.
const std::vector<QString>& invisibles() {
    static const std::vector<QString> chars = {QString(QChar(0x00AD)), QString(QChar(0x200B)),
                                               QString(QChar(0x200C)), QString(QChar(0x200D)),
                                               QString(QChar(0x2060)), QString(QChar(0xFEFF))};
    return chars;
}

// Single direction marks that insertDirection puts inside a value.
const std::vector<QString>& directionMarks() {
    static const std::vector<QString> marks = {QString(QChar(0x200E)), QString(QChar(0x200F)),
                                               QString(QChar(0x061C))};
    return marks;
}

// Direction controls that open a run, with what closes it.
const std::vector<std::pair<QString, QString>>& directionRuns() {
    // Each opening control paired with the character that ends its run. The last two entries use
    // one mark at both ends.
    static const std::vector<std::pair<QString, QString>> runs = {
        {QString(QChar(0x2066)), QString(QChar(0x2069))}, {QString(QChar(0x2067)), QString(QChar(0x2069))},
        {QString(QChar(0x2068)), QString(QChar(0x2069))}, {QString(QChar(0x202A)), QString(QChar(0x202C))},
        {QString(QChar(0x202B)), QString(QChar(0x202C))}, {QString(QChar(0x202D)), QString(QChar(0x202C))},
        {QString(QChar(0x200E)), QString(QChar(0x200E))}, {QString(QChar(0x200F)), QString(QChar(0x200F))},
    };
    return runs;
}

// Opening and closing characters the bracket axis wraps around the value and its glue. One pair
// appears a second time with its two characters reversed.
const std::vector<std::pair<QString, QString>>& bracketPairs() {
    static const std::vector<std::pair<QString, QString>> pairs = {
        {"(", ")"},
        {"[", "]"},
        {"{", "}"},
        {"<", ">"},
        {"\"", "\""},
        {"'", "'"},
        {QString(QChar(0x00AB)), QString(QChar(0x00BB))},
        {QString(QChar(0x2039)), QString(QChar(0x203A))},
        {QString(QChar(0x201C)), QString(QChar(0x201D))},
        {QString(QChar(0x2018)), QString(QChar(0x2019))},
        {QString(QChar(0x201E)), QString(QChar(0x201C))},
        {QString(QChar(0x300C)), QString(QChar(0x300D))},
        {QString(QChar(0x300E)), QString(QChar(0x300F))},
        {QString(QChar(0x3010)), QString(QChar(0x3011))},
        {QString(QChar(0xFF08)), QString(QChar(0xFF09))},
        {QString(QChar(0xFD3E)), QString(QChar(0xFD3F))},
        {QString(QChar(0xFF3B)), QString(QChar(0xFF3D))},
        {QString(QChar(0x00BB)), QString(QChar(0x00AB))},
    };
    return pairs;
}

// Replaces every separator that has text by what `with` gives for it.
void replaceSeps(Toks& t, const std::function<QString()>& with) {
    // Empty separators stay empty, so a compact value gains no separators from a separator axis.
    for (Tok& k : t) {
        if (k.type == TokType::Sep && !k.s.isEmpty()) {
            k.s = with();
        }
    }
}

// Counts Sep tokens, empty ones included.
int sepCount(const Toks& t) {
    return int(std::count_if(t.begin(), t.end(), [](const Tok& k) { return k.type == TokType::Sep; }));
}

// Positions between two tokens of the value where a character can go in without landing
// between a letter and its combining mark or inside a surrogate pair (tokens hold whole code
// points, so only marks need care).
std::vector<size_t> innerGaps(const Toks& t) {
    // Index i means inserting before token i, so gaps run from 1 to size-1. An insertion therefore
    // never lands before the first token or after the last.
    std::vector<size_t> gaps;
    for (size_t i = 1; i < t.size(); ++i) {
        if (!t[i].s.isEmpty() && t[i].s.at(0).isMark()) {
            continue;
        }
        gaps.push_back(i);
    }
    return gaps;
}

void insertAt(Toks& t, size_t at, Tok tok) {
    t.insert(t.begin() + std::ptrdiff_t(at), std::move(tok));
}

// A line break inside the value where text wraps: at a separator, or between two of its
// characters; in quoted mail every new line starts with the quote marks.
void breakLine(Rng& rng, Focus& f) {
    // Indices of separators that hold text. A compact value has none and can only be broken
    // between characters.
    std::vector<size_t> seps;
    for (size_t i = 0; i < f.value.size(); ++i) {
        if (f.value[i].type == TokType::Sep && !f.value[i].s.isEmpty()) {
            seps.push_back(i);
        }
    }
    // Without a separator only style 1 applies, since the PDF style alone can break between two
    // characters.
    const int style = seps.empty() ? 1 : rng.below(3); // 0 quoted mail, 1 PDF, 2 plain wrap
    if (style == 0) {
        // Mail clients wrap at spaces and quote every line of a reply.
        f.carrier = "quoted-mail";
        f.quote = rng.pick(std::vector<QString>{"> ", ">> ", "> > ", ">"});
        // The quote travels inside the separator token, so the value's second line starts with it.
        // Builder::put adds the same f.quote after the carrier's own newlines.
        f.value[rng.pick(seps)].s = QLatin1Char('\n') + f.quote;
        return;
    }
    if (style == 1) {
        // PDF text breaks long words with a hyphen, addresses and numbers at any point.
        f.carrier = "pdf";
        // Only gaps between two Sig tokens, so the break does not land beside a "+", a bracket or
        // a separator.
        std::vector<size_t> inner;
        for (size_t g : innerGaps(f.value)) {
            if (f.value[g - 1].type == TokType::Sig && f.value[g].type == TokType::Sig) {
                inner.push_back(g);
            }
        }
        // When separators exist, half of PDF breaks replace one with a bare newline; so do all of
        // them when no Sig pair exists.
        if (!seps.empty() && (inner.empty() || rng.chance(50))) {
            f.value[rng.pick(seps)].s = QStringLiteral("\n");
            return;
        }
        const size_t at = rng.pick(inner.empty() ? innerGaps(f.value) : inner);
        // A character below U+0250 is in the Latin blocks, ASCII digits included. When the break
        // falls between characters, a Latin name always gets "-\n", other Latin or digit values
        // get it three times in ten, and Arabic letters never do.
        const bool latin = f.value[at - 1].s.at(0).unicode() < 0x0250;
        const bool hyphen = latin && (f.family == Family::Person || rng.chance(30));
        insertAt(f.value, at, Tok{hyphen ? QStringLiteral("-\n") : QStringLiteral("\n"), TokType::Sep});
        return;
    }
    // Plain wrapping turns one separator into a newline, with or without a carriage return or a
    // space on either side.
    f.carrier = "sentence";
    f.value[rng.pick(seps)].s = rng.pick(std::vector<QString>{"\n", "\r\n", " \n", "\n "});
}

// Gaps are recomputed after each insertion because indices shift. open and close, written outside
// the value's span, each get an invisible character three times in ten.
void insertInvisibles(Rng& rng, Focus& f) {
    const int n = 1 + rng.below(3);
    for (int i = 0; i < n; ++i) {
        const std::vector<size_t> gaps = innerGaps(f.value);
        insertAt(f.value, rng.pick(gaps), Tok{rng.pick(invisibles()), TokType::Fix});
    }
    if (rng.chance(30)) {
        f.open = rng.pick(invisibles());
    }
    if (rng.chance(30)) {
        f.close = rng.pick(invisibles());
    }
}

void insertDirection(Rng& rng, Focus& f) {
    const std::vector<size_t> gaps = innerGaps(f.value);
    if (rng.chance(50)) {
        // Marks inside, as bidirectional editors leave them after a "+" or between groups.
        const int n = 1 + rng.below(2);
        // Each mark goes into a gap recomputed after the previous insertion.
        for (int i = 0; i < n; ++i) {
            insertAt(f.value, rng.pick(innerGaps(f.value)), Tok{rng.pick(directionMarks()), TokType::Fix});
        }
    } else {
        // A run isolating or embedding part of the value.
        const auto& run = rng.pick(directionRuns());
        // gaps were taken before the opener went in. After the insertion, the token that stood at
        // index a sits at a+1.
        size_t a = rng.pick(gaps);
        insertAt(f.value, a, Tok{run.first, TokType::Fix});
        const std::vector<size_t> later = innerGaps(f.value);
        std::vector<size_t> after;
        for (size_t g : later) {
            // Only gaps past a+1 count, so the run encloses at least one token of the value. When
            // there is none, the closer is appended after the last token.
            if (g > a + 1) {
                after.push_back(g);
            }
        }
        if (!after.empty()) {
            insertAt(f.value, rng.pick(after), Tok{run.second, TokType::Fix});
        } else {
            f.value.push_back(Tok{run.second, TokType::Fix});
        }
    }
    // Six times in ten the value and its glue are also wrapped whole, by putting a run's opener
    // and closer into open and close.
    if (rng.chance(60)) {
        const auto& run = rng.pick(directionRuns());
        f.open = run.first;
        f.close = run.second;
    }
}

// Rewrites every ASCII digit of every token in the chosen script and leaves other characters
// alone. Token types stay as they were, so the mapped digits still count as significant.
void mapDigits(Rng& rng, Toks& t, int script) {
    // 0 Arabic-Indic, 1 Extended Arabic-Indic, 2 fullwidth, 3 mathematical bold, 4 mixed
    for (Tok& k : t) {
        QString out;
        for (QChar c : k.s) {
            const char16_t u = c.unicode();
            if (u < '0' || u > '9') {
                out.append(c);
                continue;
            }
            // Mixed: ASCII, Arabic-Indic and Extended Arabic-Indic in one number, as typed on
            // switching keyboards.
            const int s = script == 4 ? std::vector<int>{0, 1, 5}[size_t(rng.below(3))] : script;
            const int d = u - '0';
            // Script 5, drawn only in mixed mode, falls to default and keeps the ASCII digit. A
            // mixed number thus has ASCII, Arabic-Indic and Extended Arabic-Indic digits side by
            // side. Example: '7' becomes U+0667 in script 0 and U+06F7 in script 1.
            switch (s) {
            case 0:
                out.append(QChar(char16_t(0x0660 + d)));
                break;
            case 1:
                out.append(QChar(char16_t(0x06F0 + d)));
                break;
            case 2:
                out.append(QChar(char16_t(0xFF10 + d)));
                break;
            case 3:
                // Mathematical bold digits lie outside the BMP, so each one takes a surrogate pair
                // of two UTF-16 units within the same token.
                out.append(QString::fromUcs4(std::u32string(1, char32_t(0x1D7CE + d)).data(), 1));
                break;
            default:
                out.append(c);
                break;
            }
        }
        k.s = out;
    }
}

// Fullwidth forms of every printable ASCII character, as IME input and some PDFs give them.
void fullwidth(Toks& t) {
    // Example: 'A' (0x41) becomes 0xFF21 and a space becomes U+3000. Characters outside printable
    // ASCII stay as they are.
    for (Tok& k : t) {
        QString out;
        for (QChar c : k.s) {
            const char16_t u = c.unicode();
            if (u == ' ') {
                out.append(QChar(0x3000));
            } else if (u > 0x20 && u < 0x7F) {
                out.append(QChar(char16_t(u - 0x20 + 0xFF00)));
            } else {
                out.append(c);
            }
        }
        k.s = out;
    }
}

// ---- per-kind axes -------------------------------------------------------------------------

const QStringList& distractorWords() {
    // Names added to every item's mask words, so the masker always holds words that do not occur
    // in the text.
    static const QStringList words = {QStringLiteral("Rafael Ortiz"), QString::fromUtf8("هزاع"),
                                      QStringLiteral("Ingrid")};
    return words;
}

// Separators every numeric kind can vary along. Returns false when the axis is not one of them.
bool numericSeparatorAxis(Rng& rng, Focus& f) {
    // One space character for all separators. One time in four, each separator draws its own
    // instead.
    if (f.axis == "space") {
        const QString s = rng.pick(spaceClass());
        const bool mixed = rng.chance(25);
        replaceSeps(f.value, [&] { return mixed ? rng.pick(spaceClass()) : s; });
        return true;
    }
    if (f.axis == "dash") {
        const QString d = rng.pick(dashClass());
        replaceSeps(f.value, [&] { return d; });
        return true;
    }
    if (f.axis == "dot-slash") {
        // "/" is listed twice, so it comes up twice as often as the other choices.
        const QString d = rng.pick(std::vector<QString>{".", "/", ". ", " / ", "/"});
        replaceSeps(f.value, [&] { return d; });
        return true;
    }
    if (f.axis == "irregular") {
        // Doubled, missing or mixed separators, at least one of them off.
        bool changed = false;
        // Each non-empty separator is doubled, emptied, replaced or left alone, one chance in four
        // each. Passes repeat until at least one changed; a value with no Sep token at all leaves
        // after one pass.
        while (!changed) {
            for (Tok& k : f.value) {
                if (k.type != TokType::Sep || k.s.isEmpty()) {
                    continue;
                }
                switch (rng.below(4)) {
                case 0:
                    k.s = k.s + k.s;
                    changed = true;
                    break;
                case 1:
                    k.s = QString();
                    changed = true;
                    break;
                case 2:
                    k.s = rng.pick(std::vector<QString>{" ", "-", " - ", "  ", "--", ".", " -"});
                    changed = true;
                    break;
                default:
                    break;
                }
            }
            if (sepCount(f.value) == 0) {
                break;
            }
        }
        return true;
    }
    return false;
}

// A label written right before the value through Focus::before, chosen by kind. NAME and any
// unlisted kind get titles or name labels, and the English set includes a lone "@".
QString kindLabel(Rng& rng, const QString& kind, bool arabic) {
    if (kind == "PHONE_UAE" || kind == "PHONE_INTL") {
        return arabic ? rng.pick(std::vector<QString>{QString::fromUtf8("هاتف:"), QString::fromUtf8("جوال:"),
                                                      QString::fromUtf8("موبايل:"), QString::fromUtf8("ت:")})
                      : rng.pick(std::vector<QString>{"Tel:", "Tel.", "T:", "M:", "Mob:", "Mobile:", "Ph#",
                                                      "Phone:", "WhatsApp:", "Tel", "Cell:", "Fax:"});
    }
    if (kind == "EMAIL") {
        return arabic
                   ? rng.pick(std::vector<QString>{QString::fromUtf8("البريد:"), QString::fromUtf8("ايميل:")})
                   : rng.pick(std::vector<QString>{"email:", "E-mail:", "E:", "Mail:", "Email:", "e-mail:"});
    }
    if (kind == "IBAN") {
        return arabic ? rng.pick(
                            std::vector<QString>{QString::fromUtf8("آيبان:"), QString::fromUtf8("الآيبان:")})
                      : rng.pick(std::vector<QString>{"IBAN:", "IBAN#", "IBAN-", "Iban:", "IBAN."});
    }
    if (kind == "CARD") {
        return arabic ? QString::fromUtf8("بطاقة:")
                      : rng.pick(std::vector<QString>{"Card:", "CC:", "Card#", "Visa:", "PAN:", "card#"});
    }
    if (kind == "EMIRATES_ID") {
        return arabic
                   ? rng.pick(std::vector<QString>{QString::fromUtf8("الهوية:"), QString::fromUtf8("هوية:")})
                   : rng.pick(std::vector<QString>{"EID:", "ID:", "EID#", "ID#", "EmiratesID:"});
    }
    return arabic ? rng.pick(std::vector<QString>{QString::fromUtf8("الاسم:"), QString::fromUtf8("د."),
                                                  QString::fromUtf8("م."), QString::fromUtf8("أ.")})
                  : rng.pick(std::vector<QString>{"Name:", "Attn:", "Dr.", "Mr.", "Ms.", "Eng.", "To:", "@"});
}

// Declared here because commonAxis uses it before its definition further down.
QString arabicDigits(const QString& s);

// Invisible and direction marks that part a value from a word glued to it.
const std::vector<QString>& boundaryMarks() {
    // Marks written between a value and a word glued to it on the mark-glued axis.
    static const std::vector<QString> marks = {
        QString(QChar(0x200F)), QString(QChar(0x200E)), QString(QChar(0xFEFF)), QString(QChar(0x200B)),
        QString(QChar(0x2066)), QString(QChar(0x2069)), QString(QChar(0x061C)), QString(QChar(0x202C))};
    return marks;
}

// Axes every kind shares. Returns false when the axis is not one of them.
bool commonAxis(Rng& rng, Focus& f) {
    if (f.axis == "after-number") {
        // A number of its own right before the value: a list number, an amount, a date, a room
        // or box number.
        const QString n = QString::number(1 + rng.below(9));
        // Each form is a pair: the look-alike text and the glue between it and the value. n runs
        // from 1 to 9, and the amount form is followed by a tab instead of a space.
        const std::vector<std::pair<QString, QString>> forms = {
            {n + ".", " "},
            {n + ")", " "},
            {"#" + n, " "},
            {n + ".", "\n"},
            {"Total was " + rng.digitsNoLeadingZero(3) + ".", " "},
            {"14/" + QString::number(10 + rng.below(3)) + "/2026.", " "},
            {"Room " + rng.digitsNoLeadingZero(2), " "},
            {"PO Box " + rng.digitsNoLeadingZero(5), " "},
            {"Invoice " + rng.digitsNoLeadingZero(4) + ".", " "},
            {"AED " + rng.digitsNoLeadingZero(1) + "," + rng.digits(3) + ".50", "\t"},
            {arabicDigits(n) + ".", " "},
            {QString::fromUtf8("ص.ب ") + rng.digitsNoLeadingZero(5), " "}};
        // The pair goes to leading, which Builder::secret writes as a before-value look-alike
        // span, then its glue, then the value.
        f.leading.push_back(rng.pick(forms));
        return true;
    }
    if (f.axis == "mark-glued") {
        // A word glued to the value by nothing but an invisible or direction mark. (Before an
        // address, letters glued by a mark may be its own start: only after one.)
        const QString mark = rng.pick(boundaryMarks());
        const QString word = rng.pick(utf8Vec({"Thanks", "Dubai", "شكرا", "رقمي", "Regards", "فقط"}));
        // An e-mail always gets the word after it. Other kinds get it after or before, half and
        // half.
        if (f.kind == "EMAIL" || rng.chance(50)) {
            f.trailing.push_back({mark, word});
        } else {
            f.leading.push_back({word, mark});
        }
        return true;
    }
    if (f.axis == "letters-after") {
        // Letters typed right after the number: an extension, a word, a language's name, Arabic
        // letters. The number ends where its digits end.
        f.after =
            rng.pick(utf8Vec({"x204", "ext204", "ext.12", "x1", "ok", "pls", "C++", "ب", "شكرا", "فقط"}));
        // f.after is written after the value's span, so these letters are context that must stay.
        // inSentence keeps the item in running-text carriers.
        f.inSentence = true;
        return true;
    }
    if (f.axis == "glued") {
        // Arabic words typed against the value without a space: before it, after it or both.
        const int side = rng.below(3);
        if (side != 1) {
            f.before = rng.pick(utf8Vec({"رقمي", "هو", "الرقم", "حسابي", "بريدي", "ارسل"}));
        }
        if (side != 0) {
            f.after = rng.pick(utf8Vec({"شكرا", "وشكرا", "فقط", "تمام", "لو سمحت"}));
        }
        // The glued words are Arabic, so the sentence language is forced to match them.
        f.lang = "ar";
        f.inSentence = true;
        return true;
    }
    if (f.axis == "line-break") {
        breakLine(rng, f);
        return true;
    }
    if (f.axis == "invisible") {
        insertInvisibles(rng, f);
        return true;
    }
    if (f.axis == "bidi") {
        insertDirection(rng, f);
        return true;
    }
    if (f.axis == "bracket") {
        const auto& pair = rng.pick(bracketPairs());
        f.open = pair.first;
        f.close = pair.second;
        return true;
    }
    if (f.axis == "label") {
        // The label is Arabic about one time in three.
        f.before = kindLabel(rng, f.kind, rng.chance(35));
        return true;
    }
    if (f.axis == "digits") {
        // Arabic-Indic, Extended Arabic-Indic, fullwidth or mixed digits, one chance in four each.
        // Mathematical bold is left to the compat axis.
        mapDigits(rng, f.value, std::vector<int>{0, 1, 2, 4}[size_t(rng.below(4))]);
        return true;
    }
    if (f.axis == "compat") {
        // Numeric kinds get mathematical bold digits one time in five. Names, e-mails and the
        // remaining numbers get fullwidth forms of all printable ASCII.
        if (rng.chance(20) && f.family != Family::Person && f.kind != "EMAIL") {
            mapDigits(rng, f.value, 3);
        } else {
            fullwidth(f.value);
        }
        return true;
    }
    if (f.axis == "json") {
        // The corpus_text encoders rewrite the tokens. The carrier is then forced to the matching
        // format, so the encoded value sits where such text appears.
        f.value = encodeJson(rng, f.value);
        f.carrier = "json";
        return true;
    }
    if (f.axis == "html") {
        f.value = encodeHtml(rng, f.value);
        f.carrier = "html";
        return true;
    }
    if (f.axis == "qp") {
        f.value = encodeQuotedPrintable(rng, f.value);
        f.carrier = "mail-qp";
        return true;
    }
    // The value stays as it is; the csv-cell carrier wraps it in one of the spreadsheet cell
    // forms.
    if (f.axis == "csv") {
        f.carrier = "csv-cell";
        return true;
    }
    if (f.axis == "vcard") {
        f.carrier = "vcard";
        return true;
    }
    if (f.axis == "url") {
        // The second encodeUrl argument is false for a path segment here and true for a query
        // value below.
        f.value = encodeUrl(f.value, false);
        f.carrier = "url";
        return true;
    }
    if (f.axis == "query") {
        f.value = encodeUrl(f.value, true);
        f.carrier = "query";
        return true;
    }
    return false;
}

// ---- look-alikes ---------------------------------------------------------------------------

QString arabicDigits(const QString& s) {
    // Maps ASCII digits to Arabic-Indic ones, and the comma and dot to the Arabic thousands and
    // decimal separators. "1,234.50" thus keeps its layout in Arabic characters.
    QString out = s;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t u = out.at(i).unicode();
        if (u >= '0' && u <= '9') {
            out[i] = QChar(char16_t(0x0660 + (u - '0')));
        } else if (u == ',') {
            out[i] = QChar(0x066C); // Arabic thousands separator
        } else if (u == '.') {
            out[i] = QChar(0x066B); // Arabic decimal separator
        }
    }
    return out;
}

// Two digits, zero-padded: 7 gives "07" and 12 stays "12".
QString two(int v) {
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

// Thousands grouping from the right. A separator goes before each digit with a multiple of three
// digits after it, so 1234567 with "," gives "1,234,567".
QString grouped(qint64 v, const QString& sep) {
    QString digits = QString::number(v);
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += sep;
        }
        out += digits.at(i);
    }
    return out;
}

const QStringList& monthsEn() {
    static const QStringList m = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
    return m;
}

const QStringList& monthsAr() {
    static const QStringList m = {
        QString::fromUtf8("يناير"),  QString::fromUtf8("فبراير"), QString::fromUtf8("مارس"),
        QString::fromUtf8("أبريل"),  QString::fromUtf8("مايو"),   QString::fromUtf8("يونيو"),
        QString::fromUtf8("يوليو"),  QString::fromUtf8("أغسطس"),  QString::fromUtf8("سبتمبر"),
        QString::fromUtf8("أكتوبر"), QString::fromUtf8("نوفمبر"), QString::fromUtf8("ديسمبر")};
    return m;
}

// Days stop at 28, so every month is valid, and years run from 2019 to 2027. The hour and minute
// are used only by the formats that carry a time.
QString singleDate(Rng& rng, bool arabic) {
    const int d = 1 + rng.below(28);
    const int m = 1 + rng.below(12);
    const int y = 2019 + rng.below(9);
    const int hh = rng.below(24);
    const int mm = rng.below(60);
    const QString ys = QString::number(y);
    if (arabic) {
        switch (rng.below(6)) {
        case 0:
            return arabicDigits(two(d) + "/" + two(m) + "/" + ys);
        case 1:
            return QString::number(d) + "/" + QString::number(m) + "/" + ys;
        case 2:
            return arabicDigits(QString::number(d)) + " " + monthsAr().at(m - 1) + " " + arabicDigits(ys);
        case 3:
            return arabicDigits(QString::number(d) + "-" + QString::number(m) + "-" + ys);
        case 4:
            return QString::number(d) + " " + monthsAr().at(m - 1) + " " + ys;
        default:
            return ys + "-" + two(m) + "-" + two(d);
        }
    }
    // Thirteen English formats, among them ISO, dotted, US month-first with a two-digit year,
    // eight compact digits, and ISO with a +04:00 offset.
    switch (rng.below(13)) {
    case 0:
        return two(d) + "/" + two(m) + "/" + ys;
    case 1:
        return ys + "-" + two(m) + "-" + two(d);
    case 2:
        return two(d) + "." + two(m) + "." + ys;
    case 3:
        return QString::number(d) + " " + monthsEn().at(m - 1) + " " + ys;
    case 4:
        return monthsEn().at(m - 1) + " " + QString::number(d) + ", " + ys;
    case 5:
        return two(d) + "-" + monthsEn().at(m - 1).left(3) + "-" + ys;
    case 6:
        return QString::number(m) + "/" + QString::number(d) + "/" + ys.right(2);
    case 7:
        return ys + "/" + two(m) + "/" + two(d);
    case 8:
        return ys + two(m) + two(d);
    case 9:
        return QString::number(d) + " " + monthsEn().at(m - 1).left(3) + " " + ys + " " + two(hh) + ":" +
               two(mm);
    case 10:
        return ys + "-" + two(m) + "-" + two(d) + "T" + two(hh) + ":" + two(mm) + ":00+04:00";
    case 11:
        return two(d) + "/" + two(m) + "/" + ys + " " + two(hh) + ":" + two(mm);
    default:
        return two(d) + "-" + two(m) + "-" + ys;
    }
}

// Dates, now and then a range of two ("2024-03-15 - 2024-03-20"): its digits run as long as a
// card number's, and half the ranges are drawn so that they pass the Luhn test as well, since a
// masker that reads any digit run with dashes and spaces as a card must still keep them. In
// Arabic text a date often carries the direction marks editors put around numbers.
QString dateText(Rng& rng, bool arabic) {
    // Fifteen times in a hundred the single date is replaced by a range of two ISO dates in the
    // same month.
    QString d = singleDate(rng, arabic);
    if (rng.chance(15)) {
        const int day = 1 + rng.below(9);
        const int month = 1 + rng.below(12);
        const QString year = QString::number(2020 + rng.below(7));
        const QString dash = rng.pick(std::vector<QString>{" - ", "-", QString(QChar(0x2013)), " to "});
        const bool luhn = rng.chance(50);
        // Without the Luhn requirement the first later day is taken. With it, later days are tried
        // until the sixteen digits of both dates pass together; if no day up to 28 does, the
        // single date is kept.
        for (int later = day + 1; later <= 28; ++later) {
            const QString a = year + "-" + two(month) + "-" + two(day);
            const QString b = year + "-" + two(month) + "-" + two(later);
            if (!luhn || luhnOk(QString(a + b).remove('-'))) {
                d = a + dash + b;
                break;
            }
        }
    }
    // In Arabic text, three times in ten, a direction mark goes before the date, and half of those
    // also after it.
    if (arabic && rng.chance(30)) {
        const QString mark = rng.pick(
            std::vector<QString>{QString(QChar(0x200F)), QString(QChar(0x200E)), QString(QChar(0x061C))});
        d = rng.chance(50) ? mark + d : mark + d + mark;
    }
    return d;
}

// Hours run 1 to 11 and minutes fall on quarter hours, so h+12 and h+8 still give valid clock
// times.
QString timeText(Rng& rng, bool arabic) {
    const int h = 1 + rng.below(11);
    const int mm = rng.below(4) * 15;
    if (arabic && rng.chance(50)) {
        return arabicDigits(QString::number(h) + ":" + two(mm));
    }
    switch (rng.below(9)) {
    case 0:
        return two(h) + ":" + two(mm);
    case 1:
        return two(h + 12) + ":" + two(mm) + ":" + two(rng.below(60));
    case 2:
        return QString::number(h) + "am-" + QString::number(1 + rng.below(11)) + "pm";
    case 3:
        return QString::number(h) + ":" + two(mm) + " AM " + QChar(0x2013) + " " + QString::number(h) + ":" +
               two(mm) + " PM";
    case 4:
        return two(h) + ":00" + QChar(0x2013) + two(h + 8) + ":00";
    case 5:
        return "24/7";
    case 6:
        return QString::number(h) + "-" + QString::number(1 + rng.below(9));
    case 7:
        return QString::number(h) + ":" + two(mm) + " pm";
    default:
        return two(h + 12) + "h" + two(mm);
    }
}

// Values run from 100 to 2,500,099. Some forms take v modulo 100000 to stay short.
QString amountText(Rng& rng, bool arabic) {
    const qint64 v = 100 + qint64(rng.below(2500000));
    const QString cents = two(rng.below(100));
    if (arabic) {
        switch (rng.below(4)) {
        case 0:
            return arabicDigits(grouped(v, ",")) + QString::fromUtf8(" درهم");
        case 1:
            return grouped(v, ",") + QString::fromUtf8(" درهم");
        case 2:
            return arabicDigits(QString::number(v % 100000)) + QString::fromUtf8(" د.إ");
        default:
            return QString::fromUtf8("مبلغ ") + grouped(v, ",") + "." + cents;
        }
    }
    switch (rng.below(9)) {
    case 0:
        return "AED " + grouped(v, ",") + "." + cents;
    case 1:
        return grouped(v, ",") + " AED";
    case 2:
        return "$" + grouped(v % 100000, ",") + "." + cents;
    case 3:
        return QChar(0x20AC) + grouped(v, ".") + "," + cents;
    case 4:
        return "USD " + grouped(v, ",");
    case 5:
        return "AED " + grouped(v, QString(QChar(0x00A0)));
    case 6:
        return grouped(v, QString(QChar(0x202F))) + "," + cents + " " + QChar(0x20AC);
    case 7:
        return "Dhs " + grouped(v % 100000, ",");
    default:
        return "SAR " + grouped(v, ",") + "." + cents;
    }
}

QString countText(Rng& rng, bool arabic) {
    const int n = 2 + rng.below(20);
    if (arabic) {
        return rng.chance(50) ? arabicDigits(QString::number(n)) + QString::fromUtf8(" مرات")
                              : QString::number(n) + QString::fromUtf8(" قطع");
    }
    static const std::vector<QString> units = {"times", "items", "pcs", "boxes", "nights", "units"};
    switch (rng.below(4)) {
    case 0:
        return "x" + QString::number(n);
    case 1:
        return "qty " + QString::number(n);
    default:
        return QString::number(n) + " " + rng.pick(units);
    }
}

// True when a look-alike would pass for a card: a run of 13 to 19 digits (spaces, dots or
// hyphens between them) that passes the Luhn test.
bool passesForCard(const QString& text) {
    // Digits accumulate across spaces, hyphens and dots, with Arabic-Indic digits counted as their
    // ASCII values. Extended Arabic-Indic and other digits end the run like any other character.
    QString run;
    const auto check = [&] {
        const bool card = run.size() >= 13 && run.size() <= 19 && luhnOk(run);
        run.clear();
        return card;
    };
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9') {
            run.append(c);
        } else if (u >= 0x0660 && u <= 0x0669) {
            run.append(QChar(char16_t('0' + (u - 0x0660))));
        } else if (u != ' ' && u != '-' && u != '.' && check()) {
            return true;
        }
    }
    // The run that reaches the end of the text is checked last.
    return check();
}

// length must be at least the prefix's size. A leading 0 becomes 1, so the run reads as a
// full-length number.
QString luhnFailing(Rng& rng, int length, const QString& prefix = QString()) {
    QString d = prefix + rng.digits(length - int(prefix.size()));
    if (d.at(0) == QLatin1Char('0')) {
        d[0] = QLatin1Char('1');
    }
    // Only one final digit satisfies Luhn for a given body, so one step of the last digit is
    // always enough to make it fail.
    while (luhnOk(d)) {
        d[length - 1] = QChar(char16_t('0' + (d.at(length - 1).unicode() - '0' + 1) % 10));
    }
    return d;
}

QString orderText(Rng& rng, bool arabic) {
    QString t;
    // Redrawn until no digit run would pass for a card, so an order number never holds a valid
    // card number.
    do {
        // Arabic text draws only from the first three forms.
        switch (rng.below(arabic ? 3 : 10)) {
        case 0:
            t = "INV-" + QString::number(2019 + rng.below(8)) + "-" + rng.digits(6);
            break;
        case 1:
            t = arabic ? QString::fromUtf8("طلب رقم ") + rng.digitsNoLeadingZero(6) : "#45" + rng.digits(8);
            break;
        case 2:
            t = arabic ? arabicDigits(rng.digitsNoLeadingZero(7)) : "Order " + rng.digitsNoLeadingZero(7);
            break;
        case 3:
            t = "PO-" + rng.digitsNoLeadingZero(5);
            break;
        case 4:
            t = "REF/" + QString::number(2019 + rng.below(8)) + "/" + rng.digits(4);
            break;
        case 5:
            t = "SO-" + rng.digits(6) + "-" + QChar(char16_t(u'A' + rng.below(26)));
            break;
        case 6:
            t = "AWB 176-" + rng.digits(8);
            break;
        case 7:
            t = "Ticket #" + luhnFailing(rng, 14);
            break;
        case 8: {
            QString code;
            for (int i = 0; i < 6; ++i) {
                code += rng.chance(60) ? QChar(char16_t(u'A' + rng.below(26)))
                                       : QChar(char16_t(u'0' + rng.below(10)));
            }
            t = "Booking ref " + code;
            break;
        }
        default:
            t = "1Z" + rng.digits(3) + "AA" + rng.digits(10);
            break;
        }
    } while (passesForCard(t));
    return t;
}

QString versionText(Rng& rng) {
    switch (rng.below(6)) {
    case 0:
        return "v" + QString::number(1 + rng.below(9)) + "." + QString::number(rng.below(30)) + "." +
               QString::number(rng.below(20));
    case 1:
        return "6.4." + QString::number(rng.below(4));
    case 2:
        return "1.2.3." + rng.digitsNoLeadingZero(4);
    case 3:
        return "build " + QString::number(2019 + rng.below(8)) + two(1 + rng.below(12)) +
               two(1 + rng.below(28)) + "." + QString::number(1 + rng.below(9));
    case 4:
        return "iOS 17." + QString::number(rng.below(6)) + "." + QString::number(rng.below(3));
    default:
        return "Android " + QString::number(10 + rng.below(5));
    }
}

QString postcodeText(Rng& rng, bool arabic) {
    if (arabic) {
        return rng.chance(50) ? QString::fromUtf8("ص.ب ") + rng.digitsNoLeadingZero(5)
                              : QString::fromUtf8("ص.ب ") + arabicDigits(rng.digitsNoLeadingZero(6));
    }
    switch (rng.below(6)) {
    case 0:
        return "SW1A 1AA";
    case 1:
        return rng.digitsNoLeadingZero(5) + "-" + rng.digits(4);
    case 2:
        return "P.O. Box " + rng.digitsNoLeadingZero(5 + rng.below(2));
    case 3:
        return "750" + two(1 + rng.below(20)) + " Paris";
    case 4:
        return "EC1A " + QString::number(1 + rng.below(9)) + "BB";
    default:
        return "101" + two(rng.below(99)) + " Berlin";
    }
}

QString percentText(Rng& rng, bool arabic) {
    const QString v =
        QString::number(rng.below(100)) + (rng.chance(50) ? "." + QString::number(rng.below(10)) : "");
    if (arabic) {
        return rng.chance(50) ? QChar(0x066A) + arabicDigits(v) : arabicDigits(v) + QChar(0x066A);
    }
    switch (rng.below(4)) {
    case 0:
        return v + "%";
    case 1:
        return v + " %";
    case 2:
        return "+" + v + "%";
    default:
        return "-" + v + "%";
    }
}

// The length is 16 three times in six, otherwise 15, 13 or 19, and the digits always fail Luhn. A
// 16-digit run is grouped in fours seven times in ten, with a space, a hyphen or nothing between
// groups.
QString luhnFailText(Rng& rng) {
    const int length = rng.pick(std::vector<int>{16, 16, 16, 15, 13, 19});
    const QString d = luhnFailing(rng, length);
    if (length != 16 || rng.chance(30)) {
        return d;
    }
    const QString sep = rng.pick(std::vector<QString>{" ", "-", ""});
    return d.mid(0, 4) + sep + d.mid(4, 4) + sep + d.mid(8, 4) + sep + d.mid(12, 4);
}

QString nonIbanText(Rng& rng) {
    switch (rng.below(5)) {
    case 0:
    case 1: {
        // The shape of an IBAN with check digits that do not fit.
        QString iban = ibanValue(rng);
        // The current check value plus 1 to 90, modulo 97, never equals the value it started from.
        // Results below 2 are moved up by 2.
        const int wrong = (iban.mid(2, 2).toInt() + 1 + rng.below(90)) % 97;
        iban = iban.left(2) + two(wrong < 2 ? wrong + 2 : wrong) + iban.mid(4);
        // If the altered number still validates, the sixth character is stepped as a last change.
        if (ibanChecksumOk(iban)) {
            iban[5] = QChar(char16_t('0' + (iban.at(5).unicode() - '0' + 1) % 10));
        }
        // Half are printed in groups of four, as IBANs are on paper.
        if (rng.chance(50)) {
            QString spaced;
            for (qsizetype i = 0; i < iban.size(); ++i) {
                spaced += (i > 0 && i % 4 == 0 ? " " : "") + iban.mid(i, 1);
            }
            return spaced;
        }
        return iban;
    }
    case 2:
        return rng.pick(
            std::vector<QString>{"EBILAEAD", "NBADAEAAXXX", "ADCBAEAA", "BOMLAEAD", "DEUTDEFF500"});
    case 3:
        return rng.pick(
            std::vector<QString>{"ISO 27001", "ISO/IEC 27001:2022", "ISO 9001:2015", "EN 1090-2"});
    default:
        return rng.pick(std::vector<QString>{"AB12 CDE", "GB82 WEST", "KX12 ABC", "DXB 12345"});
    }
}

QString idLikeText(Rng& rng) {
    switch (rng.below(11)) {
    case 10: {
        // Fifteen digits from 784 grouped as no Emirates ID is ("784-2026-0042-1187").
        const QString d = luhnFailing(rng, 15, "784");
        // Grouped 3-4-4-4 or 3-3-3-3-3, neither of which is the 3-4-7-1 grouping emiratesIdFocus
        // uses.
        return rng.chance(50)
                   ? d.left(3) + "-" + d.mid(3, 4) + "-" + d.mid(7, 4) + "-" + d.mid(11)
                   : d.left(3) + " " + d.mid(3, 3) + " " + d.mid(6, 3) + " " + d.mid(9, 3) + " " + d.mid(12);
    }
    case 9:
        // A UAE tax registration number: fifteen digits, a business's and not a card's.
        return "TRN " + luhnFailing(rng, 15, "100");
    // Four dot-separated numbers, the first from 10 to 209.
    case 0:
        return QString::number(10 + rng.below(200)) + "." + QString::number(rng.below(256)) + "." +
               QString::number(rng.below(256)) + "." + QString::number(1 + rng.below(254));
    // Lower-case hex groups of 8, 4, 4, 4 and 12 characters.
    case 1: {
        static const QString hexDigits = "0123456789abcdef";
        QString u;
        for (int n : {8, 4, 4, 4, 12}) {
            if (!u.isEmpty()) {
                u += "-";
            }
            for (int i = 0; i < n; ++i) {
                u += hexDigits.at(rng.below(16));
            }
        }
        return u;
    }
    case 2: {
        // 978 plus ten Luhn-failing digits makes thirteen digits. Those thirteen may still pass
        // together, and then a fixed ISBN text is returned instead.
        const QString d = "978" + luhnFailing(rng, 10);
        if (passesForCard(d)) {
            return "ISBN 0-306-40615-2";
        }
        // Otherwise the digits are hyphenated 3-1-3-5-1.
        return d.left(3) + "-" + d.mid(3, 1) + "-" + d.mid(4, 3) + "-" + d.mid(7, 5) + "-" + d.right(1);
    }
    case 3:
        return rng.pick(std::vector<QString>{"1920x1080", "2560 x 1440", "3840x2160"});
    case 4:
        return "25." + rng.digits(4) + ", 55." + rng.digits(4);
    case 5:
        return QString::number(1 + rng.below(114)) + ":" + QString::number(1 + rng.below(280));
    case 6:
        return "Room " + two(1 + rng.below(30)) + two(1 + rng.below(40));
    case 7:
        return "EK " + QString::number(1 + rng.below(999));
    default:
        return "00:1A:2B:" + two(rng.below(99)) + ":4D:5E";
    }
}

// A file name with "@" and a scale factor in it, text an e-mail matcher can catch.
QString fileAtText(Rng& rng) {
    return rng.pick(std::vector<QString>{"logo", "icon", "hero-image", "avatar", "banner"}) + "@" +
           rng.pick(std::vector<QString>{"2x", "3x", "1.5x"}) + "." +
           rng.pick(std::vector<QString>{"png", "webp", "jpg", "svg"});
}

// The categories that {L} and the closing look-alike draw from; lookAlikeText maps each one to its
// generator.
const std::vector<QString>& generalCategories() {
    static const std::vector<QString> categories = {"date",      "time",     "amount",   "count",
                                                    "order",     "version",  "postcode", "percent",
                                                    "luhn-fail", "non-iban", "id-like",  "file-at"};
    return categories;
}

// Any category not named here, file-at included, gives a file name.
QString lookAlikeText(Rng& rng, const QString& category, bool arabic) {
    QString t;
    if (category == "date") {
        t = dateText(rng, arabic);
    } else if (category == "time") {
        t = timeText(rng, arabic);
    } else if (category == "amount") {
        t = amountText(rng, arabic);
    } else if (category == "count") {
        t = countText(rng, arabic);
    } else if (category == "order") {
        t = orderText(rng, arabic);
    } else if (category == "version") {
        t = versionText(rng);
    } else if (category == "postcode") {
        t = postcodeText(rng, arabic);
    } else if (category == "percent") {
        t = percentText(rng, arabic);
    } else if (category == "luhn-fail") {
        t = luhnFailText(rng);
    } else if (category == "non-iban") {
        t = nonIbanText(rng);
    } else if (category == "id-like") {
        t = idLikeText(rng);
    } else {
        t = fileAtText(rng);
    }
    return t;
}

// A look-alike glued after a value: (text between, look-alike, category).
struct Trailing {
    QString glue;
    QString text;
    QString category;
};

// Counts, opening hours and times after a phone number, text that could read as more of its
// digits. The category field is not kept by varyNumber, which stores only glue and text;
// Builder::secret labels them after-value.
Trailing countAfterPhone(Rng& rng) {
    static const std::vector<std::pair<QString, QString>> forms = {
        {" ", "2 times"},     {" ", "(24/7)"},
        {" ", "9am-5pm"},     {" ", "9-5"},
        {" ", "3 times"},     {" ", "(9am" + QString(QChar(0x2013)) + "6pm)"},
        {", ", "8:00-17:00"}, {" ", QString::fromUtf8("٢٤/٧")},
        {" ", "Sun-Thu 8-4"}, {" / ", "24/7"},
        {" ", "(2 lines)"}};
    const auto& f = rng.pick(forms);
    return {f.first, f.second, "after-value"};
}

// Expiry dates and a CVV written after a card number.
Trailing afterCard(Rng& rng) {
    static const std::vector<std::pair<QString, QString>> forms = {
        {" ", "12/27"},   {" exp ", "09/26"}, {" CVV ", "123"},
        {" ", "(03/29)"}, {" ", "11/2028"},   {" valid thru ", "01/30"}};
    const auto& f = rng.pick(forms);
    return {f.first, f.second, "after-value"};
}

// Words, a year and bank codes written after an IBAN.
Trailing afterIban(Rng& rng) {
    static const std::vector<std::pair<QString, QString>> forms = {{" ", "TODAY"},  {" BIC ", "EBILAEAD"},
                                                                   {" ", "URGENT"}, {" ref ", "INV2024"},
                                                                   {" ", "2024"},   {" SWIFT ", "NBADAEAA"}};
    const auto& f = rng.pick(forms);
    return {f.first, f.second, "after-value"};
}

// Years and month/year dates written after an Emirates ID.
Trailing afterEid(Rng& rng) {
    static const std::vector<std::pair<QString, QString>> forms = {{" exp ", "2027"},
                                                                   {" ", "12/2026"},
                                                                   {" issued ", "2019"},
                                                                   {", valid until ", "03/2029"},
                                                                   {" ", "(2031)"}};
    const auto& f = rng.pick(forms);
    return {f.first, f.second, "after-value"};
}

// Ordinary words that hold a mask word, with a sentence they stand in ({L}). The word after the
// article alone is not among them: that is the word the user listed ("الصقر" with "صقر").
struct WordLookAlike {
    // The mask word that the look-alike contains.
    QString word;
    // The ordinary word as it is written in the text.
    QString lookAlike;
    // A sentence with {L} where the ordinary word goes.
    QString sentence;
    // Selects the ar-word or en-word label and the script of the lead template.
    bool arabic;
};

const std::vector<WordLookAlike>& wordLookAlikes() {
    // Built once, on first use. a and e tag each entry as Arabic or English.
    static const std::vector<WordLookAlike> list = [] {
        const auto a = [](const char* w, const char* l, const char* s) {
            return WordLookAlike{QString::fromUtf8(w), QString::fromUtf8(l), QString::fromUtf8(s), true};
        };
        const auto e = [](const char* w, const char* l, const char* s) {
            return WordLookAlike{QString::fromUtf8(w), QString::fromUtf8(l), QString::fromUtf8(s), false};
        };
        return std::vector<WordLookAlike>{
            a("علي", "فعلي", "المبلغ {L} وليس تقديريا."),
            a("علي", "عليه", "هذا ما اتفقنا {L} في الاجتماع."),
            a("علي", "عليها", "وقعت {L} أمس."),
            a("علي", "عليكم", "السلام {L}، أرجو الرد."),
            a("علي", "تعليم", "قسم {L} الكبار مغلق اليوم."),
            a("علي", "على", "الملف {L} المكتب."),
            a("علي", "لعلي", "{L} أتمكن من الحضور غدا."),
            a("عمر", "والعمر", "ما هو الاسم {L} المطلوب للتسجيل؟"),
            a("عمر", "بالعمر", "الأولوية {L} والخبرة."),
            a("عمر", "عمري", "{L} ثلاثون سنة."),
            a("عمر", "العمرة", "سافر لأداء {L} الشهر الماضي."),
            a("عمر", "أعمار", "{L} المشاركين متقاربة."),
            a("حمد", "فالحمد", "{L} لله، وصل الطرد."),
            a("حمد", "والحمد", "تمت العملية بنجاح {L} لله."),
            a("حمد", "محمد", "شارع {L} بن راشد مغلق."),
            a("حمد", "أحمد", "قابلت {L} في المكتب."),
            a("حمد", "يحمد", "{L} الله على السلامة."),
            a("نور", "والنور", "انقطع الماء {L} في المبنى."),
            a("نور", "بالنور", "امتلأت الغرفة {L}."),
            a("نور", "منور", "المكان {L} بوجودكم."),
            a("أمل", "بالأمل", "نتمسك {L} دائما."),
            a("أمل", "والأمل", "بالصبر {L} نصل."),
            a("كريم", "للكريم", "الشكر {L} على عطائه."),
            a("فرح", "بالفرح", "شعر الجميع {L}."),
            a("جميلة", "والجميلة", "المدينة الهادئة {L} تستحق الزيارة."),
            a("هدى", "للهدى", "الطريق {L} واضح."),
            a("هند", "بالهند", "مكتبنا {L} يعمل اليوم."),
            a("سعيد", "والسعيد", "العيد المبارك {L} قريب."),
            // set expressions and the accusative of an ordinary word
            a("حمد", "الحمد", "{L} لله، وصل الطرد سالما."),
            a("حمد", "حمداً", "{L} لله على السلامة."),
            a("كريم", "الكريم", "كل عام وأنتم بخير بمناسبة شهر رمضان {L}."),
            a("كريم", "الكريم", "نقرأ القرآن {L} كل مساء."),
            a("سعيد", "السعيد", "نتمنى لكم العام {L} مع أطيب التحيات."),
            a("سعيد", "سعيداً", "عاش {L} في مدينته الصغيرة."),
            a("أمل", "أملاً", "ارتفعت الأسهم {L} في خفض الفائدة."),
            a("أمل", "الأمل", "عبر عن خيبة {L} من النتائج."),
            a("نور", "النور", "صباح {L} يا جماعة، وصلت الملفات."),
            a("نور", "النور", "رأى {L} بعد عشر سنوات من الكتابة."),
            e("Ali", "alike", "The two reports look {L}."),
            e("Ali", "Italian", "We ordered {L} food for the team."),
            e("Ali", "Alibaba", "Order the parts from {L}."),
            e("Dan", "dance", "The {L} class starts later."),
            e("Dan", "Sudan", "Shipping to {L} is delayed."),
            e("Ann", "annual", "The {L} report is due."),
            e("Mark", "market", "The {L} closed higher."),
            e("Mark", "bookmark", "Please {L} this page."),
            e("Sam", "same", "Use the {L} template."),
            e("Sam", "Samsung", "My {L} phone broke."),
            e("Rose", "arose", "An issue {L} during the audit."),
            e("Jo", "join", "Can you {L} the call?"),
            e("Ray", "array", "Sort the {L} first."),
            e("Eve", "evening", "See you this {L}."),
            // letters of a name across a space, where the name has none
            e("Aman", "a man", "He is {L} of his word."),
            e("Noor", "no or", "Answer yes, {L} maybe."),
            e("Adam", "a dam", "They built {L} on the river."),
            e("Rana", "ran a", "She {L} marathon in March."),
            // a plural in small letters is no name
            e("Mark", "marks", "She got full {L} in the exam."),
            e("Hope", "hopes", "Our {L} are high for the launch."),
            e("Rose", "roses", "He bought {L} for the table."),
            e("Grace", "graces", "The gallery {L} the old town."),
        };
    }();
    return list;
}

// ---- links ---------------------------------------------------------------------------------

// A phone number in one of the links it travels in (tel:, WhatsApp, SMS), country code first.
void phoneLink(Rng& rng, Focus& f, const QString& cc, const QString& national) {
    // Replaces the value with a link form. The scheme or host goes in Focus::before and any
    // trailing query in after, both outside the span, and the carrier becomes link.
    Toks t;
    switch (rng.below(7)) {
    case 0:
        f.before = "tel:";
        addFix(t, "+");
        addSig(t, cc + national);
        break;
    case 1: {
        f.before = "tel:";
        addFix(t, "+");
        addSig(t, cc);
        addSep(t, "-");
        // The national number is split at its middle: nine digits give four and five.
        const qsizetype half = national.size() / 2;
        addSig(t, national.left(half));
        addSep(t, "-");
        addSig(t, national.mid(half));
        break;
    }
    case 2:
        f.before = "https://wa.me/";
        addSig(t, cc + national);
        break;
    case 3:
        f.before = "whatsapp://send?phone=";
        addSig(t, cc + national);
        break;
    case 4:
        f.before = "https://api.whatsapp.com/send?phone=";
        addSig(t, cc + national);
        f.after = "&text=Hi";
        break;
    case 5:
        f.before = "sms:";
        addFix(t, "+");
        addSig(t, cc + national);
        f.after = "?body=Hello";
        break;
    default:
        f.before = "callto:";
        addFix(t, "+");
        addSig(t, cc + national);
        break;
    }
    f.value = t;
    f.carrier = "link";
}

// ---- the main value of each kind, varied along one axis -------------------------------------

Focus baseFocus(const QString& kind, const QString& axis) {
    // Starts every Focus with its kind's family and with the distractor words as its mask words.
    Focus f;
    f.kind = kind;
    f.axis = axis;
    f.family = familyOf(kind);
    f.words = distractorWords();
    return f;
}

// What every kind of number varies along alike: its plain form, a look-alike glued after it,
// its separators, and the axes all kinds share. Kind-specific axes are handled before.
void varyNumber(Rng& rng, Focus& f, Trailing (*after)(Rng&)) {
    // plain keeps the value as built, and then- axes append the kind's trailer. Every other axis
    // tries the separator axes first and commonAxis only when those do not match.
    if (f.axis == "plain") {
        return;
    }
    if (f.axis.startsWith(QStringLiteral("then-"))) {
        const Trailing t = after(rng);
        f.trailing.push_back({t.glue, t.text});
        return;
    }
    // Short-circuit: commonAxis runs only when numericSeparatorAxis returns false.
    numericSeparatorAxis(rng, f) || commonAxis(rng, f);
}

// A grouping and the separator written between its groups.
struct Layout {
    std::vector<int> groups;
    QString sep;
};

// Builds a standard UAE number first; axes that do not replace the value vary this one.
Focus phoneUae(Rng& rng, const QString& axis) {
    Focus f = baseFocus("PHONE_UAE", axis);
    const UaeNumber n = uaeNumber(rng);
    // Local about 45 times in 100, otherwise +971.
    const UaePrefix basic = rng.chance(45) ? UaePrefix::Local : UaePrefix::Plus;
    f.value = uaeToks(n, basic, uaeGroups(rng, n.mobile, false), " ", false);
    if (axis == "layout") {
        const bool paren = rng.chance(25);
        // An empty separator gives a compact number. The space is listed twice, so it is drawn
        // half the time.
        const QString sep = rng.pick(std::vector<QString>{" ", "-", "", " "});
        f.value = uaeToks(n, rng.pick(std::vector<UaePrefix>{UaePrefix::Local, UaePrefix::Plus}),
                          uaeGroups(rng, n.mobile, true), sep, paren);
    } else if (axis == "prefix") {
        // Plus is listed too. uaeGroups varies the layout four times in ten.
        static const std::vector<UaePrefix> prefixes = {UaePrefix::DoubleZero, UaePrefix::Bare,
                                                        UaePrefix::PlusTrunk,  UaePrefix::ParenPlus,
                                                        UaePrefix::PlusSpace,  UaePrefix::Plus};
        f.value = uaeToks(n, rng.pick(prefixes), uaeGroups(rng, n.mobile, rng.chance(40)),
                          rng.pick(std::vector<QString>{" ", "-", ""}), false);
    } else if (axis == "link") {
        phoneLink(rng, f, "971", n.nsn);
    } else if (axis == "no-trunk") {
        // A mobile number in a spreadsheet's cell, which keeps it as a number: its leading 0 gone.
        const UaeNumber mobile{"5" + rng.pick(std::vector<QString>{"0", "2", "4", "5", "6", "8"}) +
                                   rng.digitsNoLeadingZero(7),
                               true};
        // The value becomes a bare nine-digit mobile number starting with 5, as one Sig token, in
        // a TSV or CSV carrier.
        f.value = Toks{};
        addSig(f.value, mobile.nsn);
        f.carrier = rng.pick(std::vector<QString>{"tsv", "csv"});
    } else {
        // For vcard, url and query, half the values are compact: "+971" followed by all nine or
        // eight digits with no separator.
        if ((axis == "vcard" || axis == "url" || axis == "query") && rng.chance(50)) {
            // Stored compact in the international form as often as with spaces.
            f.value = uaeToks(n, UaePrefix::Plus, {int(n.nsn.size())}, "", false);
        }
        varyNumber(rng, f, countAfterPhone);
    }
    return f;
}

Focus phoneIntl(Rng& rng, const QString& axis) {
    Focus f = baseFocus("PHONE_INTL", axis);
    const IntlNumber n = intlNumber(rng);
    f.value = intlToks(n, IntlPrefix::Plus, QString(), true);
    if (axis == "layout") {
        // The country's own style, or all hyphens, or no separator at all.
        const int style = rng.below(3);
        // Style 0 is the home layout, 1 uses hyphens throughout, and 2 has no separators. The ""
        // in the ternary converts to an empty, not null, QString, so it overrides every gap.
        f.value = intlToks(n, IntlPrefix::Plus, style == 0 ? QString() : style == 1 ? "-" : "", style == 0);
    } else if (axis == "prefix") {
        static const std::vector<IntlPrefix> prefixes = {IntlPrefix::DoubleZero, IntlPrefix::ParenPlus,
                                                         IntlPrefix::PlusTrunk, IntlPrefix::PlusSpace};
        // Half home style, half plain spaces.
        f.value = intlToks(n, rng.pick(prefixes), QString(), rng.chance(50));
    } else if (axis == "link") {
        phoneLink(rng, f, n.plan.cc, n.national);
    } else {
        if ((axis == "vcard" || axis == "url" || axis == "query") && rng.chance(50)) {
            // An empty override gives a compact "+cc" followed by the national digits.
            f.value = intlToks(n, IntlPrefix::Plus, QStringLiteral(""), false);
        }
        varyNumber(rng, f, countAfterPhone);
    }
    return f;
}

Focus emiratesIdFocus(Rng& rng, const QString& axis) {
    Focus f = baseFocus("EMIRATES_ID", axis);
    const QString id = emiratesId(rng);
    f.value = groupedToks(id, {3, 4, 7, 1}, "-");
    if (axis == "layout") {
        // Spaced 3-4-7-1, fifteen compact digits, 3-4-8 with hyphens, or " - " between the usual
        // groups.
        const Layout l = rng.pick(
            std::vector<Layout>{{{3, 4, 7, 1}, " "}, {{15}, ""}, {{3, 4, 8}, "-"}, {{3, 4, 7, 1}, " - "}});
        f.value = groupedToks(id, l.groups, l.sep);
    } else {
        varyNumber(rng, f, afterEid);
    }
    return f;
}

Focus cardFocus(Rng& rng, const QString& axis) {
    Focus f = baseFocus("CARD", axis);
    const CardNumber c = cardNumber(rng);
    f.value = groupedToks(c.digits, c.groups, " ");
    if (axis == "layout") {
        // Compact, the brand's groups with hyphens, or groups of four with the remainder in a
        // shorter last group.
        const Layout l = rng.pick(
            std::vector<Layout>{{{int(c.digits.size())}, ""}, {c.groups, "-"}, {{4, 4, 4, 4, 4}, " "}});
        f.value = groupedToks(c.digits, l.groups, l.sep);
    } else if (axis == "dash-before") {
        // A hyphen in front: a list's bullet, or a label joined by it ("Visa-4089...").
        if (rng.chance(50)) {
            f.value = groupedToks(c.digits, {int(c.digits.size())}, "");
        }
        // A bare hyphen has twice the weight of each label; the labels are joined to the value by
        // their own hyphen.
        f.before = rng.pick(utf8Vec({"-", "-", "Visa-", "MC-", "Card-", "بطاقة-"}));
    } else if (axis == "wrapped-compact") {
        // Written without spaces and wrapped onto the next line somewhere inside.
        const int at = 4 + rng.below(int(c.digits.size()) - 7);
        // The cut point lies from 4 to length-4, so both lines hold at least four digits; a
        // 16-digit card breaks after 4 to 12 of them.
        f.value = Toks{};
        addSig(f.value, c.digits.left(at));
        addSep(f.value, "\n");
        addSig(f.value, c.digits.mid(at));
    } else {
        varyNumber(rng, f, afterCard);
    }
    return f;
}

Focus ibanFocus(Rng& rng, const QString& axis) {
    Focus f = baseFocus("IBAN", axis);
    const QString iban = ibanValue(rng);
    // Compact as systems store it, or in groups of four as printed; separators vary from groups.
    const bool grouped = axis == "digits" || axis == "space" || axis == "dash" || axis == "irregular" ||
                         axis == "line-break" || rng.chance(axis == "layout" ? 50 : 60);
    // Axes that act on separators always get the grouped form. Otherwise the IBAN is grouped half
    // the time on layout and six times in ten elsewhere.
    f.value = ibanToks(iban, grouped, " ");
    if (axis == "layout") {
        return f;
    }
    if (axis == "case") {
        // Typed in small letters: all of it, or (where the rest has letters) all but the
        // country code.
        const bool keepCountry =
            rng.chance(30) && iban.mid(2).contains(QRegularExpression(QStringLiteral("[A-Z]")));
        // Tokens 0 and 1 are the country letters, since each character is its own token, so
        // keepCountry leaves just them in capitals. It is used only when a later character is a
        // capital letter, so lowering still changes something.
        for (size_t i = 0; i < f.value.size(); ++i) {
            if (!keepCountry || i >= 2) {
                f.value[i].s = f.value[i].s.toLower();
            }
        }
        return f;
    }
    varyNumber(rng, f, afterIban);
    return f;
}

Focus emailFocus(Rng& rng, const QString& axis) {
    Focus f = baseFocus("EMAIL", axis);
    Email e = emailValue(rng);
    if (axis == "layout") {
        static const std::vector<QString> unusual = {
            "sub.mail.example.co.ae", "mail2world.com",    "x.io",
            "gulf-steel.online",      "my.company.travel", "t.me.uk"};
        // Layout swaps in a less common domain and, half the time, capitalises the local part and
        // appends a dot and four digits.
        e.domain = rng.pick(unusual);
        if (rng.chance(50)) {
            e.local = e.local.toUpper().left(1) + e.local.mid(1) + "." + rng.digits(4);
        }
    }
    f.value = emailToks(e);
    if (axis == "plain" || axis == "layout") {
        return f;
    }
    if (axis == "case") {
        // Either every token goes upper case, or each token does so three times in ten.
        const bool upper = rng.chance(50);
        for (Tok& k : f.value) {
            if (upper) {
                k.s = k.s.toUpper();
            } else if (rng.chance(30)) {
                k.s = k.s.toUpper();
            }
        }
        return f;
    }
    if (axis == "irregular") {
        // Spaces where PDF extraction or careless typing puts them, around the "@" or a dot.
        for (size_t i = 0; i < f.value.size(); ++i) {
            if (f.value[i].s == "@") {
                // Spaces on both sides of the "@", after it only, or before it only.
                const int style = rng.below(3);
                f.value[i].s = style == 0 ? " @ " : style == 1 ? "@ " : " @";
            }
        }
        return f;
    }
    if (axis == "obfuscated") {
        // One style index picks both the "@" form and the dot form. Style 1 leaves dots as they
        // are, and style 3 writes "@" and "." unchanged.
        const int style = rng.below(5);
        static const std::vector<QString> ats = {" [at] ", "(at)", " at ", "@", "{at}"};
        static const std::vector<QString> dots = {" [dot] ", ".", " dot ", "[.]", "{dot}"};
        bool domain = false;
        // domain turns true at the "@", so dots in the local part keep their form.
        for (Tok& k : f.value) {
            if (k.s == "@") {
                k.s = ats[size_t(style)];
                domain = true;
            } else if (domain && k.s == "." && (style != 1)) {
                k.s = dots[size_t(style)];
            }
        }
        return f;
    }
    if (axis == "atext") {
        // Local parts with the address standard's other characters: lists, tags, departments.
        static const std::vector<QString> forms = {"sales&marketing",
                                                   "bounce+#f.#l=example.com",
                                                   "#f!news",
                                                   "##f",
                                                   "#f$#l",
                                                   "#f*#l",
                                                   "dept/#f",
                                                   "#f=#l",
                                                   "#f?#l",
                                                   "#f^#l",
                                                   "{#f}",
                                                   "#f|#l",
                                                   "~#f",
                                                   "#f'#l",
                                                   "#f%sales"};
        // #f is filled with the first segment of another drawn local part, cut at ".", "_", "+" or
        // "-", and #l with one of four suffixes. The extra emailValue call uses up draws from rng.
        const QString first = emailValue(rng).local.section(QRegularExpression("[._+-]"), 0, 0);
        e.local = QString(rng.pick(forms))
                      .replace("#f", first)
                      .replace("#l", rng.pick(std::vector<QString>{"hr", "uae", "desk", "2024"}));
        f.value = emailToks(e);
        return f;
    }
    if (axis == "link") {
        // "mailto:" and any query are glue outside the span.
        f.before = "mailto:";
        if (rng.chance(40)) {
            f.after = "?subject=Invoice";
        }
        f.carrier = "link";
        return f;
    }
    // Four times in ten only the "@" becomes fullwidth. The rest of compat falls through to
    // commonAxis, which makes every printable character fullwidth.
    if (axis == "compat" && rng.chance(40)) {
        // Only the at sign in its fullwidth form, as some writers do to keep harvesters away.
        for (Tok& k : f.value) {
            if (k.s == "@") {
                k.s = QString(QChar(0xFF20));
            }
        }
        return f;
    }
    if (axis == "line-break") {
        // Addresses wrap after the "@" or before a dot.
        const int style = rng.below(2);
        for (size_t i = 0; i < f.value.size(); ++i) {
            if (f.value[i].s == "@") {
                // Style 0 breaks after the "@" and style 1 before it. A quoted break carries
                // f.quote and sets the quoted-mail carrier; a plain break sets pdf.
                const size_t at = style == 0 ? i + 1 : i;
                const bool quoted = rng.chance(40);
                insertAt(f.value, at, Tok{quoted ? "\n" + f.quote : QStringLiteral("\n"), TokType::Sep});
                f.carrier = quoted ? "quoted-mail" : "pdf";
                break;
            }
        }
        return f;
    }
    // The remaining axes are the shared ones.
    commonAxis(rng, f);
    return f;
}

// ---- names ---------------------------------------------------------------------------------

const QStringList& latinSimple() {
    // Pools of single and multi-word names in both scripts. nameFocus draws from them, and
    // maskWordPool joins them.
    static const QStringList l = {"Sara", "Omar", "Fatima", "Daniel", "Chiara", "Hamdan", "Meera", "Viktor"};
    return l;
}
const QStringList& latinMulti() {
    static const QStringList l = {"John Smith",       "Sara Al Mansouri", "Priya Nair",
                                  "Ahmed Al Suwaidi", "Maria Gonzalez",   "Khalid Bin Saeed"};
    return l;
}
const QStringList& latinAccented() {
    static const QStringList l = utf8List({"José García", "Zoë Martin", "Renée Dubois", "Jürgen Müller",
                                           "François Lefèvre", "Chloé", "Björn", "Inês Costa", "Núñez"});
    return l;
}
const QStringList& arabicSimple() {
    static const QStringList l = utf8List({"سارة", "خالد", "مريم", "فاطمة", "يوسف", "هند", "نورة", "عمر",
                                           "علي", "حمد", "محمد", "أحمد", "شيخة", "راشد", "سلطان", "ميثاء"});
    return l;
}
const QStringList& arabicFamily() {
    static const QStringList l =
        utf8List({"المنصوري", "الهاشمي", "الشامسي", "الكعبي", "النعيمي", "الظاهري", "المزروعي", "السويدي"});
    return l;
}
const QStringList& arabicMulti() {
    static const QStringList l =
        utf8List({"عبد الله", "سارة المنصوري", "محمد الكعبي", "عبد الرحمن", "خالد الشامسي", "مريم النعيمي"});
    return l;
}
// Names a clitic glued in front does not turn into a common word.
const QStringList& arabicCliticSafe() {
    static const QStringList l =
        utf8List({"سارة", "خالد", "مريم", "فاطمة", "يوسف", "هند", "نورة", "شيخة", "راشد", "سلطان", "ميثاء"});
    return l;
}

// True when any character lies in the Arabic block U+0600..U+06FF, so a single Arabic letter makes
// a name count as Arabic here.
bool isArabicText(const QString& s) {
    return std::any_of(s.begin(), s.end(),
                       [](QChar c) { return c.unicode() >= 0x0600 && c.unicode() <= 0x06FF; });
}

// Letters that never join the letter after them.
bool joinsNext(char16_t u) {
    // True for Arabic letters in U+0620..U+064A outside rightOnly, the letters that connect to the
    // letter after them.
    static const QString rightOnly = QString::fromUtf8("اأإآدذرزوةىؤء");
    return u >= 0x0620 && u <= 0x064A && !rightOnly.contains(QChar(u));
}

// After each character not in bare (alef forms, alef maksura, space), 0x0651 is added 15 times in
// 100 and one of four vowel marks 60 times in 100. If nothing was added, a mark goes after the
// first letter, so the written form always differs from the stored one.
QString diacritized(Rng& rng, const QString& word) {
    static const std::vector<char16_t> vowels = {0x064E, 0x064F, 0x0650, 0x0652};
    static const QString bare = QString::fromUtf8("اأإآى ");
    QString out;
    int added = 0;
    for (qsizetype i = 0; i < word.size(); ++i) {
        out.append(word.at(i));
        if (bare.contains(word.at(i))) {
            continue;
        }
        if (rng.chance(15)) {
            out.append(QChar(0x0651));
            ++added;
        }
        if (rng.chance(60)) {
            out.append(QChar(rng.pick(vowels)));
            ++added;
        }
    }
    if (added == 0) {
        out.insert(1, QChar(0x064E));
    }
    return out;
}

// Candidate places lie before an Arabic letter that follows a connecting letter, where a tatweel
// stretches the join. One to three tatweels go in at one of them; a word with no such place comes
// back unchanged.
QString withTatweel(Rng& rng, const QString& word) {
    std::vector<qsizetype> places;
    for (qsizetype i = 0; i + 1 < word.size(); ++i) {
        if (joinsNext(word.at(i).unicode()) && word.at(i + 1).unicode() >= 0x0620 &&
            word.at(i + 1).unicode() <= 0x064A) {
            places.push_back(i + 1);
        }
    }
    if (places.empty()) {
        return word;
    }
    QString out = word;
    const qsizetype at = rng.pick(places);
    out.insert(at, QString(1 + rng.below(3), QChar(0x0640)));
    return out;
}

// Names whose stored form and written form differ by a spelling people use for the same
// name: (stored, written) pairs, and whether either side is the stored one.
struct Spelling {
    // Whether either form may be the stored one. false always keeps the bare name stored and the
    // inflected one written.
    bool eitherWay;
    std::vector<std::pair<const char*, const char*>> pairs;
};

// Keyed by axis name. nameFocus looks the axis up here first, so these axes never reach the other
// branches.
const std::map<QString, Spelling>& spellings() {
    static const std::map<QString, Spelling> table = {
        {"accent",
         {true,
          {{"José", "Jose"},
           {"Zoë", "Zoe"},
           {"Renée", "Renee"},
           {"Müller", "Muller"},
           {"François", "Francois"},
           {"Chloé", "Chloe"},
           {"Björn", "Bjorn"},
           {"Núñez", "Nunez"},
           {"Inês", "Ines"},
           {"Hélène", "Helene"}}}},
        {"ar-alef",
         {true,
          {{"أحمد", "احمد"},
           {"إبراهيم", "ابراهيم"},
           {"آمنة", "امنة"},
           {"إسماعيل", "اسماعيل"},
           {"أسماء", "اسماء"},
           {"إيمان", "ايمان"},
           {"أمينة", "امينة"},
           {"آمنة", "أمنة"}}}},
        {"ar-teh",
         {true,
          {{"سارة", "ساره"},
           {"فاطمة", "فاطمه"},
           {"نورة", "نوره"},
           {"خديجة", "خديجه"},
           {"عائشة", "عائشه"},
           {"حمزة", "حمزه"}}}},
        {"ar-yeh",
         {true,
          {{"مصطفى", "مصطفي"},
           {"ليلى", "ليلي"},
           {"عيسى", "عيسي"},
           {"يحيى", "يحيي"},
           {"موسى", "موسي"},
           {"سلمى", "سلمي"},
           {"كريم", "کریم"},
           {"مريم", "مریم"},
           {"ياسمين", "یاسمین"},
           {"كمال", "کمال"}}}},
        {"ar-suffix",
         {false,
          {{"محمد", "محمدًا"},
           {"محمد", "محمدا"},
           {"خالد", "خالدًا"},
           {"خالد", "خالدا"},
           {"راشد", "راشدًا"},
           {"سلطان", "سلطانا"},
           {"سارة", "سارةُ"},
           {"فاطمة", "فاطمةَ"},
           {"محمد", "محمدٍ"}}}},
    };
    return table;
}

Focus nameFocus(Rng& rng, const QString& axis) {
    Focus f = baseFocus("NAME", axis);
    QString stored;
    QString written;
    // Stored and written start out equal; the axis branches then change one of them.
    const auto fromPool = [&](const QStringList& pool) {
        stored = pool.at(rng.below(int(pool.size())));
        written = stored;
    };
    // A name from one of the pools, each pool as likely as the others.
    const auto fromPools = [&](std::initializer_list<const QStringList*> pools) {
        // A pool is picked first and then a name in it, so each pool is equally likely whatever
        // its size.
        fromPool(**(pools.begin() + rng.below(int(pools.size()))));
    };
    const auto anyName = [&] {
        fromPools({&latinSimple(), &latinMulti(), &latinAccented(), &arabicFamily(), &arabicMulti(),
                   &arabicSimple()});
    };
    // A spelling axis picks one pair. eitherWay pairs swap three times in ten, so the masker sees
    // both directions.
    if (const auto spelling = spellings().find(axis); spelling != spellings().end()) {
        const auto& [a, b] = rng.pick(spelling->second.pairs);
        stored = QString::fromUtf8(a);
        written = QString::fromUtf8(b);
        if (spelling->second.eitherWay && rng.chance(30)) {
            std::swap(stored, written);
        }
    } else if (axis == "plain" || axis == "invisible" || axis == "bidi" || axis == "bracket" ||
               axis == "label" || axis == "csv" || axis == "html" || axis == "vcard") {
        anyName();
    } else if (axis == "url" || axis == "json" || axis == "qp" || axis == "query") {
        // Names that an encoding changes: not ASCII, or more than one word.
        fromPools({&latinAccented(), &arabicMulti(), &arabicSimple(), &latinMulti()});
    } else if (axis == "line-break") {
        fromPool(rng.chance(50) ? latinMulti() : rng.chance(50) ? arabicMulti() : latinSimple());
    } else if (axis == "case") {
        // Latin names are written upper case, or written lower case, or stored lower case and
        // written as listed, one chance in three each.
        fromPool(rng.chance(50) ? latinSimple() : rng.chance(50) ? latinMulti() : latinAccented());
        switch (rng.below(3)) {
        case 0:
            written = stored.toUpper();
            break;
        case 1:
            written = stored.toLower();
            break;
        default:
            stored = stored.toLower();
            break;
        }
    } else if (axis == "nfd") {
        fromPool(latinAccented());
        // Seven times in ten the text is decomposed and the list composed, otherwise the reverse.
        if (rng.chance(70)) {
            written = stored.normalized(QString::NormalizationForm_D);
        } else {
            stored = stored.normalized(QString::NormalizationForm_D);
        }
    } else if (axis == "apostrophe") {
        static const std::vector<QString> marks = {"'",
                                                   QString(QChar(0x2019)),
                                                   QString(QChar(0x02BC)),
                                                   QString(QChar(0x2018)),
                                                   QString(QChar(0x2032)),
                                                   "`"};
        const QString base =
            rng.pick(std::vector<QString>{"O#Brien", "D#Souza", "N#Diaye", "O#Connor", "Dell#Orto"});
        // b is redrawn until it differs from a, so the stored and written apostrophes never match.
        QString a = rng.pick(marks);
        QString b = rng.pick(marks);
        while (b == a) {
            b = rng.pick(marks);
        }
        stored = QString(base).replace("#", a);
        written = QString(base).replace("#", b);
    } else if (axis == "possessive") {
        // Three times in ten a name ending in s gets a bare apostrophe or 's; otherwise a simple
        // name gets 's.
        if (rng.chance(30)) {
            stored = rng.pick(std::vector<QString>{"Chris", "James", "Idris", "Yunus"});
            f.after = rng.pick(
                std::vector<QString>{"'", QString(QChar(0x2019)), "'s", QString(QChar(0x2019)) + "s"});
        } else {
            stored = latinSimple().at(rng.below(int(latinSimple().size())));
            f.after = rng.pick(
                std::vector<QString>{"'s", QString(QChar(0x2019)) + "s", QString(QChar(0x02BC)) + "s"});
        }
        written = stored;
        f.lang = "en";
        f.inSentence = true;
    } else if (axis == "hyphen") {
        stored = rng.pick(
            std::vector<QString>{"Anne-Marie", "Al-Hashimi", "Jean-Paul Moreau", "Smith-Jones", "Al-Falasi"});
        const QString dash = rng.pick(std::vector<QString>{QString(QChar(0x2010)), QString(QChar(0x2011)),
                                                           QString(QChar(0x2013)), QString(QChar(0xFE63)),
                                                           QString(QChar(0xFF0D)), " ", ""});
        // written replaces every hyphen of stored with the drawn dash, a space or nothing.
        written = QString(stored).replace("-", dash);
        // Listed with another separator than the one written; never written with a separator
        // where the listed word has none ("Anne Marie" is no mask word "AnneMarie").
        if (!dash.isEmpty() && rng.chance(25)) {
            std::swap(stored, written);
        }
    } else if (axis == "spacing") {
        if (rng.chance(40)) {
            // Listed with its space, written without (the other way round the space is a
            // separator the listed word does not have: "a man" is not "Aman").
            static const std::vector<std::pair<const char*, const char*>> joined = {
                {"عبد الله", "عبدالله"},       {"عبد الرحمن", "عبدالرحمن"},     {"أبو بكر", "أبوبكر"},
                {"Al Mansouri", "AlMansouri"}, {"Abdul Rahman", "Abdulrahman"}, {"Abd Allah", "Abdallah"}};
            // One fixed pair of a listed form with a space and the same name written joined.
            const auto& v = rng.pick(joined);
            stored = QString::fromUtf8(v.first);
            written = QString::fromUtf8(v.second);
        } else {
            fromPool(rng.chance(50) ? latinMulti() : arabicMulti());
            const QString space = rng.pick(
                std::vector<QString>{QString(QChar(0x00A0)), QString(QChar(0x202F)), QString(QChar(0x2009)),
                                     "  ", "\t", QString(QChar(0x3000)), QString(QChar(0x2002))});
            // Every space of the listed name becomes the drawn character: a no-break or narrow
            // space, a tab, a doubled space and others.
            written = QString(stored).replace(" ", space);
        }
    } else if (axis == "ar-marks") {
        fromPool(rng.chance(70) ? arabicSimple() : arabicFamily());
        // Swapped 15 times in 100, so the listed form sometimes carries the marks.
        written = diacritized(rng, stored);
        if (rng.chance(15)) {
            std::swap(stored, written);
        }
    } else if (axis == "ar-tatweel") {
        fromPool(rng.chance(70) ? arabicSimple() : arabicFamily());
        written = withTatweel(rng, stored);
        // A name with no place to stretch gets a fixed pair instead, so the written form always
        // differs.
        if (written == stored) {
            stored = QString::fromUtf8("سارة");
            written = QString::fromUtf8("ســارة");
        }
    } else if (axis == "ar-clitic") {
        fromPool(arabicCliticSafe());
        // The clitic is glue before the span, and the name comes from the pool kept for clitics.
        f.before = rng.pick(utf8Vec({"و", "ف", "ب", "ل", "ك", "وب", "ول", "فل"}));
        f.lang = "ar";
        f.inSentence = true;
    } else if (axis == "ar-article") {
        fromPool(arabicFamily());
        const QString clitic = rng.pick(utf8Vec({"و", "ب", "ف", "ك", "لل", "ولل", "وب", "فب"}));
        // With "لل" the article's alef is dropped and the first ل becomes glue. For example,
        // stored "المنصوري" with clitic "ولل" gives before "ول" and written "لمنصوري".
        if (clitic.endsWith(QString::fromUtf8("لل"))) {
            // ل before the article: the article's alef is not written.
            f.before = clitic.left(clitic.size() - 1);
            written = stored.mid(1);
        } else {
            f.before = clitic;
        }
        f.lang = "ar";
        f.inSentence = true;
    } else if (axis == "latin-clitic") {
        fromPool(rng.chance(50) ? latinSimple() : latinMulti());
        // Arabic clitics glued to a Latin name, in a mixed-language sentence.
        f.before = rng.pick(utf8Vec({"و", "ل", "ب", "ف", "ك", "وب", "ول"}));
        f.lang = "mixed";
        f.inSentence = true;
    } else if (axis == "compat") {
        // Style 0 takes Arabic names, which get presentation forms below. Style 1 takes Latin
        // names written with ff, fi and ffi ligatures, and style 2 takes Latin names that become
        // fullwidth below.
        const int style = rng.below(3);
        if (style == 0) {
            fromPool(rng.chance(50) ? arabicSimple() : arabicMulti());
        } else if (style == 1) {
            stored =
                rng.pick(std::vector<QString>{"Sofia", "Jeff", "Raffaele", "Serafina", "Afifa", "Steffi"});
            // "ffi" is replaced first: replacing "ff" first would leave "Steffi" as an ff ligature
            // followed by a plain i.
            written = QString(stored)
                          .replace("ffi", QString(QChar(0xFB03)))
                          .replace("ff", QString(QChar(0xFB00)))
                          .replace("fi", QString(QChar(0xFB01)));
        } else {
            fromPool(rng.chance(50) ? latinSimple() : latinMulti());
        }
    } else if (axis == "near-word") {
        // The name of a random look-alike entry. sentenceTemplate later picks a sentence with the
        // same name.
        const auto& w = rng.pick(wordLookAlikes());
        stored = w.word;
        written = w.word;
        f.inSentence = true;
    } else if (axis == "ar-article-word") {
        // A family name written with the article that also makes an ordinary word ("الصقر",
        // "the falcon"): the user listed the name, so it is theirs.
        stored = rng.pick(utf8Vec({"صقر", "فهد", "راشد", "ماجد", "فيصل", "سيف", "نمر", "بدر", "هلال"}));
        written = stored;
        // The article is glue before the span, so the listed name is the part after it.
        f.before = QString::fromUtf8("ال");
        f.lang = "ar";
        f.inSentence = true;
    } else if (axis == "mixed-script") {
        // Listed in both scripts, written with its parts from either ("Fatima الزعابي").
        static const std::vector<std::pair<const char*, const char*>> both = {
            {"Fatima Al Zaabi", "فاطمة الزعابي"},  {"Mohammed Al Mansouri", "محمد المنصوري"},
            {"Khalid Al Nuaimi", "خالد النعيمي"},  {"Aisha Al Suwaidi", "عائشة السويدي"},
            {"Omar Haddad", "عمر حداد"},           {"Mariam Al Shamsi", "مريم الشامسي"},
            {"Saeed Al Kaabi", "سعيد الكعبي"},     {"Noura Al Mheiri", "نورة المهيري"},
            {"Rashid Al Dhaheri", "راشد الظاهري"}, {"Hessa Al Qasimi", "حصة القاسمي"},
            {"Yousef Bin Hamad", "يوسف بن حمد"},   {"Layla Farouk", "ليلى فاروق"}};
        const auto& [latin, arabic] = rng.pick(both);
        stored = QString::fromUtf8(latin);
        // The Arabic form joins the mask words, while stored holds the Latin form.
        f.words.append(QString::fromUtf8(arabic));
        QStringList l = stored.split(' ');
        // A Latin "Al" joins the family name so that both scripts have the same number of parts:
        // "Fatima Al Zaabi" becomes "Fatima" and "Al Zaabi".
        if (l.size() > 2 && l.at(l.size() - 2) == "Al") {
            const QString family = l.takeLast();
            l.last() += " " + family;
        }
        const QStringList a = QString::fromUtf8(arabic).split(' ');
        const bool latinFirst = rng.chance(50);
        QStringList parts;
        // Part 0 comes from the script that latinFirst selects, every later part from the other
        // one. With latinFirst the result is "Fatima الزعابي".
        for (qsizetype k = 0; k < a.size(); ++k) {
            parts.append((k == 0) == latinFirst ? l.at(k) : a.at(k));
        }
        written = parts.join(' ');
        f.lang = "mixed";
    } else if (axis == "en-plural") {
        // A family named in the plural ("the Khans"); the ending stays outside the name.
        static const std::vector<std::pair<const char*, const char*>> plurals = {
            {"Khan", "s"},   {"Fatima", "s"}, {"Al Mansouri", "s"}, {"Haddad", "s"},
            {"Jones", "es"}, {"Nair", "s"},   {"Kennedy", "s"},     {"Lopez", "es"}};
        const auto& [name, ending] = rng.pick(plurals);
        stored = QString::fromUtf8(name);
        written = stored;
        // The plural ending is glue after the span.
        f.after = QString::fromUtf8(ending);
        f.lang = "en";
        f.inSentence = true;
    } else {
        anyName();
    }

    const bool arabic = isArabicText(written);
    // stored goes in front of the distractors; the near-word template reads it back as
    // words.front().
    f.words.prepend(stored);
    // Arabic tokenisation treats the article as glue when written starts with it, or when
    // ar-article dropped its alef.
    f.value = arabic ? arabicNameToks(written, written.startsWith(QString::fromUtf8("ال")) ||
                                                   (axis == "ar-article" && stored != written))
                     : latinNameToks(written);
    if (axis == "ar-article" && stored != written) {
        // "لمنصوري" after the clitic ل: its first letter is the article's lam.
        f.value.front().type = TokType::Fix;
    }
    if (f.lang.isEmpty()) {
        // Without a forced language, three items in four match the name's script and the rest are
        // mixed.
        f.lang = arabic ? (rng.chance(75) ? "ar" : "mixed") : (rng.chance(75) ? "en" : "mixed");
    }
    // Half the Arabic vCard names are encoded, with a property line that announces
    // quoted-printable.
    if (axis == "vcard" && arabic && rng.chance(50)) {
        // Phones export vCard 2.1 with names in quoted-printable UTF-8.
        f.value = encodeQuotedPrintable(rng, f.value);
        f.property = "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:";
    }
    // compat returns before commonAxis. Arabic names get presentation forms, and Latin names get
    // fullwidth forms unless ligatures already changed them.
    if (axis == "compat") {
        if (arabic) {
            arabicPresentationForms(f.value);
        } else if (written == stored) {
            fullwidth(f.value);
        }
        return f;
    }
    // Every other name axis also runs through the shared axes; an axis they do not match leaves
    // the name as built.
    commonAxis(rng, f);
    return f;
}

// Any kind not listed, NAME included, builds a name.
Focus focusFor(Rng& rng, const QString& kind, const QString& axis) {
    if (kind == "PHONE_UAE") {
        return phoneUae(rng, axis);
    }
    if (kind == "PHONE_INTL") {
        return phoneIntl(rng, axis);
    }
    if (kind == "EMIRATES_ID") {
        return emiratesIdFocus(rng, axis);
    }
    if (kind == "CARD") {
        return cardFocus(rng, axis);
    }
    if (kind == "IBAN") {
        return ibanFocus(rng, axis);
    }
    if (kind == "EMAIL") {
        return emailFocus(rng, axis);
    }
    return nameFocus(rng, axis);
}

// ---- writing an item -----------------------------------------------------------------------

class Builder {
public:
    // Builds one item's text. Every secret and look-alike written through it becomes a Span with
    // offsets into text_.
    explicit Builder(Rng& rng)
        : rng_(rng) {}

    // Carrier text; line starts get the quote of quoted mail, and some spaces the odd spaces
    // PDF extraction leaves.
    void put(const QString& s) {
        // The quote and odd spaces apply only to text written through put.
        for (QChar c : s) {
            if (c == QLatin1Char('\n')) {
                // Each newline is followed by the current quote, which is empty outside quoted
                // mail.
                text_ += QLatin1Char('\n') + quote_;
            } else if (c == QLatin1Char(' ') && oddPercent_ > 0 && rng_.chance(oddPercent_)) {
                text_ += oddSpace_;
            } else {
                text_ += c;
            }
        }
    }
    // Writes the text as given, with no quote and no odd spaces.
    void putRaw(const QString& s) { text_ += s; }

    // Writes the leading look-alikes and their glue, then open and before, then the value's tokens
    // as the secret span, then after and close, then the trailing glue and look-alikes. The span
    // covers only the tokens.
    void secret(const Focus& f) {
        for (const auto& [look, glue] : f.leading) {
            lookAlike(look, "before-value");
            text_ += glue;
        }
        text_ += f.open + f.before;
        Span span;
        span.start = text_.size();
        span.kind = f.kind;
        span.role = Role::Secret;
        // Value tokens go in as they are, so a newline inside the value keeps exactly the quote
        // its token holds.
        for (const Tok& k : f.value) {
            if (k.type == TokType::Sig) {
                for (qsizetype i = 0; i < k.s.size(); ++i) {
                    // Each UTF-16 unit of a Sig token is one significant position. Sep and Fix
                    // characters lie inside the span but are not listed.
                    span.significant.push_back(text_.size() + i);
                }
            }
            text_ += k.s;
        }
        span.end = text_.size();
        spans_.push_back(span);
        text_ += f.after + f.close;
        for (const auto& [glue, look] : f.trailing) {
            text_ += glue;
            lookAlike(look, "after-value");
        }
    }

    // A look-alike span labelled with its category; carrier glue around it is written separately.
    void lookAlike(const QString& s, const QString& category) {
        Span span;
        span.start = text_.size();
        text_ += s;
        span.end = text_.size();
        span.role = Role::LookAlike;
        span.kind = category;
        spans_.push_back(span);
    }

    void setQuote(const QString& q) { quote_ = q; }
    // A percent of 0 turns odd spaces off.
    void setOddSpaces(const QString& space, int percent) {
        oddSpace_ = space;
        oddPercent_ = percent;
    }

    QString text() const { return text_; }
    const std::vector<Span>& spans() const { return spans_; }

private:
    // Held by reference: the Rng belongs to the caller that builds the item.
    Rng& rng_;
    QString text_;
    std::vector<Span> spans_;
    QString quote_;
    QString oddSpace_;
    int oddPercent_ = 0;
};

// A phrase naming the value's kind, for {K}. An empty or unknown kind gets the name phrase.
QString kindPhrase(Rng& rng, const QString& kind, bool arabic) {
    const auto ar = [](std::initializer_list<const char*> l) { return utf8Vec(l); };
    if (kind == "PHONE_UAE" || kind == "PHONE_INTL") {
        return arabic
                   ? rng.pick(ar({"رقم جوالي", "الرقم", "هاتفها", "رقم الواتساب"}))
                   : rng.pick(std::vector<QString>{"my mobile", "the number", "her phone", "our WhatsApp"});
    }
    if (kind == "EMAIL") {
        return arabic ? rng.pick(ar({"بريدي الإلكتروني", "العنوان", "الإيميل"}))
                      : rng.pick(std::vector<QString>{"my email", "the address", "his e-mail"});
    }
    if (kind == "IBAN") {
        return arabic ? rng.pick(ar({"رقم الآيبان", "الحساب", "الآيبان"}))
                      : rng.pick(std::vector<QString>{"the IBAN", "our account", "my IBAN"});
    }
    if (kind == "CARD") {
        return arabic ? rng.pick(ar({"رقم البطاقة", "رقم الفيزا"}))
                      : rng.pick(std::vector<QString>{"my card", "the card number", "the Visa"});
    }
    if (kind == "EMIRATES_ID") {
        return arabic ? rng.pick(ar({"رقم الهوية", "رقم الهوية الإماراتية"}))
                      : rng.pick(std::vector<QString>{"my Emirates ID", "the ID number", "her EID"});
    }
    return arabic ? QString::fromUtf8("الاسم") : QStringLiteral("the name");
}

// The field name used in CSV, TSV, JSON, markdown and query carriers.
QString fieldKey(const QString& kind) {
    if (kind == "PHONE_UAE" || kind == "PHONE_INTL") {
        return "phone";
    }
    if (kind == "EMAIL") {
        return "email";
    }
    if (kind == "IBAN") {
        return "iban";
    }
    if (kind == "CARD") {
        return "card";
    }
    if (kind == "EMIRATES_ID") {
        return "eid";
    }
    return "name";
}

struct Context {
    Rng& rng;
    Builder& b;
    const Focus* focus; // none in items of look-alikes only
    QString lang;
    std::vector<QString> categories; // what {L} draws from
    // Set by the first {V}; any later {V} slot writes nothing.
    bool wroteValue = false;
};

// Writes a template: {V} the value, {K} what it is, {D} {T} {C} {A} {N} {I} a date, time, clock
// time, amount, order number, ISO date and a reference fit for a URL, {L} a look-alike of the
// item's categories.
void fill(Context& c, const QString& tmpl) {
    // Text between slots goes through put, so the quote and odd spaces apply to it; each slot
    // becomes the value or a look-alike span.
    qsizetype i = 0;
    while (i < tmpl.size()) {
        // A slot is one capital in braces; other braces (JSON) are text.
        static const QRegularExpression slotPattern(QStringLiteral("\\{([VKDTANILCR])\\}"));
        const QRegularExpressionMatch m = slotPattern.match(tmpl, i);
        if (!m.hasMatch()) {
            c.b.put(tmpl.mid(i));
            return;
        }
        const qsizetype open = m.capturedStart(0);
        const qsizetype close = m.capturedEnd(0) - 1;
        c.b.put(tmpl.mid(i, open - i));
        const QString slot = m.captured(1);
        // Each slot decides its language anew, so in mixed text about half the slots are Arabic.
        const bool arabic = c.lang == "ar" || (c.lang == "mixed" && c.rng.chance(50));
        if (slot == "V") {
            // The value is written at most once per item, and not at all when there is no focus.
            if (c.focus != nullptr && !c.wroteValue) {
                c.b.secret(*c.focus);
                c.wroteValue = true;
            }
        } else if (slot == "K") {
            c.b.put(kindPhrase(c.rng, c.focus != nullptr ? c.focus->kind : QString(), arabic));
        } else if (slot == "D") {
            c.b.lookAlike(dateText(c.rng, arabic), "date");
        } else if (slot == "T") {
            c.b.lookAlike(timeText(c.rng, arabic), "time");
        } else if (slot == "A") {
            c.b.lookAlike(amountText(c.rng, arabic), "amount");
        } else if (slot == "R") {
            // A reference as it stands in a URL: no spaces.
            c.b.lookAlike(c.rng.pick(std::vector<QString>{"INV-", "PO-", "SO-", "ORD"}) +
                              c.rng.digitsNoLeadingZero(6),
                          "order");
        } else if (slot == "C") {
            c.b.lookAlike(two(c.rng.below(24)) + ":" + two(c.rng.below(60)), "time");
        } else if (slot == "N") {
            c.b.lookAlike(orderText(c.rng, arabic), "order");
        } else if (slot == "I") {
            c.b.lookAlike(QString::number(2019 + c.rng.below(8)) + "-" + two(1 + c.rng.below(12)) + "-" +
                              two(1 + c.rng.below(28)),
                          "date");
        } else {
            // {L} draws one category from the context's list.
            const QString category = c.rng.pick(c.categories);
            c.b.lookAlike(lookAlikeText(c.rng, category, arabic), category);
        }
        // Parsing resumes after the closing brace.
        i = close + 1;
    }
}

// One literal, picked evenly and decoded from UTF-8.
QString pickUtf8(Rng& rng, std::initializer_list<const char*> items) {
    const QStringList l = utf8List(items);
    return l.at(rng.below(int(l.size())));
}

// Chooses a template by the value's family, axis and language.
QString sentenceTemplate(Context& c) {
    Rng& rng = c.rng;
    const Focus* f = c.focus;
    if (f != nullptr && f->family == Family::Person) {
        if ((f->axis == "ar-clitic" || f->axis == "ar-article" || f->axis == "latin-clitic") &&
            !f->before.isEmpty()) {
            // Sentences where the glued preposition or conjunction belongs.
            const QString first = f->before.left(1);
            const QString two = f->before.left(2);
            // The two-letter clitics are checked before single letters, since each of them begins
            // with one of those letters.
            if (two == QString::fromUtf8("وب") || two == QString::fromUtf8("فب")) {
                return pickUtf8(rng, {"اتصل بالمدير {V} غدا.", "التقيت بالمدير {V} يوم {D}."});
            }
            if (two == QString::fromUtf8("ول") || two == QString::fromUtf8("فل")) {
                return pickUtf8(rng, {"أرسل نسخة للمدير {V} قبل {D}.", "الشكر للفريق {V} على الجهد."});
            }
            if (first == QString::fromUtf8("و")) {
                return pickUtf8(rng, {"حضر الاجتماع المدير {V} أمس.", "سيحضر المدير {V} يوم {D}.",
                                      "وقع العقد المدير {V} بتاريخ {D}."});
            }
            if (first == QString::fromUtf8("ف")) {
                return pickUtf8(rng,
                                {"سألت عن الملف {V} لم ترسله بعد.", "اتصلت بالمكتب {V} مسافرة حتى {D}."});
            }
            if (first == QString::fromUtf8("ب")) {
                return pickUtf8(rng, {"اتصل {V} بخصوص الطلب {N}.", "التقيت {V} يوم {D}."});
            }
            if (first == QString::fromUtf8("ل")) {
                return pickUtf8(rng, {"أرسل العقد {V} قبل {D}.", "قل {V} إن الموعد {T}."});
            }
            // Clitics not covered above, ك among them.
            return pickUtf8(rng, {"لا أحد {V} في قسم المبيعات.", "نحتاج موظفا {V} في الفريق."});
        }
        if (f->axis == "ar-article-word") {
            return pickUtf8(rng, {"مشروع {V} يبدأ يوم {D}.", "وصلت رسالة من عائلة {V} بخصوص الطلب {N}.",
                                  "اجتماع مع شركة {V} الساعة {T}."});
        }
        if (f->axis == "en-plural") {
            return rng.pick(std::vector<QString>{"The {V} arrive on {D}.", "Both {V} signed the lease {N}.",
                                                 "We met the {V} at {C}; the deposit was {A}."});
        }
        if (f->axis == "possessive") {
            return rng.pick(std::vector<QString>{
                "Please update {V} address before {D}.", "{V} flight lands at {C} on {D}.",
                "I forwarded {V} invoice {N} to accounts.", "Is {V} contract renewed? The fee is {A}."});
        }
        if (f->axis == "near-word") {
            // The name, then a sentence with an ordinary word that holds it.
            std::vector<const WordLookAlike*> fitting;
            for (const WordLookAlike& w : wordLookAlikes()) {
                // Entries for the stored name. The axis drew that name from this same list, so at
                // least one entry matches.
                if (w.word == f->words.front()) {
                    fitting.push_back(&w);
                }
            }
            const WordLookAlike& w = *rng.pick(fitting);
            const QString lead = w.arabic
                                     ? pickUtf8(rng, {"كتب {V}: ", "قال {V}: ", "رسالة من {V}: "})
                                     : rng.pick(std::vector<QString>{"{V} wrote: ", "From {V}: ", "{V}: "});
            // The look-alike goes in as {W:word}, which fillWithWords writes as an ar-word or
            // en-word span.
            return lead + QString(w.sentence).replace("{L}", "{W:" + w.lookAlike + "}");
        }
        if (c.lang == "ar") {
            return pickUtf8(rng, {"ملاحظات الاجتماع ({D}): وافق {V} على إرسال المسودة قبل {T}.",
                                  "يرجى إرسال العقد إلى {V} قبل {D}.",
                                  "تحدثت مع {V} بخصوص الطلب {N}، والمبلغ {A}.",
                                  "عزيزي {V}،\nشكرا على دفع مبلغ {A} بتاريخ {D}.",
                                  "اسأل {V} إذا كان موعد {D} ما زال قائما."});
        }
        if (c.lang == "mixed") {
            return pickUtf8(
                rng, {"Please send the file إلى {V} قبل {D}.", "اجتماع اليوم مع {V} at {T}, invoice {N}.",
                      "Hi team, {V} سيحضر الاجتماع on {D}.", "شكرا {V}، the payment of {A} arrived."});
        }
        return rng.pick(std::vector<QString>{"Meeting notes ({D}): {V} agreed to send the draft by {T}.",
                                             "Please forward the contract to {V} before {D}.",
                                             "I spoke with {V} about order {N}; the total is {A}.",
                                             "Dear {V},\nThank you for your payment of {A} on {D}.",
                                             "Can you ask {V} whether the {D} deadline still holds?",
                                             "Summary: {V} approved invoice {N} ({A})."});
    }
    // Items of look-alikes only use templates made of {L} slots alone.
    if (f == nullptr) {
        if (c.lang == "ar") {
            return pickUtf8(rng, {"تحديث سريع: {L}، ثم {L}. المرجع: {L}.", "ملاحظات:\n- {L}\n- {L}\n- {L}",
                                  "قارن {L} مع {L} قبل {L}."});
        }
        if (c.lang == "mixed") {
            return pickUtf8(rng, {"Update: {L} ثم {L}، reference {L}.", "ملاحظات: {L}, {L} and {L}."});
        }
        return rng.pick(std::vector<QString>{"Quick update: {L}, then {L}. Reference: {L}.",
                                             "Notes:\n- {L}\n- {L}\n- {L}",
                                             "Please compare {L} with {L} before {L}."});
    }
    if (c.lang == "ar") {
        return pickUtf8(rng, {"مرحبا، {K} هو {V}. يرجى التأكيد قبل {D}.",
                              "بخصوص الفاتورة {N}: {K} {V} والمبلغ المستحق {A}.",
                              "هل يمكنك التحقق من {K}؟ كتبت {V} في النموذج بتاريخ {D}.",
                              "تذكير: حدّث {K} إلى {V} قبل الساعة {T} يوم {D}.",
                              "العميل يقول إن {K} هو {V} ورقم الطلب {N}.",
                              "ملاحظات المكالمة ({D}):\n- {K}: {V}\n- الميزانية {A}"});
    }
    if (c.lang == "mixed") {
        return pickUtf8(rng,
                        {"Hi, {K} هو {V}، please confirm by {D}.", "ممكن تتأكد من {K}? I wrote {V} on {D}.",
                         "رقم الطلب {N} — {K}: {V}. Thanks!", "Reminder: {K} هو {V} والمبلغ {A}."});
    }
    return rng.pick(std::vector<QString>{"Hi team, {K} is {V}. Please confirm before {D}.",
                                         "Following up on invoice {N}: {K} {V}, amount due {A}.",
                                         "Can you double-check {K}? I wrote {V} on the form dated {D}.",
                                         "Reminder: update {K} to {V} by {T} on {D}.",
                                         "Notes from the call ({D}, {T}):\n- {K}: {V}\n- budget {A}",
                                         "Customer says {K} is {V} and the order is {N}.",
                                         "{V} is {K}; ticket {N} was closed on {D}."});
}

// Writes a template that may hold fixed look-alike words ({W:word}).
void fillWithWords(Context& c, const QString& tmpl) {
    // {W:...} holds its literal word up to the next '}'; the text between such markers is filled
    // normally.
    qsizetype i = 0;
    while (i < tmpl.size()) {
        const qsizetype at = tmpl.indexOf(QStringLiteral("{W:"), i);
        if (at < 0) {
            fill(c, tmpl.mid(i));
            return;
        }
        fill(c, tmpl.mid(i, at - i));
        const qsizetype close = tmpl.indexOf(QLatin1Char('}'), at);
        c.b.lookAlike(tmpl.mid(at + 3, close - at - 3),
                      isArabicText(tmpl.mid(at + 3, close - at - 3)) ? "ar-word" : "en-word");
        i = close + 1;
    }
}

void sentence(Context& c) {
    fillWithWords(c, sentenceTemplate(c));
}

// Writes one carrier around the value. Any carrier not handled here, and signature or vcard
// without a value, falls through to a sentence.
void writeCarrier(Context& c, const QString& carrier) {
    Rng& rng = c.rng;
    Builder& b = c.b;
    const Focus* f = c.focus;
    const bool ar = c.lang == "ar";
    // A chat line: a date and time stamp as look-alikes in one of two layouts, then the sender,
    // then a sentence.
    if (carrier == "chat") {
        const QString who =
            ar ? QString::fromUtf8("رانيا") : rng.pick(std::vector<QString>{"Rania", "Tarek"});
        if (rng.chance(50)) {
            b.put("[");
            b.lookAlike(two(1 + rng.below(28)) + "/" + two(1 + rng.below(12)) + "/" +
                            QString::number(2020 + rng.below(6)),
                        "date");
            b.put(", ");
            b.lookAlike(two(rng.below(24)) + ":" + two(rng.below(60)) + ":" + two(rng.below(60)), "time");
            b.put("] " + who + ": ");
        } else {
            b.lookAlike(QString::number(1 + rng.below(12)) + "/" + QString::number(1 + rng.below(28)) + "/" +
                            QString::number(20 + rng.below(6)),
                        "date");
            b.put(", ");
            b.lookAlike(QString::number(1 + rng.below(12)) + ":" + two(rng.below(60)) + " " +
                            (rng.chance(50) ? "AM" : "PM"),
                        "time");
            b.put(" - " + who + ": ");
        }
        sentence(c);
        return;
    }
    if (carrier == "quoted-mail") {
        // The header is written before the quote is set, so only the reply lines are quoted.
        fill(c, ar ? QString::fromUtf8("في {D} الساعة {C}، كتب فريق الدعم:\n")
                   : "On {D} at {C}, the support team wrote:\n");
        b.setQuote(f != nullptr ? f->quote : QStringLiteral("> "));
        // put adds the quote only after a newline, so the first line's quote is written raw.
        b.putRaw(f != nullptr ? f->quote : QStringLiteral("> "));
        sentence(c);
        // The quote is cleared so that later text is not quoted.
        b.setQuote(QString());
        return;
    }
    if (carrier == "pdf") {
        b.put("Page ");
        b.lookAlike(QString::number(1 + rng.below(9)) + " of " + QString::number(10 + rng.below(20)),
                    "count");
        b.put("\n");
        // Odd spaces affect only the sentence's carrier text, at three spaces in ten.
        b.setOddSpaces(rng.pick(std::vector<QString>{QString(QChar(0x2002)), "  ", QString(QChar(0x00A0)),
                                                     QString(QChar(0x2009))}),
                       30);
        sentence(c);
        b.setOddSpaces(QString(), 0);
        return;
    }
    if (carrier == "signature" && f != nullptr) {
        if (ar) {
            fill(c, QString::fromUtf8("شكرا على المتابعة بخصوص {N}.\n\nمع التحية،\n"));
        } else {
            fill(c, "Thanks for the update on {N}.\n\nBest regards,\n");
        }
        if (f->family == Family::Person) {
            fill(c, "{V}\n");
            b.put(ar ? QString::fromUtf8("مدير المبيعات | شركة الخليج للصلب\n")
                     : "Senior Analyst | Gulf Steel LLC\n");
        } else {
            b.put(ar ? QString::fromUtf8("فريق المبيعات\n") : "Sales Team | Gulf Steel LLC\n");
            // The short label goes in only when the value has no glued label of its own.
            if (f->before.isEmpty()) {
                b.put(f->kind == "EMAIL" ? (ar ? QString::fromUtf8("البريد: ") : "E: ")
                                         : (ar ? QString::fromUtf8("جوال: ") : "M: "));
            }
            fill(c, "{V}\n");
        }
        b.lookAlike(postcodeText(rng, ar), "postcode");
        b.put(ar ? QString::fromUtf8("، دبي") : ", Dubai");
        return;
    }
    const QString key = f != nullptr ? fieldKey(f->kind) : QStringLiteral("value");
    if (carrier == "tsv") {
        b.put(ar ? QString::fromUtf8("التاريخ\tالمرجع\t") + key + QString::fromUtf8("\tالمبلغ\n")
                 : "Date\tReference\t" + key + "\tAmount\n");
        fill(c, f != nullptr ? "{D}\t{N}\t{V}\t{A}" : "{D}\t{N}\t{L}\t{A}");
        return;
    }
    if (carrier == "csv" || carrier == "csv-cell") {
        // A comma is twice as likely as a semicolon.
        const QString sep = rng.pick(std::vector<QString>{",", ";", ","});
        b.put("date" + sep + "ref" + sep + key + sep + "amount\n");
        fill(c, "{D}" + sep + "{N}" + sep);
        if (carrier == "csv-cell" && f != nullptr) {
            // Spreadsheet forms of the cell: a formula, an escaped formula in quotes, a leading
            // apostrophe, or plain quotes.
            switch (rng.below(4)) {
            case 0:
                fill(c, "=\"{V}\"");
                break;
            case 1:
                fill(c, "\"=\"\"{V}\"\"\"");
                break;
            case 2:
                fill(c, "'{V}");
                break;
            default:
                fill(c, "\"{V}\"");
                break;
            }
        } else {
            fill(c, f != nullptr ? "{V}" : "{L}");
        }
        fill(c, sep + "\"{A}\"");
        return;
    }
    if (carrier == "json") {
        // A flat or a nested object; either way the value sits inside a JSON string.
        if (rng.chance(50)) {
            fill(c, "{\"id\": \"{N}\", \"" + key + "\": \"{V}\", \"updated\": \"{I}\"}");
        } else {
            fill(c, "{\n  \"customer\": {\n    \"" + key +
                        "\": \"{V}\",\n    \"since\": \"{I}\"\n  },\n  \"total\": \"{A}\"\n}");
        }
        return;
    }
    if (carrier == "html") {
        if (f != nullptr && f->family == Family::Person) {
            fill(c, rng.chance(50)
                        ? "<p>Dear {V},</p>\n<p>Your order {N} ships on {D}.</p>"
                        : QString::fromUtf8("<p dir=\"rtl\">عزيزي {V}،</p><p>طلبك {N} يصل في {D}.</p>"));
            return;
        }
        switch (rng.below(3)) {
        case 0:
            fill(c, "<tr><td>{D}</td><td>{V}</td><td>{A}</td></tr>");
            break;
        case 1:
            fill(c, "<p>{K}: <b>{V}</b><br>Invoice {N}</p>");
            break;
        default:
            fill(c, "<li>{V} &ndash; updated {D}</li>");
            break;
        }
        return;
    }
    if (carrier == "bare") {
        // The value alone at the start of the text (a look-alike follows it).
        fill(c, f != nullptr ? "{V}" : "{L}");
        return;
    }
    if (carrier == "list") {
        // The value last, with nothing after it.
        fill(c, f != nullptr ? "{L}\n{V}" : "{L}\n{L}");
        return;
    }
    if (carrier == "markdown") {
        fill(c, "| Field | Value |\n|---|---|\n| " + key + " | {V} |\n| Date | {D} |\n| Ref | {N} |");
        return;
    }
    if (carrier == "vcard" && f != nullptr) {
        // Version 2.1 when nameFocus set a quoted-printable property line, otherwise 3.0.
        b.put(f->property.contains("QUOTED-PRINTABLE") ? "BEGIN:VCARD\nVERSION:2.1\n"
                                                       : "BEGIN:VCARD\nVERSION:3.0\n");
        if (f->kind == "NAME") {
            b.put("ORG:Gulf Steel LLC\n");
            b.put(f->property.isEmpty() ? rng.pick(std::vector<QString>{"FN:", "FN;CHARSET=UTF-8:"})
                                        : f->property);
        } else {
            b.put("FN:Sales Desk\nORG:Gulf Steel LLC\n");
            if (f->kind == "EMAIL") {
                b.put(rng.pick(
                    std::vector<QString>{"EMAIL;TYPE=INTERNET:", "EMAIL;type=INTERNET;type=WORK;type=pref:",
                                         "EMAIL:", "item2.EMAIL;type=INTERNET:"}));
            } else {
                b.put(rng.pick(std::vector<QString>{"TEL;TYPE=cell:", "TEL;TYPE=CELL,VOICE:", "TEL;CELL:",
                                                    "item1.TEL;type=pref:", "TEL;VALUE=uri;TYPE=work:tel:"}));
            }
        }
        fill(c, "{V}\nREV:");
        b.lookAlike(QString::number(2019 + rng.below(8)) + "-" + two(1 + rng.below(12)) + "-" +
                        two(1 + rng.below(28)) + "T10:" + two(rng.below(60)) + ":00Z",
                    "date");
        b.put("\nEND:VCARD");
        return;
    }
    if (carrier == "mail-qp") {
        b.put("Content-Type: text/plain; charset=\"UTF-8\"\nContent-Transfer-Encoding: "
              "quoted-printable\n\nHi,\n\n");
        if (f != nullptr && f->family == Family::Person) {
            fill(c, "Please forward this to {V} before {D}.\n");
        } else {
            // For values other than names the language is forced to English, so {K} is an English
            // phrase.
            c.lang = "en";
            fill(c, "{K} is {V}.\nThe payment of {A} is due on {D}.\n");
        }
        b.put("\nThanks\n");
        return;
    }
    if (carrier == "url") {
        // An e-mail goes into an unsubscribe path and any other value into a contacts path,
        // followed by a {R} reference.
        const QString path = f != nullptr && f->kind == "EMAIL"
                                 ? QStringLiteral("https://news.example.org/unsubscribe/")
                                 : QStringLiteral("https://portal.example.com/contacts/");
        fill(c, (ar ? QString::fromUtf8("الرابط: ") : QStringLiteral("Link: ")) + path + "{V}?ref={R}");
        return;
    }
    if (carrier == "query") {
        fill(c, (ar ? QString::fromUtf8("افتح الرابط: ") : QStringLiteral("Open: ")) +
                    "https://pay.example.ae/checkout?" + key + "={V}&ref={R}&date={I}");
        return;
    }
    if (carrier == "link") {
        switch (rng.below(3)) {
        case 0:
            fill(c, "<a href=\"{V}\">" +
                        QString(ar ? QString::fromUtf8("تواصل معنا") : QStringLiteral("Contact us")) +
                        "</a> " + (ar ? QString::fromUtf8("قبل {D}") : QStringLiteral("before {D}")));
            break;
        case 1:
            fill(c, "[" + QString(ar ? QString::fromUtf8("راسلنا") : QStringLiteral("Message us")) +
                        "]({V}) - {T}");
            break;
        default:
            fill(c, ar ? QString::fromUtf8("اضغط هنا: {V} (متاح {T})")
                       : QStringLiteral("Tap to reach us: {V} (open {T})"));
            break;
        }
        return;
    }
    // Sentence, and every carrier not handled above.
    sentence(c);
}

// The weights sum to 100, so each draw lands on a carrier. A signature drawn for a Money or Id
// value breaks out of the inner loop and the draw is repeated.
QString randomCarrier(Rng& rng, Family family) {
    static const std::vector<std::pair<QString, int>> weights = {
        {"sentence", 24}, {"chat", 12}, {"quoted-mail", 8}, {"pdf", 8},      {"signature", 10}, {"tsv", 8},
        {"csv", 8},       {"json", 4},  {"html", 6},        {"markdown", 6}, {"bare", 3},       {"list", 3}};
    for (;;) {
        int r = rng.below(100);
        for (const auto& [name, weight] : weights) {
            if (r < weight) {
                if (name == "signature" && family != Family::Contact && family != Family::Person) {
                    break;
                }
                return name;
            }
            r -= weight;
        }
    }
}

struct Row {
    QString kind;
    QString axis;
};

// Every (kind, axis) pair, in table order; generate makes perRow items of each.
std::vector<Row> rows() {
    std::vector<Row> out;
    const auto add = [&](const QString& kind, const QStringList& axes) {
        for (const QString& a : axes) {
            out.push_back(Row{kind, a});
        }
    };
    // Axes shared by every numeric kind; each kind adds its own on top.
    const QStringList numberAxes = {
        "plain",   "layout", "space",  "dash",  "irregular",  "line-break",   "invisible",
        "bidi",    "json",   "html",   "qp",    "csv",        "query",        "label",
        "bracket", "digits", "compat", "glued", "mark-glued", "after-number", "letters-after"};
    add("EMAIL",
        {"plain", "layout",  "case",   "irregular", "obfuscated", "line-break",   "invisible", "bidi",
         "url",   "json",    "html",   "qp",        "csv",        "vcard",        "query",     "link",
         "label", "bracket", "compat", "glued",     "mark-glued", "after-number", "atext"});
    add("IBAN", numberAxes + QStringList{"case", "then-word"});
    add("EMIRATES_ID", numberAxes + QStringList{"dot-slash", "then-date"});
    add("CARD", numberAxes + QStringList{"dot-slash", "then-expiry", "dash-before", "wrapped-compact"});
    const QStringList phoneAxes =
        numberAxes + QStringList{"prefix", "dot-slash", "url", "vcard", "link", "then-count"};
    add("PHONE_UAE", phoneAxes + QStringList{"no-trunk"});
    add("PHONE_INTL", phoneAxes);
    add("NAME", {"plain",        "case",       "nfd",         "accent",
                 "apostrophe",   "possessive", "hyphen",      "spacing",
                 "ar-marks",     "ar-tatweel", "ar-alef",     "ar-teh",
                 "ar-yeh",       "ar-clitic",  "ar-article",  "ar-suffix",
                 "latin-clitic", "near-word",  "line-break",  "invisible",
                 "bidi",         "url",        "json",        "html",
                 "qp",           "csv",        "vcard",       "query",
                 "label",        "bracket",    "compat",      "ar-article-word",
                 "en-plural",    "mark-glued", "mixed-script"});
    // Look-alike items of one category each, plus sentences with en-word and ar-word look-alikes.
    add("LOOKALIKE", {"date", "time", "amount", "count", "order", "version", "postcode", "percent",
                      "luhn-fail", "non-iban", "id-like", "file-at", "en-word", "ar-word"});
    return out;
}

// FNV-1a over UTF-16 units. A row's seed depends only on its own name, so adding or reordering
// rows leaves other rows' items unchanged.
std::uint64_t nameHash(const QString& s) {
    std::uint64_t h = 0xCBF29CE484222325ull; // FNV-1a over UTF-16 units
    for (QChar c : s) {
        h ^= c.unicode();
        h *= 0x100000001B3ull;
    }
    return h;
}

// The ordinary words of the carrier text that hold one of the item's mask words ("على" with
// the word "علي"), standing on their own: look-alikes too, wherever a template put them.
void markWordLookAlikes(Item& item) {
    // A character counts as part of a word if it is a letter, digit or mark; indices outside the
    // text do not.
    const auto letter = [&](qsizetype i) {
        return i >= 0 && i < item.text.size() &&
               (item.text.at(i).isLetterOrNumber() || item.text.at(i).isMark());
    };
    // True when [start, end) overlaps no span recorded so far, including spans added earlier in
    // this loop.
    const auto free = [&](qsizetype start, qsizetype end) {
        return std::none_of(item.spans.begin(), item.spans.end(),
                            [&](const Span& s) { return s.start < end && start < s.end; });
    };
    for (const WordLookAlike& w : wordLookAlikes()) {
        if (!item.words.contains(w.word)) {
            continue;
        }
        // Every occurrence is visited, overlapping ones too. An occurrence is kept only if no word
        // character stands on either side of it.
        for (qsizetype at = item.text.indexOf(w.lookAlike); at >= 0;
             at = item.text.indexOf(w.lookAlike, at + 1)) {
            const qsizetype end = at + w.lookAlike.size();
            if (!letter(at - 1) && !letter(end) && free(at, end)) {
                item.spans.push_back(Span{at, end, Role::LookAlike, w.arabic ? "ar-word" : "en-word", {}});
            }
        }
    }
    // Sorted by start, so spans read in text order and toJsonLine writes them that way.
    std::sort(item.spans.begin(), item.spans.end(),
              [](const Span& a, const Span& b) { return a.start < b.start; });
}

Item lookAlikeItem(Rng& rng, const QString& category) {
    Item item;
    Builder b(rng);
    QStringList words = distractorWords();
    // Word items: one or two sentences with look-alike words of the chosen script. Each word's
    // name is added to the mask words.
    if (category == "en-word" || category == "ar-word") {
        std::vector<WordLookAlike> pool;
        for (const WordLookAlike& w : wordLookAlikes()) {
            if (w.arabic == (category == "ar-word")) {
                pool.push_back(w);
            }
        }
        // In these sentences {L} slots draw only dates.
        Context c{
            rng, b, nullptr, category == "ar-word" ? QStringLiteral("ar") : QStringLiteral("en"), {"date"}};
        const int n = 1 + rng.below(2);
        for (int i = 0; i < n; ++i) {
            const WordLookAlike& w = rng.pick(pool);
            if (!words.contains(w.word)) {
                words.prepend(w.word);
            }
            if (i > 0) {
                b.put(" ");
            }
            fillWithWords(c, QString(w.sentence).replace("{L}", "{W:" + w.lookAlike + "}"));
        }
        item.lang = c.lang;
        item.carrier = "sentence";
    } else {
        // Other categories: any language, evenly, and a carrier drawn as for a Money value, so
        // never a signature.
        const int l = rng.below(3);
        const QString lang = l == 0 ? "en" : l == 1 ? "ar" : "mixed";
        Context c{rng, b, nullptr, lang, {category}};
        const QString carrier = randomCarrier(rng, Family::Money);
        writeCarrier(c, carrier);
        item.lang = lang;
        item.carrier = carrier;
    }
    item.kind = "LOOKALIKE";
    item.axis = category;
    item.words = words;
    item.text = b.text();
    item.spans = b.spans();
    markWordLookAlikes(item);
    return item;
}

Item makeItem(Rng& rng, const Row& row) {
    if (row.kind == "LOOKALIKE") {
        return lookAlikeItem(rng, row.axis);
    }
    const Focus f = focusFor(rng, row.kind, row.axis);
    QString lang = f.lang;
    // The digits axis favours Arabic and mixed text. Other axes give 45 English, 35 Arabic and 20
    // mixed in 100.
    if (lang.isEmpty()) {
        const int l = rng.below(100);
        lang = row.axis == "digits" ? (l < 60 ? "ar" : "mixed") : l < 45 ? "en" : l < 80 ? "ar" : "mixed";
    }
    QString carrier = f.carrier;
    // Values glued to words go in running text: a sentence twice as often as chat, quoted mail or
    // PDF.
    if (carrier.isEmpty() && f.inSentence) {
        carrier = rng.pick(std::vector<QString>{"sentence", "sentence", "chat", "quoted-mail", "pdf"});
    }
    if (carrier.isEmpty()) {
        carrier = randomCarrier(rng, f.family);
    }
    // Values with line breaks or quotes of their own keep to carriers where those stay text.
    Builder b(rng);
    std::vector<QString> categories = generalCategories();
    Context c{rng, b, &f, lang, categories};
    writeCarrier(c, carrier);
    // For a template without {V}, the value goes at the end after a space.
    if (!c.wroteValue) {
        b.put(" ");
        b.secret(f);
    }
    // Every item carries at least one look-alike, so masking all of a text never passes.
    const bool hasLookAlike = std::any_of(b.spans().begin(), b.spans().end(),
                                          [](const Span& s) { return s.role == Role::LookAlike; });
    // With no look-alike written yet, one goes at the end after a short reference label.
    if (!hasLookAlike) {
        b.put(lang == "ar" ? QString::fromUtf8(" المرجع ") : QStringLiteral(" Ref "));
        const QString category = rng.pick(categories);
        b.lookAlike(lookAlikeText(rng, category, lang == "ar"), category);
    }
    Item item;
    item.spans = b.spans();
    item.text = b.text();
    item.words = f.words;
    markWordLookAlikes(item);
    item.kind = row.kind;
    item.axis = row.axis;
    item.carrier = carrier;
    item.lang = lang;
    return item;
}

} // namespace

// Items come row by row, perRow of each, and are numbered from 0 in that order.
std::vector<Item> generate(std::uint64_t seed, int perRow) {
    std::vector<Item> items;
    int id = 0;
    for (const Row& row : rows()) {
        const std::uint64_t rowSeed = mix(seed, nameHash(row.kind + "/" + row.axis));
        for (int i = 0; i < perRow; ++i) {
            // Each item gets its own generator from the row seed and its index.
            Rng rng(mix(rowSeed, std::uint64_t(i)));
            Item item = makeItem(rng, row);
            item.id = id++;
            items.push_back(std::move(item));
        }
    }
    return items;
}

// perKind values of each kind, with layouts cycling by the index i.
std::vector<PlainValue> plainValues(std::uint64_t seed, int perKind) {
    std::vector<PlainValue> out;
    for (const QString kind : {"PHONE_UAE", "PHONE_INTL", "CARD", "EMIRATES_ID", "IBAN", "EMAIL"}) {
        const std::uint64_t kindSeed = mix(seed, nameHash(kind));
        for (int i = 0; i < perKind; ++i) {
            Rng rng(mix(kindSeed, std::uint64_t(i)));
            Toks t;
            if (kind == "PHONE_UAE") {
                const UaeNumber n = uaeNumber(rng);
                static const std::vector<UaePrefix> prefixes = {UaePrefix::Local, UaePrefix::Plus,
                                                                UaePrefix::DoubleZero, UaePrefix::Local,
                                                                UaePrefix::Plus};
                // Prefixes cycle with period five: Local, Plus, DoubleZero, Local, Plus. i%3==1
                // makes the number compact, and i%4==3 hyphenates a grouped one. Example: i=7 is
                // DoubleZero and compact, "00971" followed by the digits.
                const UaePrefix prefix = prefixes[size_t(i) % prefixes.size()];
                const bool compact = i % 3 == 1;
                t = uaeToks(n, prefix,
                            compact ? std::vector<int>{int(n.nsn.size())} : uaeGroups(rng, n.mobile, false),
                            compact ? QString() : (i % 4 == 3 ? QStringLiteral("-") : QStringLiteral(" ")),
                            false);
            } else if (kind == "PHONE_INTL") {
                const IntlNumber n = intlNumber(rng);
                // Style 0 is the home layout after "+", 1 is compact after "+", and 2 is "00" with
                // spaces throughout.
                const int style = i % 3;
                t = intlToks(n, style == 2 ? IntlPrefix::DoubleZero : IntlPrefix::Plus,
                             style == 1 ? QStringLiteral("") : QString(), style == 0);
            } else if (kind == "CARD") {
                const CardNumber c = cardNumber(rng);
                // Style 0 uses spaces, 1 hyphens, and 2 all digits together.
                const int style = i % 3;
                t = style == 2 ? groupedToks(c.digits, {int(c.digits.size())}, QString())
                               : groupedToks(c.digits, c.groups, style == 0 ? " " : "-");
            } else if (kind == "EMIRATES_ID") {
                const QString id = emiratesId(rng);
                // Style 0 uses hyphens, 1 spaces, and 2 fifteen digits together.
                const int style = i % 3;
                t = style == 2 ? groupedToks(id, {15}, QString())
                               : groupedToks(id, {3, 4, 7, 1}, style == 0 ? "-" : " ");
            } else if (kind == "IBAN") {
                // Grouped for even i, compact for odd i.
                t = ibanToks(ibanValue(rng), i % 2 == 0, " ");
            } else {
                t = emailToks(emailValue(rng));
            }
            out.push_back(PlainValue{kind, joined(t)});
        }
    }
    return out;
}

// The six name pools, concatenated in order.
QStringList maskWordPool() {
    return latinSimple() + latinMulti() + latinAccented() + arabicSimple() + arabicFamily() + arabicMulti();
}

namespace {

// A JSON string; characters a reader cannot see (controls, format characters, spaces other
// than U+0020, combining marks) as \uXXXX so the line shows them.
QString jsonString(const QString& s) {
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        const char16_t u = c.unicode();
        const QChar::Category cat = c.category();
        if (u == '"' || u == '\\') {
            out += QLatin1Char('\\') + c;
        } else if (u == '\n') {
            out += QStringLiteral("\\n");
        } else if (u == '\t') {
            out += QStringLiteral("\\t");
        } else if (u < 0x20 || cat == QChar::Other_Format || cat == QChar::Other_Control ||
                   (cat == QChar::Separator_Space && u != ' ') || cat == QChar::Separator_Line ||
                   cat == QChar::Separator_Paragraph || cat == QChar::Mark_NonSpacing || c.isSurrogate()) {
            out += QStringLiteral("\\u") + QString::number(u, 16).rightJustified(4, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out + QLatin1Char('"');
}

} // namespace

// One item per line: id, kind, axis, carrier, lang, words and text, then secrets and lookalikes as
// [start, end, kind] triples in UTF-16 offsets, in span order.
QString toJsonLine(const Item& item) {
    QString out = QStringLiteral("{\"id\":") + QString::number(item.id) +
                  ",\"kind\":" + jsonString(item.kind) + ",\"axis\":" + jsonString(item.axis) +
                  ",\"carrier\":" + jsonString(item.carrier) + ",\"lang\":" + jsonString(item.lang) +
                  ",\"words\":[";
    for (qsizetype i = 0; i < item.words.size(); ++i) {
        out += (i > 0 ? "," : "") + jsonString(item.words.at(i));
    }
    out += "],\"text\":" + jsonString(item.text) + ",\"secrets\":[";
    bool first = true;
    for (const Span& s : item.spans) {
        if (s.role != Role::Secret) {
            continue;
        }
        out += QString(first ? "" : ",") + "[" + QString::number(s.start) + "," + QString::number(s.end) +
               "," + jsonString(s.kind) + "]";
        first = false;
    }
    out += "],\"lookalikes\":[";
    first = true;
    for (const Span& s : item.spans) {
        if (s.role != Role::LookAlike) {
            continue;
        }
        out += QString(first ? "" : ",") + "[" + QString::number(s.start) + "," + QString::number(s.end) +
               "," + jsonString(s.kind) + "]";
        first = false;
    }
    return out + "]}";
}

} // namespace mask_corpus
