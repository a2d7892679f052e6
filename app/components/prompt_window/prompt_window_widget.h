#pragma once
// One model's part of the current chat in the workspace: title, a status bar whose colour tells
// running / failed / done, a pager over this model's exchanges, and for the exchange shown the
// running question, a generated image or audio file, the answer as markdown, the table file
// saved from the newest answer and "Copy Text".
//
// The window only reads. The answer strip hands it new inputs on every update of its record;
// while sixteen answers stream that is many times a second, so the window stores the inputs
// and redraws at most once per frame (one shared tick for all windows), changing the texts and
// visibility of the widgets it built once.

#include "components/prompt_window/prompt_window_model.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class AnswerMarkdownView;
class FFButtonWidget;
class LocalAudioPlayer;
class LocalImageView;
class FFTapArea;
class QLabel;
class QScrollArea;
class QVariantAnimation;

namespace prompt_window_detail {
class ElidedText;
class StatusBar;
} // namespace prompt_window_detail

// The ten values the strip takes from a window record.
struct PromptWindowInputs {
    QString status;
    QString responseType;
    double width = 0;
    QString name;
    QString question;
    std::optional<QStringList> exchanges; // none when the record has no list
    QString docPath;
    QString docName;
    std::optional<QStringList> exchangeMedia;
    std::optional<QStringList> exchangeTypes;
    bool operator==(const PromptWindowInputs&) const = default;
};

class PromptWindowWidget : public QWidget {
    Q_OBJECT
public:
    explicit PromptWindowWidget(PromptWindowInputs inputs, QWidget* parent = nullptr);
    ~PromptWindowWidget() override;

    // New inputs from the strip: drawn on the next shared frame tick (the width at once).
    void setInputs(PromptWindowInputs inputs);
    const PromptWindowInputs& inputs() const { return inputs_; }
    const std::shared_ptr<PromptWindowModel>& model() const { return model_; }

    // Draws every window that has inputs waiting, now, their answer documents made and installed
    // (the frame tick and the event loop do this by themselves).
    static void flushScheduledRenders();
    // What the frame tick runs: draws waiting windows until the frame's budget is spent and
    // leaves the rest to the next turn of the event loop.
    static void renderScheduledWithinFrame();
    // The frame's budget (8 ms unless set).
    static void setRenderBudgetForTests(std::chrono::nanoseconds budget);
    // How many redraws windows have made (for tests of the coalescing).
    int renderCount() const { return renderCount_; }

    // The status bar's colour now: green while thinking, the error colour after a failure,
    // else blue.
    QColor statusColor() const;
    QString counterText() const;
    QString titleText() const;
    AnswerMarkdownView* answerView() const { return answer_; }
    // The audio player of the exchange shown; none unless that exchange is audio.
    LocalAudioPlayer* audioPlayer() const;

    // The pager and the copy, as the arrows and the button run them.
    void showOlder();
    void showNewer();
    QCoro::Task<> copyShownAnswer();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void render();
    static void renderPending(std::optional<std::chrono::nanoseconds> budget);
    void retranslate();
    void retheme();
    void expectAnswerWidth();
    // The item at exchangeIndex of a list, or none.
    std::optional<QString> itemAt(const std::optional<QStringList>& list) const;

    PromptWindowInputs inputs_;
    std::shared_ptr<PromptWindowModel> model_;
    int renderCount_ = 0;
    bool scheduled_ = false;
    bool titleFaded_ = false;

    prompt_window_detail::StatusBar* statusBar_ = nullptr;
    prompt_window_detail::ElidedText* title_ = nullptr;
    FFTapArea* olderArrow_ = nullptr;
    FFTapArea* newerArrow_ = nullptr;
    QLabel* counter_ = nullptr;
    QWidget* body_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QLabel* question_ = nullptr;
    QWidget* imageSlot_ = nullptr;
    LocalImageView* image_ = nullptr;
    QWidget* audioSlot_ = nullptr;
    QPointer<LocalAudioPlayer> audio_;
    AnswerMarkdownView* answer_ = nullptr;
    QWidget* docLine_ = nullptr;
    prompt_window_detail::ElidedText* docName_ = nullptr;
    QLabel* docNote_ = nullptr;
    FFButtonWidget* copyButton_ = nullptr;
};
