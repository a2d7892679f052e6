#pragma once
// The application's Firebase stack in one process with the local backend on loopback, also
// in this process.

#include "app_firebase_stack.h"
#include "firebase_emulators.h"
#include "local_backend.h"
#include "state.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace solvane::testing {

class AppFirebaseFixture : public ::testing::Test, protected AppFirebaseStack {
protected:
    void SetUp() override {
        backend.server().recordRequests();
        ASSERT_TRUE(backend.start());
        ASSERT_TRUE(dir.isValid());
        const QString host = QString::fromStdString(backend.hostPort());
        setUpStack(firebase::Endpoints::forEmulators(host, host), options(), dir.path());
    }

    void TearDown() override {
        tearDownStack();
        backend.stop();
    }

    firebase::FirebaseOptions options() {
        firebase::FirebaseOptions o;
        o.apiKey = QStringLiteral("AIzaTestKey-never-logged-0123456789abcd");
        o.appId = QStringLiteral("1:1:web:1");
        o.projectId = QString::fromStdString(backend.state().projectId);
        return o;
    }

    // An account made on the backend directly (password accounts, like sign-up).
    std::string addAccount(const std::string& email, const std::string& password, bool verified = false) {
        std::lock_guard lock(backend.state().mutex);
        local_backend::Account account;
        account.uid = "uid" + std::to_string(backend.state().accounts.size() + 1) + "x" + email.substr(0, 3);
        account.email = email;
        account.password = password;
        account.emailVerified = verified;
        backend.state().accounts[account.uid] = account;
        return account.uid;
    }

    // A text field of a stored document.
    static nlohmann::ordered_json text(const std::string& value) { return {{"stringValue", value}}; }
    // The address of a Cloud Function on the backend, and how many calls it has had.
    std::string functionPath(const std::string& name) {
        return "/" + backend.state().projectId + "/us-central1/" + name;
    }
    size_t requestCount(const std::string& path) { return backend.server().requestsTo(path).size(); }
    QStringList noticeTexts() const { return notices.texts(); }

    local_backend::LocalBackend backend;
    QTemporaryDir dir;
};

} // namespace solvane::testing
