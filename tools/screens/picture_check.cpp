/*
 * Finds a blank picture: a null one, or one whose every pixel equals the top-left pixel.
 */
#include "picture_check.h"

#include <QImage>

namespace solvane::gallery {

bool isBlank(const QImage& image) {
    if (image.isNull()) {
        return true;
    }
    // Converted first so each scan line reads as QRgb values, whatever format the grab produced.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb first = argb.pixel(0, 0);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (line[x] != first) {
                return false;
            }
        }
    }
    return true;
}

} // namespace solvane::gallery
