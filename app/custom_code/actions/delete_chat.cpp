#include "custom_code/actions/delete_chat.h"

#include "app_state.h"
#include "backend/sqlite/sqlite_manager.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/work_pool.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <qcoro/qcorofuture.h>

namespace solvane {

QString chatMediaFolder(qint64 chatId) {
    const QString documents = KnownFolders::documents();
    if (documents.isEmpty()) {
        return QString();
    }
    return documents + QStringLiteral("/SOLVANE Media/") + QString::number(chatId);
}

QCoro::Task<bool> deleteChatWithFiles(qint64 chatId) {
    // The rows first: when the database refuses, nothing at all is deleted and the chat stays
    // listed with its files.
    co_await SQLiteManager::instance().deleteChat(chatId);

    // The deleted chat must not stay the target of the workspace's next send.
    FFAppState& state = FFAppState::instance();
    if (chatId != 0 && state.currentChatId == chatId) {
        state.update([&state] {
            state.workspaceWindows.clear();
            state.currentChatId = 0;
        });
    }

    const QString folder = chatMediaFolder(chatId);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        co_return true;
    }
    // A chat with many pictures can take a while to remove: not on the UI thread.
    auto removeAll = [folder] { return QDir(folder).removeRecursively(); };
    QFuture<bool> removing = runOnWorkPool(removeAll, WorkOrder::Display);
    const bool removed = co_await removing;
    if (!removed) {
        logLine(QStringLiteral("deleteChat: files left: ") + folder);
    }
    co_return removed;
}

} // namespace solvane
