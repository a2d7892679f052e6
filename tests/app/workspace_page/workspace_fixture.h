#pragma once
// The workspace as the program shows it: the root view with the real route table, a signed-in
// user whose document the local backend holds, the user's own database, the Cloud Functions
// client, the model catalogue and the completions of the local backend (all in this process),
// the file dialog scripted, and every delay shrunk.

#include "root_fixture.h"

#include "app_state.h"
#include "auth/auth_util.h"
#include "backend/sqlite/sqlite_database.h"
#include "backend/sqlite/sqlite_manager.h"
#include "custom_code/actions/execute_single_model_call.h"
#include "custom_code/functions/openrouter_request.h"
#include "custom_code/widgets/prompt_workspace_strip.h"
#include "firebase_emulators.h"
#include "flutter_flow/preferences.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/ui/upload_message.h"
#include "flutter_flow/upload_data.h"
#include "my_app.h"
#include "pages/multi_prompt_workspace/multi_prompt_workspace_widget.h"
#include "pages/multi_prompt_workspace/workspace_prompt_bar.h"
#include "pages/multi_prompt_workspace/workspace_sidebar.h"
#include "plugins/file_selector/file_selector_plugin.h"
#include "solvane_windows/windows_firebase_functions.h"

#include <QAbstractButton>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace solvane::testing {

class WorkspaceFixture : public RootFixture {
protected:
    void SetUp() override {
        RootFixture::SetUp();
        ASSERT_TRUE(documents.isValid());
        ASSERT_TRUE(files.isValid());
        const QString host = QString::fromStdString(backend.hostPort());
        qputenv("SOLVANE_FUNCTIONS_EMULATOR_HOST", host.toUtf8());
        qputenv("SOLVANE_OPENROUTER_BASE", (QStringLiteral("http://") + host).toUtf8());
        qputenv("SOLVANE_SITE_BASE", (QStringLiteral("http://") + host).toUtf8());
        registerWindowsFunctions();
        WindowsFirebaseFunctions::setCallDeadline(std::chrono::seconds(5));
        KnownFolders::setDocumentsOverride(documents.path());
        setEngineTimings(EngineTimings::waitsScaledDown(100));
        plugins::RegisterFileSelectorPlugin(&registrar);
        plugins::setFileOpenDialogForTests([this](std::function<void(const QStringList&)> done) {
            ++dialogsOpened;
            done(picked);
        });
        setUploadClockForTests([this] { return uploadClock += 10; });
        setUploadMessageDurationsForTests(std::chrono::milliseconds(4000),
                                          std::chrono::milliseconds(86400000));
        prepareServices();
    }

    void TearDown() override {
        EXPECT_TRUE(QTest::qWaitFor([] { return runningModelCalls() == 0; }, 5000));
        app.reset();
        userStreamWait();
        setMaxAttachmentBytesForTests(0);
        setUploadClockForTests({});
        plugins::setFileOpenDialogForTests({});
        setEngineTimings(EngineTimings());
        KnownFolders::setDocumentsOverride(QString());
        WindowsFirebaseFunctions::setCallDeadline(std::chrono::seconds(60));
        WindowsFirebaseFunctions::setIdTokenProvider({});
        FirebaseFunctionsPlatform::setInstance(nullptr);
        qunsetenv("SOLVANE_FUNCTIONS_EMULATOR_HOST");
        qunsetenv("SOLVANE_OPENROUTER_BASE");
        qunsetenv("SOLVANE_SITE_BASE");
        FFAppState::instance().resetToDefaultsForTests();
        RootFixture::TearDown();
    }

    struct User {
        double balance = 5;
        std::string companyId;
        std::string accountType = "corp_admin"; // any type the gate hands straight to the workspace
    };

    // Signs the user in, starts the root view and waits for the workspace with its opening done
    // (only for the page to be shown when `untilOpened` is false).
    MultiPromptWorkspaceWidget* openWorkspace(const User& user, bool untilOpened = true) {
        const std::string email = "ws" + std::to_string(++users) + "@solvane.ae";
        uid = QString::fromStdString(addAccount(email, "password1", true));
        nlohmann::ordered_json fields = {{"uid", text(uid.toStdString())},
                                         {"email", text(email)},
                                         {"account_type", text(user.accountType)},
                                         {"balance", {{"doubleValue", user.balance}}}};
        if (!user.companyId.empty()) {
            fields["company_id"] = text(user.companyId);
            // The running company of the user's domain, kept under the domain, which the backend
            // hands its key to; a member is one the backend admitted.
            local_backend::setDocumentAsBackend(
                backend.state(), "companies/" + user.companyId,
                {{"domain", text(user.companyId)},
                 {"admin_uid", text(user.accountType == "corp_admin" ? uid.toStdString() : "operator")},
                 {"subscription_status", text("active")}});
            if (user.accountType == "corp_member") {
                local_backend::setDocumentAsBackend(
                    backend.state(), "companies/" + user.companyId + "/members/" + uid.toStdString(),
                    {{"uid", text(uid.toStdString())}, {"status", text("active")}});
            }
        }
        local_backend::setDocumentAsBackend(backend.state(), "users/" + uid.toStdString(), fields);
        prepareAuthEvent();
        EXPECT_TRUE(
            await(authManager().signInWithEmail(QString::fromStdString(email), QStringLiteral("password1"))));
        app = std::make_unique<MyAppState>(&notifier);
        app->resize(1280, 720);
        app->show();
        setNoticeSink(&notices); // record what the overlay would show
        EXPECT_TRUE(QTest::qWaitFor([&] { return page() != nullptr; }, 8000)) << "no workspace";
        EXPECT_TRUE(settled(*app->router()));
        MultiPromptWorkspaceWidget* shown = page();
        if (untilOpened) {
            EXPECT_TRUE(shown && QTest::qWaitFor([&] { return page() && page()->pageOpenFinished(); }, 8000));
        }
        return page();
    }

    MultiPromptWorkspaceWidget* page() const {
        if (!app || !app->router()) {
            return nullptr;
        }
        return qobject_cast<MultiPromptWorkspaceWidget*>(app->router()->currentPage());
    }

    // A control of the page found as a person would: by its accessible name or text id.
    template <typename T = QWidget> T* named(const QString& name) const {
        for (T* widget : page()->findChildren<T*>()) {
            if ((widget->accessibleName() == name || widget->objectName() == name) && widget->isVisible()) {
                return widget;
            }
        }
        ADD_FAILURE() << "no control named " << name.toStdString();
        return nullptr;
    }
    void tap(const QString& name) {
        if (QWidget* control = named(name)) {
            QTest::mouseClick(control, Qt::LeftButton, {},
                              QPoint(control->width() / 2, control->height() / 2));
        }
    }
    QPlainTextEdit* promptField() const { return page()->promptBar()->field()->plainTextEdit(); }
    void typePrompt(const QString& text) {
        QPlainTextEdit* field = promptField();
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, text);
    }
    // The send icon (named "Send", or "Sending" while a send starts).
    void send() {
        FFTapArea* icon = page()->promptBar()->sendButton();
        QTest::mouseClick(icon, Qt::LeftButton, {}, icon->rect().center());
    }
    // Waits until the send that was started has ended (refused, stopped or handed over).
    bool sendEnded() {
        return QTest::qWaitFor(
            [&] { return page()->model()->sendStatus == MultiPromptWorkspaceModel::kIdle; }, 8000);
    }
    size_t callsTo(const std::string& function) { return requestCount(functionPath(function)); }

    QString writeFile(const QString& name, const QByteArray& content) {
        const QString path = files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    std::vector<QVariantList> rows(const QString& sql, const QVariantList& params = {}) {
        std::vector<QVariantList> out;
        for (const auto& row : await(SQLiteManager::database()->query(sql, params))) {
            out.push_back(row.values());
        }
        return out;
    }

    void userStreamWait() { QTest::qWait(20); }

    AppStateNotifier notifier;
    std::unique_ptr<MyAppState> app;
    QTemporaryDir documents;
    QTemporaryDir files;
    QString uid;
    QStringList picked;
    int dialogsOpened = 0;
    qint64 uploadClock = 1700000000000000;
    int users = 0;
};

} // namespace solvane::testing
