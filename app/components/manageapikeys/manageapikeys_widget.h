#pragma once
// The settings sidebar's "Manage Key" row: an icon and a label of at most two lines inside a
// thin rounded frame in the accent orange. No tap handling of its own: the page wraps it in a
// tap area.

#include "flutter_flow/ui/flutter_flow_model.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QWidget>

#include <memory>

class FFLabel;

// Holds nothing; the page hands it down.
class ManageapikeysModel : public FlutterFlowModel {};

class ManageapikeysWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kFrameColor = 0xFFE99542;

    // An empty label shows "Dashboard".
    ManageapikeysWidget(FFIconData icon, const QString& label, QWidget* parent = nullptr);
    ~ManageapikeysWidget() override;

    void setLabel(const QString& label);
    QString shownLabel() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<ManageapikeysModel> model_;
    FFLabel* label_;
};
