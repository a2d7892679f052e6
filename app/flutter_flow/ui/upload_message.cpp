/*
 * Shows the upload notice through the process's notice sink, in place of whatever notice it shows;
 * the two display durations live in function-local statics so tests can shorten them.
 */
#include "flutter_flow/ui/upload_message.h"

#include "auth/notice_sink.h"
#include "flutter_flow/flutter_flow_theme.h"

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kPlainDuration{4000};
// One day: 24 × 60 × 60 × 1000 = 86,400,000 ms, so the caller ends the notice, not the timer.
constexpr milliseconds kLoadingDuration{24LL * 60 * 60 * 1000};

milliseconds& plainDuration() {
    static milliseconds duration = kPlainDuration;
    return duration;
}
milliseconds& loadingDuration() {
    static milliseconds duration = kLoadingDuration;
    return duration;
}

} // namespace

void showUploadMessage(QWidget* context, const QString& message, bool showLoading) {
    (void)context; // the theme follows the application's brightness, which every view shares
    solvane::NoticeSink* sink = solvane::noticeSink();
    if (!sink) {
        return;
    }
    // Dismissed first so the new message takes the place of the shown one.
    sink->dismissCurrent();
    if (!showLoading) {
        sink->showNotice(message, plainDuration());
        return;
    }
    const auto theme = FlutterFlowTheme::of();
    // An invalid QColor leaves the spinner in the sink's default colour.
    const QColor spinnerColor = theme->brightness() == Brightness::dark ? theme->accent4() : QColor();
    sink->showLoadingNotice(message, loadingDuration(), spinnerColor);
}

void setUploadMessageDurationsForTests(milliseconds plain, milliseconds loading) {
    plainDuration() = plain > milliseconds::zero() ? plain : kPlainDuration;
    loadingDuration() = loading > milliseconds::zero() ? loading : kLoadingDuration;
}
