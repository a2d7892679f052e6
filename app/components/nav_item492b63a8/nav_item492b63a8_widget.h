#pragma once
// A row of the settings page's sidebar: its label on one line, cut with an ellipsis. No tap
// handling of its own: the page wraps it in a tap area.

#include "flutter_flow/ui/flutter_flow_model.h"

#include <QWidget>

#include <memory>

class FFLabel;

// Holds nothing; one per row so the page can hand it down.
class NavItem492b63a8Model : public FlutterFlowModel {};

class NavItem492b63a8Widget : public QWidget {
    Q_OBJECT
public:
    // An empty label shows "Dashboard".
    explicit NavItem492b63a8Widget(const QString& label, QWidget* parent = nullptr);
    ~NavItem492b63a8Widget() override;

    void setLabel(const QString& label);
    QString shownLabel() const;
    QSize sizeHint() const override { return {200, 40}; }

private:
    std::shared_ptr<NavItem492b63a8Model> model_;
    FFLabel* label_;
};
