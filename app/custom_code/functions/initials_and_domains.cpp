#include "custom_code/functions/initials_and_domains.h"

#include <QRegularExpression>

#include "identity/identity.h"

QString getInitials(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        return QStringLiteral("U");
    }
    // Unicode white space, as the regular expression class matches it (tabs, line breaks,
    // no-break spaces); a run of it is one separator.
    static const QRegularExpression separators(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    const QStringList parts = trimmed.split(separators, Qt::SkipEmptyParts);
    QString initials = parts.first().left(1);
    if (parts.size() > 1) {
        initials += parts.last().left(1);
    }
    return initials.toUpper();
}

const QStringList& publicMailDomains() {
    static const QStringList domains = {
        QStringLiteral("gmail.com"),   QStringLiteral("googlemail.com"), QStringLiteral("yahoo.com"),
        QStringLiteral("hotmail.com"), QStringLiteral("outlook.com"),    QStringLiteral("live.com"),
        QStringLiteral("msn.com"),     QStringLiteral("icloud.com"),     QStringLiteral("me.com"),
        QStringLiteral("aol.com"),     QStringLiteral("proton.me"),      QStringLiteral("protonmail.com"),
        QStringLiteral("gmx.com"),     QStringLiteral("yandex.com"),     QStringLiteral("mail.com"),
    };
    return domains;
}

QString emailDomain(const QString& email) {
    const qsizetype at = email.lastIndexOf(QLatin1Char('@'));
    return at < 0 ? QString() : email.mid(at + 1);
}

bool isPublicDomain(const QString& email) {
    // Compared in the one canonical form of a domain, so that capitals, Unicode spellings and a
    // trailing dot name the same provider.
    const auto domain = solvane::identity::normalizeDomain(emailDomain(email).trimmed().toStdString());
    return domain.valid() && publicMailDomains().contains(QString::fromStdString(domain.name));
}
