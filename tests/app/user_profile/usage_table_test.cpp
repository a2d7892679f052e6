// The usage table over a real usage_log: what it shows for the cases a person meets (empty log,
// older months only, calls without a prompt, the last prompt in an earlier month, zero costs),
// the table it creates being the engine's own, an old table gaining prompt_id, and a failed
// read. The clock is fixed through the engine's usage clock.

#include "../backend/sqlite/store_fixture.h"

#include "custom_code/actions/usage_log.h"
#include "custom_code/widgets/usage_table.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <nlohmann/json.hpp>

using store_test::awaitTask;

namespace {

const QString kDash = QString(QChar(0x2014));

class UsageTableTest : public store_test::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // 2026-03-05 12:00 local time.
        const qint64 now = QDateTime(QDate(2026, 3, 5), QTime(12, 0)).toMSecsSinceEpoch() * 1000;
        setUsageClockForTests([now] { return now; });
        awaitTask(SQLiteManager::initialize());
        db = SQLiteManager::database();
    }
    void TearDown() override {
        setUsageClockForTests(nullptr);
        StoreFixture::TearDown();
    }
    void exec(const QString& sql, const QVariantList& params = {}) { awaitTask(db->execute(sql, params)); }
    // A row as the engine would write it, with the day and month given.
    void row(qint64 promptId, const QString& day, const QString& model, double cost) {
        exec("INSERT INTO usage_log (prompt_id, created_at, day, month, model_id, brand, cost) VALUES (?, ?, "
             "?, ?, ?, "
             "?, ?);",
             {promptId, day + "T10:00:00", day, day.left(7), model, brandOf(model), cost});
    }
    void createLog() { awaitTask(ensureUsageLogTable(db)); }
    std::unique_ptr<UsageTable> loaded() {
        auto table = std::make_unique<UsageTable>();
        QSignalSpy done(table.get(), &UsageTable::loaded);
        EXPECT_TRUE(done.wait(5000));
        return table;
    }

    std::shared_ptr<SqliteDatabase> db;
};

TEST(UsageTableTexts, MoneyAndDays) {
    const std::vector<std::pair<double, QString>> money = {{1.5, "$1.50"},
                                                           {2, "$2.00"},
                                                           {0.0123, "$0.0123"},
                                                           {12.3456789012, "$12.3456789"},
                                                           {0.00000001, "$0.00000001"},
                                                           {0.000000004, "$0.00"},
                                                           {0, "$0.00"},
                                                           {-3, "$0.00"}};
    for (const auto& [x, text] : money) {
        EXPECT_EQ(UsageTableState::money(x), text) << x;
    }
    const std::vector<std::pair<QString, QString>> days = {
        {"2026-03-05", "5 Mar 2026"}, {"2026-12-31", "31 Dec 2026"}, {"2026-13-01", "2026-13-01"},
        {"2026-00-01", "2026-00-01"}, {"2026-03", "2026-03"},        {"x-y-z", "x-y-z"},
        {"2026-03-x", "0 Mar 2026"}};
    for (const auto& [day, text] : days) {
        EXPECT_EQ(UsageTableState::prettyDay(day), text) << day.toStdString();
    }
    EXPECT_EQ(UsageTableState::two(3), "03");
    EXPECT_EQ(UsageTableState::two(123), "123");
}

// The view makes the log with the engine's own statement: a row the engine writes afterwards
// fits it, and the engine's month index is not the view's to make.
TEST_F(UsageTableTest, AnEmptyLogIsCreatedAsTheEngineMakesIt) {
    auto table = loaded();
    EXPECT_EQ(table->messageText(), "No usage this month yet. Send a prompt and it shows up here.");
    EXPECT_EQ(table->footerText(), "Costs as charged by OpenRouter, counted on this computer.");
    EXPECT_TRUE(table->shownLines().isEmpty());
    const auto columns = awaitTask(db->query("PRAGMA table_info(usage_log);"));
    QStringList names;
    for (const auto& c : columns) {
        names << c.value("name").toString();
    }
    EXPECT_EQ(names,
              (QStringList{"id", "prompt_id", "created_at", "day", "month", "model_id", "brand", "cost",
                           "prompt_tokens", "completion_tokens", "cached_tokens", "cache_write_tokens"}));
    EXPECT_EQ(
        awaitTask(db->query("SELECT name FROM sqlite_master WHERE name = 'idx_usage_log_month';")).size(),
        0u);

    awaitTask(
        logUsage("anthropic/claude-x", nlohmann::ordered_json{{"cost", 0.5}, {"prompt_tokens", 10}}, 7));
    table = loaded();
    ASSERT_EQ(table->shownLines().size(), 3);
    EXPECT_EQ(table->shownLines()[1], (QStringList{"Claude", "$0.50", "$0.50", "$0.50"}));
}

TEST_F(UsageTableTest, LinesPerBrandForTheLastPromptTodayAndTheMonth) {
    createLog();
    row(3, "2026-02-20", "openai/gpt-x", 9);          // earlier month: only the footer's day
    row(4, "2026-03-01", "anthropic/claude-x", 1.25); // this month, not today
    row(4, "2026-03-01", "openai/gpt-x", 0.5);
    row(5, "2026-03-05", "anthropic/claude-x", 0.0123);
    row(5, "2026-03-05", "google/gemini-x", 0.000000004); // positive, zero at eight decimals
    row(0, "2026-03-05", "mistralai/m", 2);               // no prompt: never the last prompt
    row(5, "2026-03-05", "x-ai/grok", 0);                 // a brand without cost
    auto table = loaded();
    EXPECT_EQ(table->messageText(), QString());
    const QList<QStringList> expected = {
        {"AI", "Last prompt", "Today", "This month"},
        {"Mistral", kDash, "$2.00", "$2.00"},
        {"Claude", "$0.0123", "$0.0123", "$1.2623"},
        {"ChatGPT", kDash, "$0.00", "$0.50"},
        {"Gemini", "$0.00", "$0.00", "$0.00"}, // a cost in the last prompt, if a tiny one
        {"Grok", kDash, "$0.00", "$0.00"},
        {"Total", "$0.0123", "$2.0123", "$3.7623"},
    };
    EXPECT_EQ(table->shownLines(), expected);
    EXPECT_EQ(table->footerText(),
              "Costs as charged by OpenRouter, counted on this computer since 20 Feb 2026.");
    EXPECT_TRUE(table->state().hasLast);
}

TEST_F(UsageTableTest, CasesWithoutALastPromptThisMonth) {
    struct Case {
        const char* name;
        std::function<void()> fill;
        QString message;
        QStringList totals;
        QString footer;
    };
    const std::vector<Case> cases = {
        {"earlier months only",
         [this] { row(2, "2026-01-15", "openai/gpt-x", 1); },
         "No usage this month yet. Send a prompt and it shows up here.",
         {},
         "Costs as charged by OpenRouter, counted on this computer since 15 Jan 2026."},
        {"calls without a prompt",
         [this] { row(0, "2026-03-05", "openai/gpt-x", 1); },
         QString(),
         {"Total", kDash, "$1.00", "$1.00"},
         "Costs as charged by OpenRouter, counted on this computer since 5 Mar 2026."},
        // The last prompt was sent last month: nobody has a cost for it this month, the totals
        // line shows $0.00.
        {"last prompt in an earlier month",
         [this] {
             row(0, "2026-03-02", "openai/gpt-x", 1);
             row(9, "2026-02-27", "openai/gpt-x", 3);
         },
         QString(),
         {"Total", "$0.00", "$0.00", "$1.00"},
         "Costs as charged by OpenRouter, counted on this computer since 27 Feb 2026."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DROP TABLE IF EXISTS usage_log;");
        createLog();
        c.fill();
        auto table = loaded();
        EXPECT_EQ(table->messageText(), c.message);
        if (c.totals.isEmpty()) {
            EXPECT_TRUE(table->shownLines().isEmpty());
        } else {
            ASSERT_FALSE(table->shownLines().isEmpty());
            EXPECT_EQ(table->shownLines().last(), c.totals);
            EXPECT_EQ(table->shownLines()[1][1], kDash);
        }
        EXPECT_EQ(table->footerText(), c.footer);
    }
}

TEST_F(UsageTableTest, AnOldLogGainsPromptIdOnTheFirstLoad) {
    exec("CREATE TABLE usage_log (id INTEGER PRIMARY KEY AUTOINCREMENT, created_at TEXT NOT NULL, day TEXT "
         "NOT "
         "NULL, month TEXT NOT NULL, model_id TEXT NOT NULL, brand TEXT NOT NULL, cost REAL NOT NULL DEFAULT "
         "0, "
         "prompt_tokens INTEGER NOT NULL DEFAULT 0, completion_tokens INTEGER NOT NULL DEFAULT 0, "
         "cached_tokens "
         "INTEGER NOT NULL DEFAULT 0, cache_write_tokens INTEGER NOT NULL DEFAULT 0);");
    exec("INSERT INTO usage_log (created_at, day, month, model_id, brand, cost) VALUES ('x', '2026-03-05', "
         "'2026-03', 'qwen/q', 'Qwen', 0.25);");
    auto table = loaded();
    ASSERT_EQ(table->shownLines().size(), 3);
    EXPECT_EQ(table->shownLines()[1], (QStringList{"Qwen", kDash, "$0.25", "$0.25"}));
    EXPECT_EQ(
        awaitTask(db->query("SELECT prompt_id FROM usage_log;")).front().value("prompt_id").toLongLong(), 0);
}

// A failed read shows the error text, keeps the rows of the last good load in the state and
// enables the refresh button again; the next good load shows the table again.
TEST_F(UsageTableTest, AFailedReadShowsTheErrorAndKeepsTheLastRows) {
    createLog();
    row(1, "2026-03-05", "openai/gpt-x", 1);
    auto table = loaded();
    ASSERT_EQ(table->state().rows.size(), 1);

    SQLiteManager::closeDatabase(); // every statement fails from now on
    QSignalSpy done(table.get(), &UsageTable::loaded);
    QTest::mouseClick(table->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(done.count() == 1 || done.wait(5000));
    EXPECT_EQ(table->messageText(), "Usage could not be loaded.");
    EXPECT_TRUE(table->shownLines().isEmpty());
    EXPECT_EQ(table->state().rows.size(), 1);
    EXPECT_FALSE(table->state().loading);
    EXPECT_TRUE(table->refreshButton()->isEnabled());
    EXPECT_EQ(table->refreshButton()->accessibleName(), "Refresh");

    awaitTask(SQLiteManager::initialize());
    done.clear();
    QTest::mouseClick(table->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(done.count() == 1 || done.wait(5000));
    EXPECT_EQ(table->messageText(), QString());
    EXPECT_EQ(table->shownLines().size(), 3);
}

// A second refresh while one runs starts nothing: the button is disabled and the load guarded.
TEST_F(UsageTableTest, RefreshWhileLoadingStartsOneLoad) {
    createLog();
    auto table = loaded();
    QSignalSpy done(table.get(), &UsageTable::loaded);
    QTest::mouseClick(table->refreshButton(), Qt::LeftButton);
    EXPECT_TRUE(table->state().loading);
    EXPECT_FALSE(table->refreshButton()->isEnabled());
    QTest::mouseClick(table->refreshButton(), Qt::LeftButton);
    table->load(); // a direct second call returns at once
    ASSERT_TRUE(done.wait(5000));
    QTest::qWait(50);
    EXPECT_EQ(done.count(), 1);
}

} // namespace
