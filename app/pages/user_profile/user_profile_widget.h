#pragma once
// The settings page (route "UserProfile"): sidebar, header, account card with profile editing
// and figure tiles, the usage table, masking, memory, projects, the company parts, log-out,
// the update check and account deletion. The page redraws on every notifying change of the
// app state and after its own actions; which tiles and sections show is decided then, from the
// cached user document of that moment.

#include "flutter_flow/guard.h"
#include "flutter_flow/ui/flutter_flow_ui_util.h"
#include "pages/user_profile/user_profile_model.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

class AccountDeletionBlock;
class FFButtonWidget;
class FFLabel;
class FFTapArea;
class FFTextField;
class FFDropDownView;
class MaskingCard;
class MemoryCard;
class ProfileStatWidget;
class ProjectsCard;
class QScrollArea;
class QVBoxLayout;
class UsageTable;

class UserProfileWidget : public QWidget, public FFRebuildable {
    Q_OBJECT
public:
    explicit UserProfileWidget(QWidget* parent = nullptr);
    ~UserProfileWidget() override;

    UserProfileModel& model() const { return *model_; }
    // The page's redraw: every part takes the state of the model, the app state and the cached
    // user document.
    void rebuild() override;
    // A redraw while the page is still shown.
    void redraw();

    // The account type of the cached user document ("" while none arrived).
    static QString accountType();

    // The page-open sequence (balance refresh for "solvane_solo", memory, projects, mask
    // words). It starts by itself after the first frame and runs once; later calls wait for
    // nothing and return.
    QCoro::Task<> runOpenSequence();
    bool openSequenceDone() const { return openDone_; }

    // Sidebar "Manage Key" and the key section's close control.
    void openKeyManagement();
    void closeKeyManagement();

    // The account card's and the page's actions, as their controls run them.
    void editProfile();
    void cancelEdit();
    QCoro::Task<> saveProfile();
    QCoro::Task<> logOut();
    QCoro::Task<> checkForUpdates();
    void toggleTheme();

    // Parts, for the sections and for tests.
    MaskingCard* maskingCard() const { return masking_; }
    MemoryCard* memoryCard() const { return memory_; }
    ProjectsCard* projectsCard() const { return projects_; }
    AccountDeletionBlock* deletionBlock() const { return deletion_; }
    UsageTable* usageTable() const { return usage_; }
    FFTextField* nameField() const { return nameField_; }
    FFDropDownView* countryDropDown() const { return countryDropDown_; }
    QScrollArea* mainScroll() const { return scroll_; }

    // A passing notice of this page (4 s, primary text on the accent colour).
    static void showNotice(const QString& text);

signals:
    // After every redraw (tests wait on it).
    void redrawn();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* buildSidebar();
    QWidget* buildAccountCard();
    QWidget* buildLogOutRow();
    QWidget* buildUpdateRow();
    void buildCountryDropDown();
    void refreshUserParts();

    std::shared_ptr<UserProfileModel> model_;
    QScrollArea* scroll_ = nullptr;

    FFLabel* sidebarName_ = nullptr;
    FFLabel* sidebarType_ = nullptr;
    FFLabel* initials_ = nullptr;

    FFLabel* nameLabel_ = nullptr;
    FFTextField* nameField_ = nullptr;
    FFLabel* emailLabel_ = nullptr;
    FFLabel* countryLabel_ = nullptr;
    FFLabel* countryFieldLabel_ = nullptr;
    QVBoxLayout* countryBox_ = nullptr;
    FFDropDownView* countryDropDown_ = nullptr;
    FFTapArea* editProfileArea_ = nullptr;
    FFTapArea* saveProfileArea_ = nullptr;
    FFTapArea* cancelEditArea_ = nullptr;
    ProfileStatWidget* balanceTile_ = nullptr;
    ProfileStatWidget* spendTile_ = nullptr;
    ProfileStatWidget* typeTile_ = nullptr;
    QWidget* companyPlan_ = nullptr;

    UsageTable* usage_ = nullptr;
    MaskingCard* masking_ = nullptr;
    MemoryCard* memory_ = nullptr;
    ProjectsCard* projects_ = nullptr;
    QWidget* keyManagement_ = nullptr;
    AccountDeletionBlock* deletion_ = nullptr;
    FFButtonWidget* updateButton_ = nullptr;

    bool openStarted_ = false;
    bool openDone_ = false;
    // Last: ends the opening's waits before anything of the page is torn down.
    solvane::Lifetime lifetime_;
};
