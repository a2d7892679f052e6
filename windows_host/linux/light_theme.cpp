/*
 * Locates, reads and parses the Linux light-theme file, and turns any problem into a missing
 * value.
 */
#include "light_theme.h"

#include <QFile>
#include <QStandardPaths>

namespace solvane::host {

namespace {
// A well-formed value is at most ten digits and a little white space; more is not ours.
constexpr qint64 kMaxFileSize = 64;
} // namespace

QString LightThemeFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/solvane/AppsUseLightTheme");
}

std::optional<std::uint32_t> ParseLightThemeValue(const QByteArray& content) {
    const QByteArray text = content.trimmed();
    // Ten digits always fit in 64 bits, so the loop below cannot overflow; a value such as
    // 4294967296 is then rejected as over 32 bits.
    if (text.isEmpty() || text.size() > 10) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFull) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> ReadLightThemeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // Reading one byte past the limit tells a 64-byte file apart from a longer one, which counts
    // as missing.
    const QByteArray content = file.read(kMaxFileSize + 1);
    if (content.size() > kMaxFileSize) {
        return std::nullopt;
    }
    return ParseLightThemeValue(content);
}

} // namespace solvane::host
