/*
 * Aligns a masked text with its original to find which UTF-16 units of the original each
 * placeholder replaced, then scores one corpus item from that alignment. placeholderSpans walks
 * the masked text's literal pieces and placeholders in step with the original. replacedUnits turns
 * those spans into one flag per unit, and score checks the flags against the item's secret and
 * look-alike spans. Only placeholders whose bracketed name is a key of the masker's value map
 * count; any other text must appear in the original unchanged.
 */
#include "mask_corpus.h"

#include <QRegularExpression>

#include <algorithm>

namespace mask_corpus {

namespace {

// A placeholder as restore reads one, each bracket optionally after a backslash.
const QRegularExpression& placeholderPattern() {
    // Group 1 is the bare name, upper-case letters and underscores ending in an underscore and
    // digits, such as NAME_1.
    static const QRegularExpression re(QStringLiteral(R"(\\?\[([A-Z_]+_\d+)\\?\])"));
    return re;
}

struct Piece {
    bool placeholder = false;
    QString text; // the literal text, or the value the placeholder stands for
};

} // namespace

bool placeholderSpans(const QString& original, const QString& masked, const QHash<QString, QString>& values,
                      std::vector<PlaceholderSpan>& spans) {
    spans.clear();
    // The masked text as literal pieces and placeholders, alternating (a literal may be empty).
    std::vector<Piece> pieces;
    std::vector<QString> names;
    qsizetype pos = 0;
    auto it = placeholderPattern().globalMatch(masked);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // The key is rebuilt without the optional backslashes, so an escaped and a plain form of
        // the same placeholder find the same value.
        const QString name = QLatin1Char('[') + m.captured(1) + QLatin1Char(']');
        const auto found = values.constFind(name);
        if (found == values.constEnd()) {
            continue; // not one of the masker's: ordinary text
        }
        // The text between the previous placeholder and this one; it is empty when two
        // placeholders touch.
        pieces.push_back(Piece{false, masked.mid(pos, m.capturedStart(0) - pos)});
        pieces.push_back(Piece{true, *found});
        names.push_back(name);
        pos = m.capturedEnd(0);
    }
    pieces.push_back(Piece{false, masked.mid(pos)});

    // at is how far the original has been matched so far.
    qsizetype at = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        if (!p.placeholder) {
            // A literal must appear verbatim at the current position; any difference means the
            // masked text changed something outside a placeholder.
            if (!QStringView(original).mid(at).startsWith(p.text)) {
                return false;
            }
            at += p.text.size();
            continue;
        }
        // What the placeholder replaced: its value where the original has it and the text
        // after fits; otherwise everything up to where the next literal text picks up.
        const QString& next = pieces[i + 1].text;
        const bool lastPiece = i + 2 == pieces.size();
        qsizetype end = -1;
        // For example, original "Call Ali now", masked "Call [NAME_1] now" with value "Ali": at is
        // 5, "Ali" fits, candidate is 8, and 8 + 4 equals the length 12, so the span is 5 to 8.
        if (!p.text.isEmpty() && QStringView(original).mid(at).startsWith(p.text)) {
            const qsizetype candidate = at + p.text.size();
            if (lastPiece ? candidate + next.size() == original.size()
                          : QStringView(original).mid(candidate).startsWith(next)) {
                end = candidate;
            }
        }
        if (end < 0) {
            if (lastPiece) {
                // The last placeholder takes everything up to where its trailing literal must
                // start, so that literal ends exactly at the end of the original.
                end = original.size() - next.size();
                if (end < at || !QStringView(original).mid(end).startsWith(next)) {
                    return false;
                }
            } else if (!next.isEmpty()) {
                // With a non-empty value, the search starts one unit later so the span covers at
                // least one unit; an empty value allows an empty span.
                end = original.indexOf(next, p.text.isEmpty() ? at : at + 1);
                if (end < 0) {
                    return false;
                }
            } else {
                // Two adjacent placeholders whose first value did not fit leave no way to place
                // the boundary between them.
                return false;
            }
        }
        spans.push_back(PlaceholderSpan{at, end, names[i / 2]});
        at = end;
    }
    // The trailing literal is only checked as a prefix, so leftover original text after it makes
    // the alignment fail here.
    return at == original.size();
}

bool replacedUnits(const QString& original, const QString& masked, const QHash<QString, QString>& values,
                   std::vector<bool>& replaced) {
    // Sized and cleared before aligning, so a failed alignment still leaves an all-false vector as
    // long as the original.
    replaced.assign(size_t(original.size()), false);
    std::vector<PlaceholderSpan> spans;
    if (!placeholderSpans(original, masked, values, spans)) {
        return false;
    }
    for (const PlaceholderSpan& span : spans) {
        std::fill(replaced.begin() + span.start, replaced.begin() + span.end, true);
    }
    return true;
}

ItemScore score(const Item& item, const QString& masked, const QHash<QString, QString>& values,
                const QString& restored) {
    ItemScore s;
    std::vector<bool> replaced;
    // When alignment fails, every secretMasked and lookAlikeKept entry stays false and overreach
    // stays zero.
    s.aligned = replacedUnits(item.text, masked, values, replaced);
    s.roundTrip = restored == item.text;
    s.secretMasked.assign(item.spans.size(), false);
    s.lookAlikeKept.assign(item.spans.size(), false);
    std::vector<bool> inSecret(size_t(item.text.size()), false);
    for (size_t i = 0; i < item.spans.size(); ++i) {
        const Span& span = item.spans[i];
        if (span.role == Role::Secret) {
            for (qsizetype u = span.start; u < span.end; ++u) {
                inSecret[size_t(u)] = true;
            }
        }
        if (!s.aligned) {
            continue;
        }
        if (span.role == Role::Secret) {
            // A secret span with no significant units is never counted as masked.
            bool all = !span.significant.empty();
            for (qsizetype u : span.significant) {
                all = all && replaced[size_t(u)];
            }
            // Each vector is filled only at indexes of its own role; entries for spans of the
            // other role stay false.
            s.secretMasked[i] = all;
        } else {
            bool none = true;
            for (qsizetype u = span.start; u < span.end; ++u) {
                none = none && !replaced[size_t(u)];
            }
            s.lookAlikeKept[i] = none;
        }
    }
    if (s.aligned) {
        for (qsizetype u = 0; u < item.text.size(); ++u) {
            // Overreach counts replaced letters and digits outside every secret span; replaced
            // spaces and punctuation are not counted.
            if (replaced[size_t(u)] && !inSecret[size_t(u)] && item.text.at(u).isLetterOrNumber()) {
                ++s.overreach;
            }
        }
    }
    return s;
}

} // namespace mask_corpus
