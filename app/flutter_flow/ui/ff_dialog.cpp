/*
 * Builds centred dialog layers and the two-button confirmation dialog. openFFDialog hands content
 * to FFLayer::open with centred placement. openConfirmDialog builds an FFConfirmDialog, opens it
 * that way and gives the layer's frame the text as its accessible description. showConfirmDialog
 * awaits that layer and turns the answer into a bool. The dialog's buttons close their own layer
 * through FFLayer::closeOf with false or true, and the dialog re-reads its button options on each
 * theme change.
 */
#include "flutter_flow/ui/ff_dialog.h"

#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The width the confirmation dialog asks for; its height follows from the wrapped labels at this
// width.
constexpr int kConfirmWidth = 400;
constexpr int kPadding = 24;
constexpr double kCornerRadius = 16;

// Both buttons share these flat, transparent options in the theme's primary colour. They are built
// from the current theme on each call, so applyTheme calls this again after a theme change.
FFButtonOptions confirmButtonOptions() {
    const auto theme = FlutterFlowTheme::of();
    FFButtonOptions options;
    options.textStyle = theme->titleSmall().override({.color = theme->primary()});
    options.height = 40;
    options.padding = EdgeInsets::symmetric(12, 0);
    options.color = Qt::transparent;
    options.borderRadius = BorderRadius::circular(8);
    return options;
}

// A close with no value gives an empty optional, which becomes false, so only an explicit true
// accepts.
QCoro::Task<bool> confirmAnswer(FFLayer* layer) {
    const std::optional<bool> answer = co_await awaitLayerAnswer<bool>(layer);
    co_return answer.value_or(false);
}

} // namespace

FFLayer* openFFDialog(QWidget* context, QWidget* content, const QString& title) {
    FFLayerOptions options;
    options.placement = FFLayerPlacement::centered;
    options.title = title;
    return FFLayer::open(context, content, std::move(options));
}

FFConfirmDialog::FFConfirmDialog(const QString& title, const QString& text, const QString& refuseLabel,
                                 const QString& acceptLabel, QWidget* parent)
    : QWidget(parent)
    , title_(new FFLabel([](const FlutterFlowTheme& theme) { return theme.headlineSmall(); },
                         [](const FlutterFlowTheme& theme) { return theme.primaryText(); }, this))
    , text_(new FFLabel([](const FlutterFlowTheme& theme) { return theme.bodyMedium(); },
                        [](const FlutterFlowTheme& theme) { return theme.secondaryText(); }, this)) {
    setObjectName(QStringLiteral("ffConfirmDialog"));
    // answerWith(false) and answerWith(true) each give a button handler that closes the layer
    // holding this dialog with that fixed value.
    const auto answerWith = [this](bool value) {
        return [this, value]() -> QCoro::Task<> {
            FFLayer::closeOf(this, value);
            co_return;
        };
    };
    // Refuse comes first and accept second, matching the false-then-true order of the buttons in
    // the row.
    refuse_ = new FFButtonWidget(refuseLabel, answerWith(false), confirmButtonOptions(), nullptr, this);
    accept_ = new FFButtonWidget(acceptLabel, answerWith(true), confirmButtonOptions(), nullptr, this);
    refuse_->setObjectName(QStringLiteral("ffConfirmRefuse"));
    accept_->setObjectName(QStringLiteral("ffConfirmAccept"));

    title_->setText(title);
    text_->setText(text);
    // Word wrap makes the labels' height depend on the width, which sizeHint relies on through
    // heightForWidth.
    title_->setWordWrap(true);
    text_->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(16);
    layout->addWidget(title_);
    layout->addWidget(text_);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1); // the buttons sit at the end side
    buttons->addWidget(refuse_);
    buttons->addWidget(accept_);
    layout->addLayout(buttons);
    // The buttons' options and the painted background come from the theme, so both are renewed
    // when it changes.
    solvane::onThemeChange(this, [this] { applyTheme(); });
}

// Asks for a fixed width and the height the layout needs at that width, e.g. title and text
// wrapped to 400 px minus 24 px of padding on each side.
QSize FFConfirmDialog::sizeHint() const {
    return {kConfirmWidth, heightForWidth(kConfirmWidth)};
}

void FFConfirmDialog::applyTheme() {
    refuse_->setOptions(confirmButtonOptions());
    accept_->setOptions(confirmButtonOptions());
    update();
}

// Paints only a rounded box in the secondary background with no border; the layer frame itself is
// transparent, so this box is what shows.
void FFConfirmDialog::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintRoundedBox(painter, QRectF(rect()), BorderRadius::circular(kCornerRadius),
                    FlutterFlowTheme::of()->secondaryBackground(), std::nullopt);
}

FFLayer* openConfirmDialog(QWidget* context, const QString& title, const QString& text,
                           const QString& refuseLabel, const QString& acceptLabel) {
    // Created without a parent: openFFDialog takes it over.
    auto* dialog = new FFConfirmDialog(title, text, refuseLabel, acceptLabel);
    FFLayer* layer = openFFDialog(context, dialog, title);
    // When no layer comes back there is no frame to describe, and the null is passed on.
    if (layer) {
        layer->frame()->setAccessibleDescription(text);
    }
    return layer;
}

// The dialog opens at the moment of the call; the returned task only waits for its answer.
QCoro::Task<bool> showConfirmDialog(QWidget* context, const QString& title, const QString& text,
                                    const QString& refuseLabel, const QString& acceptLabel) {
    return confirmAnswer(openConfirmDialog(context, title, text, refuseLabel, acceptLabel));
}
