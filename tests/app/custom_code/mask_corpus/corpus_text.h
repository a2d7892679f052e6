#pragma once

// Building blocks of the corpus generator: its random numbers, the tokens a value is written
// in, the encodings a value travels in, and the checksums that tell a real value from a
// look-alike.

#include <QString>

#include <cstdint>
#include <vector>

namespace corpus_text {

// splitmix64: the same numbers on every machine and library, unlike the standard
// distributions, whose results are left to each implementation.
class Rng {
public:
    explicit Rng(std::uint64_t seed)
        : state_(seed) {}
    std::uint64_t next();
    int below(int n); // 0 <= result < n
    bool chance(int percent) { return below(100) < percent; }
    template <class T> const T& pick(const std::vector<T>& v) { return v[size_t(below(int(v.size())))]; }
    QString digits(int n);
    QString digitsNoLeadingZero(int n);

private:
    std::uint64_t state_;
};

std::uint64_t mix(std::uint64_t a, std::uint64_t b);

// A value is written as tokens: significant characters (one code point each), separators
// between its groups (which axes replace), and fixed characters (punctuation of its format,
// invisibles, marks). Encodings rewrite a token's text and keep its type.
enum class TokType { Sig, Sep, Fix };
struct Tok {
    QString s;
    TokType type = TokType::Sig;
};
using Toks = std::vector<Tok>;

void addSig(Toks& t, const QString& s); // one token per code point
void addSep(Toks& t, const QString& s);
void addFix(Toks& t, const QString& s);
QString joined(const Toks& t);

// JSON string escapes (\uXXXX) for the characters a serializer escapes; at least one.
Toks encodeJson(Rng& rng, const Toks& t);
// HTML character references (named, decimal, hex); at least one.
Toks encodeHtml(Rng& rng, const Toks& t);
// Quoted-printable (=XX bytes, soft line breaks "=\n"); at least one of either.
Toks encodeQuotedPrintable(Rng& rng, const Toks& t);
// Percent-encoding of a URL path (form: of a form-encoded query, where a space is "+").
Toks encodeUrl(const Toks& t, bool form);
// Arabic letters as the contextual presentation forms PDF text extraction gives.
void arabicPresentationForms(Toks& t);

bool luhnOk(const QString& digits);
bool ibanChecksumOk(const QString& compact);
QString ibanWithCheck(const QString& country, const QString& bban);

// A text as one readable line for a failure message: line breaks and tabs as \\n, \\r, \\t, and
// characters a reader cannot see (format and control characters, spaces other than U+0020,
// combining marks) as \\uXXXX; cut with "..." once longer than `limit` (none when negative).
QString visible(const QString& s, qsizetype limit = -1);
bool isHaraka(char16_t u);

} // namespace corpus_text
