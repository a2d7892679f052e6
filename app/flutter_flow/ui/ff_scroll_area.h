#pragma once
// The scroll container of the screens: no frame, its content as wide as the view (resizable), and
// no focus of its own. A container is no place for a Tab stop (it has no name and does nothing
// when reached); the controls inside it are, and moving to one with Tab scrolls it into view.

#include <QScrollArea>

class FFScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit FFScrollArea(QWidget* parent = nullptr);
};
