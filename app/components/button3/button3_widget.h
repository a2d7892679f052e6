#pragma once
// The green "Save" box of the project sheets. It shows "Save" whatever label it is given and has
// no tap handling of its own: the sheet wraps it in a tap area. Button4Widget is the same
// component under the name the rename sheet uses.

#include "flutter_flow/ui/flutter_flow_model.h"

#include <QWidget>

#include <memory>

class FFLabel;

class Button3Model : public FlutterFlowModel {};
using Button4Model = Button3Model;

class Button3Widget : public QWidget {
    Q_OBJECT
public:
    // `label`, `variant` and `size` are accepted as the sheets pass them; the look is fixed.
    Button3Widget(const QString& label, const QString& variant, const QString& size,
                  QWidget* parent = nullptr);
    ~Button3Widget() override;
    QString shownLabel() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<Button3Model> model_;
    FFLabel* label_;
};
using Button4Widget = Button3Widget;
