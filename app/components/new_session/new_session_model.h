#pragma once

#include "flutter_flow/ui/flutter_flow_model.h"

// The label button keeps nothing of its own; each page keeps one model per use and hands it
// down so that the page redraws the button with itself.
class NewSessionModel : public FlutterFlowModel {};
