/*
 * Covers the processing of a model reply and the recording of usage. extractSolvaneBlocks pulls
 * facts and title blocks out of an answer, and readFactEdit parses each fact line as DELETE,
 * UPDATE or ADD. applyFactEdits and applyChatTitle write the results to a scratch SQLite database,
 * and logUsage stores one usage row per reply with local-time stamps. Two tests compare the
 * one-pass parsers with reference regular expressions on thousands of inputs from fixed seeds, so
 * a change to either parser must keep agreeing with those patterns. UsageStore pins the time zone
 * so the day and month columns are predictable.
 */
#include "custom_code/actions/solvane_blocks.h"
#include "custom_code/actions/usage_log.h"
#include "engine_fixture.h"

#include "flutter_flow/solvane_log.h"
#include "flutter_flow/text_util.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>

using nlohmann::ordered_json;

namespace {

TEST(ReplyBlocks, ExtractionTable) {
    struct B {
        const char* name;
        QString answer;
        QString text;
        QStringList facts;
        QString title;
    };
    // Tags match in any case, and facts are split into trimmed, non-empty lines. An unclosed facts
    // block runs to the end and swallows any title tag inside it. Only the first title counts, but
    // every title block is cut from the text. The text loses trailing white space and keeps
    // leading white space.
    const std::vector<B> cases = {
        {"no blocks", "Answer  \n\n", "Answer", {}, ""},
        {"closed facts and title",
         " Answer\n<solvane_facts>\n- ADD: likes tea\n\nUPDATE #3: x\n</solvane_facts>\n<solvane_title> Trip "
         "</solvane_title>\n",
         " Answer",
         {"- ADD: likes tea", "UPDATE #3: x"},
         "Trip"},
        {"unterminated facts at the end",
         "Answer\n<SOLVANE_FACTS>\nADD: a\nDELETE 4",
         "Answer",
         {"ADD: a", "DELETE 4"},
         ""},
        {"title inside unterminated facts",
         "A<solvane_facts>ADD: b\n<solvane_title>T</solvane_title>",
         "A",
         {"ADD: b", "<solvane_title>T</solvane_title>"},
         ""},
        {"two title blocks",
         "A<Solvane_Title>First</Solvane_Title> B<solvane_title>Second</solvane_title>",
         "A B",
         {},
         "First"},
        {"two facts blocks",
         "<solvane_facts>ADD: 1</solvane_facts>mid<solvane_facts>ADD: 2</solvane_facts>",
         "mid",
         {"ADD: 1", "ADD: 2"},
         ""},
    };
    for (const B& c : cases) {
        const SolvaneBlocks b = extractSolvaneBlocks(c.answer);
        EXPECT_EQ(b.text, c.text) << c.name;
        EXPECT_EQ(b.facts, c.facts) << c.name;
        EXPECT_EQ(b.title, c.title) << c.name;
    }
}

TEST(ReplyBlocks, TitleAndFactCleaning) {
    // Quotes, bold markers, a leading # and a final period are stripped. In the second case only
    // the opening quote goes, because the closing quote is not at the end.
    EXPECT_EQ(cleanChatTitle(QString::fromUtf8("  \"**Trip to Dubai**\".\n")), "Trip to Dubai");
    EXPECT_EQ(cleanChatTitle(QString::fromUtf8("“رحلة إلى دبي” #")), QString::fromUtf8("رحلة إلى دبي” #"));
    // Line breaks collapse into one space, and only the final period is stripped, so ".NET" keeps
    // its own dot.
    EXPECT_EQ(cleanChatTitle("# Plan\r\n\r\nfor .NET."), "Plan for .NET");
    EXPECT_EQ(cleanChatTitle(" \"*.\" "), "");
    // Seventy characters: the cap keeps 60 (30 + 2 + 28) and appends an ellipsis. Inner runs of
    // spaces are kept.
    const QString seventy = QString(30, 'a') + "  " + QString(38, 'b');
    EXPECT_EQ(cleanChatTitle(seventy), QString(30, 'a') + "  " + QString(28, 'b') + QChar(0x2026));
    // 29 + 1 + 4 UTF-16 units is 34, under the cap, so the title is unchanged.
    EXPECT_EQ(cleanChatTitle(QString(29, 'a') + " " + QString::fromUtf8("😀😀")),
              QString(29, 'a') + " " + QString::fromUtf8("😀😀"));
    // 59 + 2 + 2 is 63 units. Cutting at 60 would split the emoji's surrogate pair, so the cut
    // falls at 59.
    const QString emojis = QString(59, 'x') + QString::fromUtf8("😀yz");
    EXPECT_EQ(cleanChatTitle(emojis), QString(59, 'x') + QChar(0x2026)); // the pair is never split

    // Runs of white space collapse to one space and the ends are trimmed. Facts are capped at 300
    // characters with no ellipsis.
    EXPECT_EQ(cleanFactText("  likes\t\tgreen \n tea "), "likes green tea");
    EXPECT_EQ(cleanFactText(QString(350, 'f')), QString(300, 'f'));
}

// The blocks are found in one pass; they must be what the patterns
// "<solvane_facts>([\s\S]*?)(?:</solvane_facts>|$)" and its title twin (any case) find, on
// answers built from whole, partial, nested, unclosed and differently cased tags between lines
// of any kind, and on a block larger than the regex engine's step limit, where the patterns
// found nothing at all.
TEST(ReplyBlocks, BlocksAreWhatTheirPatternsFind) {
    solvane::EcmaOptions caseless;
    caseless.ignoreCase = true;
    const QRegularExpression facts =
        solvane::ecma(R"(<solvane_facts>([\s\S]*?)(?:</solvane_facts>|$))", caseless);
    const QRegularExpression title =
        solvane::ecma(R"(<solvane_title>([\s\S]*?)(?:</solvane_title>|$))", caseless);
    // Reference result. Facts come from every facts match, and the title from the first match in
    // what is left once facts are removed. The text then has trailing white space and U+FEFF
    // chopped, since QChar::isSpace does not count U+FEFF.
    const auto byPatterns = [&](const QString& answer) {
        SolvaneBlocks out;
        QString rest = answer;
        for (auto it = facts.globalMatch(answer); it.hasNext();) {
            for (const QString& line : it.next().captured(1).split('\n')) {
                if (!solvane::trimWs(line).isEmpty()) {
                    out.facts.append(solvane::trimWs(line));
                }
            }
        }
        // Facts are removed before the title is sought, so a title tag inside an unclosed facts
        // block is gone and cannot become the title.
        rest.remove(facts);
        out.title = solvane::trimWs(title.match(rest).captured(1));
        rest.remove(title);
        while (!rest.isEmpty() && (rest.back().isSpace() || rest.back() == QChar(0xFEFF))) {
            rest.chop(1);
        }
        out.text = rest;
        return out;
    };
    // The tag spelled with U+017F for its first letter checks that the scanner's caseless matching
    // agrees with the patterns on a non-ASCII letter.
    const QStringList pieces = {"<solvane_facts>",
                                "</solvane_facts>",
                                "<SOLVANE_Facts>",
                                "</Solvane_FACTS>",
                                "<solvane_fact",
                                "</solvane_fact",
                                "<solvane_title>",
                                "</solvane_title>",
                                "<Solvane_Title>",
                                "</SOLVANE_TITLE>",
                                "<solvane_titl",
                                "<\u017Folvane_facts>",
                                "\n",
                                "\r\n",
                                " ",
                                "ADD: tea",
                                "DELETE 3",
                                "text",
                                "\u0646\u0635",
                                "\U0001F600",
                                "<",
                                ">",
                                "/"};
    QStringList answers;
    // The fixed seed makes the 5000 answers the same on every run, so a failure reproduces. Each
    // answer has 0 to 15 pieces.
    QRandomGenerator rng(106);
    for (int n = 0; n < 5000; ++n) {
        QString answer;
        for (int k = rng.bounded(16); k > 0; --k) {
            answer += pieces.at(rng.bounded(int(pieces.size())));
        }
        answers.append(answer);
    }
    for (const QString& answer : answers) {
        const SolvaneBlocks expected = byPatterns(answer);
        const SolvaneBlocks found = extractSolvaneBlocks(answer);
        EXPECT_EQ(found.text, expected.text) << answer.toStdString();
        EXPECT_EQ(found.facts, expected.facts) << answer.toStdString();
        EXPECT_EQ(found.title, expected.title) << answer.toStdString();
    }
    // The facts block holds 1,000,000 non-empty lines. The title block is unclosed, so it runs to
    // the end, and trimming drops its final newline: huge.size() - 1.
    const QString huge = QString("ADD: a fact\n").repeated(1'000'000); // 12 million characters
    const SolvaneBlocks big =
        extractSolvaneBlocks("Answer\n<solvane_facts>" + huge + "</solvane_facts><solvane_title>" + huge);
    EXPECT_EQ(big.text, "Answer");
    EXPECT_EQ(big.facts.size(), 1'000'000);
    EXPECT_EQ(big.title.size(), huge.size() - 1);
}

// A fact-edit line is read in one pass; it must read exactly as the three patterns of a fact
// edit do ("DELETE" first, then "UPDATE", then "ADD"), on lines built from every part those
// patterns have: bullets, white space of every kind (line breaks and characters that are white
// space to Qt but not to the patterns among them), any case, "#", ids, colons and texts, and on
// the long runs of white space the patterns went back over.
TEST(ReplyBlocks, FactEditLinesReadAsTheirPatterns) {
    solvane::EcmaOptions caseless;
    caseless.ignoreCase = true;
    // In ECMAScript, "." stops at line terminators such as U+2028, and "$" without multiline means
    // end of input, so a text containing one is not an edit. UPDATE and ADD need a colon and some
    // text, while DELETE allows only an id.
    const QRegularExpression del = solvane::ecma(R"(^[-*\s]*DELETE\s*#?\s*(\d+)\s*$)", caseless);
    const QRegularExpression upd = solvane::ecma(R"(^[-*\s]*UPDATE\s*#?\s*(\d+)\s*:\s*(.+)$)", caseless);
    const QRegularExpression add = solvane::ecma(R"(^[-*\s]*ADD\s*:\s*(.+)$)", caseless);
    const QStringList pieces = {
        "-",      "*",      " ",      "\t",     "\u00a0", "\u3000", "\u2028", "\r",  "\n",     "\u0085",
        "\ufeff", "DELETE", "delete", "DeLeTe", "UPDATE", "upDate", "ADD",    "add", "ADDX",   "DEL",
        "#",      "##",     "12",     "0",      ":",      "::",     "x",      "tea", "\u00e9", "\U0001F600"};
    // Fixed lines first: 4000-character runs of white space before the part that decides a match.
    // These are the runs a backtracking pattern scans repeatedly. They also cover trailing tabs
    // and a line terminator after the colon.
    QStringList lines = {"DELETE" + QString(4000, ' ') + "x",
                         "UPDATE 1:" + QString(4000, ' ') + "a\u2028b",
                         "ADD:" + QString(4000, ' ') + "a\u2028b",
                         "ADD:" + QString(4000, '\t'),
                         "ADD:" + QString(4000, ' ') + "\u2028",
                         "- * " + QString(4000, ' ') + "DELETE 7  ",
                         "UPDATE #3 :" + QString(4000, ' ') + "new text"};
    QRandomGenerator rng(3105);
    // Joins 0 to most random pieces.
    const auto any = [&](int most) {
        QString part;
        for (int k = rng.bounded(most + 1); k > 0; --k) {
            part += pieces.at(rng.bounded(int(pieces.size())));
        }
        return part;
    };
    const QStringList spaces = {"", " ", "  \t", "\u00a0", "\r", "\u2028", "\u0085"};
    const auto space = [&] { return spaces.at(rng.bounded(int(spaces.size()))); };
    for (int n = 0; n < 20000; ++n) {
        // Even iterations add pure noise. Odd ones build a near-edit, and each of its parts is
        // swapped for noise about one time in ten.
        if (n % 2 == 0) {
            lines.append(any(12));
            continue;
        }
        // The parts of an edit in their order, each one sometimes replaced by anything.
        const int kind = rng.bounded(3);
        const QString id =
            space() + (rng.bounded(2) ? "#" : "") + space() + QString::number(rng.bounded(100));
        const QString text =
            space() + (rng.bounded(2) ? ":" : "") + space() + (rng.bounded(4) ? "likes tea" : "");
        // Bullet, keyword, id (none for ADD), then text, or for DELETE only trailing space.
        const QStringList parts = {space() + (rng.bounded(2) ? "- " : ""),
                                   kind == 0   ? "DeLete"
                                   : kind == 1 ? "UPDATE"
                                               : "add",
                                   kind == 2 ? QString() : id, kind == 0 ? space() : text};
        QString line;
        for (const QString& part : parts) {
            line += rng.bounded(10) == 0 ? any(2) : part;
        }
        lines.append(line);
    }
    int edits = 0;
    for (const QString& line : lines) {
        // Patterns are tried in the stated order. When none matches, expected keeps its default
        // construction, which the count below treats as Kind::None.
        FactEdit expected;
        if (const auto m = del.match(line); m.hasMatch()) {
            expected = {FactEdit::Kind::Delete, m.captured(1), QString()};
        } else if (const auto m2 = upd.match(line); m2.hasMatch()) {
            expected = {FactEdit::Kind::Update, m2.captured(1), m2.captured(2)};
        } else if (const auto m3 = add.match(line); m3.hasMatch()) {
            expected = {FactEdit::Kind::Add, QString(), m3.captured(1)};
        }
        const FactEdit read = readFactEdit(line);
        EXPECT_EQ(int(read.kind), int(expected.kind)) << line.left(60).toStdString();
        EXPECT_EQ(read.id, expected.id) << line.left(60).toStdString();
        EXPECT_EQ(read.text, expected.text) << line.left(60).toStdString();
        edits += expected.kind == FactEdit::Kind::None ? 0 : 1;
    }
    EXPECT_GT(edits, 2000); // the generated lines reach every kind of edit, not only misses
}

class ReplyStore : public ::testing::Test {
protected:
    void SetUp() override {
        // The seed puts fact 12 as edited by the user, fact 15 in project 2 and fact 16 outside
        // the offered set, so each rule of applyFactEdits has a row to act on.
        ASSERT_TRUE(dir.isValid());
        db = engine_fixture::openScratchDatabase(dir);
        QCoro::waitFor(db->execute("INSERT INTO projects (id, name) VALUES (1, 'p1'), (2, 'p2');"));
        QCoro::waitFor(
            db->execute("INSERT INTO project_facts (id, project_id, fact_text, edited_by_user) VALUES "
                        "(12, 1, 'old twelve', 1), (13, 1, 'Likes Tea', 0), (14, 1, 'delete me', 0), "
                        "(15, 2, 'other project', 0), (16, 1, 'not offered', 0);"));
        QCoro::waitFor(db->execute("INSERT INTO chats (id, title) VALUES (5, 'Plan my trip');"));
    }
    // One "id:text:edited_by_user" entry per row, ordered by id, for whole-list comparisons.
    QStringList facts(qint64 project) {
        QStringList out;
        for (const auto& row : QCoro::waitFor(db->query(
                 "SELECT id, fact_text, edited_by_user FROM project_facts WHERE project_id = ? ORDER BY id;",
                 {project}))) {
            out.append(row.value("id").toString() + ":" + row.value("fact_text").toString() + ":" +
                       row.value("edited_by_user").toString());
        }
        return out;
    }
    QTemporaryDir dir;
    std::shared_ptr<SqliteDatabase> db;
};

TEST_F(ReplyStore, FactEditsTouchOnlyOfferedFactsOfTheProject) {
    solvane::LogCapture log;
    const QSet<qint64> offered = {12, 13, 14, 15};
    // Fact 12 is updated with its spaces collapsed and edited_by_user reset to 0, and fact 14 is
    // deleted. Fact 16 is not offered, so it stays. "likes tea" duplicates "Likes Tea" regardless
    // of case and is skipped. The new fact takes id 17. "UPDATE 13" carries only blank text, so 13
    // is unchanged.
    QCoro::waitFor(
        applyFactEdits(offered,
                       {" * update #12:  now   twelve ", "DELETE 14", "delete #16", "UPDATE 15: stolen",
                        "ADD: likes tea", "ADD: New   fact", "nonsense line", "UPDATE 13:   "},
                       1, db));
    EXPECT_EQ(facts(1),
              QStringList({"12:now twelve:0", "13:Likes Tea:0", "16:not offered:0", "17:New fact:0"}));
    EXPECT_EQ(facts(2), QStringList({"15:other project:0"}));
    // update 12, delete 14, update 15 (offered, but another project: no row, still counted), add
    EXPECT_TRUE(log.contains("v35: applied 4 fact change(s) to project 1"));
}

TEST_F(ReplyStore, AtMostTwelveChangesAndDuplicatesDoNotCount) {
    // The case-insensitive duplicate comes first. Of the 20 new facts, only 12 are stored: ids 17
    // to 28 on top of the 4 existing rows.
    QStringList lines = {"ADD: Likes tea"};
    for (int i = 1; i <= 20; ++i) {
        lines.append(QString("ADD: fact %1").arg(i));
    }
    solvane::LogCapture log;
    QCoro::waitFor(applyFactEdits({}, lines, 1, db));
    const QStringList stored = facts(1);
    EXPECT_EQ(stored.size(), 4 + 12);
    EXPECT_EQ(stored.last(), "28:fact 12:0");
    EXPECT_TRUE(log.contains("v35: applied 12 fact change(s) to project 1"));

    log.clear();
    // Neither call deletes fact 12. The null database makes the edit fail, and the failure is
    // logged with the line.
    QCoro::waitFor(applyFactEdits({12}, {"DELETE 12"}, 0, db)); // no active project
    QCoro::waitFor(applyFactEdits({12}, {"DELETE 12"}, 1, nullptr));
    EXPECT_EQ(facts(1).size(), 16);
    EXPECT_TRUE(log.contains("v35 fact edit failed for \"DELETE 12\": "));
}

// Fact edits run in the background, nobody awaiting them. Closing the database ends them: the
// statement already handed to the worker completes and its coroutine resumes inside close()
// (no event loop runs), and every statement after that fails at once, so the edits run to
// their end instead of staying suspended for ever.
TEST_F(ReplyStore, ClosingTheDatabaseEndsFactEditsStillRunning) {
    solvane::LogCapture log;
    bool finished = false;
    // Takes parameters rather than captures: the lambda is a temporary, while coroutine parameters
    // are copied into the coroutine frame. A QCoro task starts at once and runs until its first
    // database await.
    auto running = [](std::shared_ptr<SqliteDatabase> database, bool& done) -> QCoro::Task<void> {
        // Named locals: g++ 12 mishandles braced lists inside a co_await expression.
        QSet<qint64> offered;
        offered.insert(12);
        QStringList lines;
        lines << QStringLiteral("UPDATE 12: first") << QStringLiteral("ADD: second")
              << QStringLiteral("ADD: third");
        QCoro::Task<> edits = applyFactEdits(offered, lines, 1, database);
        co_await std::move(edits);
        done = true;
    }(db, finished);
    // The first statement is still with the worker, so nothing has finished yet.
    EXPECT_FALSE(finished);
    db->close();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(running.isReady());
    EXPECT_TRUE(db->isClosed());
    // The update completes inside close(), both additions then fail at once, and the summary
    // counts the one change.
    EXPECT_TRUE(log.contains("v35 fact edit failed for \"ADD: second\": database is closed"));
    EXPECT_TRUE(log.contains("v35 fact edit failed for \"ADD: third\": database is closed"));
    EXPECT_TRUE(log.contains("v35: applied 1 fact change(s) to project 1"));
}

TEST_F(ReplyStore, TitleReplacesOnlyTheFirstTitle) {
    // The title is replaced only when the stored title equals the expected old one, so this
    // mismatch leaves it. The new title is cleaned before it is stored.
    QCoro::waitFor(applyChatTitle(5, "Something else", "\"**Better**\".", db));
    auto title = [this] {
        return QCoro::waitFor(db->query("SELECT title FROM chats WHERE id = 5;"))[0]
            .value("title")
            .toString();
    };
    EXPECT_EQ(title(), "Plan my trip");
    QCoro::waitFor(applyChatTitle(5, "Plan my trip", "\"**Trip to Dubai**\".", db));
    EXPECT_EQ(title(), "Trip to Dubai");
    solvane::LogCapture log;
    // A null database logs the failure instead of throwing.
    QCoro::waitFor(applyChatTitle(5, "Trip to Dubai", "X", nullptr));
    EXPECT_TRUE(log.contains("v35 chat title failed: "));
}

TEST(Usage, BrandsAndNumbers) {
    // The brand is the vendor prefix before "/", mapped to a display name for known vendors. An
    // unknown vendor is kept as written. An id without "/" is lower-cased whole.
    const std::vector<std::pair<QString, QString>> brands = {{"anthropic/claude-3.5-sonnet", "Claude"},
                                                             {"z-ai/glm-4.5", "GLM"},
                                                             {"zhipuai/glm-4", "GLM"},
                                                             {"OpenAI/gpt-4o", "ChatGPT"},
                                                             {"LocalThing", "localthing"},
                                                             {"acme/x", "acme"}};
    for (const auto& [id, brand] : brands) {
        EXPECT_EQ(brandOf(id), brand) << id.toStdString();
    }
    // Numeric strings are parsed and doubles truncate toward zero (12.9 gives 12). Trailing junk
    // or null gives 0. A double beyond the 64-bit range throws.
    EXPECT_EQ(usageInt(ordered_json("120")), 120);
    EXPECT_EQ(usageInt(ordered_json(12.9)), 12);
    EXPECT_EQ(usageInt(ordered_json("12x")), 0);
    EXPECT_EQ(usageInt(ordered_json()), 0);
    EXPECT_THROW(usageInt(ordered_json(1e300)), std::runtime_error);
    EXPECT_DOUBLE_EQ(usageDouble(ordered_json("0.25")), 0.25);
    EXPECT_DOUBLE_EQ(usageDouble(ordered_json(3)), 3.0);
    // A boolean is not a number here and gives 0.
    EXPECT_DOUBLE_EQ(usageDouble(ordered_json(true)), 0.0);
}

class UsageStore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        db = engine_fixture::openScratchDatabase(dir);
        // The old value is saved so TearDown can restore it. tzset() makes the C library reread TZ
        // after each change.
        oldTz = qgetenv("TZ");
        qputenv("TZ", "<+04>-4"); // four hours east of UTC, no daylight saving
        tzset();
    }
    void TearDown() override {
        setUsageClockForTests(nullptr);
        if (oldTz.isEmpty()) {
            qunsetenv("TZ");
        } else {
            qputenv("TZ", oldTz);
        }
        tzset();
    }
    std::vector<SqliteRow> rows() {
        return QCoro::waitFor(db->query("SELECT * FROM usage_log ORDER BY id;"));
    }
    QTemporaryDir dir;
    std::shared_ptr<SqliteDatabase> db;
    QByteArray oldTz;
};

TEST_F(UsageStore, RowsFollowTheLocalClockAndSkipEmptyUsage) {
    // 2026-01-31 20:30:00.123456 UTC is 00:30 on 1 February in UTC+4.
    const qint64 micros =
        QDateTime(QDate(2026, 1, 31), QTime(20, 30), Qt::UTC).toMSecsSinceEpoch() * 1000 + 123456;
    setUsageClockForTests([micros] { return micros; });
    solvane::LogCapture log;
    // A null usage and an all-zero usage store nothing: cached tokens alone do not make a row. A
    // cost alone does.
    QCoro::waitFor(logUsage("openai/gpt-4o", ordered_json(), 9, db));
    QCoro::waitFor(logUsage("openai/gpt-4o",
                            ordered_json{{"cost", 0},
                                         {"prompt_tokens", 0},
                                         {"completion_tokens", 0},
                                         {"prompt_tokens_details", {{"cached_tokens", 50}}}},
                            9, db));
    QCoro::waitFor(logUsage("openai/gpt-4o", ordered_json{{"cost", 0.0005}}, 9, db));
    // String numbers are parsed and 7.8 completion tokens truncate to 7.
    QCoro::waitFor(
        logUsage("anthropic/claude",
                 ordered_json{{"cost", "0.002"},
                              {"prompt_tokens", "120"},
                              {"completion_tokens", 7.8},
                              {"prompt_tokens_details", {{"cached_tokens", 3}, {"cache_write_tokens", "4"}}}},
                 9, db));
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 2u);
    // 20:30 UTC on the last day of a month is 00:30 on the first of the next month in UTC+4, so
    // day and month both roll over. All six fractional digits are kept.
    EXPECT_EQ(stored[0].value("created_at").toString(), "2026-02-01T00:30:00.123456");
    EXPECT_EQ(stored[0].value("day").toString(), "2026-02-01");
    EXPECT_EQ(stored[0].value("month").toString(), "2026-02");
    EXPECT_EQ(stored[0].value("prompt_tokens").toLongLong(), 0);
    EXPECT_EQ(stored[0].value("brand").toString(), "ChatGPT");
    EXPECT_EQ(stored[1].value("prompt_id").toLongLong(), 9);
    EXPECT_EQ(stored[1].value("prompt_tokens").toLongLong(), 120);
    EXPECT_EQ(stored[1].value("completion_tokens").toLongLong(), 7);
    EXPECT_EQ(stored[1].value("cached_tokens").toLongLong(), 3);
    EXPECT_EQ(stored[1].value("cache_write_tokens").toLongLong(), 4);
    EXPECT_DOUBLE_EQ(stored[1].value("cost").toDouble(), 0.002);
    EXPECT_EQ(log.lines(), QStringList({"SOLVANE usage: openai/gpt-4o $0.0005 in=0 out=0 cached=0",
                                        "SOLVANE usage: anthropic/claude $0.002 in=120 out=7 cached=3"}));
    // A fraction of 5000 µs is written as .005, not .005000.
    EXPECT_EQ(usageStampFor(micros - 123456 + 5000).createdAt, "2026-02-01T00:30:00.005");
}

TEST_F(UsageStore, OlderTableGetsThePromptColumnAndFailuresAreLogged) {
    // An older table without prompt_id gains the column. The existing row reads 0 there, and the
    // month index is created as well.
    QCoro::waitFor(db->execute(
        "CREATE TABLE usage_log (id INTEGER PRIMARY KEY AUTOINCREMENT, created_at TEXT NOT NULL, day TEXT "
        "NOT NULL, "
        "month TEXT NOT NULL, model_id TEXT NOT NULL, brand TEXT NOT NULL, cost REAL NOT NULL DEFAULT 0, "
        "prompt_tokens INTEGER NOT NULL DEFAULT 0, completion_tokens INTEGER NOT NULL DEFAULT 0, "
        "cached_tokens "
        "INTEGER NOT NULL DEFAULT 0, cache_write_tokens INTEGER NOT NULL DEFAULT 0);"));
    QCoro::waitFor(db->execute("INSERT INTO usage_log (created_at, day, month, model_id, brand) VALUES ('t', "
                               "'2025-01-01', '2025-01', 'old/model', 'old');"));
    QCoro::waitFor(logUsage("qwen/qwen-2.5", ordered_json{{"prompt_tokens", 5}}, 3, db));
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].value("prompt_id").toLongLong(), 0);
    EXPECT_EQ(stored[1].value("prompt_id").toLongLong(), 3);
    EXPECT_EQ(stored[1].value("brand").toString(), "Qwen");
    const auto index = QCoro::waitFor(db->query(
        "SELECT name FROM sqlite_master WHERE type = 'index' AND name = ?;", {"idx_usage_log_month"}));
    EXPECT_EQ(index.size(), 1u);

    solvane::LogCapture log;
    // 1e300 prompt tokens makes usageInt throw. That failure, like the null database, is logged
    // and adds no row.
    QCoro::waitFor(logUsage("qwen/qwen-2.5", ordered_json{{"prompt_tokens", 1e300}}, 3, db));
    QCoro::waitFor(logUsage("qwen/qwen-2.5", ordered_json{{"prompt_tokens", 5}}, 3, nullptr));
    EXPECT_EQ(log.lines().size(), 2);
    EXPECT_TRUE(log.lines().value(0).startsWith("SOLVANE usage log failed: "));
    EXPECT_TRUE(log.lines().value(1).startsWith("SOLVANE usage log failed: "));
    EXPECT_EQ(rows().size(), 2u);
}

} // namespace
