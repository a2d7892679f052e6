#pragma once
// The face of the settings page's "Delete Account" control: an icon and a label on one line on
// a box in the theme's error colour. No tap handling of its own.

#include "flutter_flow/ui/flutter_flow_model.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QWidget>

#include <memory>

class FFLabel;

class DeleteAccountModel : public FlutterFlowModel {};

class DeleteAccountWidget : public QWidget {
    Q_OBJECT
public:
    // An empty label shows "New Session".
    DeleteAccountWidget(FFIcon icon, const QString& label, QWidget* parent = nullptr);
    ~DeleteAccountWidget() override;

    void setLabel(const QString& label);
    QString shownLabel() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<DeleteAccountModel> model_;
    FFIconWidget* icon_;
    FFLabel* label_;
};
