/*
 * Draws a bordered row with an icon and a word-wrapped label. setLabel() swaps an empty label for
 * "Dashboard", keeps the accessible name equal to the shown text, and caps the height at two
 * lines. paintEvent draws only the orange frame and leaves the fill to the parent.
 */
#include "components/manageapikeys/manageapikeys_widget.h"

#include "flutter_flow/ui/ff_label.h"

#include <QHBoxLayout>
#include <QPainter>

ManageapikeysWidget::ManageapikeysWidget(FFIconData icon, const QString& label, QWidget* parent)
    : QWidget(parent) {
    model_ = createModel<ManageapikeysModel>(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    // The icon has no colour of its own.
    row->addWidget(new FFIconWidget(FFIcon{icon, 20, std::nullopt}), 0, Qt::AlignVCenter);
    label_ = new FFLabel([](const FlutterFlowTheme& t) { return t.bodyMedium(); });
    label_->setWordWrap(true);
    row->addWidget(label_, 1, Qt::AlignVCenter);
    setMinimumHeight(40);
    setLabel(label);
}

ManageapikeysWidget::~ManageapikeysWidget() {
    model_->maybeDispose();
}

void ManageapikeysWidget::setLabel(const QString& label) {
    label_->setText(label.isEmpty() ? QStringLiteral("Dashboard") : label);
    // Read back from the label, so an empty input gives "Dashboard" here too.
    label_->setAccessibleName(label_->text());
    // At most two lines; a longer label is cut at the second.
    label_->setMaximumHeight(label_->fontMetrics().lineSpacing() * 2);
}

QString ManageapikeysWidget::shownLabel() const {
    return label_->text();
}

void ManageapikeysWidget::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(kFrameColor), 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset keeps the 1-pixel frame from being clipped at the widget edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}
