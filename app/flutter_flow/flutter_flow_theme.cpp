/*
 * Builds the named text styles, picks the light or dark colour set, keeps the application-wide
 * brightness and the saved theme mode, and registers the bundled Epilogue faces. The brightness
 * and the preferences pointer live in function-local statics shared by all calls. The pointer
 * stays null until initialize() and again after resetForTests(); while it is null, themeMode()
 * reports system and saveThemeMode() does nothing. TextStyle::override and toFont turn these
 * partial styles into the QFont the widgets draw with.
 */
#include "flutter_flow/flutter_flow_theme.h"

#include "flutter_flow/known_folders.h"
#include "flutter_flow/preferences.h"
#include "flutter_flow/solvane_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>

#include <cmath>

namespace {

const QString kThemeModeKey = QStringLiteral("__theme_mode__");

// Returned as a reference so initialize() and resetForTests() can both set the one stored pointer.
solvane::Preferences*& themePreferences() {
    static solvane::Preferences* store = nullptr;
    return store;
}

Brightness& ambient() {
    static Brightness value = Brightness::light;
    return value;
}

// Every named style is built here, so all share the Epilogue family and differ only in size,
// weight, line height and colour.
TextStyle epilogue(double size, int weight, double lineHeight, const QColor& color) {
    TextStyle style;
    style.fontFamily = FlutterFlowTheme::titleMediumFamily();
    style.fontSize = size;
    style.fontWeight = weight;
    style.lineHeight = lineHeight;
    style.color = color;
    return style;
}

} // namespace

TextStyle TextStyle::override(const TextStyleOverride& args) const {
    TextStyle result;
    // With a font, the copy starts from that style, but colour, size, weight and style fall back
    // to this style; e.g. bodyMedium() overridden with font titleLarge() gives Epilogue at 14,
    // weight 400, line height 1.3.
    if (args.font) {
        const TextStyle& font = *args.font;
        result = font;
        result.color = args.color ? args.color : color;
        result.fontSize = args.fontSize ? args.fontSize : fontSize;
        result.fontWeight = args.fontWeight ? args.fontWeight : fontWeight;
        result.fontStyle = args.fontStyle ? args.fontStyle : fontStyle;
        result.lineHeight = args.lineHeight ? args.lineHeight : font.lineHeight;
    } else {
        result = *this;
        if (args.fontFamily) {
            result.fontFamily = args.fontFamily;
        }
        if (args.color) {
            result.color = args.color;
        }
        if (args.fontSize) {
            result.fontSize = args.fontSize;
        }
        if (args.fontWeight) {
            result.fontWeight = args.fontWeight;
        }
        if (args.fontStyle) {
            result.fontStyle = args.fontStyle;
        }
        if (args.lineHeight) {
            result.lineHeight = args.lineHeight;
        }
    }
    // Set after both branches, so an overridden style always draws with zero absolute spacing
    // through toFont().
    result.letterSpacing = 0.0;
    return result;
}

QFont TextStyle::toFont() const {
    QFont font;
    QStringList families;
    if (fontFamily) {
        families.append(*fontFamily);
    }
    families.append(FlutterFlowTheme::fallbackFamilies());
    font.setFamilies(families);
    if (fontSize && *fontSize > 0) {
        // Rounds to whole pixels and keeps at least 1, so a size of 0.4 gives 1 pixel rather than
        // 0.
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(*fontSize))));
    }
    if (fontWeight) {
        // QFont weights use the same 100..900 scale; the clamp keeps e.g. 1000 at 900.
        font.setWeight(static_cast<QFont::Weight>(std::clamp(*fontWeight, 100, 900)));
    }
    if (fontStyle) {
        font.setItalic(*fontStyle == FontStyle::italic);
    }
    if (letterSpacing) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
    }
    return font;
}

TextStyle ThemeTypography::displaySmall() const {
    return epilogue(36, 400, 1.22, theme_.primaryText());
}
TextStyle ThemeTypography::headlineMedium() const {
    return epilogue(28, 600, 1.2, theme_.primaryText());
}
TextStyle ThemeTypography::headlineSmall() const {
    return epilogue(24, 400, 1.33, theme_.primaryText());
}
TextStyle ThemeTypography::titleLarge() const {
    return epilogue(22, 600, 1.3, theme_.primaryText());
}
TextStyle ThemeTypography::titleMedium() const {
    return epilogue(17, 600, 1.4, theme_.primaryText());
}
TextStyle ThemeTypography::titleSmall() const {
    return epilogue(14, 500, 1.43, theme_.primaryText());
}
// The three label styles take the secondary text colour; the others use the primary one.
TextStyle ThemeTypography::labelLarge() const {
    return epilogue(14, 600, 1.2, theme_.secondaryText());
}
TextStyle ThemeTypography::labelMedium() const {
    return epilogue(12, 600, 1.2, theme_.secondaryText());
}
TextStyle ThemeTypography::labelSmall() const {
    return epilogue(10, 600, 1.2, theme_.secondaryText());
}
TextStyle ThemeTypography::bodyMedium() const {
    return epilogue(14, 400, 1.5, theme_.primaryText());
}
TextStyle ThemeTypography::bodySmall() const {
    return epilogue(12, 400, 1.4, theme_.primaryText());
}

std::unique_ptr<FlutterFlowTheme> FlutterFlowTheme::of(Brightness brightness) {
    // Any brightness other than dark gives the light set.
    if (brightness == Brightness::dark) {
        return std::make_unique<DarkModeTheme>();
    }
    return std::make_unique<LightModeTheme>();
}

std::unique_ptr<FlutterFlowTheme> FlutterFlowTheme::of() {
    return of(ambient());
}

Brightness FlutterFlowTheme::ambientBrightness() {
    return ambient();
}

void FlutterFlowTheme::setAmbientBrightness(Brightness brightness) {
    ambient() = brightness;
}

QStringList FlutterFlowTheme::fallbackFamilies() {
    return arabicFamilies() + QStringList{QStringLiteral("Noto Sans")} + emojiFamilies();
}

QStringList FlutterFlowTheme::emojiFamilies() {
    return {QStringLiteral("Noto Color Emoji"), QStringLiteral("Segoe UI Emoji")};
}

QStringList FlutterFlowTheme::arabicFamilies() {
    return {QStringLiteral("Noto Sans Arabic"), QStringLiteral("Noto Naskh Arabic")};
}

QCoro::Task<> FlutterFlowTheme::initialize() {
    themePreferences() = &solvane::Preferences::instance();
    co_return;
}

void FlutterFlowTheme::registerBundledFonts() {
    static bool fontsLoaded = false;
    // The flag is set only after the QGuiApplication check, so a call made without one does not
    // use up the single registration.
    if (fontsLoaded || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return;
    }
    fontsLoaded = true;
    const QString assets = solvane::KnownFolders::assets();
    // Finding no faces is only logged; text then draws with the families listed after Epilogue.
    if (loadBundledFonts(assets) == 0) {
        solvane::logLine(QStringLiteral("Theme: no bundled fonts found in ") + assets);
    }
}

ThemeMode FlutterFlowTheme::themeMode() {
    solvane::Preferences* store = themePreferences();
    if (!store) {
        return ThemeMode::system;
    }
    // A missing entry means system; a stored true means dark and false means light.
    const std::optional<bool> dark = store->getBool(kThemeModeKey);
    if (!dark) {
        return ThemeMode::system;
    }
    return *dark ? ThemeMode::dark : ThemeMode::light;
}

void FlutterFlowTheme::saveThemeMode(ThemeMode mode) {
    solvane::Preferences* store = themePreferences();
    if (!store) {
        return;
    }
    if (mode == ThemeMode::system) {
        store->remove(kThemeModeKey);
    } else {
        store->setBool(kThemeModeKey, mode == ThemeMode::dark);
    }
}

void FlutterFlowTheme::resetForTests() {
    themePreferences() = nullptr;
}

int FlutterFlowTheme::loadBundledFonts(const QString& assetsDir) {
    const QDir dir(assetsDir + QStringLiteral("/assets/fonts/Epilogue"));
    int added = 0;
    for (const QString& name :
         dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files)) {
        // addApplicationFont returns -1 on failure, so only faces that loaded are counted.
        if (QFontDatabase::addApplicationFont(dir.filePath(name)) >= 0) {
            ++added;
        }
    }
    return added;
}
