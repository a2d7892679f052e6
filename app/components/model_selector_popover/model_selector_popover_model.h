#pragma once

#include "flutter_flow/ui/flutter_flow_model.h"

// The model picker keeps nothing of its own: its rows come from the entries it is given and the
// app state.
class ModelSelectorPopoverModel : public FlutterFlowModel {};
