#pragma once
// The in-process Firebase stack and local backend, a fresh application-data folder for the
// local database, fresh theme and language stores, and every delay shrunk.

#include "app_firebase_fixture.h"

#include "backend/sqlite/sqlite_manager.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/nav/animation_timing.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/ui/nav/ff_router.h"

#include <QApplication>
#include <QtTest/QTest>

namespace solvane::testing {

class RootFixture : public AppFirebaseFixture {
protected:
    void SetUp() override {
        AppFirebaseFixture::SetUp();
        ASSERT_TRUE(appData.isValid());
        setAnimationTimeScale(0.02);
        KnownFolders::setApplicationDataOverride(appData.path());
        SQLiteManager::resetForTests();
        FlutterFlowTheme::resetForTests();
        FFLocalizations::resetForTests();
    }

    void TearDown() override {
        QApplication::setLayoutDirection(Qt::LeftToRight);
        FlutterFlowTheme::setAmbientBrightness(Brightness::light);
        SQLiteManager::resetForTests();
        KnownFolders::setApplicationDataOverride(QString());
        FlutterFlowTheme::resetForTests();
        FFLocalizations::resetForTests();
        setAnimationTimeScale(1.0);
        AppFirebaseFixture::TearDown();
    }

    // The services the start-up prepares before the root view.
    void prepareServices() {
        await(SQLiteManager::initialize());
        await(FlutterFlowTheme::initialize());
        await(FFLocalizations::initialize());
    }

    // Waits until the router's transitions are over.
    static bool settled(FFRouter& router) {
        return QTest::qWaitFor([&] { return !router.isAnimating(); }, 5000);
    }

    QString databaseFile(const QString& name) const {
        return appData.filePath(QStringLiteral("databases/") + name + QStringLiteral(".db"));
    }

    QTemporaryDir appData;
    LogCapture log;
};

} // namespace solvane::testing
