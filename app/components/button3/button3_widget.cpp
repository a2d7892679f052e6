/*
 * Draws a fixed green rounded box with a centred "Save" label in the theme's on-primary colour.
 * The constructor arguments are ignored. The size hint is derived from the label width plus the
 * layout's side margins.
 */
#include "components/button3/button3_widget.h"

#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {
const QColor kSaveGreen = QColor::fromRgba(0xFF1FA31C);
}

Button3Widget::Button3Widget(const QString& label, const QString& variant, const QString& size,
                             QWidget* parent)
    : QWidget(parent) {
    Q_UNUSED(label);
    Q_UNUSED(variant);
    Q_UNUSED(size);
    model_ = createModel<Button3Model>(this);
    auto* row = new QHBoxLayout(this);
    // The 24 px side margins on each side are the 48 px added in sizeHint.
    row->setContentsMargins(24, 0, 24, 0);
    label_ = new FFLabel([](const FlutterFlowTheme& t) { return t.titleSmall(); },
                         [](const FlutterFlowTheme& t) { return t.onPrimary(); });
    label_->setText(QStringLiteral("Save"));
    label_->setAlignment(Qt::AlignCenter);
    row->addWidget(label_);
}

Button3Widget::~Button3Widget() {
    model_->maybeDispose();
}

QString Button3Widget::shownLabel() const {
    return label_->text();
}

QSize Button3Widget::sizeHint() const {
    // Width is the label plus 48, but never below 120: a 60 px label gives 120, a 100 px label
    // gives 148. Height is always 48.
    return {qMax(120, label_->sizeHint().width() + 48), 48};
}

void Button3Widget::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The box fills the whole widget with a 12 px corner radius.
    paintRoundedBox(painter, QRectF(rect()), BorderRadius::circular(12), kSaveGreen, std::nullopt);
}
