#pragma once
// The settings page's "Log Out" face: the label button of the workspace (NewSessionWidget) under
// a model of its own. No tap handling: the page wraps it in a tap area.

#include "flutter_flow/ui/flutter_flow_model.h"

#include <QWidget>

#include <memory>

class NewSessionWidget;

class LogOutModel : public FlutterFlowModel {};

class LogOutWidget : public QWidget {
    Q_OBJECT
public:
    // An empty label shows "New Session".
    explicit LogOutWidget(const QString& label, QWidget* parent = nullptr);
    ~LogOutWidget() override;
    void setLabel(const QString& label);

private:
    std::shared_ptr<LogOutModel> model_;
    NewSessionWidget* face_;
};
