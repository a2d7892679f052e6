#pragma once

#include "flutter_flow/ui/flutter_flow_model.h"

// The account gate's page model; the gate keeps nothing between visits.
class AuthGateModel : public FlutterFlowModel {};
