/*
 * A dense search field built around an FFTextField: an outlined, regular-size box with a leading
 * icon, a clear button and a hint looked up by its text-table id. The constructor links the
 * model's text controller to the field's line edit and forwards the field's textChanged signal. A
 * language-change hook sets the hint and the spoken field name again on each change. The
 * destructor hands the model to maybeDispose.
 */
#include "components/text_field/text_field_widget.h"

#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_text_field.h"

#include <QLineEdit>
#include <QVBoxLayout>

TextFieldWidget::TextFieldWidget(FFIcon icon, QString hintTextId, QWidget* parent)
    : QWidget(parent)
    , model_(createModel<TextFieldModel>(this))
    , hintTextId_(std::move(hintTextId))
    , field_(new FFTextField(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field_);
    field_->setVariant(FFFieldVariant::outlined);
    field_->setSize(FFFieldSize::regular);
    field_->setLeadingIcon(icon);
    // The hint id also serves as the line edit's object name, so the field is named by the same id
    // as its hint.
    field_->lineEdit()->setObjectName(hintTextId_);
    field_->setClearButton(true);
    // A model that already holds a controller keeps it; only a model without one is pointed at
    // this field's line edit.
    if (!model_->textController) {
        model_->textController = field_->lineEdit();
    }
    // Focus given to this widget goes to the inner field, so the page can focus the search without
    // reaching into it.
    setFocusProxy(field_);
    connect(field_, &FFTextField::textChanged, this, &TextFieldWidget::textChanged);
    // Hint and accessible name are both tied to the language, so both are set inside the hook that
    // runs on each language change.
    solvane::onLanguageChange(this, [this] {
        field_->setHint(FFLocalizations::of().getText(hintTextId_));
        // The search icon is its only label: named by what it searches.
        field_->setAccessibleFieldName(FFLocalizations::currentLocale().languageCode == QLatin1String("ar")
                                           ? QStringLiteral("البحث في المحادثات")
                                           : QStringLiteral("Search chats"));
    });
}

TextFieldWidget::~TextFieldWidget() {
    model_->maybeDispose();
}
