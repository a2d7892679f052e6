/*
 * A labelled one-line field limited to kMaxLength characters. The constructor sets the look from a
 * variant text; only the outlined look gets a fixed border colour. It also installs theme-based
 * label and text styles and gives the model its editor. The label is applied in retranslate, which
 * runs on each language change and after setLabel; an empty label shows the localized text behind
 * kNameLabelId.
 */
#include "components/text_field4/text_field4_widget.h"

#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_text_field.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace {

constexpr QRgb kOutline = 0xFF2E3450;
// Used twice: as the text-table id of the default label and as the line edit's object name when no
// label is given.
const QString kNameLabelId = QStringLiteral("97jz1en2");

} // namespace

TextField4Widget::TextField4Widget(QString label, QString initialText, QString variant, QWidget* parent)
    : QWidget(parent)
    , model_(createModel<TextField4Model>(this))
    , label_(std::move(label))
    , field_(new FFTextField(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field_);

    const FFFieldVariant look = fieldVariantFromText(variant, FFFieldVariant::filled);
    field_->setVariant(look);
    if (look == FFFieldVariant::outlined) {
        // Only the outlined look has a frame to colour; the filled and ghost looks keep their own
        // borders.
        field_->setBorderColor(fixedColor(QColor::fromRgba(kOutline)));
    }
    field_->setSize(FFFieldSize::regular);
    field_->setLabelStyle([](const FlutterFlowTheme& t) {
        return t.labelMedium().override({.color = t.primaryText(), .lineHeight = 1.4});
    });
    field_->setTextStyle(
        [](const FlutterFlowTheme& t) { return t.bodyMedium().override({.color = t.primaryText()}); });
    // The limit also applies to initialText when it is set just below.
    field_->setMaxLength(kMaxLength);
    if (label_.isEmpty()) {
        // The object name is set only here, so a later setLabel never changes it.
        field_->lineEdit()->setObjectName(kNameLabelId);
    }
    // initialText is used only the first time a model gets an editor; a model that already has one
    // keeps its editor and text.
    if (!model_->textController) {
        field_->setText(initialText);
        model_->textController = field_->lineEdit();
    }
    solvane::onLanguageChange(this, [this] { retranslate(); });
}

TextField4Widget::~TextField4Widget() {
    model_->maybeDispose();
}

QString TextField4Widget::text() const {
    return field_->text();
}

void TextField4Widget::setLabel(const QString& label) {
    label_ = label;
    retranslate();
}

void TextField4Widget::retranslate() {
    // A caller's label is shown as given and is never translated; only the default comes from the
    // text table.
    field_->setLabel(label_.isEmpty() ? FFLocalizations::of().getText(kNameLabelId) : label_);
}
