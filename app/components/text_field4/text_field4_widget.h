#pragma once
// A labelled one-line text field (at most 60 characters) in one of three looks: "filled",
// "ghost" or outlined.

#include "components/text_field4/text_field4_model.h"

#include <QWidget>

#include <memory>

class FFTextField;

class TextField4Widget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 60;

    // `label`: shown above the field, "Name" when empty; `initialText`: what the field starts
    // with when its model has no editor yet; `variant`: "filled" (also for the empty text),
    // "ghost", or any other text for the outlined look.
    explicit TextField4Widget(QString label = {}, QString initialText = {}, QString variant = {},
                              QWidget* parent = nullptr);
    ~TextField4Widget() override;

    FFTextField* field() const { return field_; }
    const std::shared_ptr<TextField4Model>& model() const { return model_; }
    QString text() const;
    // A new label (as after a change of language); empty shows "Name".
    void setLabel(const QString& label);

private:
    void retranslate();

    std::shared_ptr<TextField4Model> model_;
    QString label_;
    FFTextField* field_;
};
