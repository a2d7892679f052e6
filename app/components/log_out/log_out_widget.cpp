/*
 * Wraps a NewSessionWidget face in a margin-free column under its own LogOutModel. setLabel()
 * forwards new text to that face, and the destructor lets the model dispose.
 */
#include "components/log_out/log_out_widget.h"

#include "components/new_session/new_session_widget.h"

#include <QVBoxLayout>

LogOutWidget::LogOutWidget(const QString& label, QWidget* parent)
    : QWidget(parent) {
    model_ = createModel<LogOutModel>(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    face_ = new NewSessionWidget(label);
    layout->addWidget(face_);
}

LogOutWidget::~LogOutWidget() {
    model_->maybeDispose();
}

void LogOutWidget::setLabel(const QString& label) {
    face_->setText(label);
}
