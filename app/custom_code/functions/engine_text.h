#pragma once

#include <QString>
#include <QStringList>

#include <string_view>

// Small text rules shared by the request engine: white space as JavaScript knows it, cuts
// that never split a surrogate pair, numbers printed the way the stored log lines expect,
// and path components that cannot leave their folder.
namespace solvane::engine_text {

// Unicode white space plus U+FEFF (the ECMAScript \s set).
bool isWs(QChar c);

// The first n UTF-16 code units of text; when unit n - 1 is the first half of a surrogate
// pair, the pair is left out whole rather than cut.
QString leftUnits(const QString& text, qsizetype n);

// Lone surrogates become U+FFFD, one unit for one unit, so indexes stay valid; the regex
// engine refuses to match in text that is not well-formed UTF-16 and masking must not
// silently skip such text.
QString wellFormed(const QString& text);

// UTF-8 bytes as text, every byte-order mark kept as U+FEFF and malformed bytes as U+FFFD.
// QString::fromUtf8 drops a leading mark, and one dropped there (or a second one uncovered by
// dropping the first) would change the user's text on its way to the model.
QString fromUtf8(std::string_view utf8);

// A double as the product prints it in log lines: shortest round-trip digits, "1.0" for
// whole numbers, exponent form below 1e-6 and from 1e21 ("1e-7", "1.5e+21").
QString doubleText(double value);

// One path component that stays inside its folder on every platform: path separators and
// control characters become "_", a name of only dots becomes underscores, and device names
// reserved on Windows (CON, NUL, COM1, ...) get a leading "_". An empty result is returned
// as it is; callers choose their own fallback.
QString safePathComponent(const QString& name);

} // namespace solvane::engine_text
