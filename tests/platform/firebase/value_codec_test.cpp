/*
 * Checks the value codec in both directions: valueToRest turns a Value into its REST JSON object,
 * and valueFromRest reads that object back. Both resolve references against the document root
 * kRoot. A table of cases makes every kind round-trip exactly. Other tests cover timestamps with
 * offsets and range limits, the refusal of malformed or deeply nested input with ValueFormatError,
 * and the quoting of field paths.
 */
#include "firebase/firestore_value.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>

using namespace solvane::firebase;
using nlohmann::json;

namespace {

// This is the root that references are written under and must match when read. A referenceValue
// under another project is refused.
const QString kRoot = QStringLiteral("projects/p/databases/(default)/documents");

// Each table entry is checked both ways. The REST form is what writing must produce, and it is
// also what reading must accept to give back an equal Value.
TEST(FirestoreValueCodec, RoundTripsEveryKindThroughTheRestForm) {
    struct Case {
        const char* name;
        Value value;
        json rest;
    };
    // Integers travel as decimal strings, so both qint64 ends survive. 3.0 stays a doubleValue.
    // Timestamp fractions drop trailing zeros: 500000000 ns is written .5, and zero gives no
    // fraction. References hold paths relative to kRoot and gain that prefix when written. An
    // empty array or map is written as an empty object.
    const std::vector<Case> cases = {
        {"string", Value(QStringLiteral("h\u00e9llo \u0645")), json{{"stringValue", "h\u00e9llo \u0645"}}},
        {"empty string", Value(QString()), json{{"stringValue", ""}}},
        {"integer", Value(qint64(42)), json{{"integerValue", "42"}}},
        {"integer max", Value(std::numeric_limits<qint64>::max()),
         json{{"integerValue", "9223372036854775807"}}},
        {"integer min", Value(std::numeric_limits<qint64>::min()),
         json{{"integerValue", "-9223372036854775808"}}},
        {"double", Value(2.5), json{{"doubleValue", 2.5}}},
        {"double integral", Value(3.0), json{{"doubleValue", 3.0}}},
        {"boolean", Value(true), json{{"booleanValue", true}}},
        {"null", Value(), json{{"nullValue", nullptr}}},
        {"timestamp nanos", Value(Timestamp{1700000000, 123456789}),
         json{{"timestampValue", "2023-11-14T22:13:20.123456789Z"}}},
        {"timestamp whole", Value(Timestamp{0, 0}), json{{"timestampValue", "1970-01-01T00:00:00Z"}}},
        {"timestamp millis", Value(Timestamp{1700000000, 500000000}),
         json{{"timestampValue", "2023-11-14T22:13:20.5Z"}}},
        {"reference", Value(Reference{QStringLiteral("users/u1")}),
         json{{"referenceValue", "projects/p/databases/(default)/documents/users/u1"}}},
        {"geo point", Value(GeoPoint{25.2, 55.3}),
         json{{"geoPointValue", {{"latitude", 25.2}, {"longitude", 55.3}}}}},
        {"bytes", Value(QByteArray("\x01\x02", 2)), json{{"bytesValue", "AQI="}}},
        {"empty array", Value(ValueList{}), json{{"arrayValue", json::object()}}},
        {"array", Value(ValueList{Value(qint64(1)), Value(QStringLiteral("a"))}),
         json{{"arrayValue", {{"values", {{{"integerValue", "1"}}, {{"stringValue", "a"}}}}}}}},
        {"empty map", Value(ValueMap{}), json{{"mapValue", json::object()}}},
        {"nested map",
         Value(ValueMap{{QStringLiteral("city"), Value(QStringLiteral("Dubai"))},
                        {QStringLiteral("tags"), Value(ValueList{Value(true)})}}),
         json{{"mapValue",
               {{"fields",
                 {{"city", {{"stringValue", "Dubai"}}},
                  {"tags", {{"arrayValue", {{"values", {{{"booleanValue", true}}}}}}}}}}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(valueToRest(c.value, kRoot), c.rest);
        EXPECT_EQ(valueFromRest(c.rest, kRoot), c.value);
    }
}

// A QDateTime is written as a timestamp. Reading applies the offset: 02:13:20+04:00 is 22:13:20
// UTC on the previous day, which is second 1700000000, and the single nanosecond is kept.
TEST(FirestoreValueCodec, DateTimesAreWrittenAsTimestampsAndOffsetsAreNormalised) {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000250, QTimeZone::utc());
    EXPECT_EQ(valueToRest(Value(when), kRoot), (json{{"timestampValue", "2023-11-14T22:13:20.25Z"}}));
    const Value read = valueFromRest(json{{"timestampValue", "2023-11-15T02:13:20.000000001+04:00"}}, kRoot);
    ASSERT_TRUE(read.is<Timestamp>());
    EXPECT_EQ(*read.get<Timestamp>(), (Timestamp{1700000000, 1}));
    // Before the epoch, the nanoseconds stay non-negative: 1 ms before zero is second -1 plus
    // 999000000 ns, both when read and from fromDateTime.
    EXPECT_EQ(valueFromRest(json{{"timestampValue", "1969-12-31T23:59:59.999Z"}}, kRoot),
              Value(Timestamp{-1, 999000000}));
    EXPECT_EQ(Timestamp::fromDateTime(QDateTime::fromMSecsSinceEpoch(-1, QTimeZone::utc())),
              (Timestamp{-1, 999000000}));
}

// Each entry breaks one rule: an integer that is not a number or overflows, a wrong JSON type,
// month 13, ten fractional digits, a reference outside kRoot, an unknown kind, two kinds at once,
// a non-object, and a bad integer nested inside a map.
TEST(FirestoreValueCodec, MalformedValuesAreRefused) {
    const std::vector<json> bad = {
        json{{"integerValue", "12x"}},
        json{{"integerValue", "99999999999999999999"}},
        json{{"stringValue", 5}},
        json{{"booleanValue", "true"}},
        json{{"timestampValue", "2023-13-01T00:00:00Z"}},
        json{{"timestampValue", "2023-01-01T00:00:00.1234567890Z"}},
        json{{"referenceValue", "projects/other/databases/(default)/documents/x/y"}},
        json{{"mysteryValue", 1}},
        json{{"stringValue", "a"}, {"integerValue", "1"}},
        json::array(),
        json{{"mapValue", {{"fields", {{"a", {{"integerValue", true}}}}}}}},
    };
    for (const auto& rest : bad) {
        SCOPED_TRACE(rest.dump());
        EXPECT_THROW(valueFromRest(rest, kRoot), ValueFormatError);
    }
}

// The range is Firestore's (years 1 to 9999), judged after the offset is applied: a time
// written inside the range whose offset carries it out is refused, never read as a timestamp
// that could not be written back; the ends themselves read and write back unchanged.
TEST(FirestoreValueCodec, TimestampsStayInsideFirestoresRangeAfterTheOffset) {
    // After its offset, each text falls just outside the range. 23:59:59-00:01 is one minute past
    // the last second of 9999, 00:00:00+00:01 is one minute before year 1, and 00:59:59+01:00 is
    // one second before it.
    for (const char* text :
         {"9999-12-31T23:59:59-00:01", "0001-01-01T00:00:00+00:01", "0001-01-01T00:59:59+01:00"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Timestamp::fromRfc3339(QString::fromLatin1(text)));
        EXPECT_THROW(valueFromRest(json{{"timestampValue", text}}, kRoot), ValueFormatError);
    }
    // Each pair holds the text that is read and the UTC text that is written. The offset forms
    // land exactly on the ends: 23:58:59-00:01 becomes 23:59:59Z.
    const std::vector<std::pair<const char*, const char*>> edges = {
        {"9999-12-31T23:59:59.999999999Z", "9999-12-31T23:59:59.999999999Z"},
        {"9999-12-31T23:58:59-00:01", "9999-12-31T23:59:59Z"},
        {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
        {"0001-01-01T01:00:00+01:00", "0001-01-01T00:00:00Z"},
    };
    for (const auto& [in, out] : edges) {
        SCOPED_TRACE(in);
        const Value read = valueFromRest(json{{"timestampValue", in}}, kRoot);
        ASSERT_TRUE(read.is<Timestamp>());
        const json written = valueToRest(read, kRoot);
        EXPECT_EQ(written, (json{{"timestampValue", out}}));
        EXPECT_EQ(valueFromRest(written, kRoot), read);
    }
}

// Maps and arrays nested far deeper than Firestore stores are refused with a format error
// instead of being read by unbounded recursion; the depth Firestore allows reads.
TEST(FirestoreValueCodec, DeeplyNestedValuesAreRefused) {
    // Builds the value from the inside out, wrapping an integer depth times in single-field maps
    // or one-element arrays.
    const auto nested = [](int depth, bool maps) {
        json value = json{{"integerValue", "1"}};
        for (int i = 0; i < depth; ++i) {
            value = maps ? json{{"mapValue", {{"fields", {{"k", std::move(value)}}}}}}
                         : json{{"arrayValue", {{"values", json::array({std::move(value)})}}}};
        }
        return value;
    };
    for (const bool maps : {false, true}) {
        SCOPED_TRACE(maps ? "maps" : "arrays");
        EXPECT_NO_THROW(valueFromRest(nested(20, maps), kRoot));
        EXPECT_THROW(valueFromRest(nested(5000, maps), kRoot), ValueFormatError);
    }
}

// Segments made of word characters stay bare, and dots stay as separators. a-b (a hyphen) and 9x
// (a leading digit) are wrapped in backticks. Splitting removes the quoting and unescapes a
// backslash-escaped backtick.
TEST(FirestoreValueCodec, FieldPathsQuoteSegmentsThatAreNotIdentifiers) {
    EXPECT_EQ(quoteFieldPath(QStringLiteral("display_name")), QStringLiteral("display_name"));
    EXPECT_EQ(quoteFieldPath(QStringLiteral("profile.city")), QStringLiteral("profile.city"));
    EXPECT_EQ(quoteFieldPath(QStringLiteral("a-b.9x")), QStringLiteral("`a-b`.`9x`"));
    EXPECT_EQ(splitFieldPath(QStringLiteral("`a-b`.`x\\`y`.z")),
              (QStringList{QStringLiteral("a-b"), QStringLiteral("x`y"), QStringLiteral("z")}));
}

} // namespace
