#pragma once
// The application's Firebase stack in one process, pointed at whatever backend the caller
// names: the default Firebase app on the given endpoints, the three Firebase plugins on an
// in-process messenger and the sign-in layer on top, with a recording notice sink.

#include "app_state.h"
#include "auth/auth_util.h"
#include "auth/notice_sink.h"
#include "engine/binary_messenger.h"
#include "engine/plugin_registrar.h"
#include "fake_registrar.h"
#include "firebase/app.h"
#include "flutter_flow/preferences.h"
#include "plugins/firebase_auth/firebase_auth_plugin.h"
#include "plugins/firebase_core/firebase_core_client.h"
#include "plugins/firebase_core/firebase_core_plugin.h"
#include "plugins/firestore/firestore_plugin.h"
#include "wait_helper.h"

#include <QDir>
#include <QtTest/QTest>

namespace solvane::testing {

class AppFirebaseStack {
protected:
    // Preferences and the remembered sign-in live in `folder`. The app is initialised through
    // the core plugin as the application does it; the default app made just before carries
    // the test's endpoints and short poll and request times.
    void setUpStack(const firebase::Endpoints& endpoints, const firebase::FirebaseOptions& o,
                    const QString& folder) {
        Preferences::instance().setFilePathForTests(QDir(folder).filePath(QStringLiteral("prefs.json")));
        FFAppState::instance().resetToDefaultsForTests();

        firebase::App::Settings settings;
        settings.endpoints = endpoints;
        settings.authPersistenceFile =
            QDir(folder).filePath(QStringLiteral("config/firebase_auth_user.json"));
        settings.pollInterval = std::chrono::milliseconds(20);
        settings.requestTimeout = std::chrono::milliseconds(3000);
        firebase::App::initializeDefault(o, settings);

        plugins::RegisterFirebaseCorePlugin(&registrar);
        plugins::RegisterFirebaseAuthPlugin(&registrar);
        plugins::RegisterFirestorePlugin(&registrar);
        engine::setAppMessenger(&messenger.app());
        setNoticeSink(&notices);
        auth_testing::setSignedOutDebounce(std::chrono::milliseconds(80));

        await(plugins::FirebaseCoreClient::initializeApp(
            {o.apiKey, o.appId, o.messagingSenderId, o.projectId, o.authDomain, o.storageBucket}));
    }

    void tearDownStack() {
        auth_testing::reset();
        setNoticeSink(nullptr);
        QTest::qWait(30); // let queued channel traffic drain before the messenger goes
        engine::setAppMessenger(nullptr);
        firebase::App::resetDefaultForTests();
    }

    engine::InProcessMessenger messenger;
    FakeRegistrar registrar{"test", messenger.host()};
    RecordingNoticeSink notices;
};

} // namespace solvane::testing
