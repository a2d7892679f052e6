/*
 * Builds the payment page's balance card: a label row with an "Active" pill, and below it the
 * amount. The amount sits inside an AuthUserStreamWidget, whose builder makes a fresh label each
 * time it is called, and balanceText formats the cached user document's balance for that label.
 * amountText reads back whatever label the stream widget currently holds.
 */
#include "components/balance_card/balance_card_widget.h"

#include "auth/auth_util.h"
#include "flutter_flow/flutter_flow_util.h"
#include "flutter_flow/ui/ff_label.h"
#include "solvane_auth_flow/auth_user_stream_widget.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

QString balanceText() {
    const auto& record = cachedUserRecord();
    // Without a cached record the amount is formatted from 0.0.
    return formatNumber(record ? record->balance() : 0.0, QStringLiteral("$"));
}

BalanceCardWidget::BalanceCardWidget(QWidget* parent)
    : FFPanel([](const FlutterFlowTheme& t) { return t.secondaryBackground(); }, 12, parent) {
    model_ = createModel<BalanceCardModel>(this);
    setBorder([](const FlutterFlowTheme& t) { return t.alternate(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(6);
    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    top->addWidget(FFLabel::fromId(
        QStringLiteral("yic0ldnu"), [](const FlutterFlowTheme& t) { return t.labelMedium(); },
        [](const FlutterFlowTheme& t) { return t.secondaryText(); }));
    top->addStretch(1);
    // The pill says "Active" whatever the account's state: it marks the credit as usable.
    auto* pill = new FFPanel(
        [](const FlutterFlowTheme& t) {
            QColor c = t.success();
            // The pill's fill is the success colour at 16% opacity, so the solid success-coloured
            // text stays readable on it.
            c.setAlphaF(0.16);
            return c;
        },
        10);
    auto* pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(10, 2, 10, 2);
    pillRow->addWidget(FFLabel::fromId(
        QStringLiteral("ytu4xkvj"), [](const FlutterFlowTheme& t) { return t.labelSmall(); },
        [](const FlutterFlowTheme& t) { return t.success(); }));
    top->addWidget(pill);
    column->addLayout(top);
    amount_ = new AuthUserStreamWidget([](QWidget* host) -> QWidget* {
        auto* label = FFLabel::fixed(
            balanceText(),
            [](const FlutterFlowTheme& t) { return t.headlineSmall().override({.fontWeight = 700}); }, {},
            host);
        label->setObjectName(QStringLiteral("balanceAmount"));
        // The accessible name is copied once, when the label is built; a later rebuild makes a new
        // label with a new name.
        label->setAccessibleName(label->text());
        return label;
    });
    column->addWidget(amount_);
}

QString BalanceCardWidget::amountText() const {
    // Gives an empty string when the stream widget's current content is not a QLabel.
    auto* label = qobject_cast<QLabel*>(amount_->content());
    return label ? label->text() : QString();
}
