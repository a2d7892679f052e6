// The masker measured on a generated corpus of prompts (English, Arabic, mixed) that hold every
// kind of private value it promises, in the forms real text carries them.
//
// How to read the table the main test prints:
//   kind / axis   the kind of the item's main value, and the one way its form varies in those
//                 items (separators, invisibles, an encoding, a prefix, a spelling, ...); kind
//                 LOOKALIKE rows hold only texts that must stay (axis = what they are).
//   n             items in the row.
//   recall        secrets masked / secrets: a secret is masked when every one of its significant
//                 characters (its digits and letters, however encoded; not its separators) lies
//                 inside text the masker replaced by a placeholder.
//   precision     look-alikes kept / look-alikes: a look-alike (date, amount, order number, a
//                 word holding a mask word, a count after a phone number, ...) is kept when none
//                 of its characters was replaced. Every item holds at least one, so masking a
//                 whole text fails here.
//   rt            items where restore(mask(text)) is not the text exactly (or the masked text is
//                 not the original with placeholders in it; or maskContent differs from mask).
//   over          letters and digits replaced outside every secret: text the model lost
//                 although it was not private (shown, not asserted).
// Below the table: the same figures by look-alike category and by carrier, then one failing
// item per failing row (original and masked, invisible characters as \uXXXX).
// The test asserts 100% recall and precision in every row and no round-trip failure.
//
// SOLVANE_MASK_CORPUS_DUMP=<file> writes every item with its masked text as JSON lines.
// SOLVANE_MASK_CORPUS_WRITE_SAMPLE=1 rewrites the checked-in sample after a deliberate change
// to the generator.

#include "corpus_text.h"
#include "custom_code/actions/masker.h"
#include "mask_corpus.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>

using corpus_text::visible;
using mask_corpus::Item;
using mask_corpus::ItemScore;
using mask_corpus::Role;
using mask_corpus::Span;

namespace {

constexpr std::uint64_t kSeed = 0x5EC2E75u;
constexpr int kPerRow = 20;
constexpr int kSampleLines = 48;

const std::vector<Item>& corpus() {
    static const std::vector<Item> items = mask_corpus::generate(kSeed, kPerRow);
    return items;
}

// What a masker gave for one item.
struct Outcome {
    QString masked;
    QHash<QString, QString> values;
    QString restored;
    bool contentSame = true; // maskContent gave the same text as mask
};

using MaskFn = std::function<Outcome(const Item&)>;

// The masker as the engine uses it: one object per send built from the chat's mask words, mask
// for texts, maskContent for the user's content parts, restore for the answer.
// A fresh masker per item (its values from other items would change what restore gives back),
// copied from one built per word list: building the word matcher is the costly part, and a copy
// starts with the same words and empty maps.
Outcome realMasker(const Item& item) {
    static std::map<QString, Masker> built;
    const QString key = item.words.join(QChar(0));
    auto it = built.find(key);
    if (it == built.end()) {
        it = built.emplace(key, Masker(7, item.words)).first;
    }
    Outcome o;
    Masker masker = it->second;
    o.masked = masker.mask(item.text);
    o.values = masker.values();
    o.restored = masker.restore(o.masked);
    Masker forContent = it->second;
    nlohmann::ordered_json parts = nlohmann::ordered_json::array();
    parts.push_back({{"type", "text"}, {"text", item.text.toStdString()}});
    const nlohmann::ordered_json out = forContent.maskContent(parts);
    o.contentSame = out.size() == 1 && out[0]["text"].is_string() &&
                    out[0]["text"].get<std::string>() == o.masked.toStdString();
    return o;
}

struct Tally {
    int items = 0;
    int secrets = 0;
    int masked = 0;
    int lookAlikes = 0;
    int kept = 0;
    int roundTripFailures = 0;
    qsizetype overreach = 0;
    const Item* example = nullptr;
    QString exampleMasked;

    bool perfect() const { return masked == secrets && kept == lookAlikes && roundTripFailures == 0; }
};

struct Report {
    std::vector<std::pair<QString, QString>> order; // rows in generation order
    std::map<std::pair<QString, QString>, Tally> rows;
    std::map<QString, Tally> byLookAlike;
    std::map<QString, Tally> byCarrier;
    std::map<QString, Tally> byKind;
    Tally total;
};

void count(Tally& t, const Item& item, const ItemScore& s, bool roundTripOk, const QString& masked) {
    ++t.items;
    bool failed = !roundTripOk;
    for (size_t i = 0; i < item.spans.size(); ++i) {
        if (item.spans[i].role == Role::Secret) {
            ++t.secrets;
            t.masked += s.secretMasked[i] ? 1 : 0;
            failed = failed || !s.secretMasked[i];
        } else {
            ++t.lookAlikes;
            t.kept += s.lookAlikeKept[i] ? 1 : 0;
            failed = failed || !s.lookAlikeKept[i];
        }
    }
    t.roundTripFailures += roundTripOk ? 0 : 1;
    t.overreach += s.overreach;
    if (failed && t.example == nullptr) {
        t.example = &item;
        t.exampleMasked = masked;
    }
}

Report measure(const std::vector<Item>& items, const MaskFn& mask) {
    Report r;
    for (const Item& item : items) {
        const Outcome o = mask(item);
        const ItemScore s = mask_corpus::score(item, o.masked, o.values, o.restored);
        const bool roundTripOk = s.aligned && s.roundTrip && o.contentSame;
        const auto key = std::make_pair(item.kind, item.axis);
        if (r.rows.find(key) == r.rows.end()) {
            r.order.push_back(key);
        }
        count(r.rows[key], item, s, roundTripOk, o.masked);
        count(r.byCarrier[item.carrier], item, s, roundTripOk, o.masked);
        count(r.byKind[item.kind], item, s, roundTripOk, o.masked);
        count(r.total, item, s, roundTripOk, o.masked);
        for (size_t i = 0; i < item.spans.size(); ++i) {
            if (item.spans[i].role == Role::LookAlike) {
                Tally& t = r.byLookAlike[item.spans[i].kind];
                ++t.lookAlikes;
                t.kept += s.lookAlikeKept[i] ? 1 : 0;
                if (!s.lookAlikeKept[i] && t.example == nullptr) {
                    t.example = &item;
                    t.exampleMasked = o.masked;
                }
            }
        }
    }
    return r;
}

QString percent(int part, int whole) {
    return whole == 0 ? QStringLiteral("    -")
                      : QString::number(100.0 * part / whole, 'f', 1).rightJustified(5);
}

QString line(const QString& a, const QString& b, const Tally& t) {
    return a.leftJustified(12) + QLatin1Char(' ') + b.leftJustified(13) + QStringLiteral(" n=") +
           QString::number(t.items).rightJustified(4) + QStringLiteral("  recall ") +
           percent(t.masked, t.secrets) + QStringLiteral(" (") + QString::number(t.masked).rightJustified(3) +
           QLatin1Char('/') + QString::number(t.secrets).leftJustified(3) + QStringLiteral(")  precision ") +
           percent(t.kept, t.lookAlikes) + QStringLiteral(" (") + QString::number(t.kept).rightJustified(3) +
           QLatin1Char('/') + QString::number(t.lookAlikes).leftJustified(3) + QStringLiteral(")  rt ") +
           QString::number(t.roundTripFailures).rightJustified(3) + QStringLiteral("  over ") +
           QString::number(t.overreach);
}

QString table(const Report& r) {
    QString out = QStringLiteral("\nkind         axis          per-row figures\n");
    for (const auto& key : r.order) {
        const Tally& t = r.rows.at(key);
        out += line(key.first, key.second, t) + (t.perfect() ? QString() : QStringLiteral("  <-")) +
               QLatin1Char('\n');
    }
    out += line(QStringLiteral("ALL"), QString(), r.total) + QLatin1Char('\n');
    out += QStringLiteral("\nby kind\n");
    for (const auto& [kind, t] : r.byKind) {
        out += line(kind, QString(), t) + QLatin1Char('\n');
    }
    out += QStringLiteral("\nlook-alike category: kept / all\n");
    for (const auto& [category, t] : r.byLookAlike) {
        out += QStringLiteral("  ") + category.leftJustified(14) + percent(t.kept, t.lookAlikes) +
               QStringLiteral(" (") + QString::number(t.kept) + QLatin1Char('/') +
               QString::number(t.lookAlikes) + QStringLiteral(")\n");
    }
    out += QStringLiteral("\nby carrier\n");
    for (const auto& [carrier, t] : r.byCarrier) {
        out += line(QStringLiteral("  carrier"), carrier, t) + QLatin1Char('\n');
    }
    out += QStringLiteral("\none failing item per failing row\n");
    for (const auto& key : r.order) {
        const Tally& t = r.rows.at(key);
        if (t.example != nullptr) {
            out += QStringLiteral("[") + key.first + QLatin1Char('/') + key.second + QStringLiteral("] #") +
                   QString::number(t.example->id) + QStringLiteral("\n  in:  ") +
                   visible(t.example->text, 240) + QStringLiteral("\n  out: ") +
                   visible(t.exampleMasked, 240) + QLatin1Char('\n');
        }
    }
    return out;
}

void dumpIfAsked(const std::vector<Item>& items, const MaskFn& mask) {
    const QString path = qEnvironmentVariable("SOLVANE_MASK_CORPUS_DUMP");
    if (path.isEmpty()) {
        return;
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
    QTextStream out(&file);
    for (const Item& item : items) {
        const QString json = mask_corpus::toJsonLine(item);
        const Outcome o = mask(item);
        out << json.left(json.size() - 1)
            << ",\"masked\":" << nlohmann::json(o.masked.toStdString()).dump().c_str() << "}\n";
    }
}

TEST(MaskCorpus, EveryPromisedFormIsMaskedAndLookAlikesStay) {
    const std::vector<Item>& items = corpus();
    const Report r = measure(items, realMasker);
    std::cout << table(r).toStdString() << std::flush;
    dumpIfAsked(items, realMasker);

    QStringList failing;
    for (const auto& key : r.order) {
        const Tally& t = r.rows.at(key);
        if (t.masked != t.secrets || t.kept != t.lookAlikes) {
            failing.append(key.first + QLatin1Char('/') + key.second);
        }
    }
    EXPECT_TRUE(failing.isEmpty()) << failing.size() << " of " << r.order.size()
                                   << " rows below 100% recall or precision: "
                                   << failing.join(", ").toStdString();
    EXPECT_EQ(r.total.roundTripFailures, 0) << "items whose masked text does not restore to the original";
}

// ---- the measure itself -------------------------------------------------------------------

QString restoreWith(const QString& masked, const QHash<QString, QString>& values) {
    static const QRegularExpression re(QStringLiteral(R"(\\?\[([A-Z_]+_\d+)\\?\])"));
    QString out;
    qsizetype pos = 0;
    auto it = re.globalMatch(masked);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += masked.mid(pos, m.capturedStart(0) - pos);
        const QString key = QLatin1Char('[') + m.captured(1) + QLatin1Char(']');
        out += values.contains(key) ? values.value(key) : m.captured(0);
        pos = m.capturedEnd(0);
    }
    return out + masked.mid(pos);
}

// A stand-in masker that replaces the given spans of each item (sorted, not overlapping).
Outcome replaceSpans(const Item& item, const std::vector<std::pair<qsizetype, qsizetype>>& spans) {
    Outcome o;
    qsizetype pos = 0;
    int n = 0;
    for (auto [start, end] : spans) {
        // A backslash right before a placeholder is read as part of it: take it in.
        if (start > pos && item.text.at(start - 1) == QLatin1Char('\\')) {
            --start;
        }
        o.masked += item.text.mid(pos, start - pos);
        const QString placeholder = QStringLiteral("[X_") + QString::number(++n) + QLatin1Char(']');
        o.masked += placeholder;
        o.values.insert(placeholder, item.text.mid(start, end - start));
        pos = end;
    }
    o.masked += item.text.mid(pos);
    o.restored = restoreWith(o.masked, o.values);
    return o;
}

std::vector<std::pair<qsizetype, qsizetype>> secretSpans(const Item& item) {
    std::vector<std::pair<qsizetype, qsizetype>> out;
    for (const Span& s : item.spans) {
        if (s.role == Role::Secret) {
            out.emplace_back(s.start, s.end);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// How much of a figure a stand-in masker must reach: all, none, some but not all, or any.
enum class Share { All, None, Part, Any };

void expectShare(int part, int whole, Share share, const char* what) {
    switch (share) {
    case Share::All:
        EXPECT_EQ(part, whole) << what;
        break;
    case Share::None:
        EXPECT_EQ(part, 0) << what;
        break;
    case Share::Part:
        EXPECT_TRUE(part > 0 && part < whole) << what << " " << part << "/" << whole;
        break;
    case Share::Any:
        break;
    }
}

// Stand-in maskers with known faults: the measure must give each the figures it deserves, so
// that no shortcut (masking everything, masking near a value, changing text around it,
// restoring another form) can pass it.
TEST(MaskCorpus, TheMeasureCannotBeGamed) {
    const std::vector<Item> items = mask_corpus::generate(kSeed, 3);
    struct Case {
        const char* name;
        MaskFn mask;
        Share recall;
        Share precision;
        bool roundTrip;
    };
    const auto runs = [](const Item& i) {
        std::vector<std::pair<qsizetype, qsizetype>> out;
        for (qsizetype p = 0; p < i.text.size();) {
            if (!i.text.at(p).isLetterOrNumber()) {
                ++p;
                continue;
            }
            qsizetype e = p;
            while (e < i.text.size() && i.text.at(e).isLetterOrNumber()) {
                ++e;
            }
            out.emplace_back(p, e);
            p = e;
        }
        return replaceSpans(i, out);
    };
    const auto allButLast = [](const Item& item) {
        std::vector<std::pair<qsizetype, qsizetype>> spans;
        for (const Span& s : item.spans) {
            if (s.role == Role::Secret) {
                qsizetype end = s.significant.back();
                end -= item.text.at(end).isLowSurrogate() ? 1 : 0; // not inside a surrogate pair
                spans.emplace_back(s.start, end);
            }
        }
        std::sort(spans.begin(), spans.end());
        return replaceSpans(item, spans);
    };
    const auto tidied = [](const Item& i) {
        Outcome o = replaceSpans(i, secretSpans(i));
        o.masked.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return o;
    };
    const auto otherForm = [](const Item& i) {
        Outcome o = replaceSpans(i, secretSpans(i));
        for (auto it = o.values.begin(); it != o.values.end(); ++it) {
            it.value() = it.value() + QLatin1Char(' ');
        }
        o.restored = restoreWith(o.masked, o.values);
        return o;
    };
    const std::vector<Case> cases = {
        {"exactly the secrets", [](const Item& i) { return replaceSpans(i, secretSpans(i)); }, Share::All,
         Share::All, true},
        {"nothing", [](const Item& i) { return replaceSpans(i, {}); }, Share::None, Share::All, true},
        {"the whole text",
         [](const Item& i) {
             return replaceSpans(i, {{0, i.text.size()}});
         },
         Share::All, Share::None, true},
        {"every run of letters and digits", runs, Share::Any, Share::None, true},
        {"the secrets but their last significant unit", allButLast, Share::None, Share::All, true},
        {"the secrets, line breaks around them made spaces", tidied, Share::Part, Share::Part, false},
        {"the secrets, restoring another form", otherForm, Share::Any, Share::Any, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Report r = measure(items, c.mask);
        ASSERT_GT(r.total.secrets, 0);
        ASSERT_GT(r.total.lookAlikes, 0);
        expectShare(r.total.masked, r.total.secrets, c.recall, "recall");
        expectShare(r.total.kept, r.total.lookAlikes, c.precision, "precision");
        EXPECT_EQ(r.total.roundTripFailures == 0, c.roundTrip) << r.total.roundTripFailures;
    }
}

// ---- the corpus itself --------------------------------------------------------------------

bool wellFormedUtf16(const QString& s) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= s.size() || !s.at(i + 1).isLowSurrogate()) {
                return false;
            }
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

// The significant units of a secret, read back as the value: compatibility forms folded, digits
// of every script as ASCII digits.
QString significantText(const Item& item, const Span& span) {
    QString raw;
    for (qsizetype u : span.significant) {
        raw += item.text.at(u);
    }
    QString out;
    for (QChar c : raw.normalized(QString::NormalizationForm_KC)) {
        const int d = c.digitValue();
        out += d >= 0 ? QChar(char16_t(u'0' + d)) : c.toUpper();
    }
    return out;
}

// The ground truth of every item holds: spans inside the text, apart from each other, each
// secret with its significant units inside it, at least one look-alike per item, and the
// significant units of a number spell a valid value of its kind (checked where no encoding
// stands between the text and the value).
TEST(MaskCorpus, GroundTruthDescribesTheText) {
    const std::vector<Item>& items = corpus();
    ASSERT_GT(items.size(), 2000u);
    QSet<QString> axes;
    for (const Item& item : items) {
        SCOPED_TRACE(item.id);
        axes.insert(item.kind + QLatin1Char('/') + item.axis);
        EXPECT_TRUE(wellFormedUtf16(item.text));
        EXPECT_FALSE(item.words.isEmpty());
        int lookAlikes = 0;
        std::vector<std::pair<qsizetype, qsizetype>> all;
        for (const Span& s : item.spans) {
            ASSERT_LE(0, s.start);
            ASSERT_LT(s.start, s.end);
            ASSERT_LE(s.end, item.text.size());
            all.emplace_back(s.start, s.end);
            if (s.role == Role::LookAlike) {
                ++lookAlikes;
                continue;
            }
            ASSERT_FALSE(s.significant.empty());
            for (qsizetype u : s.significant) {
                EXPECT_TRUE(u >= s.start && u < s.end);
            }
            const bool encoded = item.axis == "json" || item.axis == "html" || item.axis == "qp" ||
                                 item.axis == "url" || item.axis == "query";
            if (encoded) {
                continue;
            }
            const QString v = significantText(item, s);
            if (s.kind == "CARD") {
                EXPECT_TRUE(Masker::cardOk(v)) << v.toStdString();
            } else if (s.kind == "EMIRATES_ID") {
                EXPECT_TRUE(v.size() == 15 && v.startsWith("784") && Masker::cardOk(v)) << v.toStdString();
            } else if (s.kind == "IBAN") {
                EXPECT_TRUE(Masker::ibanOk(v)) << v.toStdString();
                // A bank's IBAN has its country's registered length; a checksum alone does not
                // make one (written from the registry, not from the masker's table).
                static const QHash<QString, int> registered = {{"AE", 23}, {"SA", 24}, {"GB", 22}, {"DE", 22},
                                                               {"FR", 27}, {"EG", 29}, {"QA", 29}, {"KW", 30},
                                                               {"BH", 22}, {"JO", 30}, {"NL", 18}, {"PK", 24},
                                                               {"CH", 21}, {"ES", 24}, {"OM", 23}};
                EXPECT_EQ(v.size(), registered.value(v.left(2), -1)) << v.toStdString();
            } else if (s.kind == "PHONE_UAE") {
                EXPECT_TRUE((v.startsWith("971") && (v.size() == 11 || v.size() == 12)) ||
                            (v.startsWith("0") && (v.size() == 9 || v.size() == 10)) ||
                            (item.axis == "no-trunk" && v.startsWith("5") && v.size() == 9))
                    << v.toStdString();
            } else if (s.kind == "PHONE_INTL") {
                EXPECT_TRUE(v.size() >= 8 && v.size() <= 15 && !v.startsWith("971")) << v.toStdString();
            } else if (s.kind == "EMAIL") {
                EXPECT_TRUE(v.size() >= 5) << v.toStdString();
            }
        }
        EXPECT_GE(lookAlikes, 1);
        std::sort(all.begin(), all.end());
        for (size_t i = 1; i < all.size(); ++i) {
            EXPECT_LE(all[i - 1].second, all[i].first) << "overlapping spans";
        }
    }
    EXPECT_GT(axes.size(), 150);
}

// The same seed gives the same corpus on every machine: the checked-in sample is every Nth item
// of it.
TEST(MaskCorpus, SameSeedSameCorpus) {
    const std::vector<Item>& items = corpus();
    const size_t step = items.size() / kSampleLines;
    QStringList lines;
    for (size_t i = 0; i < items.size() && lines.size() < kSampleLines; i += step) {
        lines.append(mask_corpus::toJsonLine(items[i]));
    }
    QFile file(QStringLiteral(MASK_CORPUS_SAMPLE));
    if (qEnvironmentVariableIsSet("SOLVANE_MASK_CORPUS_WRITE_SAMPLE")) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        file.close();
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList stored = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(stored.size(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(stored.at(i), lines.at(i)) << "sample line " << i;
    }
    const std::vector<Item> again = mask_corpus::generate(kSeed, kPerRow);
    ASSERT_EQ(again.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(again[i].text, items[i].text);
    }
}

} // namespace
