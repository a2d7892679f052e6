/*
 * One-line fields for the project sheets. The public TextField2Widget constructor picks a hint and
 * a look, then hands off to a protected constructor that builds the box and links the model to it.
 * TextField3Widget uses that same protected constructor with a leading icon and a fixed hint, then
 * forces the outlined look.
 */
#include "components/text_field2/text_field2_widget.h"

#include "flutter_flow/ui/ff_text_field.h"

#include <QVBoxLayout>

TextField2Widget::TextField2Widget(const QString& hint, const QString& initialText, const QString& variant,
                                   QWidget* parent)
    : TextField2Widget(createModel<TextField2Model>(parent),
                       hint.isEmpty() ? QStringLiteral("Write the fact") : hint, initialText, nullptr,
                       parent) {
    // The look is set after the shared constructor because that constructor sets none; an
    // unrecognised variant text falls back as the header describes.
    field_->setVariant(fieldVariantFromText(variant, FFFieldVariant::filled));
}

TextField2Widget::TextField2Widget(std::shared_ptr<TextField2Model> model, const QString& hint,
                                   const QString& initialText, FFIcon* leadingIcon, QWidget* parent)
    : QWidget(parent)
    , model_(std::move(model)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The field is created without a parent; adding it to the layout below makes this widget its
    // parent.
    field_ = new FFTextField();
    field_->setSize(FFFieldSize::regular); // a box about 40 high
    field_->setFocusBorder(false);
    field_->setHint(hint);
    if (leadingIcon) {
        field_->setLeadingIcon(*leadingIcon);
    }
    column->addWidget(field_);
    // The first text is taken once per model; a field built again keeps what was typed.
    field_->setText(model_->textController ? model_->textController->text() : initialText);
    // The model now points at this field's line edit, replacing any line edit from an earlier
    // build, which is how the next build finds the typed text.
    model_->textController = field_->lineEdit();
}

TextField2Widget::~TextField2Widget() {
    model_->maybeDispose();
}

TextField3Widget::TextField3Widget(FFIcon leadingIcon, const QString& label, const QString& initialText,
                                   const QString& variant, QWidget* parent)
    : TextField2Widget(createModel<TextField3Model>(parent), QStringLiteral("Project name"), initialText,
                       &leadingIcon, parent) {
    // Both are accepted only for the call's shape; the hint is fixed and the look is forced below.
    Q_UNUSED(label);
    Q_UNUSED(variant);
    // The protected constructor sets no variant, so without this line the box would keep the
    // field's default look.
    field()->setVariant(FFFieldVariant::outlined);
}
