#pragma once
// Where the screens show their passing notices. The main window installs its overlay; tests
// install a recording sink. Without a sink, notices are dropped.
//
// Every notice passes through showNotice / showLoadingNotice here, which take secrets (API
// keys, bearer and JWT-like tokens) out of the text first: error messages of backends and
// plugins sometimes echo the key they were given, and a notice is read off the screen.

#include <QColor>
#include <QString>

#include <chrono>
#include <vector>

namespace solvane {

inline constexpr std::chrono::milliseconds kDefaultNoticeDuration{4000};

// The colours of one notice. An invalid colour means the default look: the theme's secondary
// colour (the orange 0xFFE99542 in both themes) behind the theme's primary text colour. The
// default is taken from the theme when the notice is drawn, so it follows a theme change.
struct NoticeColors {
    QColor background;
    QColor foreground;

    // The look of a refusal: the theme's error colour behind the primary text colour.
    static NoticeColors error();
    // The colours drawn now: invalid ones replaced by the current theme's defaults.
    NoticeColors resolved() const;
    bool operator==(const NoticeColors&) const = default;
};

// One notice as a sink receives it (its text already cleaned of secrets).
struct Notice {
    QString text;
    std::chrono::milliseconds duration = kDefaultNoticeDuration;
    bool spinner = false;
    QColor spinnerColor = QColor(); // invalid: the sink's default
    NoticeColors colors;
};

class NoticeSink {
public:
    virtual ~NoticeSink() = default;

    // Shows the notice, or queues it behind the one on screen: a notice waits until the one
    // before it has had its time or was dismissed.
    void showNotice(const QString& text, std::chrono::milliseconds duration = kDefaultNoticeDuration,
                    const NoticeColors& colors = {});
    // A notice led by a circular progress spinner and 10 logical pixels of space; the spinner
    // is drawn in `spinnerColor`, or in the sink's default colour when that is invalid.
    void showLoadingNotice(const QString& text, std::chrono::milliseconds duration,
                           const QColor& spinnerColor, const NoticeColors& colors = {});
    // Removes the notice shown now, if any; the next queued one then shows.
    virtual void dismissCurrent() = 0;

protected:
    virtual void display(const Notice& notice) = 0;
};

void setNoticeSink(NoticeSink* sink); // not owned; nullptr removes it
NoticeSink* noticeSink();

// The text with every secret replaced by "[hidden]": OpenRouter / OpenAI / Anthropic style keys
// ("sk-..."), Google API keys, bearer tokens, JWT-like dotted tokens, key and token query
// parameters, and long opaque runs of letters and digits.
QString redactSecrets(const QString& text);

// Remembers every notice and dismissal (for tests). The colours are recorded as drawn at the
// time of showing (defaults resolved from the theme).
class RecordingNoticeSink : public NoticeSink {
public:
    using Notice = solvane::Notice;
    void dismissCurrent() override { ++dismissals; }

    std::vector<Notice> notices;
    int dismissals = 0;

protected:
    void display(const Notice& notice) override {
        Notice recorded = notice;
        recorded.colors = notice.colors.resolved();
        notices.push_back(recorded);
    }
};

} // namespace solvane
