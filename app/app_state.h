#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <vector>

namespace solvane {
class Preferences;
}

// One model's answer window: keys to texts (QString) or lists of texts (QStringList).
using WorkspaceWindow = QVariantMap;

// The sixteen platforms, in slot order.
inline const QStringList kPlatformNames = {
    QStringLiteral("Claude"),   QStringLiteral("Gemini"),     QStringLiteral("ChatGpt"),
    QStringLiteral("Grok"),     QStringLiteral("Perplexity"), QStringLiteral("Meta"),
    QStringLiteral("DeepSeek"), QStringLiteral("Qwen"),       QStringLiteral("Kimi"),
    QStringLiteral("Mistral"),  QStringLiteral("MiniMax"),    QStringLiteral("MiMo"),
    QStringLiteral("Copilot"),  QStringLiteral("GLM"),        QStringLiteral("Nemotron"),
    QStringLiteral("Cohere"),
};

// The app-wide state. Fields are read and written directly; only update() notifies.
// Used on the UI thread only.
class FFAppState : public QObject {
    Q_OBJECT

public:
    static constexpr int kSlotCount = 16;
    static const QStringList& defaultSelectedModels();

    static FFAppState& instance();

    // Reads the two persisted switches. Each read is guarded: a stored value that is not a
    // boolean leaves its switch as it is and the other switch is still read.
    QCoro::Task<> initializePersistedState();

    // Runs the change, then emits changed() once, whether or not anything changed.
    // If the change throws, the exception goes to the caller and nobody is notified.
    void update(const std::function<void()>& change);

    // Per-user reset, for sign-out and a change of user: clears the session key, the answer
    // windows, the current chat, prompt and project and the memory mirror; keeps the two
    // persisted switches, the slots and the model catalogue. Notifies once.
    void resetForUserChange();

    // Persisted switches: the setter keeps the value and writes it to the preferences store;
    // a failed write is not reported and the value stays for this process.
    bool isPrivacyModeEnabled() const { return isPrivacyModeEnabled_; }
    void setIsPrivacyModeEnabled(bool value);
    bool maskingEnabled() const { return maskingEnabled_; }
    void setMaskingEnabled(bool value);

    void addToSelectedPlatforms(const QString& name);
    // Removes the first occurrence only; an absent name changes nothing.
    void removeFromSelectedPlatforms(const QString& name);
    // Replaces the entry at index with change(entry). Throws std::out_of_range for an index
    // outside 0..15 without calling change or changing anything.
    void updateSelectedModelsAtIndex(int index, const std::function<QString(const QString&)>& change);

    // Back to the state of a fresh process (tests only).
    void resetToDefaultsForTests();

    // Fields, in the product's declaration order.
    solvane::Preferences* preferences = nullptr;
    QStringList selectedPlatforms;
    QStringList selectedModels = defaultSelectedModels();
    QList<WorkspaceWindow> workspaceWindows;
    QStringList zdrModelIds;
    std::vector<nlohmann::json> aiModelList; // entries of the catalogue's "data" array
    qint64 currentChatId = 0; // chat ids are milliseconds since the epoch
    // First the key vault received at log-in, then the decrypted session key. Never stored.
    QString apiKey;
    QString& sessionKey = apiKey;
    int activePlatformIndex = 0;
    int lastPromptId = 0;
    double windowWidth = 600.0;
    bool memoryEnabled = false;
    QString aboutMe;
    int currentProjectId = 0;

signals:
    void changed();

private:
    FFAppState();
    ~FFAppState() override;

    bool isPrivacyModeEnabled_ = false;
    bool maskingEnabled_ = false;
};
