#include "custom_code/actions/load_chat_into_workspace.h"

#include "app_state.h"
#include "backend/sqlite/sqlite_manager.h"
#include "backend/sqlite/sqlite_queries.h"
#include "custom_code/functions/workspace_records.h"

#include <algorithm>

namespace solvane {

namespace {

struct ProviderWindow {
    QString provider;
    QList<HistoryExchange> exchanges; // oldest first
    QString model;
    QString privacy;
};

} // namespace

QString reopenFriendlyName(const QString& modelId) {
    return friendlyName(modelId);
}

QCoro::Task<> loadChatIntoWorkspace(qint64 chatId, double width) {
    if (chatId == 0) {
        co_return;
    }
    const auto rows = co_await sqlite_queries::getResponsesByChat(SQLiteManager::database(), chatId);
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
    if (providers.isEmpty()) {
        co_return;
    }
    QList<WorkspaceWindow> windows;
    for (const ProviderWindow& p : providers) {
        const WindowLists lists = windowListsFor(p.exchanges);
        const QString type = lists.exchangeTypes.value(0, QLatin1String("text"));
        const QString media = lists.exchangeMedia.value(0);
        WorkspaceWindow w;
        w[QLatin1String("model")] = p.model;
        w[QLatin1String("name")] = reopenFriendlyName(p.model);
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
    const double windowWidth = windowWidthFor(int(windows.size()), width);
    FFAppState& state = FFAppState::instance();
    state.update([&] {
        state.windowWidth = windowWidth;
        state.currentChatId = chatId;
        state.workspaceWindows = windows;
    });
}

} // namespace solvane
