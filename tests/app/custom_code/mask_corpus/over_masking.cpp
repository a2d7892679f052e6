/*
 * Measures over-masking. For each corpus text it runs a masking function, aligns the output with
 * mask_corpus::placeholderSpans, and compares every placeholder with the spans that fixed rules
 * would mark: email, IBAN, Emirates ID, UAE and international phones, cards, and listed name
 * words. A placeholder that overlaps a rule span of its own kind counts as within the rules. Any
 * other placeholder is tallied under the whole word it sits in, and Arabic name forms that carry
 * the article ال go into a separate tally. Report holds the counts and formats them. readList and
 * readParagraphs load the word list and the texts.
 */
#include "over_masking.h"

#include "corpus_text.h"
#include "mask_corpus.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace over_masking {
namespace {

QString digitsOf(const QString& s) {
    QString out;
    for (QChar c : s) {
        // Only ASCII digits are kept; digits from other scripts are dropped.
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            out += c;
        }
    }
    return out;
}

bool ibanOk(const QString& match) {
    QString compact = match;
    // Only spaces are removed, because the IBAN pattern allows no other separator.
    compact.remove(QLatin1Char(' '));
    return compact.size() >= 15 && compact.size() <= 34 && corpus_text::ibanChecksumOk(compact);
}

bool intlPhoneOk(const QString& match) {
    const qsizetype n = digitsOf(match).size();
    // Spaces, hyphens and brackets are ignored, so only the digit count of 8 to 15 decides.
    return n >= 8 && n <= 15;
}

bool cardOk(const QString& match) {
    const QString d = digitsOf(match);
    return d.size() >= 13 && d.size() <= 19 && corpus_text::luhnOk(d);
}

bool isAsciiAlnum(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
}

// The matches of one plain pattern that pass its check; with cutBack, a failing match is cut back
// to the last word end inside it that passes.
void collect(const QString& text, const QRegularExpression& re, const QString& kind,
             bool (*check)(const QString&), bool cutBack, std::vector<RuleSpan>& out) {
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype start = m.capturedStart(0);
        qsizetype end = m.capturedEnd(0);
        if (check != nullptr && !check(text.mid(start, end - start))) {
            qsizetype cut = -1;
            // Walks back from the end looking for a word end, where the unit before e is ASCII
            // alphanumeric and the unit at e is not. The first passing prefix found is the
            // longest, so an uppercase IBAN that runs on into " AND" is cut before that word if
            // the shorter part passes.
            for (qsizetype e = end - 1; cutBack && e > start && cut < 0; --e) {
                if (isAsciiAlnum(text.at(e - 1)) && !isAsciiAlnum(text.at(e)) &&
                    check(text.mid(start, e - start))) {
                    cut = e;
                }
            }
            if (cut < 0) {
                // Without cutBack, or when no prefix passes, the whole match is dropped. Matching
                // resumes after the full match, not after the cut.
                continue;
            }
            end = cut;
        }
        out.push_back(RuleSpan{start, end, kind});
    }
}

QString kindOf(const QString& placeholder) {
    // "[NAME_1]" gives "NAME" and "[EMIRATES_ID_2]" gives "EMIRATES_ID", because the cut is at the
    // last underscore.
    return placeholder.mid(1, placeholder.lastIndexOf(QLatin1Char('_')) - 1);
}

bool isWordUnit(QChar c) {
    // Marks and tatweel count as word units, so a word with diacritics or elongation is widened as
    // one word.
    return c.isLetterOrNumber() || c.isMark() || c == QChar(0x0640);
}

// The letters of a text without its Arabic diacritics and tatweel.
QString lettersOf(const QString& text) {
    QString out;
    for (QChar c : text) {
        if (!c.isMark() && c != QChar(0x0640)) {
            out += c;
        }
    }
    return out;
}

QString counts(const std::map<QString, int>& byWord) {
    std::vector<std::pair<QString, int>> sorted(byWord.begin(), byWord.end());
    // The sort is stable, so words with equal counts keep the map's key order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList parts;
    for (const auto& [word, n] : sorted) {
        parts << corpus_text::visible(word) + QLatin1Char(' ') + QString::number(n);
    }
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
}

} // namespace

int Report::beyondCount() const {
    int n = 0;
    for (const auto& entry : beyond) {
        n += entry.second;
    }
    return n;
}

int Report::articleCount() const {
    int n = 0;
    for (const auto& entry : articleForm) {
        n += entry.second;
    }
    return n;
}

QString Report::summary(int words) const {
    QString s;
    s += QStringLiteral("over-masking: %1 texts, %2 characters, %3 mask words\n")
             .arg(texts)
             .arg(characters)
             .arg(words);
    // The beyond-the-rules total adds both tallies, and "other" is the beyond tally alone. The
    // unaligned note appears only when some texts failed to align.
    s += QStringLiteral(
             "placeholders %1: within the rules %2, beyond the rules %3 (article forms %4, other %5)%6\n")
             .arg(placeholders)
             .arg(withinRules)
             .arg(beyondCount() + articleCount())
             .arg(articleCount())
             .arg(beyondCount())
             .arg(unaligned > 0 ? QStringLiteral("; %1 texts not aligned").arg(unaligned) : QString());
    s += QStringLiteral("beyond the rules, by word: ") + counts(beyond) + QLatin1Char('\n');
    s += QStringLiteral("article forms: ") + counts(articleForm) + QLatin1Char('\n');
    return s;
}

// The spans may overlap and are grouped by rule, not sorted by position; measure only tests for
// overlap, so their order does not matter.
std::vector<RuleSpan> ruleSpans(const QString& text, const QStringList& words) {
    static const QRegularExpression email(
        QStringLiteral(R"([A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(?:\.[A-Za-z0-9\-]+)*\.[A-Za-z]{2,})"));
    static const QRegularExpression iban(
        QStringLiteral(R"((?<![A-Za-z0-9])[A-Z]{2}\d{2}(?:[ ]?[A-Z0-9]){11,30})"));
    // The 784 prefix is followed by groups of 4, 7 and 1 digits, each with an optional space or
    // hyphen, and must not sit inside a longer run of digits.
    static const QRegularExpression eid(QStringLiteral(R"((?<!\d)784[ \-]?\d{4}[ \-]?\d{7}[ \-]?\d(?!\d))"));
    static const QRegularExpression uae(QStringLiteral(
        R"((?<![\w+])(?:(?:\+|00)971[ \-]?(?:\(0\)[ \-]?)?|0)(?:5\d|[1-9])(?:[ \-]?\d){7}(?!\d))"));
    static const QRegularExpression intl(QStringLiteral(R"((?<![\w+])\+\d[\d \-()]{6,20}\d(?!\d))"));
    // The card pattern accepts 13 to 19 digits with single optional separators, and must not touch
    // another digit or hyphen on either side.
    static const QRegularExpression card(QStringLiteral(R"((?<![\d\-])(?:\d[ \-]?){12,18}\d(?![\d\-]))"));
    std::vector<RuleSpan> out;
    // Email, Emirates ID and UAE phone matches are kept as matched; IBAN and international phone
    // matches are cut back to a passing word end; card matches must pass as a whole.
    collect(text, email, "EMAIL", nullptr, false, out);
    collect(text, iban, "IBAN", ibanOk, true, out);
    collect(text, eid, "EMIRATES_ID", nullptr, false, out);
    collect(text, uae, "PHONE", nullptr, false, out);
    collect(text, intl, "PHONE", intlPhoneOk, true, out);
    collect(text, card, "CARD", cardOk, false, out);
    for (const QString& word : words) {
        // One pattern is built per word on each call. The word is escaped to match literally, it
        // matches case-insensitively, and letters, digits or underscore on either side block the
        // match.
        const QRegularExpression name(
            QStringLiteral(R"((?<![\p{L}\p{N}_]))") + QRegularExpression::escape(word) +
                QStringLiteral(R"((?![\p{L}\p{N}_]))"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        collect(text, name, "NAME", nullptr, false, out);
    }
    return out;
}

Report measure(const QStringList& texts, const QStringList& words, const MaskFn& mask) {
    Report report;
    for (const QString& text : texts) {
        ++report.texts;
        report.characters += text.size();
        const auto [masked, values] = mask(text);
        std::vector<mask_corpus::PlaceholderSpan> spans;
        // An unaligned text is counted and then skipped, so it adds no placeholders.
        if (!mask_corpus::placeholderSpans(text, masked, values, spans)) {
            ++report.unaligned;
            continue;
        }
        // Texts with nothing masked skip the rule matching.
        if (spans.empty()) {
            continue;
        }
        const std::vector<RuleSpan> rules = ruleSpans(text, words);
        for (const mask_corpus::PlaceholderSpan& span : spans) {
            const QString kind = kindOf(span.placeholder);
            if (kind == QLatin1String("TEXT")) {
                continue; // the user's own text shaped like a placeholder
            }
            ++report.placeholders;
            const bool within = std::any_of(rules.begin(), rules.end(), [&](const RuleSpan& r) {
                // Same kind and overlapping half-open ranges; a partial overlap is enough.
                return r.kind == kind && r.start < span.end && span.start < r.end;
            });
            if (within) {
                ++report.withinRules;
                continue;
            }
            // The word it stands in, as written.
            qsizetype from = span.start;
            qsizetype to = span.end;
            // Widens the span to the whole word around it, so the tally shows the word as written.
            while (from > 0 && isWordUnit(text.at(from - 1))) {
                --from;
            }
            while (to < text.size() && isWordUnit(text.at(to))) {
                ++to;
            }
            const QString word = text.mid(from, to - from);
            // An article form is a NAME placeholder whose word, before the span, is exactly ال
            // once marks and tatweel are removed. For example, a word "الX" where only X was
            // masked.
            const bool article = kind == QLatin1String("NAME") &&
                                 lettersOf(text.mid(from, span.start - from)) == QString::fromUtf8("ال");
            // Tallies are keyed by the whole word, so different written forms of the same name are
            // separate keys.
            ++(article ? report.articleForm : report.beyond)[word];
        }
    }
    return report;
}

QStringList readList(const QString& path) {
    QFile file(path);
    QStringList out;
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that cannot be opened gives an empty list, with no error.
        return out;
    }
    for (const QString& raw : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // Lines are trimmed; blank lines and lines starting with '#' are skipped.
        const QString line = raw.trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#'))) {
            out << line;
        }
    }
    return out;
}

QStringList readParagraphs(const QStringList& paths) {
    QStringList out;
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // Unreadable paths are skipped silently.
            continue;
        }
        // A blank line may hold spaces or tabs. Paragraphs are kept untrimmed; only
        // whitespace-only ones are dropped.
        static const QRegularExpression blank(QStringLiteral(R"(\n[ \t]*\n)"));
        for (const QString& paragraph : QString::fromUtf8(file.readAll()).split(blank)) {
            if (!paragraph.trimmed().isEmpty()) {
                out << paragraph;
            }
        }
    }
    return out;
}

} // namespace over_masking
