#pragma once
// Language and theme switch while the program runs. The root view's language and theme buttons
// end here; so does the start-up, to set the first language and brightness.
//
// The contract every page and control keeps:
// - texts from the text table are set in a retranslate step that runs at construction and again
//   on QEvent::LanguageChange (onLanguageChange() wires both);
// - colours are read from FlutterFlowTheme::of() at paint time, or set in a retheme step that
//   runs at construction and again on the theme-change event (onThemeChange() wires both);
// - nothing else is rebuilt, so typed text, scroll positions and page models stay as they are.

#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/internationalization.h"

#include <QEvent>
#include <QPalette>

#include <functional>

class QWidget;

namespace solvane {

// Makes `locale` the current language of the text table, sets the application's layout
// direction from it (Arabic right to left, which mirrors every layout) and sends
// QEvent::LanguageChange through every widget tree.
void applyLanguage(const FFLocale& locale);

// Makes `brightness` the ambient brightness of FlutterFlowTheme, sets the application palette
// from that theme, sends the theme-change event to every widget and repaints them.
void applyBrightness(Brightness brightness);

// The brightness the system chose (for the theme mode "system"): that of the palette the
// platform gave the application, as it was before applyBrightness first replaced it.
Brightness systemBrightness();

// The event every widget receives after the brightness changed (a registered event type; Qt's
// own PaletteChange reaches only widgets whose resolved palette changed).
QEvent::Type themeChangeEventType();

// The Qt palette of a theme: window and base from the backgrounds, texts from the text roles,
// highlight from primary; so plain Qt widgets (labels, line edits, scroll bars) follow the theme.
QPalette paletteFor(const FlutterFlowTheme& theme);

// Runs `step` now and again after every language change reaching `widget`, for as long as the
// widget lives. The step sets the widget's texts from FFLocalizations::of().
void onLanguageChange(QWidget* widget, std::function<void()> step);
// Runs `step` now and again after every theme change reaching `widget`, for as long as the
// widget lives. The step takes colours from FlutterFlowTheme::of().
void onThemeChange(QWidget* widget, std::function<void()> step);

} // namespace solvane
