// Fixture steps that put the gallery's fixture into the program's own stores, so pages read it
// the way they do at run time: the signed-in user's cached document, and the user's own local
// database with the chats, prompts and answers.
#include "gallery.h"

#include "auth/auth_util.h"
#include "backend/schema/users_record.h"
#include "backend/sqlite/sqlite_manager.h"

#include <qcoro/qcorotask.h>

#include <stdexcept>

using namespace solvane;

namespace {

QCoro::Task<> fillLocalStore(const gallery::Fixture& fixture) {
    co_await SQLiteManager::initialize();
    co_await openUserDatabase(fixture.user.uid);
    SQLiteManager& store = SQLiteManager::instance();
    for (const gallery::FixtureChat& chat : fixture.chats) {
        co_await store.createChat(chat.id);
        co_await store.updateChatTitle(chat.id, chat.title);
        if (chat.starred) {
            co_await store.toggleStarred(chat.id);
        }
    }
    for (const gallery::FixtureAnswer& answer : fixture.answers) {
        const qint64 promptId = co_await store.savePrompt(answer.chatId, QString(), answer.prompt);
        co_await store.saveAiResponse(promptId, answer.chatId, answer.modelId, QStringLiteral("not_safe"));
        co_await store.updateAiResponse(promptId, answer.modelId, answer.text, QStringLiteral("done"),
                                        QStringLiteral("not_safe"), QStringLiteral("text"), QString());
    }
}

} // namespace

SOLVANE_GALLERY_FIXTURE("10-signed-in-user", [](gallery::Fixture& fixture) {
    const gallery::FixtureUser& user = fixture.user;
    cachedUserRecord() =
        UsersRecord::getDocumentFromData(createUsersRecordData({.email = user.email,
                                                                .displayName = user.displayName,
                                                                .uid = user.uid,
                                                                .balance = user.balance,
                                                                .accountType = user.accountType}),
                                         DocumentReference(QStringLiteral("users/") + user.uid));
});

SOLVANE_GALLERY_FIXTURE("20-local-store", [](gallery::Fixture& fixture) {
    // A tool, not the program: waiting here keeps every entry's builder simple.
    std::exception_ptr failure;
    QCoro::waitFor([](const gallery::Fixture& f, std::exception_ptr& error) -> QCoro::Task<> {
        try {
            co_await fillLocalStore(f);
        } catch (...) {
            error = std::current_exception();
        }
    }(fixture, failure));
    if (failure) {
        std::rethrow_exception(failure);
    }
});
