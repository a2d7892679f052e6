#pragma once
// The chat history page's state: the starred filter, the search field's model and one model
// per history card, keyed by the chat id written in decimal.

#include "components/history_card/history_card_model.h"
#include "components/text_field/text_field_model.h"
#include "flutter_flow/ui/flutter_flow_model.h"

#include <memory>

class ChatHistoryModel : public FlutterFlowModel {
public:
    bool starredOnly = false;
    std::shared_ptr<TextFieldModel> textFieldModel;
    std::unique_ptr<FlutterFlowDynamicModels<HistoryCardModel>> historyCardModels;

protected:
    void initState(QWidget*) override {
        textFieldModel = std::make_shared<TextFieldModel>();
        historyCardModels = std::make_unique<FlutterFlowDynamicModels<HistoryCardModel>>(
            [] { return std::make_shared<HistoryCardModel>(); });
    }
    void dispose() override {
        if (textFieldModel) {
            textFieldModel->disposeModel();
        }
        if (historyCardModels) {
            historyCardModels->dispose();
        }
    }
};
