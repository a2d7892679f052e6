#pragma once
// A generated image of an answer, read from the local disk: fitted inside its box with the
// aspect ratio kept and rounded corners (8). A blank path draws nothing; a missing file or one
// that cannot be decoded draws the broken-image box of the view's size. The file is checked at
// every draw; while a changed file is decoded the previous picture stays.

#include "flutter_flow/ui/ff_image_view.h"

class LocalImageView : public FFImageView {
    Q_OBJECT
public:
    LocalImageView(double width, double height, const QString& path, QWidget* parent = nullptr);
};
