// The masker on any text: the masked text is the text with some of its spans replaced by the
// masker's placeholders, each span a written form of the value its placeholder stands for
// (the same identity key); the UTF-8 entry point used for a send's content gives what the
// text entry point gives; when every value stands in the text as first written, the restored
// text masked again (as a past answer is, in the next send's history) gets the same
// placeholders. Run with -timeout: every scanner is linear, so no input may take long.
#include "custom_code/actions/mask_word_matcher.h"
#include "custom_code/actions/masker.h"
#include "custom_code/functions/engine_text.h"
#include "fuzz_check.h"

#include <QRegularExpression>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

namespace {

struct Piece {
    QString literal;     // text before the placeholder (or the tail)
    QString placeholder; // empty for the tail
};

// The masked text as literal pieces, each followed by one of the masker's placeholders.
QList<Piece> piecesOf(const QString& masked, const Masker& masker) {
    static const QRegularExpression placeholder(QStringLiteral(R"(\[([A-Z_]+_\d+)\])"));
    QList<Piece> pieces;
    qsizetype pos = 0;
    auto it = placeholder.globalMatch(masked);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (!masker.values().contains(m.captured(0))) {
            continue;
        }
        pieces.append(Piece{masked.mid(pos, m.capturedStart(0) - pos), m.captured(0)});
        pos = m.capturedEnd(0);
    }
    pieces.append(Piece{masked.mid(pos), QString()});
    return pieces;
}

QString kindOf(const QString& placeholder) {
    return placeholder.mid(1, placeholder.lastIndexOf(QLatin1Char('_')) - 1);
}

// A name as matching reads it, alef maksura as yeh, without an alef at either end (the
// accusative alef, the article's alef dropped after "ل").
std::u32string nameForm(const QString& text) {
    std::u32string form = MaskWordMatcher::matchForm(text);
    for (char32_t& c : form) {
        c = c == 0x0649 ? 0x064A : c;
    }
    if (!form.empty() && form.back() == 0x0627) {
        form.pop_back();
    }
    if (!form.empty() && form.front() == 0x0627) {
        form.erase(form.begin());
    }
    return form;
}

// Whether span stands for the placeholder's value: the same key (names: the same name, as a
// name's identity is the mask word it was found as).
bool standsFor(const Masker& masker, const QString& placeholder, const QString& span) {
    const QString kind = kindOf(placeholder);
    const QString& value = masker.values().value(placeholder);
    if (kind == QLatin1String("NAME")) {
        const auto unescaped = [](const QString& t) {
            return t.startsWith(QLatin1Char('\\')) ? t.mid(1) : t;
        };
        return nameForm(unescaped(span)) == nameForm(unescaped(value)) &&
               span.startsWith(QLatin1Char('\\')) == value.startsWith(QLatin1Char('\\'));
    }
    return Masker::keyFor(kind, span) == Masker::keyFor(kind, value);
}

// The text is the masked text with every placeholder read back as a span of the text that
// stands for its value; asWritten: every such span is the value exactly.
bool alignedWith(const QString& text, const QString& masked, const Masker& masker, bool& asWritten) {
    asWritten = true;
    const QList<Piece> pieces = piecesOf(masked, masker);
    qsizetype pos = 0;
    for (qsizetype k = 0; k < pieces.size(); ++k) {
        const Piece& piece = pieces[k];
        if (!QStringView(text).mid(pos).startsWith(piece.literal)) {
            return false;
        }
        pos += piece.literal.size();
        if (piece.placeholder.isEmpty()) {
            return pos == text.size();
        }
        const QString& next = pieces[k + 1].literal;
        const bool last = k + 2 == pieces.size();
        qsizetype end = -1;
        for (qsizetype e = pos + 1; e <= text.size(); ++e) {
            const bool fits = last ? e + next.size() == text.size() && QStringView(text).mid(e) == next
                                   : QStringView(text).mid(e).startsWith(next);
            if (fits && standsFor(masker, piece.placeholder, text.mid(pos, e - pos))) {
                end = e;
                break;
            }
        }
        if (end < 0) {
            return false;
        }
        asWritten = asWritten && text.mid(pos, end - pos) == masker.values().value(piece.placeholder);
        pos = end;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // As the engine reads a text part: malformed bytes as U+FFFD, byte-order marks kept.
    const QString text = solvane::engine_text::fromUtf8(bytes);
    const QStringList words = {QString::fromUtf8("علي"), QString::fromUtf8("المنصوري"),
                               QStringLiteral("Sara Al"), QStringLiteral("O'Brien"),
                               QString::fromUtf8("José")};
    Masker masker(1, words);
    const QString masked = masker.mask(text);
    bool asWritten = true;
    FUZZ_CHECK(alignedWith(text, masked, masker, asWritten));
    FUZZ_CHECK(!asWritten || masker.mask(masker.restore(masked)) == masked);

    Masker other(1, words);
    const nlohmann::ordered_json content = other.maskContent(nlohmann::ordered_json(bytes));
    FUZZ_CHECK(content.get<std::string>() == masked.toStdString());
    FUZZ_CHECK(other.used() == masker.used());
    return 0;
}
