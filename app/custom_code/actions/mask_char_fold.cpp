#include "custom_code/actions/mask_char_fold.h"

#include "custom_code/actions/mask_text_view.h"

#include <QChar>
#include <QString>

#include <memory>

namespace solvane::masking {
namespace {

bool isApostrophe(char32_t c) {
    return c == 0x2018 || c == 0x2019 || c == 0x201B || c == 0x02BC || c == 0x02BB || c == 0x0060 ||
           c == 0x00B4 || c == 0x2032 || c == 0xFF07;
}

// Arabic letters people write either way: hamza carriers and the madda or wasla on alef
// (often left out when typing), teh marbuta and heh at a word's end, and the Persian keheh
// and yeh of Persian and Urdu keyboards. Alef maqsura stays apart from yeh: "على" ("on") is
// not the name "علي".
char32_t arabicSpelling(char32_t c) {
    switch (c) {
    case 0x0622:
    case 0x0623:
    case 0x0625:
    case 0x0671:
    case 0x0672:
    case 0x0673:
        return 0x0627;
    case 0x0624:
        return 0x0648;
    case 0x0626:
    case 0x06CC:
        return 0x064A;
    case 0x0629:
    case 0x06C0:
    case 0x06C1:
    case 0x06C2:
    case 0x06C3:
        return 0x0647;
    case 0x06A9:
        return 0x0643;
    default:
        return 0;
    }
}

// Latin letters without a decomposition that stand for a plain letter in names typed on
// keyboards without them.
char32_t latinBase(char32_t c) {
    switch (c) {
    case 0x0141:
        return 'L';
    case 0x0142:
        return 'l';
    case 0x00D8:
        return 'O';
    case 0x00F8:
        return 'o';
    case 0x0110:
        return 'D';
    case 0x0111:
        return 'd';
    case 0x0126:
        return 'H';
    case 0x0127:
        return 'h';
    case 0x0131:
        return 'i';
    default:
        return 0;
    }
}

bool foldedAway(QChar::Decomposition tag) {
    // Circled, superscript, subscript, fraction, squared and vertical forms are not the
    // plain characters in running text: a footnote mark after a number is not a digit of it.
    switch (tag) {
    case QChar::Circle:
    case QChar::Super:
    case QChar::Sub:
    case QChar::Fraction:
    case QChar::Square:
    case QChar::Vertical:
        return false;
    default:
        return true;
    }
}

} // namespace

bool isBoundaryMark(char32_t c) {
    return c == 0x200B || c == 0x200E || c == 0x200F || c == 0x061C || c == 0xFEFF ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void foldSlow(char32_t c, std::u32string& out) {
    if (c == '\t') {
        out += U'\t'; // a field separator in pasted tables, kept apart from spaces
        return;
    }
    if (c == 0x0B || c == 0x0C) {
        out += U' ';
        return;
    }
    if (c == '\r' || c == '\n' || c == 0x85 || c == 0x2028 || c == 0x2029) {
        out += U'\n';
        return;
    }
    if (isApostrophe(c)) {
        out += U'\'';
        return;
    }
    if (c < 0x80) {
        out += c;
        return;
    }
    if (const char32_t a = arabicSpelling(c)) {
        out += a;
        return;
    }
    if (const char32_t l = latinBase(c)) {
        out += l;
        return;
    }
    if (c == 0x00DF) {
        out += U"ss";
        return;
    }
    if (c == 0x1E9E) {
        out += U"SS";
        return;
    }
    if (c == 0x0640) {
        return; // tatweel: stretches a word, is no letter of it
    }
    const QChar::Category cat = QChar::category(c);
    if (cat == QChar::Other_Format || cat == QChar::Mark_NonSpacing || cat == QChar::Mark_Enclosing) {
        return; // invisible joiners, direction marks, soft hyphen, diacritics, accents
    }
    if (cat == QChar::Separator_Space) {
        out += U' ';
        return;
    }
    if (cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph) {
        out += U'\n';
        return;
    }
    if (cat == QChar::Punctuation_Dash || c == 0x2212 || c == 0x2043 || c == 0x02D7) {
        out += U'-';
        return;
    }
    if (cat == QChar::Number_DecimalDigit) {
        const int v = QChar::digitValue(c);
        if (v >= 0 && v <= 9) {
            out += char32_t('0' + v);
            return;
        }
    }
    if (c >= 0xAC00 && c <= 0xD7A3) {
        out += c; // Hangul syllables stay whole
        return;
    }
    const QChar::Decomposition tag = QChar::decompositionTag(c);
    if (tag != QChar::NoDecomposition && foldedAway(tag)) {
        const QString d = QChar::decomposition(c);
        for (qsizetype k = 0; k < d.size(); ++k) {
            char32_t part = d.at(k).unicode();
            if (d.at(k).isHighSurrogate() && k + 1 < d.size()) {
                part = QChar::surrogateToUcs4(d.at(k), d.at(k + 1));
                ++k;
            }
            foldSlow(part, out);
        }
        return;
    }
    out += c;
}

const FoldTable& foldTable() {
    static const std::unique_ptr<FoldTable> table = [] {
        auto t = std::make_unique<FoldTable>();
        t->entry.resize(0x10000);
        std::u32string out;
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (QChar::isSurrogate(c)) {
                t->entry[c] = c;
                continue;
            }
            out.clear();
            foldSlow(c, out);
            if (out.empty()) {
                t->entry[c] = isBoundaryMark(c) ? kBoundary : kDrop;
            } else if (out.size() == 1) {
                t->entry[c] = out[0];
            } else {
                t->entry[c] = kMulti | (std::uint32_t(out.size()) << 24) | std::uint32_t(t->pool.size());
                t->pool.insert(t->pool.end(), out.begin(), out.end());
            }
            const QChar::Category cat = QChar::category(c);
            t->word[c] = c == '_' || QChar::isLetterOrNumber(c) || cat == QChar::Mark_SpacingCombining;
        }
        return t;
    }();
    return *table;
}

std::u32string foldedChars(QStringView text) {
    std::u32string out;
    out.reserve(size_t(text.size()));
    const FoldTable& table = foldTable();
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            continue;
        }
        if (c >= 0x10000) {
            foldSlow(c, out);
            continue;
        }
        const std::uint32_t e = table.entry[c];
        if (e == kDrop || e == kBoundary) {
            continue;
        }
        if (e & kMulti) {
            const std::uint32_t length = (e >> 24) & 0x7F;
            const std::uint32_t offset = e & 0xFFFFFF;
            out.append(table.pool.data() + offset, length);
            continue;
        }
        out += char32_t(e);
    }
    return out;
}

bool isWordChar(char32_t c) {
    if (c < 0x10000) {
        return foldTable().word[c];
    }
    return QChar::isLetterOrNumber(c) || QChar::category(c) == QChar::Mark_SpacingCombining;
}

bool isLetter(char32_t c) {
    if (c < 0x80) {
        return isAsciiLetter(c);
    }
    return QChar::isLetter(c);
}

char32_t caseFolded(char32_t c) {
    return QChar::toCaseFolded(c);
}

} // namespace solvane::masking
