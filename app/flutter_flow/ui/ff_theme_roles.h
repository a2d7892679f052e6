#pragma once
// How the common controls take their colours, text styles and own texts: always at the moment
// they draw or refresh, never kept from construction, so a switch of theme or language (which
// reaches every widget as a palette or language change) shows at once.

#include "flutter_flow/flutter_flow_theme.h"

#include <QColor>
#include <QString>

#include <functional>

// A colour or text style chosen by role: the control calls it with the current theme.
using FFThemeColor = std::function<QColor(const FlutterFlowTheme&)>;
using FFThemeTextStyle = std::function<TextStyle(const FlutterFlowTheme&)>;

// A fixed colour that does not follow the theme (the screens' own brand colours).
inline FFThemeColor fixedColor(QColor color) {
    return [color](const FlutterFlowTheme&) { return color; };
}

// The toolkit's own texts (names the assistive technology reads for controls that show no text
// of their own), in the current language of FFLocalizations.
enum class FFToolkitText {
    showPassword,
    brokenImage,
    back,      // the name of a back arrow
    loading,   // the name of a page that waits for what it shows
    clearText, // the name of a field's clear button
    search,    // the name of a search field, "Search %1" with what it searches
};
QString toolkitText(FFToolkitText id);
