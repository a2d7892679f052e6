/*
 * Builds the onboarding page's parts. A step node stacks a painted badge above its label; the
 * badge asks the node for its colour, check mark and number at every paint. Because of that,
 * setCurrentStep only has to store the step, restyle the label and repaint the badge. A feature
 * item is an icon followed by a wrapping label. The key input wraps an outlined, obscured
 * FFTextField whose visibility state and editor are mirrored into its model.
 */
#include "components/onboarding/onboarding_components.h"

#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr QRgb kDoneGreen = 0xFF00E676;
constexpr QRgb kCurrentBlue = 0xFF4791EC;
constexpr QRgb kAheadGrey = 0xFF9D9D9D;
} // namespace

// The badge keeps no state of its own and reads its node on each paint, so it always shows the
// node's current step.
class StepNodeWidget::Badge : public QWidget {
public:
    explicit Badge(StepNodeWidget* node)
        : QWidget(node)
        , node_(node) {
        setFixedSize(kBadgeSize, kBadgeSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(node_->badgeColor());
        painter.drawEllipse(rect());
        painter.setPen(Qt::white);
        const auto theme = FlutterFlowTheme::of();
        // A step below the current one shows a glyph from the Material Icons font; the current and
        // later steps show their number in bold.
        if (node_->showsCheckMark()) {
            QFont icons(QStringLiteral("Material Icons"));
            icons.setPixelSize(22);
            painter.setFont(icons);
            painter.drawText(rect(), Qt::AlignCenter, QString(QChar(0xe5ca)));
        } else {
            painter.setFont(theme->titleSmall().override({.fontWeight = 700}).toFont());
            painter.drawText(rect(), Qt::AlignCenter, QString::number(node_->stepIndex()));
        }
    }

private:
    StepNodeWidget* node_;
};

// Gives a card field the outlined variant, 12 px corners and the page colour as its fill.
void styleOnCard(FFTextField* field) {
    field->setVariant(FFFieldVariant::outlined);
    field->setCornerRadius(12);
    field->setFillColor([](const FlutterFlowTheme& t) { return t.primaryBackground(); });
}

StepNodeWidget::StepNodeWidget(QString labelTextId, int stepIndex, int currentStep, QWidget* parent)
    : QWidget(parent)
    , stepIndex_(stepIndex)
    , currentStep_(currentStep) {
    model_ = createModel<StepNodeModel>(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    badge_ = new Badge(this);
    column->addWidget(badge_, 0, Qt::AlignHCenter);
    // An empty label id falls back to a default translation key.
    const QString id = labelTextId.isEmpty() ? QStringLiteral("l93xkz3n") : labelTextId;
    label_ = FFLabel::fromId(id, [](const FlutterFlowTheme& t) { return t.labelMedium(); });
    column->addWidget(label_, 0, Qt::AlignHCenter);
    setFocusPolicy(Qt::NoFocus);
    // Nodes of one width, so the badges stand at even distances whatever their labels.
    setMinimumWidth(76);
    // Runs the same code as later step changes, so the first paint already has the right weight,
    // colour and badge.
    setCurrentStep(currentStep);
}

void StepNodeWidget::setCurrentStep(int currentStep) {
    currentStep_ = currentStep;
    // Only the exact current step gets the bold weight and the primary text colour; steps before
    // and after it both use the secondary text colour.
    const bool current = stepIndex_ == currentStep_;
    label_->setRole(
        [current](const FlutterFlowTheme& t) {
            return current ? t.labelMedium().override({.fontWeight = 700}) : t.labelMedium();
        },
        [current](const FlutterFlowTheme& t) { return current ? t.primaryText() : t.secondaryText(); });
    badge_->update();
}

QWidget* StepNodeWidget::badge() const {
    return badge_;
}

QColor StepNodeWidget::badgeColor() const {
    // The colour comes from comparing the index with the current step. For example, with
    // currentStep 2, step 1 is green, step 2 is blue and step 3 is grey.
    if (stepIndex_ < currentStep_) {
        return QColor(kDoneGreen);
    }
    return QColor(stepIndex_ == currentStep_ ? kCurrentBlue : kAheadGrey);
}

FeatureItemWidget::FeatureItemWidget(QString labelTextId, QWidget* parent)
    : QWidget(parent) {
    model_ = createModel<FeatureItemModel>(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new FFIconWidget(FFIcon{FFIconData{0xe86c}, 20, QColor(0xFFE99542)}));
    const QString id = labelTextId.isEmpty() ? QStringLiteral("5l8403i1") : labelTextId;
    auto* text = FFLabel::fromId(id, [](const FlutterFlowTheme& t) { return t.bodyMedium(); });
    text->setWordWrap(true);
    row->addWidget(text, 1);
}

ApiInputWidget::ApiInputWidget(QString labelTextId, QString hintTextId, QWidget* parent)
    : QWidget(parent) {
    model_ = createModel<ApiInputModel>(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    field_ = new FFTextField();
    styleOnCard(field_);
    // The field starts obscured because passwordVisibility starts false. From then on,
    // obscuredChanged keeps the model's flag in step with the toggle.
    field_->setObscured(!model_->passwordVisibility);
    field_->setVisibilityToggle(true);
    // The label key doubles as the editor's object name.
    field_->lineEdit()->setObjectName(labelTextId);
    // A key is pasted, not typed word by word: no completion or spelling help.
    field_->lineEdit()->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                            Qt::ImhNoAutoUppercase);
    connect(field_, &FFTextField::obscuredChanged, this,
            [this](bool obscured) { model_->passwordVisibility = !obscured; });
    // Label and hint are re-read from their keys on each language change. An empty label key falls
    // back to a default key; the hint key has no fallback.
    solvane::onLanguageChange(this, [this, labelTextId, hintTextId] {
        field_->setLabel(
            FFLocalizations::of().getText(labelTextId.isEmpty() ? QStringLiteral("pdtz9niw") : labelTextId));
        field_->setHint(FFLocalizations::of().getText(hintTextId));
    });
    // An editor the model already holds is kept. Otherwise the model points at this field's editor
    // through a QPointer, which becomes null if the editor is destroyed.
    if (!model_->textController) {
        model_->textController = field_->lineEdit();
    }
    column->addWidget(field_);
}
