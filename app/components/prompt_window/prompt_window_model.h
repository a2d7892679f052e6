#pragma once
// The state of one answer window that outlives its redraws: which exchange it shows and the
// result of the last copy.

#include "flutter_flow/ui/flutter_flow_model.h"

class PromptWindowModel : public FlutterFlowModel {
public:
    int exchangeIndex = 0; // 0: the newest exchange
    bool copied = false;
};
