#pragma once
// Application side of the Firebase core (app initialisation): its channel and calls over the
// application's messenger.

#include "engine/method_channel.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <string>

namespace solvane::plugins {

inline constexpr char kFirebaseCoreChannel[] = "solvane/firebase_core";

struct FirebaseAppOptions {
    QString apiKey; // secret: never logged or shown
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString authDomain;
    QString storageBucket;
};

class FirebaseCoreClient {
public:
    // Calls `method` on the plugin through appMessenger().
    static QCoro::Task<engine::MethodReply> invoke(std::string method, engine::EncodableValue arguments = {});

    // Initialises the default app; throws std::runtime_error with the plugin's message when
    // it refuses.
    static QCoro::Task<void> initializeApp(FirebaseAppOptions options);
    // The project of the default app (the build setting until initializeApp ran).
    static QString projectId();
    // "projects/<p>/databases/(default)/documents"
    static QString documentsRoot();
};

} // namespace solvane::plugins
