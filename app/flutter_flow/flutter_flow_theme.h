#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace solvane {
class Preferences;
}

enum class ThemeMode { system, light, dark };
enum class Brightness { light, dark };
enum class FontStyle { normal, italic };

struct TextStyleOverride;

// A text style as the screens use it: only the attributes set here are part of the style;
// an unset attribute inherits from the surrounding text.
struct TextStyle {
    std::optional<QString> fontFamily;
    std::optional<double> fontSize; // logical pixels
    std::optional<int> fontWeight;  // 100..900
    std::optional<FontStyle> fontStyle;
    std::optional<double> lineHeight; // multiple of the font size
    std::optional<QColor> color;
    std::optional<double> letterSpacing;

    // A new style with some attributes replaced; see TextStyleOverride.
    TextStyle override(const TextStyleOverride& args) const;

    // The font to draw with: the family first, then fallbacks for scripts it lacks (Arabic).
    QFont toFont() const;
    bool operator==(const TextStyle&) const = default;
};

// Named arguments of TextStyle::override. Without `font`: the base style with the given
// family, colour, size, weight and style; with `font`: that style with the given (else the
// base style's) colour, size, weight and style, and `fontFamily` ignored. The line height is
// `lineHeight` where given, else that of the style copied; the letter spacing becomes 0.
struct TextStyleOverride {
    std::optional<TextStyle> font = std::nullopt;
    std::optional<QString> fontFamily = std::nullopt;
    std::optional<QColor> color = std::nullopt;
    std::optional<double> fontSize = std::nullopt;
    std::optional<int> fontWeight = std::nullopt;
    std::optional<FontStyle> fontStyle = std::nullopt;
    std::optional<double> lineHeight = std::nullopt;
};

class FlutterFlowTheme;

// The eleven named text styles of one theme, coloured from it.
class ThemeTypography {
public:
    explicit ThemeTypography(const FlutterFlowTheme& theme)
        : theme_(theme) {}

    TextStyle displaySmall() const;
    TextStyle headlineMedium() const;
    TextStyle headlineSmall() const;
    TextStyle titleLarge() const;
    TextStyle titleMedium() const;
    TextStyle titleSmall() const;
    TextStyle labelLarge() const;
    TextStyle labelMedium() const;
    TextStyle labelSmall() const;
    TextStyle bodyMedium() const;
    TextStyle bodySmall() const;

private:
    const FlutterFlowTheme& theme_;
};

// Colours by role and named text styles for one brightness.
class FlutterFlowTheme {
public:
    virtual ~FlutterFlowTheme() = default;

    // The set for the given brightness; of() uses the application's current brightness,
    // which the root view sets from the theme mode and the system's choice.
    static std::unique_ptr<FlutterFlowTheme> of(Brightness brightness);
    static std::unique_ptr<FlutterFlowTheme> of();
    static Brightness ambientBrightness();
    static void setAmbientBrightness(Brightness brightness);

    virtual Brightness brightness() const = 0;
    virtual QColor primary() const = 0;
    virtual QColor secondary() const = 0;
    virtual QColor tertiary() const = 0;
    virtual QColor alternate() const = 0;
    virtual QColor primaryText() const = 0;
    virtual QColor secondaryText() const = 0;
    virtual QColor primaryBackground() const = 0;
    virtual QColor secondaryBackground() const = 0;
    virtual QColor accent3() const = 0;
    virtual QColor accent4() const = 0;
    virtual QColor success() const = 0;
    virtual QColor error() const = 0;
    virtual QColor info() const = 0;
    virtual QColor onPrimary() const = 0;
    virtual QColor onSecondary() const = 0;
    virtual QColor accentContainer() const = 0;
    virtual QColor onError() const = 0;
    virtual QColor success10() const = 0;
    virtual QColor error10() const = 0;

    ThemeTypography typography() const { return ThemeTypography(*this); }
    TextStyle displaySmall() const { return typography().displaySmall(); }
    TextStyle headlineMedium() const { return typography().headlineMedium(); }
    TextStyle headlineSmall() const { return typography().headlineSmall(); }
    TextStyle titleLarge() const { return typography().titleLarge(); }
    TextStyle titleMedium() const { return typography().titleMedium(); }
    TextStyle titleSmall() const { return typography().titleSmall(); }
    TextStyle labelLarge() const { return typography().labelLarge(); }
    TextStyle labelMedium() const { return typography().labelMedium(); }
    TextStyle labelSmall() const { return typography().labelSmall(); }
    TextStyle bodyMedium() const { return typography().bodyMedium(); }
    TextStyle bodySmall() const { return typography().bodySmall(); }

    static QString titleMediumFamily() { return QStringLiteral("Epilogue"); }
    // Families tried after Epilogue for characters it lacks (Arabic first, emoji last).
    static QStringList fallbackFamilies();
    // The families of the fallback list that draw Arabic, in the same order.
    static QStringList arabicFamilies();
    // The colour emoji families of the fallback list: the packaged Noto Color Emoji (a dependency
    // of the program on Linux) and Windows' own.
    static QStringList emojiFamilies();

    // Obtains the preferences store for themeMode/saveThemeMode.
    static QCoro::Task<> initialize();
    // Registers the bundled fonts, once per process and only with a QGuiApplication. The root
    // view does it just before the first page with text is made: the fonts first set up the
    // system's font configuration, which the start-up spinner does not need, so its first frame
    // is not held back by it.
    static void registerBundledFonts();
    static ThemeMode themeMode();
    // System removes the entry; a failed write is not reported.
    static void saveThemeMode(ThemeMode mode);
    // Forgets the store, as before initialize() (tests only).
    static void resetForTests();

    // Registers the bundled Epilogue fonts found in <assetsDir>/assets/fonts/Epilogue; returns how
    // many faces were added. Needs a QGuiApplication.
    static int loadBundledFonts(const QString& assetsDir);
};

class LightModeTheme final : public FlutterFlowTheme {
public:
    Brightness brightness() const override { return Brightness::light; }
    QColor primary() const override { return QColor::fromRgba(0xFF1FA31C); }
    QColor secondary() const override { return QColor::fromRgba(0xFFE99542); }
    QColor tertiary() const override { return QColor::fromRgba(0xFFFFFFFF); }
    QColor alternate() const override { return QColor::fromRgba(0xFF2E3450); }
    QColor primaryText() const override { return QColor::fromRgba(0xFF222222); }
    QColor secondaryText() const override { return QColor::fromRgba(0xFF4A4848); }
    QColor primaryBackground() const override { return QColor::fromRgba(0xFFBBC0C7); }
    QColor secondaryBackground() const override { return QColor::fromRgba(0xFFDBDBE5); }
    QColor accent3() const override { return QColor::fromRgba(0xFF888888); }
    QColor accent4() const override { return QColor::fromRgba(0xFF0B3EFF); }
    QColor success() const override { return QColor::fromRgba(0xFF00CC66); }
    QColor error() const override { return QColor::fromRgba(0xFFEE0000); }
    QColor info() const override { return QColor::fromRgba(0xFF2563EB); }
    QColor onPrimary() const override { return QColor::fromRgba(0xFFFFFFFF); }
    QColor onSecondary() const override { return QColor::fromRgba(0xFFFFFFFF); }
    QColor accentContainer() const override { return QColor::fromRgba(0xFFFF6B00); }
    QColor onError() const override { return QColor::fromRgba(0xFFFFFFFF); }
    QColor success10() const override { return QColor::fromRgba(0x1A00CC66); }
    QColor error10() const override { return QColor::fromRgba(0x1AEE0000); }
};

class DarkModeTheme final : public FlutterFlowTheme {
public:
    Brightness brightness() const override { return Brightness::dark; }
    QColor primary() const override { return QColor::fromRgba(0xFF1FA31C); }
    QColor secondary() const override { return QColor::fromRgba(0xFFE99542); }
    QColor tertiary() const override { return QColor::fromRgba(0xFFFFFFFF); }
    QColor alternate() const override { return QColor::fromRgba(0xFF2E3450); }
    QColor primaryText() const override { return QColor::fromRgba(0xFFEDEDED); }
    QColor secondaryText() const override { return QColor::fromRgba(0xFFBABABA); }
    QColor primaryBackground() const override { return QColor::fromRgba(0xFF232732); }
    QColor secondaryBackground() const override { return QColor::fromRgba(0xFF46484E); }
    QColor accent3() const override { return QColor::fromRgba(0xFF666666); }
    QColor accent4() const override { return QColor::fromRgba(0xFF0B3EFF); }
    QColor success() const override { return QColor::fromRgba(0xFF00E676); }
    QColor error() const override { return QColor::fromRgba(0xFFFF3333); }
    QColor info() const override { return QColor::fromRgba(0xFF60A5FA); }
    QColor onPrimary() const override { return QColor::fromRgba(0xFF000000); }
    QColor onSecondary() const override { return QColor::fromRgba(0xFF000000); }
    QColor accentContainer() const override { return QColor::fromRgba(0xFFFF6B00); }
    QColor onError() const override { return QColor::fromRgba(0xFFFFFFFF); }
    QColor success10() const override { return QColor::fromRgba(0x1A00E676); }
    QColor error10() const override { return QColor::fromRgba(0x1AFF3333); }
};
