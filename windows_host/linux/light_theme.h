#pragma once
// The light-theme value on Linux: a small file in the user's config folder holding one decimal
// number (0 = dark title bar, anything else = light), the counterpart of the Windows setting.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace solvane::host {

// <config folder>/solvane/AppsUseLightTheme
QString LightThemeFilePath();

// One unsigned 32-bit decimal number, optionally surrounded by ASCII white space; anything else
// counts as missing.
std::optional<std::uint32_t> ParseLightThemeValue(const QByteArray& content);

// Missing file, unreadable file or malformed content: missing.
std::optional<std::uint32_t> ReadLightThemeFile(const QString& path);

} // namespace solvane::host
