#pragma once
// The workspace page's state: the send in progress, the attachments of the next send, the
// sidebar, the catalogue answer, the Hushguard switch, one model per platform tile, the prompt
// field and the last results of the send's cloud calls.

#include "backend/api_requests/api_manager.h"
#include "backend/custom_cloud_functions/cloud_function_call_responses.h"
#include "components/ai_platform_box/ai_platform_box_model.h"
#include "components/new_session/new_session_model.h"
#include "flutter_flow/flutter_flow_util.h"
#include "flutter_flow/ui/flutter_flow_model.h"

#include <QList>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <array>
#include <memory>
#include <optional>

class MultiPromptWorkspaceModel : public FlutterFlowModel {
public:
    static inline const QString kIdle = QStringLiteral("idle");
    static inline const QString kThinking = QStringLiteral("thinking");

    // "thinking" while a send is starting, else "idle".
    QString sendStatus = kIdle;
    // The attachments of the next send, in the order attached.
    QList<FFUploadedFile> uploadedFilePath;
    // The running send's saved attachment paths, one a line, and its prompt as taken.
    QString mediaPathsText;
    QString capturedPrompt;
    bool sidebarExpanded = false;
    // As loadProfileProjects gives them: "id", "name", "chats" (maps "id", "title") and more.
    QList<QVariantMap> sidebarProjects;
    std::optional<solvane::ApiCallResponse> modelsResponse;
    // The New Session button's model.
    std::shared_ptr<NewSessionModel> newSessionModel;
    bool privacySwitchValue = false;
    // One model per platform tile, in slot order.
    std::shared_ptr<AIPlatformBoxModel> claudeModel, geminiModel, chatGptModel, grokModel, perplexityModel,
        metaAIModel, deepSeekModel, qwenModel, kimiModel, mistralModel, miniMaxModel, miMoModel, copilotModel,
        glmModel, nemotronModel, cohereModel;
    // The files of the last completed file-dialog selection.
    QList<FFUploadedFile> lastUploadBatch;
    // The prompt field's editor, which holds its text and keyboard focus; the page owns it.
    QPointer<QPlainTextEdit> promptController;
    std::optional<solvane::GetMyCompanyVaultCloudFunctionCallResponse> companyVaultResponse;
    std::optional<solvane::MintProvisionedKeyCloudFunctionCallResponse> mintKeyResponse;
    std::optional<solvane::GetDecryptedSessionKeyCloudFunctionCallResponse> sessionKeyResponse;

    // The tile models in slot order.
    std::array<std::shared_ptr<AIPlatformBoxModel>, 16> tileModels() const;

    // Removes the first attachment equal to `file` (same name, bytes buffer and original name).
    void removeFromUploadedFilePath(const FFUploadedFile& file);

protected:
    void initState(QWidget* context) override;
    void dispose() override;
};
