// Values written in the forms real text carries them in: every value kind is rewritten along
// each axis such text varies on (spaces and dashes of every Unicode class, separators doubled
// or left out, invisible and direction characters, digits of other scripts, fullwidth forms,
// the encodings a value travels in, wrappers and labels, line breaks and quoted mail) and must
// come out as one placeholder with the text around it untouched and restored exactly.
#include "custom_code/actions/mask_word_matcher.h"
#include "custom_code/actions/masker.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

extern const char kArabicCommonWords[];

namespace {

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// ---------------------------------------------------------------------------------------
// Rewriting a value

using Rewrite = std::function<QString(const QString&)>;

bool isAsciiAlnum(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// Every character for which pick() holds, written as escape(character's UTF-8 bytes or code
// point).
QString escapeEach(const QString& value, const std::function<bool(QChar)>& pick,
                   const std::function<QString(const QString&)>& escape) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        QString one(value.at(i));
        if (value.at(i).isHighSurrogate() && i + 1 < value.size()) {
            one.append(value.at(++i));
        }
        out += pick(one.at(0)) ? escape(one) : one;
    }
    return out;
}

bool notAlnum(QChar c) {
    return !isAsciiAlnum(c);
}

QString bytesAs(const QString& one, const char* mark) {
    QString out;
    for (const char b : one.toUtf8()) {
        out += QString::asprintf("%s%02X", mark, unsigned(static_cast<unsigned char>(b)));
    }
    return out;
}

QString replaceSeparators(const QString& value, const QString& by) {
    QString out;
    for (QChar c : value) {
        out += (c == QLatin1Char(' ') || c == QLatin1Char('-')) ? by : QString(c);
    }
    return out;
}

QString between(const QString& value, const QString& inserted) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        out += value.at(i);
        if (i + 1 < value.size() && !value.at(i).isHighSurrogate()) {
            out += inserted;
        }
    }
    return out;
}

QString digitsIn(const QString& value, char16_t zero) {
    QString out;
    for (QChar c : value) {
        out += (c.unicode() >= '0' && c.unicode() <= '9') ? QChar(char16_t(zero + (c.unicode() - '0'))) : c;
    }
    return out;
}

QString fullwidth(const QString& value) {
    QString out;
    for (QChar c : value) {
        const char16_t u = c.unicode();
        out += (u > 0x20 && u < 0x7F) ? QChar(char16_t(u - 0x20 + 0xFF00)) : (u == ' ' ? QChar(0x3000) : c);
    }
    return out;
}

// The value broken across a line at its last space or hyphen, with what follows the break.
QString brokenAt(const QString& value, const QString& breakText) {
    const qsizetype at = std::max(value.lastIndexOf(QLatin1Char(' ')), value.lastIndexOf(QLatin1Char('-')));
    if (at < 0) {
        return value;
    }
    return value.left(at) + breakText + value.mid(at + 1);
}

struct Axis {
    const char* name;
    Rewrite rewrite;
    QString left = {}; // written around the value; stays outside its placeholder
    QString right = {};
};

// The axes a number (phone, ID, card, IBAN) is written along.
std::vector<Axis> numberAxes() {
    std::vector<Axis> axes = {
        {"as given", [](const QString& v) { return v; }},
        {"separators doubled", [](const QString& v) { return replaceSeparators(v, "  "); }},
        {"separators left out", [](const QString& v) { return replaceSeparators(v, ""); }},
        {"hyphens for spaces", [](const QString& v) { return replaceSeparators(v, "-"); }},
        {"spaced hyphens", [](const QString& v) { return replaceSeparators(v, " - "); }},
        {"Arabic-Indic digits", [](const QString& v) { return digitsIn(v, 0x0660); }},
        {"Persian digits", [](const QString& v) { return digitsIn(v, 0x06F0); }},
        {"Devanagari digits", [](const QString& v) { return digitsIn(v, 0x0966); }},
        {"fullwidth", [](const QString& v) { return fullwidth(v); }},
        {"line break", [](const QString& v) { return brokenAt(v, "\n"); }},
        {"CRLF and quoted mail", [](const QString& v) { return brokenAt(v, "\r\n> > "); }},
        {"URL-encoded",
         [](const QString& v) {
             return escapeEach(v, notAlnum, [](const QString& c) { return bytesAs(c, "%"); });
         }},
        {"JSON escapes",
         [](const QString& v) {
             return escapeEach(v, notAlnum, [](const QString& c) {
                 return QString::asprintf("\\u%04x", c.at(0).unicode());
             });
         }},
        {"HTML decimal entities",
         [](const QString& v) {
             return escapeEach(
                 v, notAlnum, [](const QString& c) { return QString::asprintf("&#%d;", c.at(0).unicode()); });
         }},
        {"HTML hex entities",
         [](const QString& v) {
             return escapeEach(v, notAlnum, [](const QString& c) {
                 return QString::asprintf("&#x%X;", c.at(0).unicode());
             });
         }},
        {"HTML named entities",
         [](const QString& v) {
             QString out = v;
             return out.replace(" ", "&nbsp;").replace("-", "&hyphen;").replace("+", "&plus;");
         }},
        {"CSV formula cell", [](const QString& v) { return v; }, "=\"", "\""},
        {"in brackets", [](const QString& v) { return v; }, "(", ")"},
        {"in guillemets", [](const QString& v) { return v; }, u8("«"), u8("»")},
        {"label glued", [](const QString& v) { return v; }, "No:"},
        {"tabs for spaces", [](const QString& v) { return replaceSeparators(v, "\t"); }},
        {"wrapped inside a group", [](const QString& v) { return v.chopped(1) + "\n" + v.right(1); }},
        {"wrapped with a hyphen", [](const QString& v) { return v.chopped(2) + "-\n" + v.right(2); }},
        {"a table row", [](const QString& v) { return v; }, "2021-02-07\tINV-2021-022302\t", "\t306 646,45"},
    };
    const std::pair<const char*, char16_t> spaces[] = {
        {"no-break space", 0x00A0}, {"figure space", 0x2007},          {"thin space", 0x2009},
        {"hair space", 0x200A},     {"narrow no-break space", 0x202F}, {"ideographic space", 0x3000}};
    for (const auto& [name, u] : spaces) {
        axes.push_back({name, [u](const QString& v) { return replaceSeparators(v, QString(QChar(u))); }});
    }
    const std::pair<const char*, char16_t> dashes[] = {{"hyphen", 0x2010},
                                                       {"non-breaking hyphen", 0x2011},
                                                       {"figure dash", 0x2012},
                                                       {"en dash", 0x2013},
                                                       {"em dash", 0x2014},
                                                       {"minus sign", 0x2212},
                                                       {"small hyphen-minus", 0xFE63},
                                                       {"fullwidth hyphen", 0xFF0D}};
    for (const auto& [name, u] : dashes) {
        axes.push_back({name, [u](const QString& v) { return replaceSeparators(v, QString(QChar(u))); }});
    }
    const std::pair<const char*, char16_t> invisibles[] = {
        {"soft hyphens", 0x00AD},           {"zero-width spaces", 0x200B},
        {"zero-width non-joiners", 0x200C}, {"zero-width joiners", 0x200D},
        {"left-to-right marks", 0x200E},    {"right-to-left marks", 0x200F},
        {"word joiners", 0x2060},           {"isolates", 0x2068},
        {"byte-order marks", 0xFEFF},       {"Arabic letter marks", 0x061C}};
    for (const auto& [name, u] : invisibles) {
        axes.push_back({name, [u](const QString& v) { return between(v, QString(QChar(u))); }});
    }
    return axes;
}

struct Value {
    const char* kind;
    QString text;
    QStringList words = {};
};

// Text around the value; it must come back as it was.
const QString kBefore = u8("Please note ");
const QString kAfter = u8(" for the file, شكرا.");

// The value written along the axis becomes exactly one placeholder: what is written around
// it (wrappers, labels, the sentence) stays, and restore gives the input back unchanged.
void expectOnePlaceholder(const Value& value, const Axis& axis) {
    Masker masker(7, value.words);
    const QString input = kBefore + axis.left + axis.rewrite(value.text) + axis.right + kAfter;
    const QString placeholder = QLatin1Char('[') + QLatin1String(value.kind) + QLatin1String("_1]");
    const QString masked = masker.mask(input);
    EXPECT_EQ(masked, kBefore + axis.left + placeholder + axis.right + kAfter)
        << value.kind << " / " << axis.name << ": " << input.toStdString();
    EXPECT_EQ(masker.restore(masked), input) << value.kind << " / " << axis.name;
}

TEST(MaskerForms, NumbersInEveryWrittenForm) {
    const std::vector<Value> values = {
        {"PHONE", "+971 50 123 4567"},
        {"PHONE", "050 123 4567"},
        {"PHONE", "04 123 4567"},
        {"PHONE", "+44 20 7946 0958"},
        {"PHONE", "+1 212 555 0100"},
        {"PHONE", "+33 6 12 34 56 78"},
        {"EMIRATES_ID", "784-1990-1234567-6"},
        {"CARD", "4111 1111 1111 1111"},
        {"CARD", "3782 822463 10005"},
        {"IBAN", "GB82 WEST 1234 5698 7654 32"},
        {"IBAN", "AE07 0331 2345 6789 0123 456"},
    };
    for (const Value& value : values) {
        for (const Axis& axis : numberAxes()) {
            expectOnePlaceholder(value, axis);
        }
    }
}

TEST(MaskerForms, AddressesInEveryWrittenForm) {
    const QString address = "sara.ali+work@mail.example.com";
    const std::vector<Axis> axes = {
        {"as given", [](const QString& v) { return v; }},
        {"capitals", [](const QString& v) { return v.toUpper(); }},
        {"fullwidth", [](const QString& v) { return fullwidth(v); }},
        {"URL-encoded",
         [](const QString& v) {
             return escapeEach(v, notAlnum, [](const QString& c) { return bytesAs(c, "%"); });
         }},
        {"quoted-printable",
         [](const QString& v) {
             return escapeEach(
                 v, [](QChar c) { return c == '@' || c == '.' || c == '+'; },
                 [](const QString& c) { return bytesAs(c, "="); });
         }},
        {"quoted-printable soft break", [](const QString& v) { return v.left(12) + "=\r\n" + v.mid(12); }},
        {"JSON escapes",
         [](const QString& v) {
             return escapeEach(v, notAlnum, [](const QString& c) {
                 return QString::asprintf("\\u%04X", c.at(0).unicode());
             });
         }},
        {"HTML entities",
         [](const QString& v) { return QString(v).replace("@", "&#64;").replace(".", "&period;"); }},
        {"spelled out",
         [](const QString& v) { return QString(v).replace("@", " [at] ").replace(".", " (dot) "); }},
        {"broken after @", [](const QString& v) { return QString(v).replace("@", "@\n"); }},
        {"quoted mail after a dot",
         [](const QString& v) { return QString(v).replace("example.", "example.\n> "); }},
        {"invisibles inside", [](const QString& v) { return between(v, QString(QChar(0x200B))); }},
        {"soft hyphens inside", [](const QString& v) { return between(v, QString(QChar(0x00AD))); }},
        {"mailto link", [](const QString& v) { return v; }, "<a href=\"mailto:", "\">mail</a>"},
        {"in angle brackets", [](const QString& v) { return v; }, "<", ">"},
        {"label glued", [](const QString& v) { return v; }, "Email:"},
        {"query string", [](const QString& v) { return QString(v).replace("@", "%40"); },
         "https://x.test/c?to=", "&lang=ar"},
        {"space before @", [](const QString& v) { return QString(v).replace("@", " @"); }},
        {"spaces around @", [](const QString& v) { return QString(v).replace("@", " @ "); }},
        {"wrapped before @", [](const QString& v) { return QString(v).replace("@", "\n@"); }},
        {"spelled out in words",
         [](const QString& v) { return QString(v).replace("@", " at ").replace(".", " dot "); }},
        {"dots in brackets",
         [](const QString& v) { return QString(v).replace("mail.example.com", "mail[.]example[.]com"); }},
        {"quoted-printable soft break after @",
         [](const QString& v) { return QString(v).replace("@", "=40=\n"); }},
    };
    for (const Axis& axis : axes) {
        expectOnePlaceholder(Value{"EMAIL", address}, axis);
    }
}

TEST(MaskerForms, NamesInEveryWrittenForm) {
    struct NameCase {
        QStringList words;
        QString written;
    };
    const std::vector<NameCase> cases = {
        // parts joined by other spaces, hyphens, nothing, a wrapped line
        {{"Sara Al Mansouri"}, "Sara Al Mansouri"},
        {{"Sara Al Mansouri"}, "SARA AL-MANSOURI"},
        {{"Sara Al Mansouri"}, "Sara AlMansouri"},
        {{"Sara Al Mansouri"}, u8("Sara\u00A0Al\u2011Mansouri")},
        {{"Sara Al Mansouri"}, "Sara  Al\n> Mansouri"},
        {{"Abdul Rahman"}, "Abdulrahman"},
        {{"Abdul Rahman"}, "Abdul-Rahman"},
        {{"Abdul Rahman Al Mansouri"}, "AbdulRahman Al-Mansouri"},
        {{u8("عبد الرحمن")}, u8("عبدالرحمن")},
        // accents composed, decomposed or left out; apostrophes of every kind
        {{u8("José")}, "Jose"},
        {{u8("José")}, u8("JOSE\u0301")},
        {{"Jose"}, u8("José")},
        {{u8("Łukasz")}, "Lukasz"},
        {{"O'Brien"}, u8("O’Brien")},
        {{"O'Brien"}, u8("OʼBrien")},
        {{"O'Brien"}, "OBrien"},
        // Arabic spelling: diacritics, tatweel, hamza, teh marbuta, Persian letters,
        // presentation forms
        {{u8("سارة")}, u8("سَارَة")},
        {{u8("سارة")}, u8("ســارة")},
        {{u8("سارة")}, u8("ساره")},
        {{u8("سارة")}, u8("ﺳﺎﺭﺓ")},
        {{u8("أحمد")}, u8("احمد")},
        {{u8("إيمان")}, u8("ايمان")},
        {{u8("علي")}, u8("علی")},
        {{u8("كريم")}, u8("کریم")},
        // invisible characters inside
        {{"Sara"}, u8("S\u00ADa\u200Bra")},
        {{u8("سارة")}, u8("سا\u200Cرة")},
        // encodings
        {{u8("سارة")}, "%D8%B3%D8%A7%D8%B1%D8%A9"},
        {{u8("سارة")}, "&#1587;&#1575;&#1585;&#1577;"},
        {{u8("سارة")}, "\\u0633\\u0627\\u0631\\u0629"},
        {{u8("سارة")}, "=D8=B3=D8=A7=D8=B1=D8=A9"},
        {{u8("José")}, "Jos&eacute;"},
        {{"Sara Al Mansouri"}, "Sara%20Al%20Mansouri"},
        {{"Sara Al Mansouri"}, "?name=Sara+Al+Mansouri"},
        // markdown emphasis written with underscores
        {{"Khalid"}, "_Khalid_"},
        {{"Khalid"}, "__Khalid__"},
        {{"Sara Al Mansouri"}, "___Sara Al Mansouri___"},
        {{u8("خالد")}, u8("__خالد__")},
        // a Latin name after an Arabic clitic
        {{"Sara"}, u8("وSara")},
        {{"Sara"}, u8("لـSara")},
        // a line that ends in a hyphen inside a part
        {{"Mohammed"}, "Moham-\nmed"},
        // a name listed in both scripts, written half in each
        {{"Fatima Al Zaabi", u8("فاطمة الزعابي")}, u8("Fatima الزعابي")},
        {{"Fatima Al Zaabi", u8("فاطمة الزعابي")}, u8("فاطمة Al-Zaabi")},
        {{"Mohammed Al Mansouri", u8("محمد المنصوري")}, u8("Mohammed المنصوري")},
    };
    for (const NameCase& c : cases) {
        Masker masker(7, c.words);
        const QString input = kBefore + c.written + kAfter;
        const QString masked = masker.mask(input);
        EXPECT_EQ(masker.used(), QStringList({"[NAME_1]"}))
            << c.written.toStdString() << " -> " << masked.toStdString();
        EXPECT_TRUE(masked.startsWith(kBefore) && masked.endsWith(kAfter)) << masked.toStdString();
        EXPECT_EQ(masker.restore(masked), input) << c.written.toStdString();
    }
}

// A clitic or the article in front of a mask word must not make a name of an ordinary word;
// names that do carry a clitic are masked, the clitic kept outside.
TEST(MaskerForms, OrdinaryArabicWordsAreNotNames) {
    struct WordCase {
        QStringList words;
        QString input;
        QString masked;
    };
    const std::vector<WordCase> cases = {
        {{u8("علي")},
         u8("هذا هو السعر الفعلي؟ لا، فعلي أن أسأل"),
         u8("هذا هو السعر الفعلي؟ لا، فعلي أن أسأل")},
        {{u8("عمر")}, u8("ما المناسب بالعمر وللعمر؟"), u8("ما المناسب بالعمر وللعمر؟")},
        {{u8("حمد")}, u8("والحمد لله، فالحمد لله، بحمد الله"), u8("والحمد لله، فالحمد لله، بحمد الله")},
        {{u8("ريم")}, u8("رجل كريم"), u8("رجل كريم")},
        {{u8("سارة")}, u8("مع الأخبار والسارة"), u8("مع الأخبار والسارة")},
        {{u8("أمل")}, u8("والامل، بالأمل، بالكامل"), u8("والامل، بالأمل، بالكامل")},
        {{u8("هند")}, u8("سافرت بالهند وللهند"), u8("سافرت بالهند وللهند")},
        // the word as the user listed it, alone or after the article alone, is theirs to mask
        {{u8("صقر")}, u8("مشروع الصقر، ومشروع صقر"), u8("مشروع ال[NAME_1]، ومشروع [NAME_1]")},
        {{u8("عمر")}, u8("ما العمر المناسب؟"), u8("ما ال[NAME_1] المناسب؟")},
        {{u8("رياض")}, u8("في الرياض"), u8("في ال[NAME_1]")},
        // names that carry a clitic
        {{u8("علي")}, u8("قابلت وعلي، ياعلي"), u8("قابلت و[NAME_1]، يا[NAME_1]")},
        {{u8("علي")}, u8("قال علي: لعلي أتمكن، وعلى الرغم"), u8("قال [NAME_1]: لعلي أتمكن، وعلى الرغم")},
        {{u8("عمر")}, u8("مع عمر وبعمر، قل لعمر"), u8("مع [NAME_1] وب[NAME_1]، قل ل[NAME_1]")},
        // the accusative alef; alef maksura and yeh
        {{u8("خالد")}, u8("رأيت خالدا وخالدًا"), u8("رأيت [NAME_1] و[NAME_1]")},
        {{u8("حسن")}, u8("حسنا، سأسأل حسن"), u8("حسنا، سأسأل [NAME_1]")},
        {{u8("ليلى"), u8("موسي")}, u8("ليلي وموسى"), u8("[NAME_1] و[NAME_2]")},
        {{u8("منى")}, u8("هذا مني إلى منى"), u8("هذا مني إلى [NAME_1]")},
        {{u8("حمد")}, u8("أرسلها ولحمد"), u8("أرسلها ول[NAME_1]")},
        {{u8("المنصوري")}, u8("للمنصوري وللمنصوري وبالمنصوري"), u8("ل[NAME_1] ول[NAME_1] وب[NAME_1]")},
        // set expressions, and the accusative of an ordinary word
        {{u8("حمد")}, u8("الحمد لله، وحمداً لله، لله الحمد"), u8("الحمد لله، وحمداً لله، لله الحمد")},
        {{u8("كريم"), u8("سعيد")},
         u8("رمضان الكريم والعام السعيد والقرآن الكريم"),
         u8("رمضان الكريم والعام السعيد والقرآن الكريم")},
        {{u8("أمل"), u8("سعيد"), u8("نور")},
         u8("أملاً في الفوز، عاش سعيداً، صباح النور"),
         u8("أملاً في الفوز، عاش سعيداً، صباح النور")},
        // elsewhere after the article it is the family name, also after a title
        {{u8("حمد"), u8("سعيد")},
         u8("رسالة من الحمد أمس والدكتور السعيد"),
         u8("رسالة من ال[NAME_1] أمس والدكتور ال[NAME_2]")},
        // parts far apart are not one name
        {{"Sara Al Mansouri"}, "Sara          Al Mansouri", "Sara          Al Mansouri"},
        // other letters glued on are no clitics
        {{u8("عمر"), u8("سارة")}, u8("يعمر مسارة سارةكم"), u8("يعمر مسارة سارةكم")},
    };
    for (const WordCase& c : cases) {
        Masker masker(7, c.words);
        EXPECT_EQ(masker.mask(c.input), c.masked) << c.input.toStdString();
    }
}

// Every word of the shipped list stays as written when the name inside it is a mask word,
// and that name is still masked on its own. A word that is the name after the article alone
// ("الصقر") is the word the user listed: masked, the article outside; with a clitic before the
// article ("والصقر") it stays.
TEST(MaskerForms, EveryListedOrdinaryWordStays) {
    int checked = 0;
    int articleOnly = 0;
    for (const QString& raw : QString::fromUtf8(kArabicCommonWords).split(QLatin1Char('\n'))) {
        const QString word = raw.trimmed();
        if (word.isEmpty() || word.startsWith(QLatin1Char('#'))) {
            continue;
        }
        // The name inside: the word without its longest clitic prefix, or without the
        // accusative alef, or with the other of alef maksura and yeh at its end.
        QString name;
        for (qsizetype cut = qMin<qsizetype>(4, word.size() - 2); cut >= 1 && name.isEmpty(); --cut) {
            if (MaskWordMatcher::isCliticPrefix(MaskWordMatcher::matchForm(word.left(cut)))) {
                name = word.mid(cut);
            }
        }
        const QChar last = word.back();
        if (name.isEmpty() && last == QChar(0x0627)) {
            name = word.chopped(1);
        } else if (name.isEmpty() && (last == QChar(0x0649) || last == QChar(0x064A))) {
            name = word.chopped(1) + QChar(last == QChar(0x0649) ? 0x064A : 0x0649);
        }
        ASSERT_FALSE(name.isEmpty()) << word.toStdString() << " is no name with a clitic, ending or spelling";
        Masker masker(7, {name});
        if (word.startsWith(u8("ال")) && word.mid(2) == name) {
            const QString text = u8("كتب و") + word + u8(" ثم ") + word + u8(" مع ") + name;
            EXPECT_EQ(masker.mask(text), u8("كتب و") + word + u8(" ثم ال[NAME_1] مع [NAME_1]"))
                << word.toStdString();
            ++articleOnly;
        } else {
            const QString text = u8("كتب ") + word + u8(" و") + u8("مع ") + name;
            EXPECT_EQ(masker.mask(text), u8("كتب ") + word + u8(" و") + u8("مع [NAME_1]"))
                << word.toStdString();
        }
        ++checked;
    }
    EXPECT_GT(checked, 100);
    EXPECT_GT(articleOnly, 100);
}

// A value ends where its own format ends: what follows it is the user's text.
TEST(MaskerForms, NumbersEndWhereTheirFormatEnds) {
    struct EndCase {
        QString input;
        QString masked;
    };
    const std::vector<EndCase> cases = {
        {"call 050 123 4567 2 times", "call [PHONE_1] 2 times"},
        {"call +44 20 7946 0958 2 times", "call [PHONE_1] 2 times"},
        {"support +44 20 7946 0958 (24/7)", "support [PHONE_1] (24/7)"},
        {"+44 20 7946 0958 9am-5pm", "[PHONE_1] 9am-5pm"},
        {"+44 20 7946 0958 9-5", "[PHONE_1] 9-5"},
        {"+1 212 555 0100 3 days a week", "[PHONE_1] 3 days a week"},
        {"+49 30 1234567 2 Kinder", "[PHONE_1] 2 Kinder"},
        {"+33 6 12 34 56 78 2 fois", "[PHONE_1] 2 fois"},
        {"0044 20 7946 0958 x2", "[PHONE_1] x2"},
        {"+971 50 123 4567 (24/7)", "[PHONE_1] (24/7)"},
        {"ID 784-1990-1234567-6 2 copies", "ID [EMIRATES_ID_1] 2 copies"},
        {"IBAN GB82 WEST 1234 5698 7654 32 10 days", "IBAN [IBAN_1] 10 days"},
        {"card 4111 1111 1111 1111 2 times", "card [CARD_1] 2 times"},
        // letters glued on: the value ends where its digits end, an extension may stay
        {"Call me at 04 321 9876x204", "Call me at [PHONE_1]x204"},
        {"mobile 0501234567x1", "mobile [PHONE_1]x1"},
        {"+971 4 321 9876x204", "[PHONE_1]x204"},
        {"04 321 9876ext204", "[PHONE_1]ext204"},
        {"050 123 4567ok", "[PHONE_1]ok"},
        {u8("0501234567ب"), u8("[PHONE_1]ب")},
        {"+44 20 7946 0958x12", "[PHONE_1]x12"},
        {"784-1990-1234567-6C++", "[EMIRATES_ID_1]C++"},
        {"GB82 WEST 1234 5698 7654 32x204", "[IBAN_1]x204"},
        {"4111 1111 1111 1111ok", "[CARD_1]ok"},
        // a digit glued on makes another number
        {"050 123 45678", "050 123 45678"},
        // the whole number where the plan allows it
        {"+33 6 12 34 56 78", "[PHONE_1]"},
        {"+12345678", "[PHONE_1]"},
        {"wa.me/971501234567 or wa.me/442079460958", "wa.me/[PHONE_1] or wa.me/[PHONE_2]"},
    };
    for (const EndCase& c : cases) {
        Masker masker(7, {});
        EXPECT_EQ(masker.mask(c.input), c.masked) << c.input.toStdString();
    }
}

// A value is found wherever it starts: after a list number, an amount, a date, a room or box
// number, another value or a slash, and across an invisible or direction mark from the word
// it touches. (The properties over generated contexts are in the corpus tests; these are the
// forms people reported, each with the exact text the model gets.)
TEST(MaskerForms, ValuesAreFoundWhereverTheyStart) {
    struct StartCase {
        QString input;
        QString masked;
        QStringList words = {};
    };
    const QString rlm(QChar(0x200F));
    const QString bom(QChar(0xFEFF));
    const std::vector<StartCase> cases = {
        {"Contacts:\n1. 050 123 4567\n2. 055 765 4321\n3. 052 111 2233",
         "Contacts:\n1. [PHONE_1]\n2. [PHONE_2]\n3. [PHONE_3]"},
        {"Total was 500. 050 123 4567 is my number.", "Total was 500. [PHONE_1] is my number."},
        {"Room 12 050 123 4567", "Room 12 [PHONE_1]"},
        {"#1 050 123 4567", "#1 [PHONE_1]"},
        {"PO Box 12345 050 123 4567", "PO Box 12345 [PHONE_1]"},
        {"14/12/2026. 784-1990-1234567-6 is my ID.", "14/12/2026. [EMIRATES_ID_1] is my ID."},
        {"Invoice 2231. 4111 1111 1111 1111", "Invoice 2231. [CARD_1]"},
        {"4111 1111 1111 1111 5500 0000 0000 0004", "[CARD_1] [CARD_2]"},
        {"0544699385/0545656792", "[PHONE_1]/[PHONE_2]"},
        {"12-050 123 4567 and 1.0557654321", "12-[PHONE_1] and 1.[PHONE_2]"},
        {"00971501234567" + rlm + "Omar", "[PHONE_1]" + rlm + "[NAME_1]", {"Omar"}},
        {u8("رقم") + bom + "0501234567" + rlm + u8("علي"),
         u8("رقم") + bom + "[PHONE_1]" + rlm + "[NAME_1]",
         {u8("علي")}},
        {"sara@example.com" + rlm + "Thanks, 12" + rlm + "4111 1111 1111 1111",
         "[EMAIL_1]" + rlm + "Thanks, 12" + rlm + "[CARD_1]"},
        {"Maria Gonzalez" + QString(QChar(0x2066)) + "laylah26@gmail.com" + QString(QChar(0x2069)),
         "[NAME_1]" + QString(QChar(0x2066)) + "[EMAIL_1]" + QString(QChar(0x2069)),
         {"Maria Gonzalez"}},
        // an international number whose digits also hold a weaker local reading (found by
        // fuzz_mask_contexts)
        {u8("رقمي") + QString(QChar(0x202D)) + "+1 533-061-8697 12/27",
         u8("رقمي") + QString(QChar(0x202D)) + "[PHONE_1] 12/27"},
        // two addresses parted only by a mark (found by fuzz_mask_contexts)
        {"laylah26@gmail.com" + QString(QChar(0x200E)) + "o.kowalski@icloud.com",
         "[EMAIL_1]" + QString(QChar(0x200E)) + "[EMAIL_2]"},
        // a local number followed by digits that read with its end as another one: both
        // readings are masked (found by fuzz_mask_contexts)
        {"052 812 0484 69367.", "[PHONE_1]."},
        // "971" in a later group is the number's own middle, not a country code, unless what
        // follows is laid out as a number with a bare country code is: the digits after the
        // number stay (found by fuzz_mask_contexts); laid out so, either may be the number and
        // both are masked; standing alone after a list number it is read
        {"2090\n056 971 7920 9459)", "2090\n[PHONE_1] 9459)"},
        {"04 971 7920 9459.", "[PHONE_1] 9459."},
        {"050 971 5012 34567:", "[PHONE_1] 34567:"},
        {"056-971-7920-9459", "[PHONE_1]-9459"},
        {"056 971 50 12 34567)", "[PHONE_1] 34567)"},
        {"04 971 7 920 9459", "[PHONE_1]"},
        {"056 971 50 12 34 567", "[PHONE_1]"},
        {"04 971 7 9209459", "04 [PHONE_1]"},
        {"1 971 7920 9459", "1 [PHONE_1]"},
        // a number on the line before does not take the value's first digits with it (found by
        // fuzz_mask_contexts)
        {"063617\n784-1996-7487112-6\n94", "063617\n[EMIRATES_ID_1]\n94"},
        // a number across a tab beside spaces is no reading of the next cell's amount (found by
        // fuzz_mask_contexts)
        {"052 971 6042\t2 188,00", "[PHONE_1]\t2 188,00"},
        // an international number whose longest reading runs across a mark or a line break into
        // the next number: cut back before it when it yields, both are masked (found by
        // fuzz_mask_contexts); read whole when nothing else stands there
        {QString(QChar(0x200F)) + "+49 151 41910654" + QString(QChar(0x2069)) + "06 947 8961",
         QString(QChar(0x200F)) + "[PHONE_1]" + QString(QChar(0x2069)) + "[PHONE_2]"},
        {"Call +49 151 41910654\n06 947 8961 (office)", "Call [PHONE_1]\n[PHONE_2] (office)"},
        {"+49 151 41910654" + QString(QChar(0x200B)) + "784-1990-1234567-6",
         "[PHONE_1]" + QString(QChar(0x200B)) + "[EMIRATES_ID_1]"},
        {"+49 151 4191" + QString(QChar(0x200B)) + "0654 is mine", "[PHONE_1] is mine"},
        // a number on the line before that reads with a value on the next line as one number
        // stays apart from it (found by fuzz_mask_contexts); a number wrapped onto the next line
        // with no other value there is read whole
        {"#008601\n06 732 5333" + QString(QChar(0x061C)) + "42716",
         "#008601\n[PHONE_1]" + QString(QChar(0x061C)) + "42716"},
        {"+8601\n06 732 5333 is the office", "+8601\n[PHONE_1] is the office"},
        {"Ref 86 01\n+971 4 732 5333", "Ref 86 01\n[PHONE_1]"},
        {"Call +86 10\n6732 5333 or +44 20 7946\n0958.", "Call [PHONE_1] or [PHONE_2]."},
        {"Call 050 123\n4567 today", "Call [PHONE_1] today"},
        // groups of two lines that happen to read as a card yield to the card on one line (found
        // by fuzz_mask_contexts); a card wrapped between its groups is still read whole
        {"00973 3134 7249\n4622 6477 62282", "[PHONE_1]\n[CARD_1]"},
        {"Ref 3134 7249\n4622 6477 62282", "Ref 3134 7249\n[CARD_1]"},
        {"Card:\n4111 1111\n1111 1111.", "Card:\n[CARD_1]."},
        // a card followed by a number whose groups read with the card's last ones as a longer
        // card: either may be the card, both are masked (found by fuzz_mask_contexts)
        {"2) 2720 9560 6728 4099 35438)", "2) [CARD_1])"},
        {u8("رقمي") + " 2720 1651 2823 0659 26067:", u8("رقمي") + " [CARD_1]:"},
        {"6011 7664 7322 1281  23079", "[CARD_1]"},
        // a date after a value is no part of an international number read from the value's
        // groups ("0045 14/12/2026") (found by fuzz_mask_contexts)
        {"69938)2221 5456 6472 0045 14/12/2026", "69938)[CARD_1] 14/12/2026"},
        {"5169 1693 0036 3412\t28.12.2026", "[CARD_1]\t28.12.2026"},
        {"EG54 9566 6923 1150 3316 0084 3464 3 14/12/2026", "[IBAN_1] 14/12/2026"},
        // an international number does not run on across a loose gap (". ", " - ", two
        // spaces, a slash) into a short number after it (found by fuzz_mask_contexts); one
        // separator or a longer group still reads on, and a short group that may be a time's
        // hour or a month is still read with it (it may be the number's last group)
        {"Total was 762. +49 30 76967597. 487.", "Total was 762. [PHONE_1]. 487."},
        {"+49 30 87210453 - 383:", "[PHONE_1] - 383:"},
        {"+49 30 01512835  405", "[PHONE_1]  405"},
        {"+49 30  8721 0453 is mine", "[PHONE_1] is mine"},
        {"+49 30 8721 - 0453", "[PHONE_1]"},
        {" 3680 006652 5412 19:30", " [CARD_1] 19:30"},
        {"Call +49 30 8721 0453 at 19:30", "Call [PHONE_1] at 19:30"},
        {"4111 1111 1111 1111 12/27", "[CARD_1] 12/27"},
        {"885982:\t+90 504 422 44 25:06:", "885982:\t[PHONE_1]:06:"},
        {"+90 504 007 04 06/60)", "[PHONE_1]/60)"},
        {u8("غرفة") + " 44 +49 30 95899338/137.", u8("غرفة") + " 44 [PHONE_1]/137."},
        // card groups that start with "00" read as an international number into what follows,
        // and a weak reading that would add only a few digits to the value it overlaps: they
        // yield (found by fuzz_mask_contexts); where they would add four digits or more, both
        // readings are masked
        {"14/12/2026. 3703 002251 84957/315", "14/12/2026. [CARD_1]/315"},
        {"2-\n4962 0084 5121 6239\t46", "2-\n[CARD_1]\t46"},
        {"18\r\n3638 004943 3596  071", "18\r\n[CARD_1]  071"},
        {"7540-5172 0082 6555 0768" + QString(QChar(0x2068)) + "24",
         "[CARD_1]" + QString(QChar(0x2068)) + "24"},
        {"USD 8837: 4806 0044 6668 7738" + QString(QChar(0x2069)) + "7",
         "USD 8837: [CARD_1]" + QString(QChar(0x2069)) + "7"},
        {"001.054 186 3211 12/27", "001.[PHONE_1] 12/27"},
        {"38. GB56 EGTT 4298 0074 1387 68 759", "38. [IBAN_1] 759"},
        {"PIN 1234 0044 20 7946 0958", "PIN 1234 [PHONE_1]"},
        {"4111 1111 1111 1111 0044 20 7946 0958", "[CARD_1]"},
        {" 00965 6881 7455" + QString(QChar(0x202E)) + "28064", " [CARD_1]"},
        // a "00" group inside a value read whole is that value's, not the start of a number
        // that takes what stands after the value; a month and year or a short date after a
        // number lends it its first group at most (found by fuzz_mask_contexts)
        {"784-1983-0062805-8 12/27", "[EMIRATES_ID_1] 12/27"},
        {"375274339586040" + QString(QChar(0x200E)) + "784-1983-0062805-8 12/27",
         "[CARD_1]" + QString(QChar(0x200E)) + "[EMIRATES_ID_1] 12/27"},
        {"0062805-8 12/27", "0062805-8 12/27"},
        {"784-1983-0062805-8 14/12/26.", "[EMIRATES_ID_1] 14/12/26."},
        {"784-1983-0062805-8 1234", "[EMIRATES_ID_1] 1234"},
        {"3703 002251 84957 1234", "[CARD_1] 1234"},
        {"GB56 EGTT 4298 0074 1387 68 7591", "[IBAN_1] 7591"},
        {"+44 20 7946 0958 12/27", "[PHONE_1] 12/27"},
        // a spreadsheet's cell keeps a mobile number without its leading 0
        {"Mona\t522455024", "[NAME_1]\t[PHONE_1]", {"Mona"}},
        {"name,phone\nMona,522455024,Dubai", "name,phone\n[NAME_1],[PHONE_1],Dubai", {"Mona"}},
        // ... but nine digits in running text, or with decimals, are a number
        {"The total was 522455024 dirhams, or 522455024,50",
         "The total was 522455024 dirhams, or 522455024,50"},
        // the numbers around the values stay: a date and a reference in a table row
        {"2020-03-07\t6624343\t050 123 4567", "2020-03-07\t6624343\t[PHONE_1]"},
    };
    for (const StartCase& c : cases) {
        Masker masker(7, c.words);
        const QString masked = masker.mask(c.input);
        EXPECT_EQ(masked, c.masked) << c.input.toStdString();
        EXPECT_EQ(masker.restore(masked), c.input);
    }
}

// A separator is read only where the listed word has one: there it may be doubled, changed or
// left out, but ordinary words that hold the letters across a space are no name. A name listed
// in both scripts is not taken from two names that do not sound alike.
TEST(MaskerForms, MaskWordsMatchOnlyAsTheirPartsAreWritten) {
    struct PartsCase {
        QStringList words;
        QString input;
        QString masked;
    };
    const std::vector<PartsCase> cases = {
        {{"Aman"}, "He is a man of his word.", "He is a man of his word."},
        {{"Noor", "Adam", "Rana", "Sara"}, "no or a dam, ran a S ara", "no or a dam, ran a S ara"},
        {{"Abdulrahman"}, "Abdul Rahman, Abdul-Rahman", "Abdul Rahman, Abdul-Rahman"},
        {{u8("عبدالله")}, u8("عبد الله"), u8("عبد الله")},
        {{"Sara Al Mansouri"}, "Sara Al Man souri", "Sara Al Man souri"},
        {{"Abdul Rahman"}, "Abdul  Rahman, Abdul-\nRahman, Abdulrahman", "[NAME_1], [NAME_1], [NAME_1]"},
        {{"O'Brien"}, "OBrien and O Brien", "[NAME_1] and [NAME_1]"},
        {{"Fatima Al Zaabi", u8("فاطمة الزعابي")},
         u8("Fatima الزعابي and فاطمة Al Zaabi"),
         u8("[NAME_1] and [NAME_2]")},
        {{"Fatima Al Zaabi", u8("خالد النعيمي")}, u8("Fatima النعيمي"), u8("Fatima النعيمي")},
    };
    for (const PartsCase& c : cases) {
        Masker masker(7, c.words);
        const QString masked = masker.mask(c.input);
        EXPECT_EQ(masked, c.masked) << c.input.toStdString();
        // One name in several forms is one placeholder, restored as first written.
        EXPECT_EQ(masker.mask(masker.restore(masked)), masked);
    }
}

// What stands beside a value stays outside it: a bracket around a phone number, a list's
// bullet or a label's hyphen before a card, the second of two cards, a query's key before an
// address; fifteen digits from 784 that are not grouped as an Emirates ID are no Emirates ID.
// Numbers set apart from a value by a loose gap (a tab, doubled spaces, a spaced dash, a slash,
// a line break, a mark) stay outside it too: counts, amounts, dates, times and codes.
TEST(MaskerForms, NeighboursStayOutsideValues) {
    struct NeighbourCase {
        QString input;
        QString masked;
    };
    const QString zwsp(QChar(0x200B));
    const QString rlm(QChar(0x200F));
    const QString lrm(QChar(0x200E));
    const std::vector<NeighbourCase> cases = {
        // found by fuzz_mask_contexts: an amount after a tab beside a card, a short number after
        // two spaces, a month and year after an international number, a code and a line break
        // before a card
        {"faisal@uaeu.ac.ae" + zwsp + "3487 716786 04478\t7 262,00",
         "[EMAIL_1]" + zwsp + "[CARD_1]\t7 262,00"},
        {"282294.+63 971 234 4802  1", "282294.[PHONE_1]  1"},
        {u8("Inês Costa / +49 30 00495460 12/27"), u8("Inês Costa / [PHONE_1] 12/27")},
        {u8("0082-\r\n3668 925393 3756/José García"), u8("0082-\r\n[CARD_1]/José García")},
        // a code before a number across a loose gap or a slash, the cents of an amount
        {"0081   050 283 6725 and 0086\t00965 6881 7455", "0081   [PHONE_1] and 0086\t[PHONE_2]"},
        {u8("0012/00968 9657 8318, 5 566,00 – 4900148998906"), u8("0012/[PHONE_1], 5 566,00 – [CARD_1]")},
        // a time, an amount or a date on the next line, after a hyphen too
        {"0049 30 70510805\r\n17:57", "[PHONE_1]\r\n17:57"},
        {"+49 151 25612099-\n2 915,00", "[PHONE_1]-\n2 915,00"},
        {"00965 6881 7455-\n2026-10-21", "[PHONE_1]-\n2026-10-21"},
        // numbers after a spaced dash: a year, a date, an amount, a time, a count
        {u8("+44 7485 926657 – 2007"), u8("[PHONE_1] – 2007")},
        {"4653-4539-1425-6840 - 2026-10-18", "[CARD_1] - 2026-10-18"},
        {u8("EG23 0315 1143 3299 1654 7960 0793 1 – 5 693,00 or – 2061"),
         u8("[IBAN_1] – 5 693,00 or – 2061")},
        {u8("2003  CH96 9666 8139 311H 0674 6 – 0093"), u8("2003  [IBAN_1] – 0093")},
        {"8648" + QString(QChar(0x202E)) + "07 971 2143 - 2006",
         "8648" + QString(QChar(0x202E)) + "[PHONE_1] - 2006"},
        {"3 744,00 - +49 30 17859736.050:", "3 744,00 - [PHONE_1].050:"},
        {u8("784-1981-0581342-6 – 13:15"), u8("[EMIRATES_ID_1] – 13:15")},
        {u8("6274-3510-8682-0332-236 – 82"), u8("[CARD_1] – 82")},
        {u8("+33 6 06 82 02 37 – 1,417.50"), u8("[PHONE_1] – 1,417.50")},
        // an amount before a value, numbers beside it across marks, an address's domain
        {"5,971.50  784-1996-0333085-5", "5,971.50  [EMIRATES_ID_1]"},
        {"32" + rlm + "36758926455768" + rlm + "9", "32" + rlm + "[CARD_1]" + rlm + "9"},
        {u8("h.obrien@du.ae") + lrm + u8("00965 6308 3254 – 15.11.2026"),
         "[EMAIL_1]" + lrm + u8("[PHONE_1] – 15.11.2026")},
        // ... while a number wrapped onto the next line that ends there, or written with the
        // same loose gap between all its groups, is read whole
        {"+49 151 256120-\n99 is mine", "[PHONE_1] is mine"},
        {"0044  20  7946  0958 and 0044\t20\t7946\t0959", "[PHONE_1] and [PHONE_2]"},
        {"Driver (0522172496), (+971 50 123 4567)", "Driver ([PHONE_1]), ([PHONE_2])"},
        {"(050) 123 4567 and +971-(549341785) now", "[PHONE_1] and [PHONE_2] now"},
        {"-4592 6080 2592 1236", "-[CARD_1]"},
        {"Visa-4089849899542936", "Visa-[CARD_1]"},
        {"card 40898498\n99542936 thanks", "card [CARD_1] thanks"},
        {"4111 1111 1111 1111 5500 0055 5555 5559", "[CARD_1] [CARD_2]"},
        {"784-2026-0042-1187 and 784 685 513 255 648", "784-2026-0042-1187 and 784 685 513 255 648"},
        {"784 1990 1234567 6 and 784-1985-76543216", "[EMIRATES_ID_1] and [EMIRATES_ID_2]"},
        {"sales&marketing@example.com, bounce+sara.khan=example.com@lists.example.org",
         "[EMAIL_1], [EMAIL_2]"},
        {"a!b#c$d%e&f'g*h+i-j/k=l?m^n_o`p{q|r}s~t@example.com", "[EMAIL_1]"},
        {"?email=sara@x.com&x=1, 12/sara@x.com", "?email=[EMAIL_1]&x=1, 12/[EMAIL_1]"},
    };
    for (const NeighbourCase& c : cases) {
        Masker masker(7, {});
        const QString masked = masker.mask(c.input);
        EXPECT_EQ(masked, c.masked) << c.input.toStdString();
        EXPECT_EQ(masker.restore(masked), c.input);
    }
}

// An English plural of a mask word is the name too ("the Khans"); its ending stays outside the
// placeholder. Words that only begin like the name stay.
TEST(MaskerForms, PluralsOfMaskWords) {
    struct PluralCase {
        QStringList words;
        QString input;
        QString masked;
    };
    const std::vector<PluralCase> cases = {
        {{"Khan"},
         "The Khans arrive today; the Khans' car, Khan's bag.",
         "The [NAME_1]s arrive today; the [NAME_1]s' car, [NAME_1]'s bag."},
        {{"Fatima"}, "Both Fatimas signed.", "Both [NAME_1]s signed."},
        {{"Al Mansouri"}, "We met the Al Mansouris.", "We met the [NAME_1]s."},
        {{"Jones", "Lopez"}, "The Joneses and the LOPEZES", "The [NAME_1]es and the [NAME_2]ES"},
        {{"Khan", "Mark"}, "Khansa, Khanate, marker, Markus", "Khansa, Khanate, marker, Markus"},
        {{"Sara"}, "Saraes and Sarass", "Saraes and Sarass"},
        // a plural in small letters is an ordinary word
        {{"Mark", "Hope"},
         "full marks, high hopes; the Marks came",
         "full marks, high hopes; the [NAME_1]s came"},
        // a capital that starts a sentence or a headline's words is no name's
        {{"Mark", "Hope"},
         "Hopes are high.\nRally Marks Longest Streak",
         "Hopes are high.\nRally Marks Longest Streak"},
    };
    for (const PluralCase& c : cases) {
        Masker masker(7, c.words);
        const QString masked = masker.mask(c.input);
        EXPECT_EQ(masked, c.masked) << c.input.toStdString();
        EXPECT_EQ(masker.restore(masked), c.input);
    }
}

// Text that looks like a value but is not one stays as written.
TEST(MaskerForms, LookAlikesStay) {
    const QStringList texts = {
        "ISBN 978-3-16-148410-0 and 978 0 306 40615 7",
        "On 04.12.2024 at 10.30, again 04.12.2024 1pm; 2024-12-04T10:30",
        "Room 101, floor 2, 3 guests, 12/27, v1.2.3, 2+2=4, E=mc2, price=40USD",
        "Order 2024 0001 0002 0003 12, qty 2 boxes, ref ab12 said hello",
        "+5 degrees, -40 C, 100% sure, x %40 y, @handle and @ home",
        "the model AB12 CDEF answered; GB00 WEST 1234 5698 7654 32 is no IBAN",
        u8("عندي ٣ أطفال و١٢٠ كتابا، الموعد ١٤/١٢/٢٠٢٦"),
        "see [at] the top, (dot) matrix",
        "tel 123, phone=5, 00 7, +0 123 456 789",
        // file names with a scale, mentions, prose around a domain
        "icon@2x.png, hero-image@1.5x.jpg, hi @john.smith, look at example.com for details",
        // digits inside codes and across table cells
        "1Z340AA0522134350, QA39ABCB0AN824935467755228826, GB03 IUZU 3182 7868 0594 51",
        "2021-02-08\t8735852\tINV-2021-022302\t306 646,45\tvalid until 03/2029\t884",
        // date ranges and list items on separate lines
        "2023-10-04 - 2023-10-18, 2020-02-06-2020-02-12",
        u8("- ٤٨٦٥٩٩٠\n- ٤٢٤٤٧٦٨"),
        u8("22 July 2024 with 14-Feb-2022"),
        // a sign at the very end (read past the text once)
        "call +",
        // underscores that join a name to a word, or do not wrap it evenly
        "Sara_Khalid, my_Sara_, __Sara_, _Sara__, ____Sara____, x__Sara__, __Sara__x",
    };
    for (const QString& text : texts) {
        Masker masker(7, {"Sara"});
        EXPECT_EQ(masker.mask(text), text);
        EXPECT_TRUE(masker.used().isEmpty()) << text.toStdString();
    }
}

// One value in different written forms gets one placeholder where its key rules join them.
TEST(MaskerForms, WrittenFormsShareAPlaceholder) {
    Masker masker(7, {u8("المنصوري"), u8("José")});
    const QString masked = masker.mask(
        u8("sara%40example.com, Sara@Example.com; +44 20 7946 0958 = tel=%2B44+20+7946+0958 = "
           "＋４４２０７９４６０９５８; "
           "GB82-WEST-1234-5698-7654-32 = gb82 west 1234 5698 7654 32; للمنصوري = المنصوري; JOSE = José"));
    EXPECT_EQ(masked, "[EMAIL_1], [EMAIL_1]; [PHONE_1] = tel=[PHONE_1] = [PHONE_1]; [IBAN_1] = [IBAN_1]; " +
                          u8("ل[NAME_1] = [NAME_1]; [NAME_2] = [NAME_2]"));
    // A backslash before a value ("CORP\Sara") stays with it: restore reads "\[" as an
    // escaped bracket and would drop it.
    Masker windows(7, {"Sara"});
    const QString account = R"(CORP\Sara, Sara, C:\x\sara@example.com)";
    const QString hidden = windows.mask(account);
    EXPECT_EQ(hidden, "CORP[NAME_1], [NAME_2], C:\\x[EMAIL_1]");
    EXPECT_EQ(windows.restore(hidden), account);
    // A name stored in the form it was first seen in is found again through its word.
    Masker next(7, {u8("المنصوري")});
    next.addExisting("[NAME_4]", u8("لمنصوري"));
    EXPECT_EQ(next.mask(u8("المنصوري")), "[NAME_4]");
}

// maskContent reads UTF-8 directly; it must give what mask gives.
TEST(MaskerForms, ContentPartsAreMaskedAsTexts) {
    const QStringList texts = {
        u8("Mail sara%40example.com or call +971\u00A050\u2011123\u20114567, وعلي قال فعلي"),
        u8("ﺳﺎﺭﺓ =D8=B3=D8=A7=D8=B1=D8=A9 \\u0633 card 4111 1111 1111 1111 12/27"),
        u8("\uFEFF[EMAIL_1] stays, A\u0301 Ali\u0301 ALI"),
        "",
    };
    for (const QString& text : texts) {
        Masker a(7, {u8("علي"), u8("سارة"), "Ali"});
        Masker b(7, {u8("علي"), u8("سارة"), "Ali"});
        nlohmann::ordered_json parts = nlohmann::ordered_json::array();
        parts.push_back({{"type", "text"}, {"text", text.toStdString()}, {"cache", true}});
        const nlohmann::ordered_json masked = a.maskContent(parts);
        EXPECT_EQ(masked[0]["text"], b.mask(text).toStdString()) << text.toStdString();
        EXPECT_EQ(masked[0]["cache"], true);
        EXPECT_EQ(a.used(), b.used());
    }
    // Malformed UTF-8 is read as U+FFFD, as everywhere else.
    Masker masker(7, {});
    EXPECT_EQ(masker.maskContent(nlohmann::ordered_json(std::string("a@b.co \xC3"))),
              "[EMAIL_1] \xEF\xBF\xBD");
}

} // namespace
