#pragma once
// Where the screens show their passing notices. The main window installs its overlay; tests
// install a recording sink. Without a sink, notices are dropped.
//
// Every notice passes through showNotice / showLoadingNotice here, which take secrets (API
// keys, bearer and JWT-like tokens) out of the text first: error messages of backends and
// plugins sometimes echo the key they were given, and a notice is read off the screen.

#include <QColor>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <vector>

class FlutterFlowTheme;

namespace solvane {

inline constexpr std::chrono::milliseconds kDefaultNoticeDuration{4000};

// A colour of a notice, chosen from the theme when the notice is drawn (the same form as the
// toolkit's FFThemeColor), so a theme change while it shows recolours it.
using NoticeColor = std::function<QColor(const FlutterFlowTheme&)>;

// The colours of one notice. An empty colour means the default look: the theme's secondary
// colour (the orange 0xFFE99542 in both themes) behind the theme's primary text colour.
struct NoticeColors {
    NoticeColor background;
    NoticeColor foreground;

    // The look of a refusal: the theme's error colour behind the primary text colour.
    static NoticeColors error();
    // Colours that do not follow the theme; an invalid one keeps the default.
    static NoticeColors fixed(const QColor& background, const QColor& foreground = QColor());

    struct Resolved {
        QColor background;
        QColor foreground;
        bool operator==(const Resolved&) const = default;
    };
    // The colours drawn now, in the current theme.
    Resolved resolved() const;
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

// Remembers every notice and dismissal (for tests), with the colours as drawn when it was shown.
class RecordingNoticeSink : public NoticeSink {
public:
    struct Notice {
        QString text;
        std::chrono::milliseconds duration;
        bool spinner = false;
        QColor spinnerColor = QColor();
        QColor background = QColor();
        QColor foreground = QColor();
    };
    void dismissCurrent() override { ++dismissals; }
    // The texts of the notices so far, in order.
    QStringList texts() const {
        QStringList shown;
        for (const Notice& notice : notices) {
            shown << notice.text;
        }
        return shown;
    }

    std::vector<Notice> notices;
    int dismissals = 0;

protected:
    void display(const solvane::Notice& notice) override {
        const NoticeColors::Resolved colors = notice.colors.resolved();
        notices.push_back(Notice{notice.text, notice.duration, notice.spinner, notice.spinnerColor,
                                 colors.background, colors.foreground});
    }
};

} // namespace solvane
