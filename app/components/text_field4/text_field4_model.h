#pragma once
// The labelled field's state: its editor (text and keyboard focus live there).

#include "flutter_flow/ui/flutter_flow_model.h"

#include <QLineEdit>
#include <QPointer>

class TextField4Model : public FlutterFlowModel {
public:
    // The field's editor: the text controller and the focus node in one. The field that owns
    // the editor sets it when it starts; disposing the model lets go of it.
    QPointer<QLineEdit> textController;

protected:
    void dispose() override { textController.clear(); }
};
