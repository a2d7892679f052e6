/*
 * Tests the Preferences singleton, which keeps typed values in a JSON file. Each test points the
 * shared instance at a new file in a temporary folder and writes through the typed setters. It
 * then calls setFilePathForTests again, which drops the memory copy so the next read comes from
 * the file. The tests check that each type survives a reload and is never converted. They also
 * check that a corrupt file reads as empty with one log line and is replaced on the next write,
 * and that a failed write returns false yet keeps the value in memory.
 */
#include "flutter_flow/preferences.h"
#include "flutter_flow/solvane_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using solvane::Preferences;

namespace {

// Preferences is one shared instance, so SetUp repoints it at a file under a new temporary folder
// for each test and no test sees another's keys. The file's subfolder does not exist yet, so the
// first successful set call must create it.
class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("sub/prefs.json"));
        Preferences::instance().setFilePathForTests(path);
    }
    // Puts bytes straight into the file, without going through Preferences, making the missing
    // subfolder first. TextYesIsNotABoolean writes after SetUp without repointing, so the file is
    // read only on first access.
    void writeRaw(const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir dir;
    QString path;
};

} // namespace

TEST_F(PreferencesTest, KeepsTypesAcrossReload) {
    auto& p = Preferences::instance();
    EXPECT_FALSE(p.getBool(QStringLiteral("missing")).has_value());
    EXPECT_FALSE(p.contains(QStringLiteral("missing")));
    ASSERT_TRUE(p.setBool(QStringLiteral("b"), true));
    ASSERT_TRUE(p.setString(QStringLiteral("s"), QStringLiteral("yes \u0645")));
    // The value is 2^53 + 1, which a double cannot hold exactly, so getting it back unchanged
    // shows integers are not kept as doubles.
    ASSERT_TRUE(p.setInt(QStringLiteral("i"), 9007199254740993LL));
    ASSERT_TRUE(p.setDouble(QStringLiteral("d"), 3.0));
    // The empty entry must keep its place in the list.
    ASSERT_TRUE(p.setStringList(QStringLiteral("l"), {QStringLiteral("a"), QString()}));

    p.setFilePathForTests(path); // forget the memory copy: read back from the file
    EXPECT_EQ(p.getBool(QStringLiteral("b")), true);
    EXPECT_EQ(p.getString(QStringLiteral("s")), QStringLiteral("yes \u0645"));
    EXPECT_EQ(p.getInt(QStringLiteral("i")), 9007199254740993LL);
    EXPECT_EQ(p.getDouble(QStringLiteral("d")), 3.0);
    EXPECT_FALSE(p.getInt(QStringLiteral("d")).has_value()) << "a double is not an integer";
    // Reading an integer as a double is allowed; the literal on the right rounds to the nearest
    // double, 2^53.
    EXPECT_EQ(p.getDouble(QStringLiteral("i")), 9007199254740993.0);
    EXPECT_EQ(p.getStringList(QStringLiteral("l")), QStringList({QStringLiteral("a"), QString()}));

    // Another type under the key gives none, never a converted value.
    EXPECT_FALSE(p.getBool(QStringLiteral("s")).has_value());
    EXPECT_FALSE(p.getString(QStringLiteral("b")).has_value());
    EXPECT_FALSE(p.getStringList(QStringLiteral("s")).has_value());

    ASSERT_TRUE(p.remove(QStringLiteral("b")));
    p.setFilePathForTests(path);
    EXPECT_FALSE(p.contains(QStringLiteral("b")));
    EXPECT_TRUE(p.contains(QStringLiteral("s")));
}

TEST_F(PreferencesTest, TextYesIsNotABoolean) {
    writeRaw(R"({"ff_maskingEnabled": "yes", "ff_isPrivacyModeEnabled": true})");
    auto& p = Preferences::instance();
    EXPECT_FALSE(p.getBool(QStringLiteral("ff_maskingEnabled")).has_value());
    EXPECT_EQ(p.getString(QStringLiteral("ff_maskingEnabled")), QStringLiteral("yes"));
    EXPECT_EQ(p.getBool(QStringLiteral("ff_isPrivacyModeEnabled")), true);
}

TEST_F(PreferencesTest, CorruptFileReadsEmptyAndIsReplacedOnWrite) {
    // Three corruptions: truncated JSON, a top-level array instead of an object, and bytes that
    // are not JSON text at all.
    for (const QByteArray& bad : {QByteArray("{\"a\": tru"), QByteArray("[1,2]"), QByteArray("\xff\xfe")}) {
        SCOPED_TRACE(bad.toStdString());
        writeRaw(bad);
        auto& p = Preferences::instance();
        p.setFilePathForTests(path);
        // Made after repointing, so it counts only what the two reads below log.
        solvane::LogCapture log;
        EXPECT_FALSE(p.contains(QStringLiteral("a")));
        EXPECT_FALSE(p.getBool(QStringLiteral("a")).has_value());
        EXPECT_EQ(log.lines().size(), 1) << "one line for the corrupt file, not one per read";
        ASSERT_TRUE(p.setBool(QStringLiteral("x"), false));
        p.setFilePathForTests(path);
        EXPECT_EQ(p.getBool(QStringLiteral("x")), false);
        // Only x shows the corrupt content was replaced, not merged with the new key.
        EXPECT_EQ(p.keys(), QStringList{QStringLiteral("x")});
    }
}

TEST_F(PreferencesTest, FailedWriteReportsFalseAndKeepsValueInMemory) {
    auto& p = Preferences::instance();
    EXPECT_FALSE(p.contains(QStringLiteral("k")));
    // A folder where the file should be makes every write fail.
    ASSERT_TRUE(QDir().mkpath(path));
    solvane::LogCapture log;
    EXPECT_FALSE(p.setBool(QStringLiteral("k"), true));
    // The value stays readable from memory though the file never got it.
    EXPECT_EQ(p.getBool(QStringLiteral("k")), true);
    EXPECT_EQ(log.lines().size(), 1);
}
