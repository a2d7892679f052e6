#pragma once

class QImage;

namespace solvane::gallery {

// True when nothing was drawn: a null picture, or one colour in every pixel.
bool isBlank(const QImage& image);

} // namespace solvane::gallery
