/*
 * Holds the app-wide state as one object that lives for the whole process. At start-up it reads
 * two persisted switches from the preferences store, and each switch setter writes its value back.
 * Callers change fields directly or through update(), which emits changed() afterwards.
 * resetForUserChange() goes through update(), so a change of user notifies once.
 * initializePersistedState() sets the store pointer the setters use; until it runs, or after the
 * test reset, the setters fall back to the store's singleton.
 */
#include "app_state.h"

#include "flutter_flow/preferences.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace {

const QString kPrivacyKey = QStringLiteral("ff_isPrivacyModeEnabled");
const QString kMaskingKey = QStringLiteral("ff_maskingEnabled");

// Runs one step of the start-up read; an error leaves the field at its value.
template <typename F> void safeInit(F&& step) {
    try {
        step();
    } catch (...) {
    }
}

} // namespace

const QStringList& FFAppState::defaultSelectedModels() {
    static const QStringList models = {
        QStringLiteral("anthropic/claude-3.5-sonnet"),
        QStringLiteral("google/gemini-2.0-flash-001"),
        QStringLiteral("openai/gpt-4o"),
        QStringLiteral("x-ai/grok-2"),
        QStringLiteral("perplexity/sonar"),
        QStringLiteral("meta-llama/llama-3.3-70b-instruct"),
        QStringLiteral("deepseek/deepseek-chat"),
        QStringLiteral("qwen/qwen-2.5-72b-instruct"),
        QStringLiteral("moonshotai/kimi-k1.5"),
        QStringLiteral("mistralai/mistral-large-2411"),
        QStringLiteral("minimax/minimax-01"),
        QStringLiteral("xiaomi/mimo-v2.5-pro"),
        QStringLiteral("microsoft/phi-4"),
        QStringLiteral("z-ai/glm-4.5-air"),
        QStringLiteral("nvidia/llama-3.1-nemotron-70b-instruct"),
        QStringLiteral("cohere/command-r-plus"),
    };
    return models;
}

FFAppState& FFAppState::instance() {
    // Allocated and never deleted, so no destructor runs at exit and the reference stays valid for
    // code that runs during static destruction.
    static FFAppState* state = new FFAppState; // lives until the process ends
    return *state;
}

FFAppState::FFAppState() = default;
FFAppState::~FFAppState() = default;

QCoro::Task<> FFAppState::initializePersistedState() {
    // Kept for the setters, which use this pointer from now on.
    preferences = &solvane::Preferences::instance();
    safeInit([this] {
        // getBool yields an optional; an absent key leaves the switch at its default of false.
        if (const auto value = preferences->getBool(kPrivacyKey)) {
            isPrivacyModeEnabled_ = *value;
        }
    });
    safeInit([this] {
        if (const auto value = preferences->getBool(kMaskingKey)) {
            maskingEnabled_ = *value;
        }
    });
    co_return;
}

void FFAppState::update(const std::function<void()>& change) {
    // An empty function skips straight to the signal, so update({}) is a plain notification.
    if (change) {
        change();
    }
    emit changed();
}

void FFAppState::resetForUserChange() {
    update([this] {
        apiKey.clear();
        workspaceWindows.clear();
        currentChatId = 0;
        lastPromptId = 0;
        currentProjectId = 0;
        memoryEnabled = false;
        aboutMe.clear();
    });
}

void FFAppState::setIsPrivacyModeEnabled(bool value) {
    // The field is set before the write, so the getter returns the new value even when the write
    // does not persist.
    isPrivacyModeEnabled_ = value;
    (preferences ? *preferences : solvane::Preferences::instance()).setBool(kPrivacyKey, value);
}

void FFAppState::setMaskingEnabled(bool value) {
    maskingEnabled_ = value;
    (preferences ? *preferences : solvane::Preferences::instance()).setBool(kMaskingKey, value);
}

void FFAppState::addToSelectedPlatforms(const QString& name) {
    selectedPlatforms.append(name);
}

void FFAppState::removeFromSelectedPlatforms(const QString& name) {
    selectedPlatforms.removeOne(name);
}

void FFAppState::updateSelectedModelsAtIndex(int index,
                                             const std::function<QString(const QString&)>& change) {
    // With sixteen entries, index 16 throws "selectedModels index 16 is outside 0..15" before
    // change is called. An empty list reports the range as "0..-1".
    if (index < 0 || index >= selectedModels.size()) {
        throw std::out_of_range("selectedModels index " + std::to_string(index) + " is outside 0.." +
                                std::to_string(selectedModels.size() - 1));
    }
    selectedModels[index] = change(selectedModels.at(index));
}

void FFAppState::resetToDefaultsForTests() {
    // Until initializePersistedState() runs again, the setters write through
    // Preferences::instance() instead of a stored pointer.
    preferences = nullptr;
    selectedPlatforms.clear();
    selectedModels = defaultSelectedModels();
    workspaceWindows.clear();
    zdrModelIds.clear();
    aiModelList.clear();
    currentChatId = 0;
    apiKey.clear();
    activePlatformIndex = 0;
    lastPromptId = 0;
    windowWidth = 600.0;
    memoryEnabled = false;
    aboutMe.clear();
    currentProjectId = 0;
    isPrivacyModeEnabled_ = false;
    maskingEnabled_ = false;
}
