/*
 * Tests FlutterFlowTheme's colour sets, text styles, stored theme mode and bundled fonts. The
 * colour set is chosen by brightness, and of() with no argument follows the last ambient
 * brightness set. TextStyle::override merges its arguments into a base style. The theme mode is
 * kept in Preferences, so the mode test points the shared store at a temporary file and calls
 * resetForTests before and after, because the theme keeps its state across tests. saveThemeMode
 * stores nothing until initialize has run.
 */
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/preferences.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using solvane::Preferences;

TEST(Theme, ColourSetsFollowBrightness) {
    const auto dark = FlutterFlowTheme::of(Brightness::dark);
    const auto light = FlutterFlowTheme::of(Brightness::light);
    EXPECT_EQ(dark->primaryText().rgba(), 0xFFEDEDEDu);
    EXPECT_EQ(dark->onPrimary().rgba(), 0xFF000000u);
    EXPECT_EQ(light->primaryText().rgba(), 0xFF222222u);
    EXPECT_EQ(light->onPrimary().rgba(), 0xFFFFFFFFu);
    // These roles must match in both sets; calling each through a pointer to member keeps the
    // check to one loop.
    for (auto role : {&FlutterFlowTheme::primary, &FlutterFlowTheme::secondary, &FlutterFlowTheme::alternate,
                      &FlutterFlowTheme::accent4, &FlutterFlowTheme::accentContainer}) {
        EXPECT_EQ(((*dark).*role)(), ((*light).*role)());
    }
    // The "10" variants keep their base colour's RGB and differ only in alpha.
    EXPECT_EQ(light->success10().alpha(), 0x1A);
    EXPECT_EQ(light->success10().rgb(), light->success().rgb());
    EXPECT_EQ(dark->error10().rgb(), dark->error().rgb());

    // of() without an argument now uses the ambient brightness last set here.
    FlutterFlowTheme::setAmbientBrightness(Brightness::dark);
    EXPECT_EQ(FlutterFlowTheme::of()->brightness(), Brightness::dark);
    FlutterFlowTheme::setAmbientBrightness(Brightness::light);
    EXPECT_EQ(FlutterFlowTheme::of()->primaryBackground().rgba(), 0xFFBBC0C7u);
    EXPECT_EQ(FlutterFlowTheme::titleMediumFamily(), QStringLiteral("Epilogue"));
}

TEST(Theme, StylesAndOverride) {
    const auto dark = FlutterFlowTheme::of(Brightness::dark);
    const TextStyle body = dark->bodyMedium();
    EXPECT_EQ(body.fontFamily, QStringLiteral("Epilogue"));
    EXPECT_EQ(body.fontSize, 14.0);
    EXPECT_EQ(body.fontWeight, 400);
    EXPECT_EQ(body.lineHeight, 1.5);
    EXPECT_EQ(dark->labelSmall().color, dark->secondaryText());
    EXPECT_EQ(dark->labelSmall().fontSize, 10.0);
    // The base style has no letter spacing, yet every override result below must have 0.0, so
    // override fills it in.
    EXPECT_FALSE(body.letterSpacing.has_value());

    const QColor red(Qt::red);
    TextStyle mono;
    mono.fontFamily = QStringLiteral("Noto Sans Mono");
    mono.fontSize = 11.0;
    mono.lineHeight = 1.1;
    mono.fontWeight = 300;

    struct Case {
        const char* name;
        TextStyleOverride args;
        QString family;
        double size;
        int weight;
        double lineHeight;
        QColor color;
    };
    // Fields a case does not set come from bodyMedium: Epilogue, 14, weight 400, line height 1.5
    // and primaryText.
    const std::vector<Case> cases = {
        {"colour only", {.color = red}, "Epilogue", 14, 400, 1.5, red},
        {"family, size, weight, line",
         {.fontFamily = QStringLiteral("X"), .fontSize = 20.0, .fontWeight = 700, .lineHeight = 2.0},
         "X",
         20,
         700,
         2.0,
         dark->primaryText()},
        // With a font: its family and line height, the base style's size, weight and colour
        // where none is given; fontFamily is ignored.
        {"font",
         {.font = mono, .fontFamily = QStringLiteral("Ignored")},
         "Noto Sans Mono",
         14,
         400,
         1.1,
         dark->primaryText()},
        {"font with size and line",
         {.font = mono, .fontSize = 9.0, .lineHeight = 1.7},
         "Noto Sans Mono",
         9,
         400,
         1.7,
         dark->primaryText()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextStyle s = body.override(c.args);
        EXPECT_EQ(s.fontFamily, c.family);
        EXPECT_EQ(s.fontSize, c.size);
        EXPECT_EQ(s.fontWeight, c.weight);
        EXPECT_EQ(s.lineHeight, c.lineHeight);
        EXPECT_EQ(s.color, c.color);
        EXPECT_EQ(s.letterSpacing, 0.0);
    }
}

TEST(Theme, ModeIsStoredAsBooleanOrAbsent) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.json"));
    auto& prefs = Preferences::instance();
    prefs.setFilePathForTests(path);
    FlutterFlowTheme::resetForTests();

    FlutterFlowTheme::saveThemeMode(ThemeMode::dark); // store not obtained yet: nothing
    EXPECT_FALSE(prefs.contains(QStringLiteral("__theme_mode__")));
    EXPECT_EQ(FlutterFlowTheme::themeMode(), ThemeMode::system);

    QCoro::waitFor(FlutterFlowTheme::initialize());
    EXPECT_EQ(FlutterFlowTheme::themeMode(), ThemeMode::system);
    FlutterFlowTheme::saveThemeMode(ThemeMode::dark);
    // Dark is stored as the boolean true, not as a mode name.
    EXPECT_EQ(prefs.getBool(QStringLiteral("__theme_mode__")), true);
    FlutterFlowTheme::saveThemeMode(ThemeMode::light);
    prefs.setFilePathForTests(path); // as after a restart
    EXPECT_EQ(FlutterFlowTheme::themeMode(), ThemeMode::light);
    // The system mode removes the key instead of storing a value.
    FlutterFlowTheme::saveThemeMode(ThemeMode::system);
    EXPECT_FALSE(prefs.contains(QStringLiteral("__theme_mode__")));
    prefs.setFilePathForTests(path);
    EXPECT_EQ(FlutterFlowTheme::themeMode(), ThemeMode::system);

    prefs.setString(QStringLiteral("__theme_mode__"), QStringLiteral("dark"));
    // A string under the key is not read as a mode, so the theme falls back to system.
    EXPECT_EQ(FlutterFlowTheme::themeMode(), ThemeMode::system) << "a text is not a stored mode";
    // Resetting here keeps this test's initialized state and Preferences path from reaching other
    // theme tests.
    FlutterFlowTheme::resetForTests();
}

TEST(Theme, BundledEpilogueLoadsAndArabicFallsBackToNoto) {
    FlutterFlowTheme::registerBundledFonts(); // loads the bundled fonts once
    ASSERT_TRUE(QFontDatabase::families().contains(QStringLiteral("Epilogue")))
        << solvane::KnownFolders::assets().toStdString();
    // Loading the assets folder directly is expected to return 4 even though registerBundledFonts
    // has already run.
    EXPECT_EQ(FlutterFlowTheme::loadBundledFonts(solvane::KnownFolders::assets()), 4);
    // titleMedium in the light theme must resolve to Epilogue at 17 px and DemiBold, with Noto
    // Sans Arabic in its family list as the fallback for Arabic text.
    const QFont font = FlutterFlowTheme::of(Brightness::light)->titleMedium().toFont();
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Epilogue"));
    EXPECT_EQ(font.pixelSize(), 17);
    EXPECT_EQ(font.weight(), QFont::DemiBold);
    EXPECT_TRUE(font.families().contains(QStringLiteral("Noto Sans Arabic")));
}
