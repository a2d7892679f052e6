#pragma once

#include "flutter_flow/ui/flutter_flow_model.h"

// The "Save" button look keeps nothing of its own.
class Button5Model : public FlutterFlowModel {};
