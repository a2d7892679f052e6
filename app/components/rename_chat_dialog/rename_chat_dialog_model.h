#pragma once
// The rename dialog's state: its name field.

#include "flutter_flow/ui/flutter_flow_model.h"

#include <QLineEdit>
#include <QPointer>

class RenameChatDialogModel : public FlutterFlowModel {
public:
    // The field's text (and focus) live in its line edit, which the dialog owns.
    QPointer<QLineEdit> textController;

protected:
    void dispose() override { textController.clear(); }
};
