#pragma once
// Where the sign-in layer shows its passing notices. The main window installs its overlay;
// tests install a recording sink. Without a sink, notices are dropped.

#include <QColor>
#include <QString>

#include <chrono>
#include <vector>

namespace solvane {

class NoticeSink {
public:
    virtual ~NoticeSink() = default;
    virtual void showNotice(const QString& text, std::chrono::milliseconds duration) = 0;
    // A notice led by a circular progress spinner and 10 logical pixels of space; the spinner
    // is drawn in `spinnerColor`, or in the sink's default colour when that is invalid. A sink
    // that cannot draw a spinner shows the text alone.
    virtual void showLoadingNotice(const QString& text, std::chrono::milliseconds duration,
                                   const QColor& spinnerColor) {
        (void)spinnerColor;
        showNotice(text, duration);
    }
    // Hides the notice shown now, if any.
    virtual void dismissCurrent() = 0;
};

void setNoticeSink(NoticeSink* sink); // not owned; nullptr removes it
NoticeSink* noticeSink();

// Remembers every notice and dismissal (for tests).
class RecordingNoticeSink : public NoticeSink {
public:
    struct Notice {
        QString text;
        std::chrono::milliseconds duration;
        bool spinner = false;
        QColor spinnerColor = QColor();
    };
    void showNotice(const QString& text, std::chrono::milliseconds duration) override {
        notices.push_back(Notice{text, duration, false, QColor()});
    }
    void showLoadingNotice(const QString& text, std::chrono::milliseconds duration,
                           const QColor& spinnerColor) override {
        notices.push_back(Notice{text, duration, true, spinnerColor});
    }
    void dismissCurrent() override { ++dismissals; }

    std::vector<Notice> notices;
    int dismissals = 0;
};

} // namespace solvane
