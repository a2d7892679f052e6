#pragma once
// The dense one-line search field of the chat history: a leading icon, no label, a hint while
// empty. The page reads its text from the model and listens to textChanged.

#include "components/text_field/text_field_model.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QWidget>

#include <memory>

class FFTextField;

class TextFieldWidget : public QWidget {
    Q_OBJECT
public:
    // `hintTextId`: the text-table id of the hint, which also names the field.
    TextFieldWidget(FFIcon icon, QString hintTextId, QWidget* parent = nullptr);
    ~TextFieldWidget() override;

    TextFieldModel& model() const { return *model_; }
    FFTextField* field() const { return field_; }

signals:
    void textChanged(const QString& text);

private:
    std::shared_ptr<TextFieldModel> model_;
    QString hintTextId_;
    FFTextField* field_;
};
