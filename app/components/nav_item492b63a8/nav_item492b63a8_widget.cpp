/*
 * Builds one sidebar row: a single-line bodyMedium label inside 12 px side margins, at least 40 px
 * tall. The model is created with the widget and released through maybeDispose in the destructor.
 */
#include "components/nav_item492b63a8/nav_item492b63a8_widget.h"

#include "flutter_flow/ui/ff_label.h"

#include <QHBoxLayout>

NavItem492b63a8Widget::NavItem492b63a8Widget(const QString& label, QWidget* parent)
    : QWidget(parent) {
    model_ = createModel<NavItem492b63a8Model>(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    label_ = new FFLabel([](const FlutterFlowTheme& t) { return t.bodyMedium(); });
    label_->setSingleLine(true);
    row->addWidget(label_, 1);
    setMinimumHeight(40);
    // Sets the text through setLabel, so the empty-label fallback and the accessible name apply
    // from the first paint, just as they do on later changes.
    setLabel(label);
}

NavItem492b63a8Widget::~NavItem492b63a8Widget() {
    model_->maybeDispose();
}

void NavItem492b63a8Widget::setLabel(const QString& label) {
    label_->setText(label.isEmpty() ? QStringLiteral("Dashboard") : label);
    label_->setAccessibleName(label_->text());
}

QString NavItem492b63a8Widget::shownLabel() const {
    return label_->text();
}
