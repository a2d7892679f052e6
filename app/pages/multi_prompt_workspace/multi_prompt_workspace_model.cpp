/*
 * Holds the workspace page's per-platform tile models, creating all sixteen in initState and
 * disposing them with the New Session model in dispose. tileModels hands them out in slot order
 * for the page to pair with its platform names. The attachment list is edited only through
 * removeFromUploadedFilePath here.
 */
#include "pages/multi_prompt_workspace/multi_prompt_workspace_model.h"

// Element i must stay the model of slot i, since the page pairs it with platform name i; entries
// are null before initState.
std::array<std::shared_ptr<AIPlatformBoxModel>, 16> MultiPromptWorkspaceModel::tileModels() const {
    return {claudeModel,   geminiModel, chatGptModel,  grokModel,    perplexityModel, metaAIModel,
            deepSeekModel, qwenModel,   kimiModel,     mistralModel, miniMaxModel,    miMoModel,
            copilotModel,  glmModel,    nemotronModel, cohereModel};
}

void MultiPromptWorkspaceModel::removeFromUploadedFilePath(const FFUploadedFile& file) {
    // Found with FFUploadedFile's equality; only the first match goes, so a file attached twice
    // keeps its other copy.
    const qsizetype at = uploadedFilePath.indexOf(file);
    if (at >= 0) {
        uploadedFilePath.removeAt(at);
    }
}

void MultiPromptWorkspaceModel::initState(QWidget* context) {
    Q_UNUSED(context);
    newSessionModel = std::make_shared<NewSessionModel>();
    // Addresses of the members, so each one is assigned in place.
    for (std::shared_ptr<AIPlatformBoxModel>* tile :
         {&claudeModel, &geminiModel, &chatGptModel, &grokModel, &perplexityModel, &metaAIModel,
          &deepSeekModel, &qwenModel, &kimiModel, &mistralModel, &miniMaxModel, &miMoModel, &copilotModel,
          &glmModel, &nemotronModel, &cohereModel}) {
        *tile = std::make_shared<AIPlatformBoxModel>();
    }
}

void MultiPromptWorkspaceModel::dispose() {
    // Models that were never created are skipped.
    if (newSessionModel) {
        newSessionModel->disposeModel();
    }
    for (const auto& tile : tileModels()) {
        if (tile) {
            tile->disposeModel();
        }
    }
}
