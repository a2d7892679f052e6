/*
 * Builds a stat tile: two single-line labels over a rounded page-coloured box that the widget
 * paints itself. setLabel and setValue substitute placeholder texts for empty input. They copy the
 * shown texts into the widget's accessible name and description, so assistive technology reads the
 * label as the name and the value as its detail.
 */
#include "components/profile_stat/profile_stat_widget.h"

#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QPainter>
#include <QVBoxLayout>

ProfileStatWidget::ProfileStatWidget(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent) {
    model_ = createModel<ProfileStatModel>(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(4);
    label_ = new FFLabel([](const FlutterFlowTheme& t) { return t.labelMedium(); },
                         [](const FlutterFlowTheme& t) { return t.secondaryText(); });
    label_->setSingleLine(true);
    value_ = new FFLabel([](const FlutterFlowTheme& t) { return t.headlineSmall(); },
                         [](const FlutterFlowTheme& t) { return t.secondary(); });
    value_->setSingleLine(true);
    column->addWidget(label_);
    column->addWidget(value_);
    // Goes through the setters so the fallbacks and accessible texts apply from the start.
    setLabel(label);
    setValue(value);
}

ProfileStatWidget::~ProfileStatWidget() {
    model_->maybeDispose();
}

void ProfileStatWidget::setLabel(const QString& label) {
    // The shown text, not the argument, becomes the accessible name, so an empty label still reads
    // the placeholder.
    label_->setText(label.isEmpty() ? QStringLiteral("API Requests (30d)") : label);
    setAccessibleName(label_->text());
}

void ProfileStatWidget::setValue(const QString& value) {
    value_->setText(value.isEmpty() ? QStringLiteral("142.8k") : value);
    setAccessibleDescription(value_->text());
}

QString ProfileStatWidget::shownLabel() const {
    return label_->text();
}

QString ProfileStatWidget::shownValue() const {
    return value_->text();
}

void ProfileStatWidget::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    const auto theme = FlutterFlowTheme::of();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Fills the whole widget with 12 px corners and passes no border (std::nullopt).
    paintRoundedBox(painter, QRectF(rect()), BorderRadius::circular(12), theme->primaryBackground(),
                    std::nullopt);
}
