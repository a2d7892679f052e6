#include "custom_code/actions/load_chat_into_workspace.h"

#include "app_state.h"
#include "backend/sqlite/sqlite_manager.h"
#include "backend/sqlite/sqlite_queries.h"
#include "custom_code/actions/interrupted_answers.h"
#include "custom_code/functions/workspace_records.h"
#include "flutter_flow/text_util.h"
#include "flutter_flow/work_pool.h"

#include <qcoro/qcorofuture.h>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace solvane {

namespace {

QString textOf(const QVariant& value) {
    return value.isNull() ? QString() : value.toString();
}

// What the UI thread decided about the rows of a run that ended mid-send: the rows to leave out
// (answers a running send still waits for) and the texts of the answers that never arrived.
struct MissingAnswers {
    QSet<qsizetype> pending;
    QHash<qsizetype, QString> interrupted;
};

// Display names and the sends still running are the UI thread's, so this pass over the rows
// (a few checks per row) runs there; the windows are made on a pool thread.
MissingAnswers missingAnswers(const std::vector<GetResponsesByChatRow>& rows,
                              const QSet<qint64>& runningPrompts) {
    MissingAnswers missing;
    for (qsizetype i = 0; i < qsizetype(rows.size()); ++i) {
        const SqliteRow& row = rows[size_t(i)];
        const QVariant promptId = row.value(QStringLiteral("prompt_id"));
        if (promptId.isNull()) {
            continue; // the chat's own row: nothing stored in it yet
        }
        const bool unanswered = row.value(QStringLiteral("id")).isNull();
        if (!unanswered && textOf(row.value(QStringLiteral("response_type"))) != QLatin1String("loading")) {
            continue; // an answer that arrived
        }
        if (runningPrompts.contains(promptId.toLongLong())) {
            // Its send is still going on here: the answer is stored when it arrives.
            missing.pending.insert(i);
            continue;
        }
        const QString storedAt = textOf(row.value(QStringLiteral("created_at")));
        if (unanswered) {
            // A prompt without any answer row: the run ended before the send stored its models.
            missing.interrupted.insert(
                i, interruptedAnswerText(unknownModelName(), storedAt, QStringLiteral("not_safe")));
            continue;
        }
        // Left "loading" by a run that ended (opening the database repairs these; one whose
        // repair failed is shown as the repair would have stored it).
        missing.interrupted.insert(
            i, interruptedAnswerText(friendlyName(textOf(row.value(QStringLiteral("model_name")))), storedAt,
                                     textOf(row.value(QStringLiteral("privacy_status")))));
    }
    return missing;
}

struct ProviderWindow {
    QString provider;
    QList<HistoryExchange> exchanges; // oldest first
    QString model;
    QString privacy;
};

// The windows of the rows, their names not set yet (the catalogue is the UI thread's). Only
// values are read and made here: for a long chat (sixteen providers, twenty exchanges of
// 60,000 characters each) it took 20-30 ms, so it runs on a pool thread.
QList<WorkspaceWindow> windowsFromRows(const std::vector<GetResponsesByChatRow>& rows,
                                       const MissingAnswers& missing) {
    QList<ProviderWindow> providers;
    for (qsizetype i = 0; i < qsizetype(rows.size()); ++i) {
        const SqliteRow& row = rows[size_t(i)];
        if (missing.pending.contains(i)) {
            continue;
        }
        std::optional<HistoryExchange> exchange;
        QString model = textOf(row.value(QStringLiteral("model_name")));
        std::optional<QString> privacy; // none: the row holds none
        if (const auto text = missing.interrupted.constFind(i); text != missing.interrupted.constEnd()) {
            const QString prompt = trimWs(textOf(row.value(QStringLiteral("prompt_text"))));
            if (prompt.isEmpty()) {
                continue;
            }
            exchange = HistoryExchange{prompt, std::nullopt, *text, QStringLiteral("error"), QString()};
            // Nothing tells whether the unknown model keeps the data it is sent.
            if (model.isEmpty()) {
                privacy = QStringLiteral("not_safe");
            }
        } else {
            exchange = historyExchangeFromRow(row, false);
        }
        const QVariant stored = row.value(QStringLiteral("privacy_status"));
        if (!privacy && stored.isValid() && !stored.isNull()) {
            privacy = stored.toString();
        }
        if (!exchange) {
            continue;
        }
        const QString provider = platformOf(model);
        auto it = std::find_if(providers.begin(), providers.end(),
                               [&](const ProviderWindow& p) { return p.provider == provider; });
        if (it == providers.end()) {
            providers.append(ProviderWindow{provider, {}, {}, {}});
            it = std::prev(providers.end());
        }
        it->exchanges.append(std::move(*exchange));
        it->model = model;
        it->privacy = privacy.value_or(QStringLiteral("safe"));
    }
    QList<WorkspaceWindow> windows;
    for (const ProviderWindow& p : providers) {
        const WindowLists lists = windowListsFor(p.exchanges);
        const QString type = lists.exchangeTypes.value(0, QLatin1String("text"));
        const QString media = lists.exchangeMedia.value(0);
        WorkspaceWindow w;
        w[QLatin1String("model")] = p.model;
        w[QLatin1String("question")] = QString();
        w[QLatin1String("exchanges")] = lists.exchanges;
        w[QLatin1String("exchangeMedia")] = lists.exchangeMedia;
        w[QLatin1String("exchangeTypes")] = lists.exchangeTypes;
        w[QLatin1String("modelVariant")] = QString();
        w[QLatin1String("message")] = lists.exchanges.join(QLatin1String("\n\n---\n\n"));
        w[QLatin1String("status")] =
            type == QLatin1String("error") ? QLatin1String("error") : QLatin1String("done");
        w[QLatin1String("responseType")] = type;
        w[QLatin1String("privacyStatus")] = p.privacy;
        w[QLatin1String("createdAt")] = QString();
        w[QLatin1String("mediaUrl")] = type == QLatin1String("image") ? media : QString();
        w[QLatin1String("videoUrl")] = QString();
        w[QLatin1String("audioUrl")] = type == QLatin1String("audio") ? media : QString();
        windows << w;
    }
    return windows;
}

} // namespace

QString reopenFriendlyName(const QString& modelId) {
    return friendlyName(modelId);
}

QString unknownModelName() {
    return QStringLiteral("Unknown model");
}

QCoro::Task<> loadChatIntoWorkspace(qint64 chatId, double width) {
    if (chatId == 0) {
        co_return;
    }
    // Loads end in the order they were started, as when the windows were made on this thread:
    // a load whose windows come back after those of a later load's changes nothing.
    static quint64 started = 0;
    static quint64 applied = 0;
    const quint64 mine = ++started;
    const std::shared_ptr<SqliteDatabase> db = SQLiteManager::database();
    // A send that ends while the rows are read has still claimed its rows before; one that
    // starts meanwhile claims them before it stores them.
    QSet<qint64> running = promptsWithPendingAnswers(db->path());
    auto rows = co_await sqlite_queries::getChatForWorkspace(db, chatId);
    if (rows.empty()) {
        throw std::runtime_error("the chat is no longer stored");
    }
    running.unite(promptsWithPendingAnswers(db->path()));
    MissingAnswers missing = missingAnswers(rows, running);
    auto work = [rows = std::move(rows), missing = std::move(missing)] {
        return windowsFromRows(rows, missing);
    };
    QList<WorkspaceWindow> windows = co_await runOnWorkPool(std::move(work));
    if (mine < applied) {
        co_return;
    }
    applied = mine;
    for (WorkspaceWindow& w : windows) {
        const QString model = w.value(QLatin1String("model")).toString();
        w[QLatin1String("name")] = model.isEmpty() ? unknownModelName() : reopenFriendlyName(model);
    }
    FFAppState& state = FFAppState::instance();
    state.update([&] {
        // A chat without a prompt has no window to size.
        if (!windows.isEmpty()) {
            state.windowWidth = windowWidthFor(int(windows.size()), width);
        }
        state.currentChatId = chatId;
        state.workspaceWindows = std::move(windows);
    });
}

} // namespace solvane
