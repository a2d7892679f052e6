#pragma once
// The "Save" button-look component: a box with the label "Save" in one of five looks and three
// sizes. It handles no taps: the screen that shows it wraps it in its own tap area.

#include "components/button5/button5_model.h"
#include "flutter_flow/ui/ff_label_box.h"

#include <memory>

class Button5Widget : public FFLabelBox {
    Q_OBJECT
public:
    // `variant`: "primary", "secondary", "outline", "ghost" or "destructive" (empty or any
    // other text looks like "primary"); `size`: "small", "large" (also for the empty text) or
    // any other text for the middle size.
    explicit Button5Widget(QString variant = {}, QString size = {}, QWidget* parent = nullptr);
    ~Button5Widget() override;

    static FFLabelBoxLook lookFor(const QString& variant, const QString& size);

private:
    std::shared_ptr<Button5Model> model_;
};
