#pragma once
// The state a history card keeps between its redraws.

#include "flutter_flow/ui/flutter_flow_model.h"

#include <QString>

#include <optional>

class HistoryCardModel : public FlutterFlowModel {
public:
    // What the last export returned: the chat's export folder, or the empty text after a
    // failed export; none before the first export.
    std::optional<QString> lastExportFolder;
};
