// The update feed reader: any bytes give either an error or items that each carry a readable
// version and an http(s) address with a host; the version order is a total order.
#include "fuzz_check.h"
#include "plugins/auto_updater/appcast.h"

#include <cstddef>
#include <cstdint>

using namespace solvane::plugins::updater;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray xml(reinterpret_cast<const char*>(data), qsizetype(size));
    const AppcastParse parsed =
        parseAppcast(xml, QUrl(QStringLiteral("https://solvane.com/updates/appcast-windows.xml")));
    if (!parsed.error.isEmpty()) {
        FUZZ_CHECK(parsed.items.empty());
    } else {
        for (const AppcastItem& item : parsed.items) {
            FUZZ_CHECK(parseVersion(item.version).has_value());
            const QString scheme = item.url.scheme();
            FUZZ_CHECK(scheme == QLatin1String("http") || scheme == QLatin1String("https"));
            FUZZ_CHECK(!item.url.host().isEmpty());
            FUZZ_CHECK(item.length >= 0);
        }
        FUZZ_CHECK(parsed.items.empty() == (newestItem(parsed.items) == nullptr));
    }

    // Versions: the text split at its first newline gives two candidates.
    const QString text = QString::fromUtf8(xml);
    const qsizetype cut = text.indexOf(QLatin1Char('\n'));
    if (cut >= 0) {
        const auto a = parseVersion(text.left(cut));
        const auto b = parseVersion(text.mid(cut + 1));
        if (a && b) {
            FUZZ_CHECK(compareVersions(*a, *b) == -compareVersions(*b, *a));
            FUZZ_CHECK(compareVersions(*a, *a) == 0);
        }
    }
    return 0;
}
