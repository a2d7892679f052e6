#pragma once
// The workspace: a collapsible sidebar (navigation, projects, theme, account) beside the work
// area with its header (title, language buttons, New Session), the answer strip, the Hushguard
// switch with the sixteen platform tiles, and the prompt bar with its attachments. Files
// dragged from the desktop onto the work area are attached too. The page shows the app state
// and redraws whenever it notifies.

#include "flutter_flow/guard.h"
#include "pages/multi_prompt_workspace/answer_arrivals.h"
#include "pages/multi_prompt_workspace/multi_prompt_workspace_model.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

class FFButtonWidget;
class FFSwitch;
class FFTapArea;
class FFTextField;
class PromptDropZone;
class PromptWorkspaceStrip;
class WorkspacePromptBar;
class WorkspaceSidebar;

class MultiPromptWorkspaceWidget : public QWidget {
    Q_OBJECT
public:
    explicit MultiPromptWorkspaceWidget(QWidget* parent = nullptr);
    ~MultiPromptWorkspaceWidget() override;

    const std::shared_ptr<MultiPromptWorkspaceModel>& model() const { return model_; }

    // The send behind the send icon: refused, stopped or handed to the engine when it returns.
    QCoro::Task<> sendPrompt();
    // The attach icon: the file dialog, then the picked files join the attachments.
    QCoro::Task<> attachFiles();
    // New Session: no windows and no current chat; project, prompt and attachments stay.
    void startNewSession();
    // The sequence that runs once after the page is first shown (tests may await it).
    QCoro::Task<> pageOpenSequence();
    bool pageOpenFinished() const { return pageOpenFinished_; }

    // Redraws what the model shows (after a change made to the model from outside the page).
    void redraw();

    PromptWorkspaceStrip* strip() const { return strip_; }
    WorkspaceSidebar* sidebar() const { return sidebar_; }
    WorkspacePromptBar* promptBar() const { return promptBar_; }
    PromptDropZone* dropZone() const { return dropZone_; }
    FFSwitch* hushguardSwitch() const { return hushguard_; }
    QWidget* workArea() const { return workArea_; }

    // How long the page gathers answers that arrive close together before it says them in one
    // announcement (250 ms unless set).
    static void setArrivalGatherForTests(std::chrono::milliseconds gather);

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildControlsRow();
    void retheme();
    void refreshFromAppState();
    void refreshAttachments();
    void refreshLanguageButtons();
    double windowWidthForSend() const;

    std::shared_ptr<MultiPromptWorkspaceModel> model_;
    AnswerArrivals arrivals_;
    QTimer* arrivalsGather_ = nullptr;
    WorkspaceSidebar* sidebar_ = nullptr;
    QWidget* workArea_ = nullptr;
    FFButtonWidget* englishButton_ = nullptr;
    FFButtonWidget* arabicButton_ = nullptr;
    QWidget* newSession_ = nullptr;
    PromptWorkspaceStrip* strip_ = nullptr;
    FFSwitch* hushguard_ = nullptr;
    WorkspacePromptBar* promptBar_ = nullptr;
    PromptDropZone* dropZone_ = nullptr;
    bool opened_ = false;
    bool pageOpenFinished_ = false;
    // Last: ends the opening's waits before anything of the page is torn down.
    solvane::Lifetime lifetime_;
};
