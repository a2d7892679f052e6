// Gallery entries for the settings page: the top of the page and the whole page with every
// section shown (an individual user with credit, memory on, a project open, mask words and
// usage), the profile in edit mode, a company member, and the page with the deletion
// confirmation and with the fact sheet open. A company administrator's page: the plan section,
// the key section, the members dialog and the cancellation confirmation.
#include "gallery.h"

#include "app_state.h"
#include "auth/auth_util.h"
#include "backend/schema/companies_record.h"
#include "backend/schema/users_record.h"
#include "backend/sqlite/sqlite_manager.h"
#include "components/dialog_named_revokememberdialog/dialog_named_revokememberdialog_widget.h"
#include "custom_code/actions/mask_word_actions.h"
#include "custom_code/actions/memory_actions.h"
#include "custom_code/actions/project_actions.h"
#include "custom_code/actions/usage_log.h"
#include "custom_code/widgets/team_member_list.h"
#include "custom_code/widgets/usage_table.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/ui/ff_expandable_card.h"
#include "pages/user_profile/account_deletion.h"
#include "pages/user_profile/projects_card.h"
#include "pages/user_profile/user_profile_company.h"
#include "pages/user_profile/user_profile_widget.h"

#include <QPointer>
#include <QScrollArea>
#include <qcoro/qcorotask.h>

using namespace solvane;

namespace {

// Fills the store the settings entries read, awaiting each step in turn: memory switched on with
// an about-me text, three mask words, two projects with three facts on one of them, five usage
// rows and, last, pinned touch times. A step that throws ends the coroutine there, so the steps
// after it do not run.
QCoro::Task<> fillSettingsStore() {
    co_await saveUserMemory(true, QStringLiteral("Product designer at a logistics start-up. Answer briefly, "
                                                 "with examples in TypeScript."));
    co_await addMaskWord(QStringLiteral("Haddad"));
    co_await addMaskWord(QStringLiteral("Project Falcon"));
    co_await addMaskWord(QStringLiteral("acme-internal.example"));
    co_await createProject(QStringLiteral("Test Project"));
    co_await createProject(QStringLiteral("Route planner"));
    // The projects are read back to learn the new project's id; its facts are saved only when a
    // project with that exact name is found.
    const QList<QVariantMap> projects = co_await loadProfileProjects();
    for (const QVariantMap& project : projects) {
        if (project.value(QStringLiteral("name")) == QStringLiteral("Route planner")) {
            const qint64 id = project.value(QStringLiteral("id")).toLongLong();
            co_await saveProjectFact(0, id, QStringLiteral("The planner is a React app with a Go back end."));
            co_await saveProjectFact(
                0, id, QStringLiteral("Routes are optimised nightly; drivers see them at 6:00."));
            // The third fact is in Arabic script, so the project's fact list mixes text
            // directions.
            co_await saveProjectFact(0, id,
                                     QStringLiteral("يفضّل الفريق الردود باللغة العربية للعملاء المحليين."));
        }
    }
    // The usage rows are written with plain SQL on the shared database; the table is ensured first
    // so the insert has somewhere to go.
    std::shared_ptr<SqliteDatabase> db = SQLiteManager::database();
    co_await ensureUsageLogTable(db);
    // One stamp serves every row, so all five share the same created_at, day and month.
    const UsageStamp now = usageStampNow();
    const QString insert = QStringLiteral("INSERT INTO usage_log (prompt_id, created_at, day, month, "
                                          "model_id, brand, cost) VALUES (?, ?, ?, ?, ?, ?, ?);");
    struct Row {
        qint64 prompt;
        const char* model;
        double cost;
    };
    // Prompt 1 has two rows and prompt 2 has three; the brand column is not kept here but derived
    // from each model id by brandOf when the row is inserted.
    const Row rows[] = {{1, "anthropic/claude-sonnet-4", 0.0412},
                        {1, "openai/gpt-5", 0.0275},
                        {2, "anthropic/claude-sonnet-4", 0.0188},
                        {2, "google/gemini-2.5-pro", 0.0093},
                        {2, "deepseek/deepseek-chat", 0.00041}};
    for (const Row& row : rows) {
        const QString model = QString::fromLatin1(row.model);
        const QVariantList params{row.prompt, now.createdAt,  now.day, now.month,
                                  model,      brandOf(model), row.cost};
        co_await db->execute(insert, params);
    }
    // Lists are ordered by when rows were touched, to the second: pinned times keep the order the
    // same however long the filling took (a second boundary crossed on a busy machine swapped the
    // projects).
    const QString pinProjects = QStringLiteral("UPDATE projects SET updated_at = CASE name WHEN ? THEN "
                                               "'2026-12-14 10:10:00' ELSE '2026-12-14 10:05:00' END;");
    // Each fact's time is the base moved back by its id in minutes: fact 1 sits one minute before
    // the base and fact 3 three minutes before, so a fact saved later (higher id) is pinned as
    // older.
    const QString pinFacts = QStringLiteral("UPDATE project_facts SET updated_at = "
                                            "datetime('2026-12-14 10:00:00', '-' || id || ' minutes');");
    // The CASE gives the project with this name the later time and every other project the earlier
    // one, so it is always listed as the newer of the two.
    const QVariantList newerProject{QStringLiteral("Test Project")};
    co_await db->execute(pinProjects, newerProject);
    co_await db->execute(pinFacts);
}

// Memory is filled in the settings entries only; what they load is put back when their page
// goes, so entries drawn later see the app state as it was.
UserProfileWidget* settingsPage(gallery::Context& context,
                                std::optional<QString> accountType = std::nullopt) {
    Q_UNUSED(context);
    FFAppState& state = FFAppState::instance();
    // Copies of the memory flag, the about-me text and the cached user record, taken before
    // anything here changes them; the destroyed handler writes them back.
    const bool memoryBefore = state.memoryEnabled;
    const QString aboutBefore = state.aboutMe;
    const std::optional<UsersRecord> userBefore = cachedUserRecord();
    // The cached user is replaced only when an account type is given and a user is already cached;
    // the new record keeps the fixture's email, name and uid, sets the type and the company id
    // "acme", and passes no balance.
    if (accountType && cachedUserRecord()) {
        const gallery::FixtureUser& user = context.fixture().user;
        cachedUserRecord() =
            UsersRecord::getDocumentFromData(createUsersRecordData({.email = user.email,
                                                                    .displayName = user.displayName,
                                                                    .uid = user.uid,
                                                                    .accountType = *accountType,
                                                                    .companyId = QStringLiteral("acme")}),
                                             DocumentReference(QStringLiteral("users/") + user.uid));
    }
    auto* page = new UserProfileWidget();
    // The handler captures values only, not the page, so it can run while the page is being
    // destroyed; it restores all three values whether or not the page changed them.
    QObject::connect(page, &QObject::destroyed, [memoryBefore, aboutBefore, userBefore] {
        FFAppState& s = FFAppState::instance();
        s.memoryEnabled = memoryBefore;
        s.aboutMe = aboutBefore;
        cachedUserRecord() = userBefore;
    });
    // A tool, not the program: the page's opening steps and the usage load finish before drawing.
    QCoro::waitFor(page->runOpenSequence());
    QCoro::waitFor(page->usageTable()->load());
    return page;
}

// Expands the card of each project with this name in the page model's list; a project whose card
// lookup returns null is skipped.
void openRoutePlanner(UserProfileWidget* page) {
    for (const QVariantMap& project : page->model().profileProjects) {
        if (project.value(QStringLiteral("name")) == QStringLiteral("Route planner")) {
            if (FFExpandableCard* card =
                    page->projectsCard()->projectCard(project.value("id").toLongLong())) {
                card->setExpanded(true, false);
            }
        }
    }
}

} // namespace

// Runs the store filling to the end before the next fixture step; an exception is caught inside
// the wrapper coroutine and rethrown once waitFor returns, so the failure comes out of this
// fixture step.
SOLVANE_GALLERY_FIXTURE("30-settings-store", [](gallery::Fixture&) {
    std::exception_ptr failure;
    QCoro::waitFor([](std::exception_ptr& error) -> QCoro::Task<> {
        try {
            co_await fillSettingsStore();
        } catch (...) {
            error = std::current_exception();
        }
    }(failure));
    if (failure) {
        std::rethrow_exception(failure);
    }
});

SOLVANE_GALLERY_ENTRY("settings-page", 1280, 720,
                      [](gallery::Context& context) -> QWidget* { return settingsPage(context); });

// The tall height leaves room for every section, and the expanded project card shows its facts.
SOLVANE_GALLERY_ENTRY("settings-page-full", 1280, 3000, [](gallery::Context& context) -> QWidget* {
    UserProfileWidget* page = settingsPage(context);
    openRoutePlanner(page);
    return page;
});

SOLVANE_GALLERY_ENTRY("settings-page-editing", 1280, 720, [](gallery::Context& context) -> QWidget* {
    UserProfileWidget* page = settingsPage(context);
    page->editProfile();
    return page;
});

SOLVANE_GALLERY_ENTRY("settings-page-member", 1280, 720, [](gallery::Context& context) -> QWidget* {
    return settingsPage(context, QStringLiteral("corp_member"));
});

SOLVANE_GALLERY_ENTRY("settings-delete-confirm", 1280, 900, [](gallery::Context& context) -> QWidget* {
    UserProfileWidget* page = settingsPage(context);
    // Both forfeit values are set and the page redrawn so the deletion block shows them.
    page->model().forfeitAccepted = true;
    page->model().forfeitCheckboxValue = true;
    page->redraw();
    QPointer<UserProfileWidget> guard(page);
    // The deletion is started once the page is shown and is not awaited, so what it opens stays up
    // for the picture; the QPointer is null if the page is gone by then, and nothing starts.
    context.afterShown([guard] {
        if (guard) {
            startGuarded(QStringLiteral("Delete Account"), guard->deletionBlock()->deleteAccount());
        }
    });
    return page;
});

SOLVANE_GALLERY_ENTRY("settings-fact-sheet", 1280, 720, [](gallery::Context& context) -> QWidget* {
    UserProfileWidget* page = settingsPage(context);
    QPointer<UserProfileWidget> guard(page);
    context.afterShown([guard] {
        if (!guard) {
            return;
        }
        for (const QVariantMap& project : guard->model().profileProjects) {
            if (project.value(QStringLiteral("name")) == QStringLiteral("Route planner")) {
                // Takes the project's first fact; with no facts, value(0) yields an empty map, so
                // id 0 and an empty text are passed on.
                const QVariantMap fact = project.value(QStringLiteral("facts")).toList().value(0).toMap();
                startGuarded(QStringLiteral("Fact sheet"),
                             guard->projectsCard()->openFactSheet(fact.value("id").toLongLong(),
                                                                  project.value("id").toLongLong(),
                                                                  fact.value("text").toString()));
            }
        }
    });
    return page;
});

// ---- Company administrator ------------------------------------------------------------------

namespace {

// An administrator's page with the company as its store would deliver it: a Business plan, seven
// of fifty seats in use, paid until the given date.
UserProfileWidget* companyAdminPage(gallery::Context& context) {
    // The page is built as a company administrator, whose cached record carries the company id
    // "acme", the same id the company record below is given.
    UserProfileWidget* page = settingsPage(context, QStringLiteral("corp_admin"));
    CompaniesRecordFields fields;
    fields.companyName = QStringLiteral("Haddad Logistics");
    fields.plan = QStringLiteral("business");
    fields.maxSeats = 50;
    fields.activeSeatsCount = 7;
    fields.subscriptionStatus = QStringLiteral("active");
    fields.cancelEffectiveAt = QDateTime(QDate(2026, 4, 4), QTime(10, 0), Qt::UTC);
    // With no plan section on the page, the page is returned without the company shown.
    if (auto* section = page->findChild<user_profile_company::CompanyPlanSection*>()) {
        section->showCompany(CompaniesRecord::getDocumentFromData(createCompaniesRecordData(fields),
                                                                  companyRef(QStringLiteral("acme"))));
    }
    return page;
}

} // namespace

SOLVANE_GALLERY_ENTRY("settings-company-admin", 1280, 900,
                      [](gallery::Context& context) -> QWidget* { return companyAdminPage(context); });

SOLVANE_GALLERY_ENTRY("settings-company-key", 1280, 900, [](gallery::Context& context) -> QWidget* {
    // The key section opened from the sidebar while the workspace holds a session key.
    const QString keyBefore = FFAppState::instance().apiKey;
    // The key is set before the page is built, so the page is built with the key already in the
    // app state; the previous value is put back when the page is destroyed, as settingsPage does
    // for its own state.
    FFAppState::instance().apiKey = QStringLiteral("sk-or-v1-gallery-session");
    UserProfileWidget* page = companyAdminPage(context);
    QObject::connect(page, &QObject::destroyed, [keyBefore] { FFAppState::instance().apiKey = keyBefore; });
    page->openKeyManagement();
    QPointer<UserProfileWidget> guard(page);
    context.afterShown([guard] {
        if (guard) {
            if (auto* section = guard->findChild<user_profile_company::KeyManagementSection*>()) {
                // Scrolling waits until the page is shown so the section has its geometry; 0 and
                // 24 are the horizontal and vertical margins kept around it.
                guard->mainScroll()->ensureWidgetVisible(section, 0, 24);
            }
        }
    });
    return page;
});

SOLVANE_GALLERY_ENTRY("settings-company-members", 1280, 720, [](gallery::Context& context) -> QWidget* {
    UserProfileWidget* page = companyAdminPage(context);
    QPointer<UserProfileWidget> guard(page);
    // The company's members, as the backend lists them.
    const QStringList members{QStringLiteral("layla.haddad@haddad-logistics.com"),
                              QStringLiteral("omar.saleh@haddad-logistics.com"),
                              QStringLiteral("dana.khoury@haddad-logistics.com"),
                              QStringLiteral("procurement.team.lead@haddad-logistics.com")};
    // The same list goes to the context's data and to the dialog, so both carry the same
    // addresses.
    context.addData(members);
    context.afterShown([guard, members] {
        if (!guard) {
            return;
        }
        auto* section = guard->findChild<user_profile_company::CompanyPlanSection*>();
        // Opening the members dialog is not awaited; the dialog is looked up from the page's
        // window, and its list is filled directly with four entries, only the first flagged true,
        // in place of whatever it would load.
        startGuarded(QStringLiteral("Members"), section->revokeMember());
        if (auto* dialog = guard->window()->findChild<DialogNamedRevokememberdialogWidget*>()) {
            dialog->memberList()->showLoaded(QStringLiteral("acme"),
                                             {{QStringLiteral("a1"), members.at(0), true},
                                              {QStringLiteral("m1"), members.at(1), false},
                                              {QStringLiteral("m2"), members.at(2), false},
                                              {QStringLiteral("m3"), members.at(3), false}});
        }
    });
    return page;
});

SOLVANE_GALLERY_ENTRY(
    "settings-company-cancel-confirm", 1280, 900, [](gallery::Context& context) -> QWidget* {
        UserProfileWidget* page = companyAdminPage(context);
        QPointer<UserProfileWidget> guard(page);
        context.afterShown([guard] {
            if (guard) {
                // The cancellation is started after the page is shown and left running, so its
                // confirmation is in the picture.
                startGuarded(QStringLiteral("Cancel Plan"),
                             guard->findChild<user_profile_company::CompanyPlanSection*>()->cancelPlan());
            }
        });
        return page;
    });
