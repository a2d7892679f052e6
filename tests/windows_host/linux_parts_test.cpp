// The Linux host's own text rules: argument decoding and the light-theme file.

#include "core/utils.h"
#include "linux/command_line.h"
#include "linux/light_theme.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace solvane::host {
namespace {

// An argument decodes to UTF-16 and, through WideToUtf8, back to the same bytes when it is valid
// UTF-8; any invalid byte makes the whole argument an empty text.
TEST(DecodeArgument, ValidUtf8RoundTripsAndInvalidBecomesEmpty) {
    struct Case {
        std::string bytes;
        std::string utf8;
        std::size_t units;
    };
    const Case cases[] = {
        {"", "", 0},
        {"a", "a", 1},
        {"--flag=x y", "--flag=x y", 10},
        {"caf\xc3\xa9", "caf\xc3\xa9", 4},
        {"\xe2\x82\xac", "\xe2\x82\xac", 1},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", 2},
        {"\xff", "", 1},
        {"a\xffz", "", 3},
        {"\xc3", "", 1},                 // truncated sequence
        {"\xc0\xaf", "", 2},             // overlong '/'
        {"\xed\xa0\x80", "", 3},         // UTF-8 encoded surrogate
        {"\xf4\x90\x80\x80", "", 4},     // beyond U+10FFFF
        {"\xe2\x28\xa1", "", 3},         // bad continuation
        {std::string("a\0b", 3), "", 3}, // cannot happen in argv; still no crash
    };
    for (const Case& c : cases) {
        const std::u16string decoded = DecodeArgument(c.bytes);
        EXPECT_EQ(decoded.size(), c.units) << c.bytes;
        if (c.bytes.find('\0') == std::string::npos) {
            EXPECT_EQ(WideToUtf8(decoded.c_str()), c.utf8) << c.bytes;
        }
    }
    EXPECT_EQ(DecodeArgument("\xff"), std::u16string(1, char16_t(0xDCFF)));
}

TEST(LightTheme, ValueIsOneUnsignedNumberOrMissing) {
    struct Case {
        QByteArray content;
        std::optional<std::uint32_t> value;
    };
    const Case cases[] = {
        {"0", 0u},
        {"1", 1u},
        {"2\n", 2u},
        {"  1 \r\n", 1u},
        {"4294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"0x1", std::nullopt},
        {"1 2", std::nullopt},
        {"dark", std::nullopt},
        {"00000000001", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseLightThemeValue(c.content), c.value) << c.content.toStdString();
    }
}

TEST(LightTheme, FileMissingOrOversizedCountsAsMissing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("AppsUseLightTheme"));
    EXPECT_EQ(ReadLightThemeFile(path), std::nullopt);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0\n");
    file.close();
    EXPECT_EQ(ReadLightThemeFile(path), 0u);

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(100, ' ') + "1");
    file.close();
    EXPECT_EQ(ReadLightThemeFile(path), std::nullopt);

    EXPECT_TRUE(LightThemeFilePath().endsWith(QStringLiteral("/solvane/AppsUseLightTheme")));
}

} // namespace
} // namespace solvane::host
