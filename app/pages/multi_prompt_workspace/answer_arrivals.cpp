#include "pages/multi_prompt_workspace/answer_arrivals.h"

#include "flutter_flow/internationalization.h"

#include <QStringList>

namespace {

const QString kThinking = QStringLiteral("thinking");

QString windowName(const WorkspaceWindow& window) {
    const QString name = window.value(QStringLiteral("name")).toString().trimmed();
    return name.isEmpty() ? window.value(QStringLiteral("model")).toString() : name;
}

} // namespace

QString AnswerArrivals::update(const QList<WorkspaceWindow>& windows) {
    QStringList answered;
    QStringList failed;
    QHash<QString, QString> now;
    int done = 0;
    for (const WorkspaceWindow& window : windows) {
        const QString key = window.value(QStringLiteral("model")).toString();
        const QString status = window.value(QStringLiteral("status")).toString();
        now.insert(key, status);
        if (status != kThinking) {
            ++done;
        }
        if (statuses_.value(key) == kThinking && status != kThinking) {
            const bool error =
                status == QLatin1String("error") ||
                window.value(QStringLiteral("responseType")).toString() == QLatin1String("error");
            (error ? failed : answered) << windowName(window);
        }
    }
    statuses_ = std::move(now);
    if (answered.isEmpty() && failed.isEmpty()) {
        return QString();
    }
    const int total = static_cast<int>(windows.size());
    const bool arabic = FFLocalizations::currentLocale().languageCode == QLatin1String("ar");
    QStringList parts;
    if (arabic) {
        const QString comma = QStringLiteral("، ");
        if (answered.size() == 1) {
            parts << QStringLiteral("وصلت إجابة %1.").arg(answered.first());
        } else if (!answered.isEmpty()) {
            parts << QStringLiteral("وصلت إجابات %1.").arg(answered.join(comma));
        }
        if (!failed.isEmpty()) {
            parts << QStringLiteral("تعذّرت إجابة %1.").arg(failed.join(comma));
        }
        parts << (done == total ? QStringLiteral("وصلت كل الإجابات (%1).").arg(total)
                                : QStringLiteral("وصلت %1 من %2 إجابات.").arg(done).arg(total));
    } else {
        const QString comma = QStringLiteral(", ");
        if (answered.size() == 1) {
            parts << QStringLiteral("Answer from %1 arrived.").arg(answered.first());
        } else if (!answered.isEmpty()) {
            parts << QStringLiteral("Answers from %1 arrived.").arg(answered.join(comma));
        }
        if (!failed.isEmpty()) {
            parts << QStringLiteral("No answer from %1: the request failed.").arg(failed.join(comma));
        }
        parts << (done == total ? QStringLiteral("All %1 answers are in.").arg(total)
                                : QStringLiteral("%1 of %2 answers are in.").arg(done).arg(total));
    }
    return parts.join(QLatin1Char(' '));
}
