#pragma once
// Where the company parts plug into the settings page: the sidebar's "Manage Key" row, the
// company plan section at the end of the account card (company administrators), and the
// key-management section after the memory and projects cards (administrators, while
// keyManagementOpen). The page asks for each part once, when it is built, and shows or hides
// it by the rules of the page (account type, keyManagementOpen). The parts follow the user
// document and the page's redraws themselves, and read and write the page model's company
// fields (manageapikeysModel, openrouterModel, cancelPlanResult, keyRevokeResult,
// keyManagementOpen).

#include "backend/schema/companies_record.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class ApiKeyCardWidget;
class FFButtonWidget;
class FFLabel;
class UserProfileModel;
class UserProfileWidget;

namespace user_profile_company {

// Makes and releases the company parts' models (the page model's init and dispose).
void initModels(UserProfileModel& model, QWidget* context);
void disposeModels(UserProfileModel& model);

// The sidebar row "Manage Key" with its key icon. Its tap calls page.openKeyManagement().
QWidget* buildManageKeyRow(UserProfileWidget& page);
// The company plan section, shown at the end of the account card for "corp_admin".
QWidget* buildCompanyPlanSection(UserProfileWidget& page);
// The key-management section, shown for "corp_admin" while keyManagementOpen; its close
// control calls page.closeKeyManagement().
QWidget* buildKeyManagementSection(UserProfileWidget& page);

// "Current Plan", seats and status of the company document as it arrives, with "Change Plan",
// "Revoke Member" and "Cancel Plan". It listens to the company document only while the page
// shows it (an administrator's page).
class CompanyPlanSection : public QWidget {
    Q_OBJECT
public:
    explicit CompanyPlanSection(UserProfileWidget& page);
    ~CompanyPlanSection() override;

    // The snapshot the section was last drawn with; none before the first one.
    const std::optional<CompaniesRecord>& snapshot() const { return snapshot_; }
    bool loadFailed() const { return failed_; }

    // Draws the section with a company snapshot, as each one from the store arrives.
    void showCompany(const CompaniesRecord& company);

    QCoro::Task<> changePlan();
    QCoro::Task<> revokeMember();
    QCoro::Task<> cancelPlan();

    // The plan as a person reads it: the catalogue's name, else the stored text.
    static QString planName(const QString& stored);
    // A seat count; "—" while the backend has set none (absent or 0).
    static QString seats(qint64 count);

signals:
    // After each drawing with a new snapshot or failure (tests wait on it).
    void drawn();

private:
    void follow();
    void draw();

    UserProfileWidget& page_;
    QString listeningTo_;
    bool listening_ = false;
    std::unique_ptr<RecordStream<CompaniesRecord>> stream_;
    std::optional<CompaniesRecord> snapshot_;
    bool failed_ = false;
    QWidget* waiting_ = nullptr;
    QWidget* failedText_ = nullptr;
    QWidget* content_ = nullptr;
    FFLabel* plan_ = nullptr;
    FFLabel* active_ = nullptr;
    FFLabel* max_ = nullptr;
    FFLabel* status_ = nullptr;
};

// The management key: how to get one, the key card, and the revoke flow.
class KeyManagementSection : public QWidget {
    Q_OBJECT
public:
    explicit KeyManagementSection(UserProfileWidget& page);

    ApiKeyCardWidget* card() const { return card_; }
    // The key card's hint as the app state's session key stands now.
    static QString hint();
    // The revoke flow the card hands "Revoke Key" to.
    QCoro::Task<> revoke();

private:
    UserProfileWidget& page_;
    ApiKeyCardWidget* card_ = nullptr;
};

} // namespace user_profile_company
