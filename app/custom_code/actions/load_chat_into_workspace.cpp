#include "custom_code/actions/load_chat_into_workspace.h"

#include "app_state.h"
#include "backend/sqlite/sqlite_manager.h"
#include "backend/sqlite/sqlite_queries.h"
#include "custom_code/functions/workspace_records.h"
#include "flutter_flow/work_pool.h"

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace solvane {

namespace {

struct ProviderWindow {
    QString provider;
    QList<HistoryExchange> exchanges; // oldest first
    QString model;
    QString privacy;
};

// The windows of the rows, their names not set yet (the catalogue is the UI thread's). Only
// values are read and made here: for a long chat (sixteen providers, twenty exchanges of
// 60,000 characters each) it took 20-30 ms, so it runs on a pool thread.
QList<WorkspaceWindow> windowsFromRows(const std::vector<GetResponsesByChatRow>& rows) {
    QList<ProviderWindow> providers;
    for (const SqliteRow& row : rows) {
        auto exchange = historyExchangeFromRow(row, false);
        if (!exchange) {
            continue;
        }
        const QVariant modelValue = row.value(QLatin1String("model_name"));
        const QString model = modelValue.isNull() ? QString() : modelValue.toString();
        const QString provider = platformOf(model);
        auto it = std::find_if(providers.begin(), providers.end(),
                               [&](const ProviderWindow& p) { return p.provider == provider; });
        if (it == providers.end()) {
            providers.append(ProviderWindow{provider, {}, {}, {}});
            it = std::prev(providers.end());
        }
        it->exchanges.append(std::move(*exchange));
        it->model = model;
        const QVariant privacy = row.value(QLatin1String("privacy_status"));
        it->privacy = (privacy.isValid() && !privacy.isNull()) ? privacy.toString() : QLatin1String("safe");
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

QCoro::Task<> loadChatIntoWorkspace(qint64 chatId, double width) {
    if (chatId == 0) {
        co_return;
    }
    // Loads end in the order they were started, as when the windows were made on this thread:
    // a load whose windows come back after those of a later load's changes nothing.
    static quint64 started = 0;
    static quint64 applied = 0;
    const quint64 mine = ++started;
    auto rows = co_await sqlite_queries::getResponsesByChat(SQLiteManager::database(), chatId);
    auto work = [rows = std::move(rows)] { return windowsFromRows(rows); };
    QList<WorkspaceWindow> windows = co_await runOnWorkPool(std::move(work));
    if (windows.isEmpty() || mine < applied) {
        co_return;
    }
    applied = mine;
    for (WorkspaceWindow& w : windows) {
        w[QLatin1String("name")] = reopenFriendlyName(w.value(QLatin1String("model")).toString());
    }
    const double windowWidth = windowWidthFor(int(windows.size()), width);
    FFAppState& state = FFAppState::instance();
    state.update([&] {
        state.windowWidth = windowWidth;
        state.currentChatId = chatId;
        state.workspaceWindows = std::move(windows);
    });
}

} // namespace solvane
