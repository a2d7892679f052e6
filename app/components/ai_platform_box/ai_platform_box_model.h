#pragma once

#include "flutter_flow/ui/flutter_flow_model.h"

// A platform tile keeps nothing of its own: what it shows lives in the app state. The workspace
// page model owns one per slot and hands each tile its own.
class AIPlatformBoxModel : public FlutterFlowModel {};
