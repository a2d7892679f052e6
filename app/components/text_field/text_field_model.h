#pragma once
// The search field's state: its text controller (the line edit, owned by the field).

#include "flutter_flow/ui/flutter_flow_model.h"

#include <QLineEdit>
#include <QPointer>

class TextFieldModel : public FlutterFlowModel {
public:
    QPointer<QLineEdit> textController;

    QString text() const { return textController ? textController->text() : QString(); }

protected:
    void dispose() override { textController.clear(); }
};
