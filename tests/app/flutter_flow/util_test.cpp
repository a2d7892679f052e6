/*
 * Tests the general helpers: number and date formatting, JSON path lookup with getJsonField,
 * checked casts with castToType, small value and list helpers, FFUploadedFile equality, and URL
 * launching. The launch tests make the app side of an in-process messenger the app's messenger and
 * answer the URL launcher channel from the host side. That way each launchURL or openURL call
 * travels a real method channel to a handler the test controls. Task failures are read through
 * failureOf, because QCoro::waitFor does not hand back a thrown exception; both launch tests clear
 * the app messenger before the local one is destroyed.
 */
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "flutter_flow/flutter_flow_util.h"
#include "flutter_flow/solvane_log.h"
#include "plugins/url_launcher/url_launcher_client.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using Json = nlohmann::json;

TEST(FormatNumber, EnUsPatterns) {
    struct Case {
        double value;
        std::optional<QString> currency;
        QString expected;
    };
    const QString dollar = QStringLiteral("$");
    const std::vector<Case> cases = {
        {1234.5, dollar, QStringLiteral("$1,234.50")},
        {1234.5, std::nullopt, QStringLiteral("1,234.5")},
        {0.12345, std::nullopt, QStringLiteral("0.123")},
        {20, dollar, QStringLiteral("$20.00")},
        {-3, dollar, QStringLiteral("$-3.00")},
        {1234567.0, std::nullopt, QStringLiteral("1,234,567")},
        {0.125, dollar, QStringLiteral("$0.13")}, // halves round away from zero
        {0, std::nullopt, QStringLiteral("0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(formatNumber(c.value, c.currency), c.expected);
    }
}

TEST(DateTimeFormat, PatternsAndSkeletonsInEnglishAndArabic) {
    // A fixed UTC time keeps the expected strings independent of the machine's time zone.
    const QDateTime date(QDate(2026, 12, 13), QTime(9, 5), QTimeZone::utc());
    // A missing date gives an empty string, not an error.
    EXPECT_EQ(dateTimeFormat(QStringLiteral("yyyy-MM-dd HH:mm"), std::nullopt), QString());
    EXPECT_EQ(dateTimeFormat(QStringLiteral("yyyy-MM-dd HH:mm"), date, QStringLiteral("en")),
              QStringLiteral("2026-12-13 09:05"));
    // yMMMd is a skeleton rather than a literal pattern; for English it expands to "Dec 13, 2026".
    EXPECT_EQ(dateTimeFormat(QStringLiteral("yMMMd"), date, QStringLiteral("en")),
              QStringLiteral("Dec 13, 2026"));
    // A local time keeps its own clock reading.
    const QDateTime plusTwo(QDate(2026, 12, 13), QTime(23, 30), QTimeZone(2 * 3600));
    // 23:30 at UTC+2 must not be shifted to 21:30 UTC.
    EXPECT_EQ(dateTimeFormat(QStringLiteral("yyyy-MM-dd HH:mm"), plusTwo),
              QStringLiteral("2026-12-13 23:30"));

    const QString arabic = dateTimeFormat(QStringLiteral("yMMMd"), date, QStringLiteral("ar"));
    EXPECT_TRUE(arabic.contains(QStringLiteral("ديسمبر"))) << arabic.toStdString();
    const QString arabicPattern =
        dateTimeFormat(QStringLiteral("yyyy-MM-dd HH:mm"), date, QStringLiteral("ar"));
    EXPECT_FALSE(arabicPattern.isEmpty());
    EXPECT_NE(arabicPattern, QStringLiteral("2026-12-13 09:05")) << "Arabic digits in the Arabic locale";
}

// Without isForList, one match comes back bare and several come back as an array. With isForList,
// a lone non-array match is wrapped ($.id gives [7]) but a lone array is not ($.data stays [1,2]).
// No match gives nullopt in both modes, and a negative index counts from the end.
TEST(GetJsonField, MatchCountsAndListFlag) {
    const Json doc = Json::parse(R"({"data": [1, 2], "id": 7, "items": [{"id": "a"}, {"id": "b"}],
                                    "nested": {"k": [[10, 11], [20, 21]]}, "name with space": true})");
    struct Case {
        const char* path;
        bool isForList;
        std::optional<Json> expected;
    };
    const std::vector<Case> cases = {
        {"$.data[*]", false, Json::array({1, 2})},
        {"$.data", false, Json::array({1, 2})},
        {"$.data", true, Json::array({1, 2})},
        {"$.missing", false, std::nullopt},
        {"$.missing[*]", true, std::nullopt},
        {"$.id", true, Json::array({7})},
        {"$.id", false, Json(7)},
        {"$.items[1].id", false, Json("b")},
        {"$.items[-1].id", false, Json("b")},
        {"$.items[*].id", false, Json::array({"a", "b"})},
        {"$['items'][0]['id']", false, Json("a")},
        {"$.nested.k[1][0]", false, Json(20)},
        {"$.data[5]", false, std::nullopt},
        {"$['name with space']", false, Json(true)},
        {"$", false, doc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(getJsonField(doc, QString::fromLatin1(c.path), c.isForList), c.expected);
    }
    // On ordered_json, $.* yields the values in insertion order: b's 1 before a's 2.
    const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(R"({"b": 1, "a": 2})");
    EXPECT_EQ(getJsonField(ordered, QStringLiteral("$.*")), nlohmann::ordered_json::array({1, 2}));
    // Malformed paths throw invalid_argument: no leading $, nothing after the dot, an unclosed or
    // non-numeric bracket, and recursive descent.
    for (const char* bad : {"data", "$.", "$[", "$[x]", "$.data[0", "$..x"}) {
        EXPECT_THROW(getJsonField(doc, QString::fromLatin1(bad)), std::invalid_argument) << bad;
    }
}

// A number converts to an integer only when it is whole and in range: 3000000000 and 1e20 are out
// of range for int. Strings, booleans and NaN throw TypeError rather than being parsed or coerced.
TEST(CastToType, NumbersConvertOnlyWhenTheyFit) {
    EXPECT_EQ(castToType<int>(Json(3.0)), 3);
    EXPECT_EQ(castToType<qint64>(Json(-7)), -7);
    EXPECT_EQ(castToType<double>(Json(3)), 3.0);
    EXPECT_EQ(castToType<int>(Json()), std::nullopt);
    EXPECT_EQ(castToType<QString>(Json("x")), QStringLiteral("x"));
    EXPECT_EQ(castToType<int>(QVariant(4.0)), 4);
    EXPECT_EQ(castToType<int>(QVariant()), std::nullopt);
    EXPECT_EQ(castToType<qint64>(Json(9007199254740993LL)), 9007199254740993LL) << "exact 64-bit integers";
    const std::vector<Json> notInt = {Json(3.5),          Json("3"),  Json(1e20),
                                      Json(3000000000LL), Json(true), Json(std::nan(""))};
    for (const Json& value : notInt) {
        EXPECT_THROW(castToType<int>(value), TypeError) << value.dump();
    }
    EXPECT_THROW(castToType<qint64>(Json(1e20)), TypeError);
    EXPECT_THROW(castToType<double>(Json("1.5")), TypeError);
    // A number is not accepted as a bool.
    EXPECT_THROW(castToType<bool>(Json(1)), TypeError);
    // QVariant values are checked too: an int variant does not become a QString.
    EXPECT_THROW(castToType<QString>(QVariant(5)), TypeError);
}

TEST(Values, DefaultsNullsAndLists) {
    // An empty QString counts as missing, like nullopt, but an int 0 and a QVariant(0) do not.
    EXPECT_EQ(valueOrDefault<QString>(QString(), QStringLiteral("-")), QStringLiteral("-"));
    EXPECT_EQ(valueOrDefault<QString>(std::nullopt, QStringLiteral("-")), QStringLiteral("-"));
    EXPECT_EQ(valueOrDefault<int>(0, 1), 0);
    EXPECT_EQ(valueOrDefault(QVariant(0), QVariant(1)), QVariant(0));
    EXPECT_EQ(valueOrDefault(QVariant(QString()), QVariant(QStringLiteral("-"))),
              QVariant(QStringLiteral("-")));

    const auto map = nlohmann::ordered_json::parse(R"({"z": 1, "y": null, "x": ""})");
    // Only null entries go; the empty string stays, and ordered_json keeps z before x.
    EXPECT_EQ(withoutNulls(map).dump(), R"({"z":1,"x":""})");
    const QVariantMap variants{{QStringLiteral("a"), QVariant()}, {QStringLiteral("b"), 2}};
    EXPECT_EQ(withoutNulls(variants), (QVariantMap{{QStringLiteral("b"), 2}}));

    // The counter shows spacer is called once per gap: none for zero or one item, and |0 then |1
    // for three items.
    int spacers = 0;
    auto spacer = [&] { return QStringLiteral("|%1").arg(spacers++); };
    EXPECT_EQ(divide(QList<QString>{}, spacer), QList<QString>{});
    EXPECT_EQ(divide(QList<QString>{QStringLiteral("a")}, spacer), QList<QString>{QStringLiteral("a")});
    EXPECT_EQ(divide(QList<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, spacer),
              (QList<QString>{QStringLiteral("a"), QStringLiteral("|0"), QStringLiteral("b"),
                              QStringLiteral("|1"), QStringLiteral("c")}));
    const auto pairs = enumerate(QList<QString>{QStringLiteral("p"), QStringLiteral("q")});
    ASSERT_EQ(pairs.size(), 2);
    EXPECT_EQ(pairs[1].first, 1);
    EXPECT_EQ(pairs[1].second, QStringLiteral("q"));
}

// Equality and hash follow the identity of the content: a copy compares equal, but an object built
// separately from the same QByteArray does not.
TEST(FFUploadedFile, ContentComparedByIdentity) {
    const QByteArray content("abc");
    const FFUploadedFile a(QStringLiteral("n"), content, std::nullopt, std::nullopt, std::nullopt,
                           QStringLiteral("orig.txt"));
    const FFUploadedFile copy = a;
    const FFUploadedFile sameContent(QStringLiteral("n"), content, std::nullopt, std::nullopt, std::nullopt,
                                     QStringLiteral("orig.txt"));
    EXPECT_EQ(a, copy);
    EXPECT_EQ(a.hash(), copy.hash());
    EXPECT_NE(a, sameContent);
    // toString prints every field, with null for the ones not given.
    EXPECT_EQ(a.toString(),
              QStringLiteral("FFUploadedFile(name: n, bytes: 3, height: null, width: null, blurHash: "
                             "null, originalFilename: orig.txt,)"));
    EXPECT_EQ(LatLng({1.5, -2}).toString(), QStringLiteral("LatLng(lat: 1.5, lng: -2)"));
}

namespace {

// QCoro::waitFor never returns when the awaited task throws; this hands the exception back.
// (A task's result cannot itself be an exception_ptr, so it travels in a struct.)
struct Failure {
    // Null when the task finished without throwing.
    std::exception_ptr error;
};

// Catches whatever the task throws and returns it as a value, so waitFor can finish either way.
QCoro::Task<Failure> failureOfTask(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        co_return Failure{std::current_exception()};
    }
    co_return Failure{};
}

std::exception_ptr failureOf(QCoro::Task<> task) {
    return QCoro::waitFor(failureOfTask(std::move(task))).error;
}

// Expects a non-null error derived from std::exception, and rethrows it to reach what().
std::string messageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

} // namespace

TEST(LaunchURL, OnlyWebAddressesReachThePlugin) {
    using namespace solvane::engine;
    // The app side goes to setAppMessenger so launchURL uses it, and the host side gets the
    // channel handler the test controls.
    InProcessMessenger messenger;
    setAppMessenger(&messenger.app());
    std::vector<std::string> opened;
    bool fail = false;
    MethodChannel(messenger.host(), solvane::plugins::kUrlLauncherChannel)
        .setMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            const auto& args = call.arguments.as<EncodableMap>();
            opened.push_back(args.at(EncodableValue("url")).as<std::string>());
            if (fail) {
                result->error("open-failed", "no browser");
            } else {
                result->success(EncodableValue(true));
            }
        });

    QCoro::waitFor(launchURL(QStringLiteral("https://solvane.com/pricing?x=1")));
    // The scheme check ignores case, and the URL passed on has its scheme lowered to http.
    QCoro::waitFor(launchURL(QStringLiteral("HTTP://example.org")));
    {
        solvane::LogCapture log;
        // Non-web schemes never reach the channel; each refusal logs one line and raises nothing.
        for (const char* refused :
             {"file:///etc/passwd", "solvane://open", "javascript:alert(1)", "mailto:a@b.c"}) {
            QCoro::waitFor(launchURL(QString::fromLatin1(refused)));
        }
        EXPECT_EQ(log.lines().size(), 4);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"https://solvane.com/pricing?x=1", "http://example.org"}));

    // A URL with a space fails to parse and raises invalid_argument before any channel call, so
    // opened stays at 2.
    const std::exception_ptr parseError = failureOf(launchURL(QStringLiteral("http://exa mple.com")));
    ASSERT_TRUE(parseError);
    EXPECT_THROW(std::rethrow_exception(parseError), std::invalid_argument);
    EXPECT_EQ(opened.size(), 2u);

    fail = true;
    const std::exception_ptr platformError = failureOf(launchURL(QStringLiteral("https://x.test/")));
    ASSERT_TRUE(platformError) << "a failed platform call must raise";
    // The platform's error code and message are folded into the raised message.
    EXPECT_EQ(messageOf(platformError), "Could not launch https://x.test/: open-failed: no browser");

    setAppMessenger(nullptr);
    // With no app messenger, the call raises instead of silently doing nothing.
    const std::exception_ptr noPlugin = failureOf(launchURL(QStringLiteral("https://x.test/")));
    ASSERT_TRUE(noPlugin);
    EXPECT_EQ(messageOf(noPlugin), "Could not launch https://x.test/: no URL launcher is registered");
}

// A flow that goes on only once the person is on the page must learn that the page did not open,
// while an ordinary link that the platform declines stays without error and without effect.
TEST(LaunchURL, OpenURLTellsWhetherThePlatformOpenedThePage) {
    using namespace solvane::engine;
    InProcessMessenger messenger;
    setAppMessenger(&messenger.app());
    EncodableValue answer;
    int calls = 0;
    MethodChannel(messenger.host(), solvane::plugins::kUrlLauncherChannel)
        .setMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> result) {
            ++calls;
            // Answers every call with whatever the current case has put in answer.
            result->success(answer);
        });
    struct Case {
        const char* name;
        const char* url;
        EncodableValue answer;
        bool opened;
        int calls;
    };
    // openURL gives true only for a boolean true answer. A false, empty or non-boolean answer
    // gives false, and a non-web address gives false with no channel call.
    const std::vector<Case> cases = {
        {"opened", "https://pay.example/s/1", EncodableValue(true), true, 1},
        {"declined by the platform", "https://pay.example/s/1", EncodableValue(false), false, 1},
        {"no answer", "https://pay.example/s/1", EncodableValue(), false, 1},
        {"an answer that is not a flag", "https://pay.example/s/1", EncodableValue(std::string("yes")), false,
         1},
        {"not a web address", "mailto:a@b.c", EncodableValue(true), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer = c.answer;
        calls = 0;
        // Keeps the refusal log lines of the mailto case out of the test output; nothing is
        // checked on them.
        solvane::LogCapture quiet;
        EXPECT_EQ(QCoro::waitFor(openURL(QString::fromLatin1(c.url))), c.opened);
        EXPECT_EQ(calls, c.calls);
        // The ordinary link: no error whatever the platform answered.
        EXPECT_FALSE(failureOf(launchURL(QString::fromLatin1(c.url))));
    }
    // Cleared because the messenger is local and is destroyed when the test returns.
    setAppMessenger(nullptr);
}
