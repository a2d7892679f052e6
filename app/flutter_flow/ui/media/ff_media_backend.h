#pragma once
// The choice of Qt Multimedia's back-end, made once before the first player of the process
// exists (video and audio players alike).

namespace solvane {

// On Linux selects Qt's FFmpeg back-end unless QT_MEDIA_BACKEND is set: Qt 6.4's default,
// GStreamer, stalls without its plugin packages, and the FFmpeg one ships with Qt Multimedia.
// Elsewhere it does nothing.
void chooseMediaBackend();

} // namespace solvane
