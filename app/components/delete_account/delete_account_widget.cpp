#include "components/delete_account/delete_account_widget.h"

#include "flutter_flow/ui/ff_label.h"

#include <QHBoxLayout>
#include <QPainter>

// Draws the delete-account face: an icon and a label in a row over a rounded box in the theme's
// error colour. The box is painted afresh on each paint event from the current theme. setLabel
// substitutes a default text for an empty label, and shownLabel reads back what the label
// displays.
DeleteAccountWidget::DeleteAccountWidget(FFIcon icon, const QString& label, QWidget* parent)
    : QWidget(parent) {
    model_ = createModel<DeleteAccountModel>(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);
    icon_ = new FFIconWidget(icon);
    row->addWidget(icon_);
    label_ = new FFLabel([](const FlutterFlowTheme& t) { return t.titleSmall(); },
                         [](const FlutterFlowTheme& t) { return t.onError(); });
    row->addWidget(label_);
    setMinimumHeight(44);
    setLabel(label);
}

DeleteAccountWidget::~DeleteAccountWidget() {
    model_->maybeDispose();
}

void DeleteAccountWidget::setLabel(const QString& label) {
    // An empty label shows "New Session" instead of leaving the box blank.
    label_->setText(label.isEmpty() ? QStringLiteral("New Session") : label);
}

QString DeleteAccountWidget::shownLabel() const {
    return label_->text();
}

void DeleteAccountWidget::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Fills the whole widget with radius 8 and no border. The label uses onError so it stays
    // readable on this fill.
    paintRoundedBox(painter, QRectF(rect()), BorderRadius::circular(8), FlutterFlowTheme::of()->error(),
                    std::nullopt);
}
