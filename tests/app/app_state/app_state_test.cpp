#include "app_state.h"
#include "flutter_flow/preferences.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <stdexcept>

using solvane::Preferences;

namespace {

class AppStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("prefs.json"));
        Preferences::instance().setFilePathForTests(path);
        FFAppState::instance().resetToDefaultsForTests();
    }
    void storeRaw(const QByteArray& json) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
        f.close();
        Preferences::instance().setFilePathForTests(path);
    }
    QTemporaryDir dir;
    QString path;
};

} // namespace

TEST_F(AppStateTest, PersistedSwitchesAreReadFromTheStore) {
    struct Case {
        const char* name;
        QByteArray stored;
        bool privacy;
        bool masking;
    };
    const std::vector<Case> cases = {
        {"empty store", "", false, false},
        {"privacy stored true", R"({"ff_isPrivacyModeEnabled": true})", true, false},
        {"masking stored as text", R"({"ff_maskingEnabled": "yes", "ff_isPrivacyModeEnabled": true})", true,
         false},
        {"both stored", R"({"ff_maskingEnabled": true, "ff_isPrivacyModeEnabled": false})", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& state = FFAppState::instance();
        state.resetToDefaultsForTests();
        if (c.stored.isEmpty()) {
            QFile::remove(path);
            Preferences::instance().setFilePathForTests(path);
        } else {
            storeRaw(c.stored);
        }
        QCoro::waitFor(state.initializePersistedState());
        EXPECT_EQ(state.preferences, &Preferences::instance());
        EXPECT_EQ(state.isPrivacyModeEnabled(), c.privacy);
        EXPECT_EQ(state.maskingEnabled(), c.masking);
        EXPECT_EQ(state.windowWidth, 600.0);
        EXPECT_EQ(state.selectedModels, FFAppState::defaultSelectedModels());
    }
}

TEST_F(AppStateTest, DefaultsAndSlotOrder) {
    const auto& models = FFAppState::defaultSelectedModels();
    ASSERT_EQ(models.size(), FFAppState::kSlotCount);
    ASSERT_EQ(kPlatformNames.size(), FFAppState::kSlotCount);
    EXPECT_EQ(models.front(), QStringLiteral("anthropic/claude-3.5-sonnet"));
    EXPECT_EQ(models.at(11), QStringLiteral("xiaomi/mimo-v2.5-pro"));
    EXPECT_EQ(kPlatformNames.at(11), QStringLiteral("MiMo"));
    EXPECT_EQ(models.back(), QStringLiteral("cohere/command-r-plus"));
    auto& state = FFAppState::instance();
    EXPECT_TRUE(state.selectedPlatforms.isEmpty());
    EXPECT_EQ(state.currentChatId, 0);
    EXPECT_TRUE(state.apiKey.isEmpty());
}

TEST_F(AppStateTest, SetterPersistsAndSurvivesARestart) {
    auto& state = FFAppState::instance();
    QCoro::waitFor(state.initializePersistedState());
    QSignalSpy spy(&state, &FFAppState::changed);
    state.setIsPrivacyModeEnabled(true);
    EXPECT_EQ(spy.count(), 0) << "a setter never notifies";

    state.resetToDefaultsForTests(); // a new process
    Preferences::instance().setFilePathForTests(path);
    QCoro::waitFor(state.initializePersistedState());
    EXPECT_TRUE(state.isPrivacyModeEnabled());
    EXPECT_FALSE(state.maskingEnabled());
}

TEST_F(AppStateTest, OnlyUpdateNotifiesAndExactlyOnce) {
    auto& state = FFAppState::instance();
    QSignalSpy spy(&state, &FFAppState::changed);
    state.currentChatId = 7;
    state.addToSelectedPlatforms(QStringLiteral("Claude"));
    state.removeFromSelectedPlatforms(QStringLiteral("Claude"));
    state.updateSelectedModelsAtIndex(0, [](const QString&) { return QStringLiteral("x/y"); });
    state.setMaskingEnabled(true);
    EXPECT_EQ(spy.count(), 0);

    state.update([] {});
    EXPECT_EQ(spy.count(), 1) << "a change that changes nothing still notifies";
    state.update([&] {
        state.currentChatId = 8;
        state.windowWidth = 420.0;
    });
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(state.currentChatId, 8);

    EXPECT_THROW(state.update([] { throw std::runtime_error("boom"); }), std::runtime_error);
    EXPECT_EQ(spy.count(), 2) << "a failed change notifies nobody";
}

TEST_F(AppStateTest, RemoveFromSelectedPlatformsRemovesOnlyTheFirst) {
    auto& state = FFAppState::instance();
    state.selectedPlatforms = {QStringLiteral("Grok"), QStringLiteral("Qwen"), QStringLiteral("Grok")};
    state.removeFromSelectedPlatforms(QStringLiteral("Grok"));
    EXPECT_EQ(state.selectedPlatforms, QStringList({QStringLiteral("Qwen"), QStringLiteral("Grok")}));
    state.removeFromSelectedPlatforms(QStringLiteral("Claude"));
    EXPECT_EQ(state.selectedPlatforms.size(), 2);
}

TEST_F(AppStateTest, SlotIndexOutsideTheListRaisesAndChangesNothing) {
    auto& state = FFAppState::instance();
    for (int index : {16, -1, 1000}) {
        SCOPED_TRACE(index);
        bool called = false;
        EXPECT_THROW(state.updateSelectedModelsAtIndex(index,
                                                       [&](const QString& old) {
                                                           called = true;
                                                           return old + QStringLiteral("!");
                                                       }),
                     std::out_of_range);
        EXPECT_FALSE(called);
        EXPECT_EQ(state.selectedModels, FFAppState::defaultSelectedModels());
    }
    state.updateSelectedModelsAtIndex(15, [](const QString& old) { return old + QStringLiteral(":free"); });
    EXPECT_EQ(state.selectedModels.at(15), QStringLiteral("cohere/command-r-plus:free"));
    EXPECT_EQ(state.selectedModels.size(), 16);
}

TEST_F(AppStateTest, PerUserResetClearsOnlyThatUsersState) {
    auto& state = FFAppState::instance();
    QCoro::waitFor(state.initializePersistedState());
    state.setIsPrivacyModeEnabled(true);
    state.setMaskingEnabled(true);
    state.apiKey = QStringLiteral("sk-or-secret");
    state.workspaceWindows = {WorkspaceWindow{{QStringLiteral("model"), QStringLiteral("openai/gpt-4o")}}};
    state.currentChatId = 4;
    state.lastPromptId = 9;
    state.currentProjectId = 2;
    state.memoryEnabled = true;
    state.aboutMe = QStringLiteral("I write poems");
    state.aiModelList = {nlohmann::json{{"id", "openai/gpt-4o"}}};
    state.zdrModelIds = {QStringLiteral("openai/gpt-4o")};
    state.selectedPlatforms = {QStringLiteral("ChatGpt")};

    QSignalSpy spy(&state, &FFAppState::changed);
    state.resetForUserChange();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(state.apiKey.isEmpty());
    EXPECT_TRUE(state.sessionKey.isEmpty());
    EXPECT_TRUE(state.workspaceWindows.isEmpty());
    EXPECT_EQ(state.currentChatId, 0);
    EXPECT_EQ(state.lastPromptId, 0);
    EXPECT_EQ(state.currentProjectId, 0);
    EXPECT_FALSE(state.memoryEnabled);
    EXPECT_TRUE(state.aboutMe.isEmpty());
    // Kept: the persisted switches, the catalogue and the slot choices.
    EXPECT_TRUE(state.isPrivacyModeEnabled());
    EXPECT_TRUE(state.maskingEnabled());
    EXPECT_EQ(state.aiModelList.size(), 1u);
    EXPECT_EQ(state.zdrModelIds.size(), 1);
    EXPECT_EQ(state.selectedPlatforms, QStringList{QStringLiteral("ChatGpt")});
}
