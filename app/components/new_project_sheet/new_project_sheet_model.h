#pragma once
// The New project sheet's state: the models of its name field and of its Save button.

#include "components/button5/button5_model.h"
#include "components/text_field4/text_field4_model.h"
#include "flutter_flow/ui/flutter_flow_model.h"

#include <memory>

class NewProjectSheetModel : public FlutterFlowModel {
public:
    std::shared_ptr<TextField4Model> textFieldModel;
    std::shared_ptr<Button5Model> buttonModel;

protected:
    void initState(QWidget* context) override {
        Q_UNUSED(context);
        textFieldModel = std::make_shared<TextField4Model>();
        buttonModel = std::make_shared<Button5Model>();
    }
    void dispose() override {
        if (textFieldModel) {
            textFieldModel->disposeModel();
        }
        if (buttonModel) {
            buttonModel->disposeModel();
        }
    }
};
