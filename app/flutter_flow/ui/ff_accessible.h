#pragma once
// How the toolkit's own controls appear to assistive technology (AT-SPI on Linux, UI
// Automation on Windows). One factory serves them all:
// - every FFPressable (FFButtonWidget, FlutterFlowIconButton) is a button named by its
//   accessible name, busy while its handler runs, with the press action;
// - any widget given a role with setFFAccessibleRole (dialog frames, notices) shows that role,
//   its accessible name, and the modal state when asked for;
// - every FFTapArea is a button (checkable when made so) whose press and toggle actions both tap
//   it, so its handler runs however a person acts on it.

#include <QAccessible>

class QWidget;

// Installs the factory; safe to call any number of times (the toolkit's widgets call it).
void ensureFFAccessibility();

// Gives `widget` a role (and the modal state). Call before the widget is first queried.
void setFFAccessibleRole(QWidget* widget, QAccessible::Role role, bool modal = false);
