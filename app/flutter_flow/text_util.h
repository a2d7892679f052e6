#pragma once

#include <QRegularExpression>
#include <QString>

namespace solvane {

// Trims Unicode white space at both ends, U+FEFF included (QString::trimmed keeps U+FEFF).
QString trimWs(const QString& text);

// A run that reads left to right (a Latin word, an address, an amount) set into a sentence of
// either direction keeps its own order: wrapped in a left-to-right isolate (U+2066 ... U+2069),
// the neutral characters at its edges ("@" of "@acme.com", "$" of "$12.50") stay with it instead
// of taking the right-to-left order of the Arabic around them.
QString isolateLeftToRight(const QString& run);

// In a text with right-to-left letters, isolates every left-to-right run as above (Latin words
// with the digits, marks and in-word punctuation that belong to them, and numbers with their
// currency sign). Text without right-to-left letters, and runs already isolated, are left as they
// are. Every translated text goes through it, so it applies wherever Latin sits in Arabic.
QString isolateLatinRuns(const QString& text);

// True for the characters ECMAScript's \s matches: Unicode white space, line terminators and U+FEFF.
bool isEcmaWhiteSpace(char32_t c);

struct EcmaOptions {
    bool ignoreCase = false;
    bool unicode = false;
    bool multiline = false;
};

// Builds a QRegularExpression (PCRE2) that matches like the given ECMAScript pattern:
// \s is ECMAScript's white-space set, '.' stops at \n \r U+2028 U+2029, '$' without
// multiline is the end of the text, ^ and $ with multiline also stop at \r U+2028 U+2029,
// \d \w \b stay ASCII, identity escapes of letters are the letters themselves, and in
// unicode mode \u{...} and \p{Long_Name} / \p{Script=Name} are understood.
// A pattern that cannot be translated gives an invalid expression (isValid() false).
QRegularExpression ecma(const QString& pattern, EcmaOptions opts = {});

// The PCRE2 text ecma() compiles; exposed for diagnostics and tests.
QString ecmaToPcre(const QString& pattern, EcmaOptions opts = {});

} // namespace solvane
