#pragma once
// A figure tile of the settings page: a label in the secondary text colour above a value in
// the accent colour.

#include "flutter_flow/ui/flutter_flow_model.h"

#include <QWidget>

#include <memory>

class FFLabel;

class ProfileStatModel : public FlutterFlowModel {};

class ProfileStatWidget : public QWidget {
    Q_OBJECT
public:
    // An empty label shows "API Requests (30d)", an empty value "142.8k".
    ProfileStatWidget(const QString& label, const QString& value, QWidget* parent = nullptr);
    ~ProfileStatWidget() override;

    void setLabel(const QString& label);
    void setValue(const QString& value);
    QString shownLabel() const;
    QString shownValue() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<ProfileStatModel> model_;
    FFLabel* label_;
    FFLabel* value_;
};
