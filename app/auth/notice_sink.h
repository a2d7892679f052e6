#pragma once
// Where the sign-in layer shows its passing notices. The main window installs its overlay;
// tests install a recording sink. Without a sink, notices are dropped.

#include <QString>

#include <chrono>
#include <vector>

namespace solvane {

class NoticeSink {
public:
    virtual ~NoticeSink() = default;
    virtual void showNotice(const QString& text, std::chrono::milliseconds duration) = 0;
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
    };
    void showNotice(const QString& text, std::chrono::milliseconds duration) override {
        notices.push_back({text, duration});
    }
    void dismissCurrent() override { ++dismissals; }

    std::vector<Notice> notices;
    int dismissals = 0;
};

} // namespace solvane
