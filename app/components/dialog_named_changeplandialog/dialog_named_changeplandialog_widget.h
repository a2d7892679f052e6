#pragma once
// The plan-change dialog: the six corporate plans as columns, monthly and yearly as rows, and
// "Save", which asks the backend to change the company's plan. A plan button (ButtonWidget) and
// the dialog's two button-look components (ButtonCopyWidget) are drawn here too.

#include "flutter_flow/ui/ff_label_box.h"
#include "flutter_flow/ui/flutter_flow_model.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <array>

class FFTapArea;

class ButtonModel : public FlutterFlowModel {};
class ButtonCopyModel : public FlutterFlowModel {};

// A plan button: a square box with a thin border and its label centred on one line, filled
// grey while its value is the chosen one.
class ButtonWidget : public FFLabelBox {
    Q_OBJECT
public:
    ButtonWidget(QString label, QString value, QString selectedValue, QWidget* parent = nullptr);
    void setSelectedValue(const QString& selectedValue);
    bool isSelected() const { return value_ == selectedValue_; }

private:
    QString value_;
    QString selectedValue_;
};

// The same box as a button look by `variant`: "primary" green, every other variant on the
// secondary background, each with its own label colour.
class ButtonCopyWidget : public FFLabelBox {
    Q_OBJECT
public:
    ButtonCopyWidget(QString label, QString variant, QWidget* parent = nullptr);
};

class DialogNamedChangeplandialogModel : public FlutterFlowModel {
public:
    QString selectedPlanKey = QStringLiteral("none");
    bool isAnnual = false;
    QString selectedVariantKey = QStringLiteral("none");
    std::array<std::shared_ptr<ButtonModel>, 12> buttonModels;
    std::shared_ptr<ButtonCopyModel> buttonCopyModel1, buttonCopyModel2;

protected:
    void initState(QWidget*) override;
    void dispose() override;
};

class DialogNamedChangeplandialogWidget : public QWidget {
    Q_OBJECT
public:
    explicit DialogNamedChangeplandialogWidget(QWidget* parent = nullptr);
    ~DialogNamedChangeplandialogWidget() override;

    DialogNamedChangeplandialogModel& model() const { return *model_; }
    // A tap on the plan button of the catalogue's plan `index` in the monthly or yearly row.
    void choose(int index, bool annual);
    QCoro::Task<> save();
    bool saving() const { return saving_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<DialogNamedChangeplandialogModel> model_;
    std::array<ButtonWidget*, 12> buttons_{};
    bool saving_ = false;
};
