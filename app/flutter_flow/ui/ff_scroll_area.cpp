#include "flutter_flow/ui/ff_scroll_area.h"

FFScrollArea::FFScrollArea(QWidget* parent)
    : QScrollArea(parent) {
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
}
