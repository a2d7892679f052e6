/*
 * Base fixture that starts the local backend on loopback with request recording and builds Auth
 * and Firestore clients aimed at it through emulator endpoints. Every client gets the same API key
 * and the backend's project id. Auth clients persist to one path inside a per-test temporary
 * directory and read time from the fixture's now, which tests advance to age tokens. A Firestore
 * client takes its ID tokens from a given Auth, or has no token source when none is given.
 */
#pragma once
// The local backend in-process on loopback, with Auth and Firestore clients pointed at it.

#include "firebase/auth.h"
#include "firebase/firestore.h"

#include "firebase_emulators.h"
#include "local_backend.h"

#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <memory>

#include "wait_helper.h"

namespace solvane::firebase::testing {

using solvane::testing::await;

class FirebaseFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Recording is enabled before start so that the very first requests are captured too.
        backend.server().recordRequests();
        ASSERT_TRUE(backend.start());
        ASSERT_TRUE(dir.isValid());
    }

    Endpoints endpoints() {
        const QString host = QString::fromStdString(backend.hostPort());
        return Endpoints::forEmulators(host, host);
    }

    FirebaseOptions options() {
        FirebaseOptions o;
        o.apiKey = QStringLiteral("test-api-key-0123456789");
        o.projectId = QString::fromStdString(backend.state().projectId);
        return o;
    }

    // One fixed path per test, so a later makeAuth restores what an earlier client persisted. Each
    // test's own temporary directory keeps tests apart.
    QString persistencePath() const { return dir.filePath(QStringLiteral("config/firebase_auth_user.json")); }

    std::unique_ptr<Auth> makeAuth() {
        Auth::Settings s;
        s.options = options();
        s.endpoints = endpoints();
        s.persistenceFile = persistencePath();
        // The clock captures this, so clients must not outlive the fixture.
        s.clock = [this] { return now; };
        s.requestTimeout = std::chrono::milliseconds(3000);
        return std::make_unique<Auth>(s);
    }

    std::unique_ptr<Firestore> makeFirestore(Auth* auth,
                                             std::chrono::milliseconds poll = std::chrono::milliseconds(20)) {
        Firestore::Settings s;
        s.options = options();
        s.endpoints = endpoints();
        s.pollInterval = poll;
        s.requestTimeout = std::chrono::milliseconds(3000);
        // With a null auth no idToken provider is set, which gives an anonymous client.
        if (auth) {
            s.idToken = [auth]() -> QCoro::Task<QString> { co_return co_await auth->getIdToken(false); };
        }
        return std::make_unique<Firestore>(s);
    }

    UserInfo signUp(Auth& auth, const QString& email,
                    const QString& password = QStringLiteral("secret-pass-1")) {
        return await(auth.createUserWithEmailAndPassword(email, password));
    }

    solvane::local_backend::LocalBackend backend;
    QTemporaryDir dir;
    QDateTime now = QDateTime::currentDateTimeUtc();
};

} // namespace solvane::firebase::testing
