/*
 * Turns an appcast RSS feed into its downloadable update items and picks the newest of them by
 * version. parseAppcast reads the XML as a stream and fills an ItemDraft from each item's
 * enclosure attributes and its sparkle:version element. When the item closes, checkItem checks the
 * version, the address and the length. One bad item fails the whole feed. parseVersion and
 * compareVersions order versions as lists of numbers, and newestItem relies on checkItem having
 * accepted every version it compares.
 */
#include "plugins/auto_updater/appcast.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace solvane::plugins::updater {

namespace {

constexpr const char kSparkleNamespace[] = "http://www.andymatuschak.org/xml-namespaces/sparkle";

struct ItemDraft {
    bool hasEnclosure = false;
    QString url;
    QString length;
    QString version;      // from the enclosure's attribute
    QString versionField; // from a <sparkle:version> element of the item
    QString shortVersion;
    QString signature;
};

QString checkItem(const ItemDraft& draft, const QUrl& feedUrl, AppcastItem& item) {
    // The enclosure's version attribute wins over the element. Either one is trimmed before it is
    // checked, so " 1.2 " is accepted as "1.2".
    const QString version = (draft.version.isEmpty() ? draft.versionField : draft.version).trimmed();
    if (!parseVersion(version)) {
        return QStringLiteral("an item has no readable version (\"%1\")").arg(version);
    }
    const QUrl relative(draft.url.trimmed(), QUrl::StrictMode);
    const QUrl url = feedUrl.resolved(relative);
    const QString scheme = url.scheme().toLower();
    if (draft.url.trimmed().isEmpty() || !relative.isValid() || !url.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) {
        return QStringLiteral("the item of version %1 has no usable download address").arg(version);
    }
    // A missing length is kept as 0. A length that is not a number, or is negative, fails the
    // item.
    qint64 length = 0;
    if (!draft.length.trimmed().isEmpty()) {
        bool ok = false;
        length = draft.length.trimmed().toLongLong(&ok);
        if (!ok || length < 0) {
            return QStringLiteral("the item of version %1 has an unreadable length").arg(version);
        }
    }
    item.version = version;
    item.shortVersion = draft.shortVersion.trimmed();
    item.url = url;
    item.length = length;
    item.edSignature = draft.signature.trimmed().toLatin1();
    return {};
}

} // namespace

AppcastParse parseAppcast(const QByteArray& xml, const QUrl& feedUrl) {
    AppcastParse result;
    QXmlStreamReader reader(xml);
    bool sawChannel = false;
    std::optional<ItemDraft> draft;
    const QString sparkle = QString::fromLatin1(kSparkleNamespace);
    // The list is cleared so that a failed parse never returns half of its items along with the
    // error.
    auto fail = [&result](const QString& error) {
        result.items.clear();
        result.error = error;
        return result;
    };

    if (!reader.readNextStartElement() || reader.name() != QLatin1String("rss")) {
        return fail(reader.hasError() ? reader.errorString() : QStringLiteral("not an RSS feed"));
    }
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // Only elements with no namespace count, so a namespaced channel, item or enclosure is
            // ignored.
            if (reader.name() == QLatin1String("channel") && reader.namespaceUri().isEmpty()) {
                sawChannel = true;
            } else if (reader.name() == QLatin1String("item") && reader.namespaceUri().isEmpty()) {
                // An item opened inside another one starts a new draft, and the outer draft is
                // lost.
                draft.emplace();
            } else if (draft && reader.name() == QLatin1String("enclosure") &&
                       reader.namespaceUri().isEmpty()) {
                const QXmlStreamAttributes attributes = reader.attributes();
                draft->hasEnclosure = true;
                draft->url = attributes.value(QLatin1String("url")).toString();
                draft->length = attributes.value(QLatin1String("length")).toString();
                draft->version = attributes.value(sparkle, QLatin1String("version")).toString();
                draft->shortVersion =
                    attributes.value(sparkle, QLatin1String("shortVersionString")).toString();
                draft->signature = attributes.value(sparkle, QLatin1String("edSignature")).toString();
            } else if (draft && reader.namespaceUri() == sparkle &&
                       reader.name() == QLatin1String("version")) {
                // readElementText reads on to the element's end, so its text is not seen again as
                // tokens.
                draft->versionField = reader.readElementText();
            }
        } else if (token == QXmlStreamReader::EndElement && draft && reader.name() == QLatin1String("item") &&
                   reader.namespaceUri().isEmpty()) {
            // An item without an enclosure is dropped without an error.
            if (draft->hasEnclosure) {
                AppcastItem item;
                if (QString error = checkItem(*draft, feedUrl, item); !error.isEmpty()) {
                    return fail(error);
                }
                result.items.push_back(std::move(item));
            }
            draft.reset();
        }
    }
    if (reader.hasError()) {
        return fail(reader.errorString());
    }
    // Items alone are not enough: a feed with no channel element fails.
    if (!sawChannel) {
        return fail(QStringLiteral("the feed has no channel"));
    }
    return result;
}

std::optional<std::vector<qint64>> parseVersion(const QString& version) {
    // Each part has at most 15 digits, so it always fits in a qint64. The build number after "+"
    // becomes one more part: "2.10.3+45" gives {2, 10, 3, 45}.
    static const QRegularExpression form(QStringLiteral("^\\d{1,15}(\\.\\d{1,15})*(\\+\\d{1,15})?$"));
    if (!form.match(version).hasMatch()) {
        return std::nullopt;
    }
    std::vector<qint64> parts;
    for (const QString& part : version.split(QRegularExpression(QStringLiteral("[.+]")))) {
        parts.push_back(part.toLongLong());
    }
    return parts;
}

int compareVersions(const std::vector<qint64>& a, const std::vector<qint64>& b) {
    // Missing parts count as zero, so "1.2" equals "1.2.0". Parts compare as numbers, so "1.10" is
    // newer than "1.9".
    const size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const qint64 x = i < a.size() ? a[i] : 0;
        const qint64 y = i < b.size() ? b[i] : 0;
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

const AppcastItem* newestItem(const std::vector<AppcastItem>& items) {
    const AppcastItem* newest = nullptr;
    for (const AppcastItem& item : items) {
        // The dereference assumes each version parses, as checkItem ensures. Among equal versions,
        // the first item is kept.
        if (!newest || compareVersions(*parseVersion(item.version), *parseVersion(newest->version)) > 0) {
            newest = &item;
        }
    }
    return newest;
}

} // namespace solvane::plugins::updater
