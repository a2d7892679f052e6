#pragma once
// Where a widget's drawing puts ink: the bounding box of the pixels that differ from the
// background (the top-left pixel), for tests that check where text lands.

#include <QImage>
#include <QRect>
#include <QWidget>

#include <cstdlib>

inline QRect inkBounds(QWidget* widget) {
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRgb background = image.pixel(0, 0);
    auto differs = [&](QRgb p) {
        return std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
                   std::abs(qBlue(p) - qBlue(background)) + std::abs(qAlpha(p) - qAlpha(background)) >
               96;
    };
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (differs(image.pixel(x, y))) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    // Logical pixels, as the widget's geometry is.
    const double ratio = image.devicePixelRatio();
    return QRect(int(ink.x() / ratio), int(ink.y() / ratio), int(ink.width() / ratio),
                 int(ink.height() / ratio));
}
