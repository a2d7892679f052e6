#pragma once

#include <QString>

#include <chrono>

class QWidget;

// Hides the notice shown at the bottom of the window and shows `message` in its place, led by a
// circular spinner (in the theme's accent4 colour when the theme is dark, in the default colour
// otherwise) when `showLoading` is set. The notice stays 4 seconds, or one day with the spinner:
// the caller hides it when its work ends. Goes through the process's notice sink; without one the
// notice is dropped.
void showUploadMessage(QWidget* context, const QString& message, bool showLoading = false);

// Replaces the two durations for tests; durations of zero or less restore 4 s and one day.
void setUploadMessageDurationsForTests(std::chrono::milliseconds plain, std::chrono::milliseconds loading);
