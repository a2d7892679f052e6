#pragma once
// Reading the appcast (an RSS feed in Sparkle's form) and comparing release versions.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace solvane::plugins::updater {

// One release of the feed: an <item> with an <enclosure>.
struct AppcastItem {
    QString version;        // sparkle:version, e.g. "1.2.1+6"
    QString shortVersion;   // sparkle:shortVersionString, may be empty
    QUrl url;               // the installer, resolved against the feed's address
    qint64 length = 0;      // announced size in bytes; 0 = not announced
    QByteArray edSignature; // sparkle:edSignature (Base64), may be empty
};

struct AppcastParse {
    std::vector<AppcastItem> items; // items without an enclosure (notes only) are left out
    QString error;                  // empty when the feed was readable
};

// Items of the feed at `feedUrl`. Anything malformed (not well-formed XML, no RSS channel, an
// enclosure without a usable address or version, a length that is not a byte count) makes the
// whole feed an error: nothing of a feed that cannot be read is trusted.
AppcastParse parseAppcast(const QByteArray& xml, const QUrl& feedUrl);

// The numeric parts of a version "1.2.1" or "1.2.1+6" (the build number after "+" counts as the
// last part); none for anything else.
std::optional<std::vector<qint64>> parseVersion(const QString& version);

// <0, 0 or >0 as a is older, equal to or newer than b; missing parts count as 0. Both must parse.
int compareVersions(const std::vector<qint64>& a, const std::vector<qint64>& b);

// The newest item, if any.
const AppcastItem* newestItem(const std::vector<AppcastItem>& items);

} // namespace solvane::plugins::updater
