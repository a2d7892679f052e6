#pragma once
// The workspace's sidebar: logo, menu, history, the projects panel (expanded and with memory
// on), and at the bottom the theme switch and the account. 52 logical pixels wide collapsed,
// 240 expanded.

#include "pages/multi_prompt_workspace/multi_prompt_workspace_model.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class FFButtonWidget;
class FFTapArea;
class QScrollArea;
class QVBoxLayout;

class WorkspaceSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCollapsedWidth = 52;
    static constexpr int kExpandedWidth = 240;

    WorkspaceSidebar(std::shared_ptr<MultiPromptWorkspaceModel> model, QWidget* parent = nullptr);

    // Shows the model's and the app state's values; the projects panel is rebuilt only when
    // what it shows changed.
    void refresh();
    // Reloads the projects from the local database into the model, then refreshes.
    QCoro::Task<> reloadProjects();

    FFTapArea* menuButton() const { return menu_; }
    FFTapArea* historyButton() const { return history_; }
    FFTapArea* themeButton() const { return theme_; }
    FFTapArea* accountButton() const { return account_; }
    FFTapArea* logoButton() const { return logo_; }
    // The projects panel while it is shown, else null.
    QWidget* projectsPanel() const;
    FFButtonWidget* addProjectButton() const { return addProject_; }
    // "+ Project": the New project sheet, then the projects reloaded whether it saved or not.
    QCoro::Task<> addProject();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();
    void rebuildProjects();
    QCoro::Task<> openChat(qint64 chatId);
    QString panelSignature() const;

    std::shared_ptr<MultiPromptWorkspaceModel> model_;
    FFTapArea* logo_;
    FFTapArea* menu_;
    FFTapArea* history_;
    FFTapArea* theme_;
    FFTapArea* account_;
    QScrollArea* panelScroll_;
    QWidget* panel_ = nullptr;
    FFButtonWidget* addProject_ = nullptr;
    QString shownSignature_;
};
