#pragma once
// How the toolkit's own controls appear to assistive technology (AT-SPI on Linux, UI
// Automation on Windows). One factory serves them all:
// - every FFPressable (FFButtonWidget, FlutterFlowIconButton) is a button named by its
//   accessible name, busy while its handler runs, with the press action;
// - any widget given a role with setFFAccessibleRole (dialog frames, notices) shows that role,
//   its accessible name, and the modal state when asked for;
// - every FFTapArea is a button whose press and toggle actions both tap it, so its handler runs
//   however a person acts on it; a checkable one reads as a check box, or as a radio button when
//   it is one choice among its siblings (FFTapArea::setExclusive): AT-SPI screen readers speak
//   the checked state only for those roles, never for a push button;
// - an FFPressable that stands for a choice (setCheckedState) reads as a radio button.

#include <QAccessible>

#include <chrono>
#include <functional>

class QWidget;

// Installs the factory; safe to call any number of times (the toolkit's widgets call it).
void ensureFFAccessibility();

// Gives `widget` a role (and the modal state). Call before the widget is first queried.
void setFFAccessibleRole(QWidget* widget, QAccessible::Role role, bool modal = false);

// Has the screen reader say `text` without moving the focus (what arrived: answers, a note that
// appeared). Qt 6.4 has no announcement event, and AT-SPI screen readers speak a notification
// object when it is shown; so the window of `context` holds one live region, a notification
// that draws nothing, which each announcement names and shows anew. Texts given in the same turn
// of the event loop are said together, in order. A text stays the region's name for a while
// (a second) before the next replaces it, so that the screen reader has read it; texts given
// meanwhile are said together when it ends.
void ffAnnounce(QWidget* context, const QString& text);
// How long a text is held before the next is shown (tests make it short or long).
void setFFAnnounceHoldForTests(std::chrono::milliseconds hold);

// Hands `event` to assistive technology: Qt passes it on only while a screen reader is active,
// and to the observer that tests install (the offscreen platform of the tests has no screen
// reader, so Qt drops every event there).
void ffUpdateAccessibility(QAccessibleEvent* event);
using FFAccessibilityObserver = std::function<void(QAccessibleEvent* event)>;
void setFFAccessibilityObserverForTests(FFAccessibilityObserver observer);

// The live region of `window` (made on first use): tests listen to its show events. It is one
// pixel in the window's top corner on the side where reading starts, mirrored as the window is.
QWidget* ffLiveRegion(QWidget* window);

// Makes `page` a page for assistive technology: a pane named `name` (which page it is, in the
// current language), which the router gives the focus when the page opens and has no field to
// focus. Call again with the new name after a language change.
void setFFPageName(QWidget* page, const QString& name);
// The same, named by the text table's text `textId` now and after every language change.
void setFFPageNameFromText(QWidget* page, const QString& textId);
// The page name given with setFFPageName; empty for a widget that is no page.
QString ffPageName(const QWidget* page);
