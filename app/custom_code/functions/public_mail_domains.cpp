#include "custom_code/functions/public_mail_domains.h"

#include <QSet>
#include <QStringList>

extern const char kPublicMailDomainsText[];

namespace {

const QSet<QString>& domains() {
    static const QSet<QString> listed = [] {
        QSet<QString> set;
        const QStringList lines = QString::fromUtf8(kPublicMailDomainsText).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            if (!line.isEmpty() && !line.startsWith(QLatin1Char('#'))) {
                set.insert(line);
            }
        }
        return set;
    }();
    return listed;
}

} // namespace

bool isPublicMailProviderDomain(const QString& domain) {
    return domains().contains(domain.trimmed().toLower());
}

qsizetype publicMailProviderCount() {
    return domains().size();
}
