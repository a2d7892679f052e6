/*
 * Builds the plan-change dialog: a grid with six plan columns, a monthly row and a yearly row of
 * plan buttons, then Cancel and Save. Each plan button sits in a checkable, exclusive tap area
 * named by its plan's variant key. A tap calls choose, which writes the plan key, period and
 * variant key into the model and pushes the variant key to all twelve buttons and their tap areas.
 * Save is a coroutine that sends the company's plan change; saving_ makes Cancel and further Saves
 * wait until the answer arrives. Success notifies and closes the layer; failure notifies with the
 * error and keeps the dialog open.
 */
#include "components/dialog_named_changeplandialog/dialog_named_changeplandialog_widget.h"

#include "auth/auth_util.h"
#include "auth/notice_sink.h"
#include "custom_code/actions/billing_actions.h"
#include "custom_code/functions/corporate_plans.h"
#include "flutter_flow/flutter_flow_util.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_layer.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_tap_area.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace solvane;

namespace {

constexpr QRgb kBorder = 0xFF2E3450;
constexpr QRgb kSelectedFill = 0xFFA9AEB0;
constexpr QRgb kPrimaryGreen = 0xFF1FA31C;

// The box both button components draw: square corners, a thin border, the label on one line.
FFLabelBoxLook boxLook(FFThemeColor fill, FFThemeColor label) {
    FFLabelBoxLook look;
    look.fill = std::move(fill);
    look.labelColor = std::move(label);
    look.textStyle = [](const FlutterFlowTheme& t) { return t.labelMedium().override({.lineHeight = 1.4}); };
    look.borderColor = fixedColor(QColor(kBorder));
    look.padding = EdgeInsets::symmetric(8, 8);
    return look;
}

QString fixedOr(const QString& label) {
    // An empty label shows a fixed placeholder price.
    return label.isEmpty() ? QStringLiteral("$145/mo") : label;
}

// The label of a plan button: "$1,799/mo", "$32,989/yr".
QString planButtonLabel(const CorporatePlan& plan, bool annual) {
    const QString amount = formatNumber(annual ? plan.annual : plan.monthly, QStringLiteral("$"));
    // Drops the formatted amount's last three characters before adding the period; e.g.
    // "$1,799.00" would become "$1,799" and then "$1,799/mo".
    return amount.left(amount.size() - 3) + (annual ? QStringLiteral("/yr") : QStringLiteral("/mo"));
}

// Column heading text ids, one per catalogue plan, in the same order as corporatePlans().
const QString kColumnIds[6] = {QStringLiteral("geg9j06u"), QStringLiteral("29gm2bwf"),
                               QStringLiteral("7ng7pl2y"), QStringLiteral("pfnhmplj"),
                               QStringLiteral("p41velh4"), QStringLiteral("mjxt72bu")};

void notify(const QString& text, const NoticeColors& colors = {}) {
    // With no notice sink set, the message is dropped without a trace.
    if (NoticeSink* sink = noticeSink()) {
        sink->showNotice(text, kDefaultNoticeDuration, colors);
    }
}

} // namespace

ButtonWidget::ButtonWidget(QString label, QString value, QString selectedValue, QWidget* parent)
    : FFLabelBox(fixedOr(label), {}, parent)
    , value_(std::move(value))
    , selectedValue_(std::move(selectedValue)) {
    // A price reads "$1,799/mo" in both languages; right to left it would turn into "mo/$1,799".
    setLayoutDirection(Qt::LeftToRight);
    setLook(boxLook(
        [this](const FlutterFlowTheme& t) {
            // The fill is chosen at paint time from isSelected, so setSelectedValue only has to
            // request a repaint.
            return isSelected() ? QColor(kSelectedFill) : t.secondaryBackground();
        },
        [](const FlutterFlowTheme& t) { return t.primaryText(); }));
}

void ButtonWidget::setSelectedValue(const QString& selectedValue) {
    selectedValue_ = selectedValue;
    update();
}

namespace {
FFThemeColor copyLabelColor(const QString& variant) {
    if (variant == QLatin1String("secondary")) {
        // The theme's on-secondary is white in the light theme, which the light fill would hide.
        return [](const FlutterFlowTheme& t) { return t.secondaryText(); };
    }
    // Empty text counts as "outline" here, taking the primary text colour.
    if (variant.isEmpty() || variant == QLatin1String("outline")) {
        return [](const FlutterFlowTheme& t) { return t.primaryText(); };
    }
    if (variant == QLatin1String("ghost")) {
        return fixedColor(QColor(kPrimaryGreen));
    }
    if (variant == QLatin1String("destructive")) {
        return fixedColor(Qt::white);
    }
    return [](const FlutterFlowTheme& t) { return t.onPrimary(); }; // "primary" and unknown variants
}
} // namespace

ButtonCopyWidget::ButtonCopyWidget(QString label, QString variant, QWidget* parent)
    : FFLabelBox(fixedOr(label), {}, parent) {
    // Only the exact text "primary" gets the green fill; every other variant, empty included, uses
    // the secondary background.
    const bool primary = variant == QLatin1String("primary");
    setLook(boxLook(primary ? fixedColor(QColor(kPrimaryGreen))
                            : FFThemeColor([](const FlutterFlowTheme& t) { return t.secondaryBackground(); }),
                    copyLabelColor(variant)));
    setMinimumWidth(96);
}

void DialogNamedChangeplandialogModel::initState(QWidget*) {
    // Creates all twelve button models and both copy models. dispose calls disposeModel on each
    // one, so it expects this to have run.
    for (auto& m : buttonModels) {
        m = std::make_shared<ButtonModel>();
    }
    buttonCopyModel1 = std::make_shared<ButtonCopyModel>();
    buttonCopyModel2 = std::make_shared<ButtonCopyModel>();
}

void DialogNamedChangeplandialogModel::dispose() {
    for (auto& m : buttonModels) {
        m->disposeModel();
    }
    buttonCopyModel1->disposeModel();
    buttonCopyModel2->disposeModel();
}

DialogNamedChangeplandialogWidget::DialogNamedChangeplandialogWidget(QWidget* parent)
    : QWidget(parent) {
    model_ = createModel<DialogNamedChangeplandialogModel>(this);
    setObjectName(QStringLiteral("DialogNamedChangeplandialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);
    column->addWidget(FFLabel::fromId(QStringLiteral("e40l9mf7"),
                                      [](const FlutterFlowTheme& t) { return t.headlineSmall(); }));

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    auto caption = [](const QString& id) {
        return FFLabel::fromId(
            id, [](const FlutterFlowTheme& t) { return t.labelMedium(); },
            [](const FlutterFlowTheme& t) { return t.secondaryText(); });
    };
    grid->addWidget(caption(QStringLiteral("xjzooeyy")), 0, 0);
    grid->addWidget(caption(QStringLiteral("i7rq16ay")), 1, 0);
    grid->addWidget(caption(QStringLiteral("qhik1hay")), 2, 0);
    // The catalogue is read once; the loop reads plans 0 to 5, so it must hold at least six.
    const auto plans = corporatePlans();
    // The tap callbacks hold a QPointer, so a tap or Save that arrives after the dialog is deleted
    // does nothing.
    QPointer<DialogNamedChangeplandialogWidget> self(this);
    for (int c = 0; c < 6; ++c) {
        auto* heading =
            FFLabel::fromId(kColumnIds[c], [](const FlutterFlowTheme& t) { return t.labelMedium(); });
        heading->setAlignment(Qt::AlignCenter);
        grid->addWidget(heading, 0, c + 1);
        for (int row = 0; row < 2; ++row) {
            const bool annual = row == 1;
            const CorporatePlan& plan = plans[static_cast<size_t>(c)];
            auto* button = new ButtonWidget(planButtonLabel(plan, annual), plan.variantKey(annual),
                                            model_->selectedVariantKey);
            // Index row*6+c: monthly buttons fill 0 to 5 and yearly ones 6 to 11, e.g. the yearly
            // button of column 2 is 8.
            buttons_[static_cast<size_t>(row * 6 + c)] = button;
            auto* tap = new FFTapArea(button);
            // The tap area's object name carries the variant key, which choose compares to decide
            // which area is checked.
            tap->setObjectName(plan.variantKey(annual));
            tap->setName(button->label());
            tap->setCheckable(true);
            tap->setExclusive(true);
            // The model starts with "none", so no tap area is checked until a plan is chosen.
            tap->setChecked(plan.variantKey(annual) == model_->selectedVariantKey);
            tap->setOnTap([self, c, annual] {
                if (self) {
                    self->choose(c, annual);
                }
            });
            grid->addWidget(tap, row + 1, c + 1);
        }
        grid->setColumnStretch(c + 1, 1);
    }
    column->addLayout(grid);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    actions->addStretch(1);
    auto* cancel = new FFTapArea(new ButtonCopyWidget(QStringLiteral("Cancel"), QStringLiteral("secondary")));
    cancel->setObjectName(QStringLiteral("changePlanCancel"));
    cancel->setName(QStringLiteral("Cancel"));
    cancel->setOnTap([self] {
        // A plan change that is being sent finishes first: the answer tells whether it took.
        if (self && !self->saving_) {
            FFLayer::closeOf(self);
        }
    });
    auto* saveButton = new FFTapArea(new ButtonCopyWidget(QStringLiteral("Save"), QStringLiteral("primary")));
    saveButton->setObjectName(QStringLiteral("changePlanSave"));
    saveButton->setName(QStringLiteral("Save"));
    // The dialog is checked again before save is awaited, since it may have been deleted before
    // the tap ran.
    saveButton->setOnTapAsync([self]() -> QCoro::Task<> {
        if (self) {
            co_await self->save();
        }
    });
    actions->addWidget(cancel);
    actions->addWidget(saveButton);
    column->addLayout(actions);
    setMinimumWidth(760);
}

DialogNamedChangeplandialogWidget::~DialogNamedChangeplandialogWidget() {
    model_->maybeDispose();
}

void DialogNamedChangeplandialogWidget::choose(int index, bool annual) {
    const CorporatePlan& plan = corporatePlans()[static_cast<size_t>(index)];
    model_->selectedPlanKey = plan.planKey();
    model_->isAnnual = annual;
    model_->selectedVariantKey = plan.variantKey(annual);
    // Every button keeps its own copy of the selected value, so all twelve are updated on each
    // choice.
    for (ButtonWidget* button : buttons_) {
        button->setSelectedValue(model_->selectedVariantKey);
        // The tap area is found as the button's parent widget, which it became when the button was
        // wrapped above.
        if (auto* tap = qobject_cast<FFTapArea*>(button->parentWidget())) {
            tap->setChecked(tap->objectName() == model_->selectedVariantKey);
        }
    }
}

QCoro::Task<> DialogNamedChangeplandialogWidget::save() {
    // saving_ stays true for the whole await, so a second Save tap ends here.
    if (saving_) {
        co_return; // one change at a time
    }
    // The plan key stays "none" until a plan button has been tapped.
    if (model_->selectedPlanKey == QLatin1String("none")) {
        notify(QStringLiteral("Please select a plan."));
        co_return;
    }
    QPointer<DialogNamedChangeplandialogWidget> self(this);
    const auto& record = cachedUserRecord();
    // With no cached user record, the call is sent with an empty company id.
    const QString companyId = record ? record->companyId() : QString();
    saving_ = true;
    const StatusCallResult result =
        co_await callChangeCorporatePlan(companyId, model_->selectedPlanKey, model_->isAnnual);
    // The dialog can be deleted while the call is awaited; then none of its state is touched.
    if (!self) {
        co_return;
    }
    // Cleared before both outcomes, so after a failure Cancel and Save work again.
    saving_ = false;
    if (!result.succeeded) {
        // The dialog stays open with the choice made, so the person can try again or cancel.
        notify(QStringLiteral("The plan was not changed: ") + result.error, NoticeColors::error());
        co_return;
    }
    notify(QStringLiteral("Plan updated"));
    FFLayer::closeOf(this);
}

void DialogNamedChangeplandialogWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Rounds the panel's corners with radius 16 and fills it with the secondary background.
    path.addRoundedRect(QRectF(rect()), 16, 16);
    painter.fillPath(path, FlutterFlowTheme::of()->secondaryBackground());
}
