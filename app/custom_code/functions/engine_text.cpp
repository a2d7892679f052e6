#include "custom_code/functions/engine_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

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
    if (text.at(n - 1).isHighSurrogate() && text.at(n).isLowSurrogate()) {
        --n;
    }
    return text.left(n);
}

QString wellFormed(const QString& text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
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
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const auto ePos = sci.find('e');
    std::string mantissa = sci.substr(0, ePos);
    const int exponent = std::atoi(sci.c_str() + ePos + 1);
    const bool negative = mantissa.front() == '-';
    if (negative) {
        mantissa.erase(0, 1);
    }
    std::string digits;
    for (char ch : mantissa) {
        if (ch != '.') {
            digits.push_back(ch);
        }
    }
    std::string out;
    if (exponent < -6 || exponent >= 21) {
        out = digits.substr(0, 1);
        if (digits.size() > 1) {
            out += "." + digits.substr(1);
        }
        out += "e";
        out += exponent >= 0 ? "+" : "-";
        out += std::to_string(std::abs(exponent));
    } else if (exponent < 0) {
        out = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    } else {
        const auto intLen = static_cast<size_t>(exponent) + 1;
        if (digits.size() <= intLen) {
            out = digits + std::string(intLen - digits.size(), '0') + ".0";
        } else {
            out = digits.substr(0, intLen) + "." + digits.substr(intLen);
        }
    }
    if (negative) {
        out.insert(out.begin(), '-');
    }
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

namespace {

bool isReservedDeviceName(const QString& name) {
    // Windows refuses these as file names whatever the extension.
    QString base = name;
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
        if (u < 0x20 || u == 0x7F || u == '/' || u == '\\') {
            out[i] = QLatin1Char('_');
        }
    }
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
