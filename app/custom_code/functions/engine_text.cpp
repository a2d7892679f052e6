/*
 * Implements small, stateless text rules: a white-space test, cuts and repairs that work on UTF-16
 * code units so indexes into the input stay meaningful, UTF-8 decoding that keeps byte-order
 * marks, a fixed printed form of doubles, and path components that stay in their folder.
 */
#include "custom_code/functions/engine_text.h"

#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace solvane::engine_text {

bool isWs(QChar c) {
    const char16_t u = c.unicode();
    if (u == 0xFEFF) {
        return true;
    }
    return c.isSpace();
}

QString leftUnits(const QString& text, qsizetype n) {
    if (n >= text.size()) {
        return text;
    }
    if (n <= 0) {
        return QString();
    }
    // For example, "ab" followed by one astral character is the units a, b, high, low. With n = 3
    // this gives "ab", not a half pair.
    if (text.at(n - 1).isHighSurrogate() && text.at(n).isLowSurrogate()) {
        --n;
    }
    return text.left(n);
}

QString wellFormed(const QString& text) {
    const qsizetype n = text.size();
    // Most texts hold no surrogate at all: one plain pass (which the compiler vectorizes) tells,
    // where the pair check below walked a long answer a unit at a time.
    const auto* units = reinterpret_cast<const char16_t*>(text.constData());
    bool anySurrogate = false;
    for (qsizetype k = 0; k < n; ++k) {
        // The test (u & 0xF800) == 0xD800 holds exactly for units from D800 to DFFF, high and low
        // halves alike.
        anySurrogate |= (units[k] & 0xF800) == 0xD800;
    }
    if (!anySurrogate) {
        return text;
    }
    qsizetype i = 0;
    // Finds the earliest lone surrogate, stepping over valid pairs, so a copy is made only when
    // something needs repair.
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate()) {
            break;
        }
    }
    if (i >= n) {
        return text; // the common case: nothing to copy
    }
    QString out = text;
    // Repair resumes at that index. A high half at the end or before a non-low unit, and a low
    // half without a high one before it, each become U+FFFD.
    for (qsizetype k = i; k < n; ++k) {
        const QChar c = out.at(k);
        if (c.isHighSurrogate() && k + 1 < n && out.at(k + 1).isLowSurrogate()) {
            ++k;
            continue;
        }
        if (c.isSurrogate()) {
            out[k] = QChar(0xFFFD);
        }
    }
    return out;
}

QString fromUtf8(std::string_view utf8) {
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    return decoder(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
}

QString doubleText(double value) {
    if (std::isnan(value)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(value)) {
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    }
    if (value == 0) {
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    }
    // Shortest round-trip digits in scientific form, then laid out by hand.
    char buf[64];
    // Called without a precision, to_chars gives the shortest digits that read back as the same
    // double: 1234.5 becomes "1.2345e+03".
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const QString sci = QString::fromLatin1(buf, res.ptr - buf);
    const qsizetype ePos = sci.indexOf(QLatin1Char('e'));
    QString mantissa = sci.left(ePos);
    const int exponent = sci.mid(ePos + 1).toInt();
    const bool negative = mantissa.startsWith(QLatin1Char('-'));
    if (negative) {
        mantissa.remove(0, 1);
    }
    const QString digits = mantissa.remove(QLatin1Char('.'));
    QString out;
    // Exponent form: 1.5e21 has the digits "15" and the exponent 21, so it prints as "1.5e+21".
    // 1e-7 prints as "1e-7".
    if (exponent < -6 || exponent >= 21) {
        out = digits.left(1);
        if (digits.size() > 1) {
            out += QLatin1Char('.') + digits.mid(1);
        }
        out += QLatin1Char('e') + QString(exponent >= 0 ? QStringLiteral("+") : QStringLiteral("-")) +
               QString::number(std::abs(exponent));
    } else if (exponent < 0) {
        // 0.00125 has the digits "125" and the exponent -3, so two zeros follow "0." and the
        // result is "0.00125".
        out = QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
    } else {
        const qsizetype intLen = exponent + 1;
        // Whole numbers are padded and get ".0": 1200 has the digits "12" and intLen 4, giving
        // "1200.0". Otherwise the point goes after intLen digits, so 12.5 gives "12.5".
        if (digits.size() <= intLen) {
            out = digits + QString(intLen - digits.size(), QLatin1Char('0')) + QStringLiteral(".0");
        } else {
            out = digits.left(intLen) + QLatin1Char('.') + digits.mid(intLen);
        }
    }
    if (negative) {
        out.prepend(QLatin1Char('-'));
    }
    return out;
}

namespace {

bool isReservedDeviceName(const QString& name) {
    // Windows refuses these as file names whatever the extension.
    QString base = name;
    // Only the part before the first dot counts, so "con.txt" and "nul.tar.gz" are reserved too.
    // Trimming and upper-casing make " Con " match as well.
    const qsizetype dot = base.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        base.truncate(dot);
    }
    base = base.trimmed().toUpper();
    static const QStringList fixed = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                      QStringLiteral("NUL")};
    if (fixed.contains(base)) {
        return true;
    }
    if (base.size() == 4 &&
        (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT"))) &&
        base.at(3) >= QLatin1Char('0') && base.at(3) <= QLatin1Char('9')) {
        return true;
    }
    return false;
}

} // namespace

QString safePathComponent(const QString& name) {
    QString out = name;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t u = out.at(i).unicode();
        // Control characters U+0000 to U+001F, DEL and both slashes are each replaced by one "_",
        // so the length never changes.
        if (u < 0x20 || u == 0x7F || u == '/' || u == '\\') {
            out[i] = QLatin1Char('_');
        }
    }
    // This starts true only for a non-empty name, so an empty name stays empty. "." becomes "_"
    // and ".." becomes "__".
    bool onlyDots = !out.isEmpty();
    for (QChar c : out) {
        if (c != QLatin1Char('.')) {
            onlyDots = false;
            break;
        }
    }
    if (onlyDots) {
        out.fill(QLatin1Char('_'));
    }
    if (isReservedDeviceName(out)) {
        out.prepend(QLatin1Char('_'));
    }
    return out;
}

} // namespace solvane::engine_text
