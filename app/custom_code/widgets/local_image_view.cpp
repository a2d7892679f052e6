/*
 * Configures the image view base with contain fit, 8-pixel corners and the given size rounded to
 * whole pixels, then hands it the path.
 */
#include "custom_code/widgets/local_image_view.h"

#include <cmath>

LocalImageView::LocalImageView(double width, double height, const QString& path, QWidget* parent)
    : FFImageView(parent) {
    setFit(FFImageFit::contain);
    setCornerRadius(8);
    setPreferredSize(QSize(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height))));
    setPath(path);
}
