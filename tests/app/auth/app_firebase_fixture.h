#pragma once
// The application's Firebase stack in one process: the local backend on loopback, the
// default Firebase app pointed at it, the three Firebase plugins on an in-process messenger
// and the sign-in layer on top, with a recording notice sink.

#include "app_state.h"
#include "auth/auth_util.h"
#include "auth/notice_sink.h"
#include "engine/binary_messenger.h"
#include "engine/plugin_registrar.h"
#include "firebase/app.h"
#include "firebase_emulators.h"
#include "flutter_flow/preferences.h"
#include "local_backend.h"
#include "plugins/firebase_auth/firebase_auth_plugin.h"
#include "plugins/firebase_core/firebase_core_client.h"
#include "plugins/firebase_core/firebase_core_plugin.h"
#include "plugins/firestore/firestore_plugin.h"
#include "state.h"
#include "wait_helper.h"

#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace solvane::testing {

class TestRegistrar : public engine::PluginRegistrar {
public:
    explicit TestRegistrar(engine::BinaryMessenger& m)
        : m_messenger(m) {}
    const std::string& pluginName() const override { return m_name; }
    engine::BinaryMessenger& messenger() override { return m_messenger; }
    int addTopLevelMessageDelegate(engine::TopLevelMessageDelegate) override { return 0; }
    void removeTopLevelMessageDelegate(int) override {}

private:
    engine::BinaryMessenger& m_messenger;
    std::string m_name = "test";
};

class AppFirebaseFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(backend.start());
        ASSERT_TRUE(dir.isValid());
        Preferences::instance().setFilePathForTests(dir.filePath(QStringLiteral("prefs.json")));
        FFAppState::instance().resetToDefaultsForTests();

        const QString host = QString::fromStdString(backend.hostPort());
        firebase::App::Settings settings;
        settings.endpoints = firebase::Endpoints::forEmulators(host, host);
        settings.authPersistenceFile = dir.filePath(QStringLiteral("config/firebase_auth_user.json"));
        settings.pollInterval = std::chrono::milliseconds(20);
        settings.requestTimeout = std::chrono::milliseconds(3000);
        firebase::App::initializeDefault(options(), settings);

        plugins::RegisterFirebaseCorePlugin(&registrar);
        plugins::RegisterFirebaseAuthPlugin(&registrar);
        plugins::RegisterFirestorePlugin(&registrar);
        engine::setAppMessenger(&messenger.app());
        setNoticeSink(&notices);
        auth_testing::setSignedOutDebounce(std::chrono::milliseconds(80));

        const firebase::FirebaseOptions o = options();
        await(plugins::FirebaseCoreClient::initializeApp(
            {o.apiKey, o.appId, o.messagingSenderId, o.projectId, o.authDomain, o.storageBucket}));
    }

    void TearDown() override {
        auth_testing::reset();
        setNoticeSink(nullptr);
        QTest::qWait(30); // let queued channel traffic drain before the messenger goes
        engine::setAppMessenger(nullptr);
        firebase::App::resetDefaultForTests();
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

    local_backend::LocalBackend backend;
    QTemporaryDir dir;
    engine::InProcessMessenger messenger;
    TestRegistrar registrar{messenger.host()};
    RecordingNoticeSink notices;
};

} // namespace solvane::testing
