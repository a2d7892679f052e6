/*
 * Builds the two corporate plan cards: a bordered panel with the plan's name and details on the
 * left and a price over a per-month caption on the right. The Team card keeps its chosen tier in
 * CorpCardModel. A drop-down value of 0 to 2 goes through applyTier, which stores the tier,
 * refreshes the price label and calls the page's callback. The price label reads its text through
 * a source function built from the stored tier. The fixed-plan card only shows the three strings
 * it is given.
 */
#include "components/corp_card/corp_card_widget.h"

#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/flutter_flow_drop_down.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Text ids of the tier labels in drop-down order, so indexes 0, 1 and 2 match the TeamTier values.
const QStringList kTierTextIds = {QStringLiteral("3cvm0lfh"), QStringLiteral("ot6kd5jm"),
                                  QStringLiteral("blt2lf2u")};

FFThemeColor cardFill() {
    return [](const FlutterFlowTheme& t) { return t.secondaryBackground(); };
}

FFThemeTextStyle nameStyle() {
    return [](const FlutterFlowTheme& t) {
        return t.titleLarge().override({.color = t.secondary(), .fontWeight = 700});
    };
}

// The price column at the end of a card: the price above "per month".
QVBoxLayout* priceColumn(FFLabel* price, const QString& perMonthId) {
    auto* column = new QVBoxLayout();
    column->setSpacing(0);
    column->addWidget(price, 0, Qt::AlignTrailing);
    column->addWidget(FFLabel::fromId(
                          perMonthId, [](const FlutterFlowTheme& t) { return t.labelSmall(); },
                          [](const FlutterFlowTheme& t) { return t.secondaryText(); }),
                      0, Qt::AlignTrailing);
    return column;
}

FFThemeTextStyle priceStyle() {
    return [](const FlutterFlowTheme& t) { return t.headlineSmall().override({.fontWeight = 700}); };
}

} // namespace

solvane::CorporatePlan teamPlanOf(TeamTier tier) {
    // The tier's value is the catalogue index, e.g. sixToTen reads corporatePlans()[1]; the
    // catalogue needs at least three plans.
    return solvane::corporatePlans()[static_cast<size_t>(tier)];
}

CorpCardWidget::CorpCardWidget(QString title, std::function<void(TeamTier)> onTierChanged, QWidget* parent)
    : FFPanel(cardFill(), 12, parent)
    , onTierChanged_(std::move(onTierChanged)) {
    // Created first because the drop-down below takes the model's tier controller.
    model_ = createModel<CorpCardModel>(this);
    setBorder([](const FlutterFlowTheme& t) { return t.alternate(); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto* left = new QVBoxLayout();
    left->setSpacing(6);
    FFLabel* name = FFLabel::fixed(title, nameStyle());
    left->addWidget(name);

    FFDropDownOptions look;
    look.height = 36;
    // Room for the longest tier ("11-15 users") in both languages inside the toolkit padding.
    look.width = 176;
    look.icon = FFIcon{FFIconData{0xe5cf}, 24, std::nullopt};
    look.hintText = FFLocalizations::of().getText(QStringLiteral("5ukelgfv"));
    dropDown_ = new FlutterFlowDropDown<int>(
        model_->selectedTierController.get(), {0, 1, 2},
        [this](std::optional<int> value) {
            // An empty value or one outside 0 to 2 is ignored, so the stored tier never leaves the
            // enum's range.
            if (value && *value >= 0 && *value <= 2) {
                applyTier(static_cast<TeamTier>(*value));
            }
        },
        look);
    dropDown_->setObjectName(QStringLiteral("5ukelgfv"));
    // Named by the card's title above it, which labels it; the tier it shows is its value.
    dropDown_->setAccessibleName(title);
    // Makes the name label the drop-down's buddy, so the label's shortcut moves focus to the
    // drop-down.
    name->setBuddy(dropDown_);
    left->addWidget(dropDown_, 0, Qt::AlignLeading);
    row->addLayout(left, 1);
    price_ = FFLabel::fixed(QString(), priceStyle());
    row->addLayout(priceColumn(price_, QStringLiteral("hc7dix7h")));

    // The drop-down's labels are set only here, in kTierTextIds order, so they follow the
    // language.
    solvane::onLanguageChange(this, [this] {
        QStringList labels;
        for (const QString& id : kTierTextIds) {
            labels << FFLocalizations::of().getText(id);
        }
        dropDown_->setLabels(labels);
    });
    // Only the fill and text style are replaced from the current theme; width, height, icon and
    // hint stay as set above.
    solvane::onThemeChange(this, [this] {
        FFDropDownOptions options = dropDown_->options();
        const auto theme = FlutterFlowTheme::of();
        options.fillColor = theme->primaryBackground();
        options.textStyle = theme->bodyMedium();
        dropDown_->setOptions(options);
    });
    // The price is recomputed from the stored tier on every refresh; the default twoToFive shows
    // the first plan's monthly price.
    price_->setTextSource(
        [this] { return solvane::planCardPrice(teamPlanOf(model_->selectedTier).monthly); });
}

void CorpCardWidget::applyTier(TeamTier tier) {
    model_->selectedTier = tier;
    // Refreshed before the callback runs, so the callback already sees the new price through
    // priceText().
    price_->refresh();
    if (onTierChanged_) {
        onTierChanged_(tier);
    }
}

QString CorpCardWidget::priceText() const {
    return price_->text();
}

CorpCardFULLWidget::CorpCardFULLWidget(QString planName, QString usersRange, QString priceLabel,
                                       QWidget* parent)
    : FFPanel(cardFill(), 12, parent) {
    model_ = createModel<CorpCardFULLModel>(this);
    setBorder([](const FlutterFlowTheme& t) { return t.alternate(); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto* left = new QVBoxLayout();
    left->setSpacing(6);
    left->addWidget(FFLabel::fixed(planName, nameStyle()));
    left->addWidget(FFLabel::fixed(
        usersRange, [](const FlutterFlowTheme& t) { return t.bodyMedium(); },
        [](const FlutterFlowTheme& t) { return t.secondaryText(); }));
    row->addLayout(left, 1);
    // The fixed card's price and caption are plain text and do not change with any tier.
    row->addLayout(priceColumn(FFLabel::fixed(priceLabel, priceStyle()), QStringLiteral("zn58urpi")));
}
