#pragma once
// Where the keyboard focus goes, and when it is drawn.
// - A control draws its focus ring only while it holds focus that a person moved there with the
//   keyboard: Tab, Backtab or a shortcut. Focus that a click, the program, a page opening or the
//   window becoming active put somewhere is real (typing goes there) but draws nothing.
// - A page that opens gives the focus to its first text field the person can see, else to the
//   page itself, which draws nothing; the first Tab then reaches the page's first control.
// - A group of controls that belong together (a toolbar, a row of tiles) is one Tab stop; the
//   arrow keys move the focus inside it, Home and End to its ends.
// - Every control draws keyboard focus the same way (paintFFFocusRing), over everything inside
//   it (FFFocusRing), so a filled box or a picture that fills the control cannot hide it.

#include <QFocusFrame>
#include <QList>
#include <QObject>
#include <QPointer>

class QPainter;
class QRectF;
class QWidget;

// Starts watching input and focus changes (safe to call any number of times); every control that
// draws a focus ring calls it when made.
void ensureFocusTracking();

// Whether `widget` (or its focus proxy) holds the focus and got it from the keyboard.
bool ffShowsFocusRing(const QWidget* widget);

// The one look of keyboard focus: three bands just inside `rect`, from the edge inwards the
// theme's primary text colour, the page background and the text colour again (thinner on small
// controls). Text is readable on every surface of the program, so the text-coloured bands show
// on the page, on cards and on light fills, the page-coloured band on dark outlines and on
// coloured fills (a blue button in the dark theme); whatever the control is filled or outlined
// with, at least two of the bands stand out from it, in both themes.
void paintFFFocusRing(QPainter& painter, const QRectF& rect, double radius);

// Draws the focus ring over a control and everything inside it while ffShowsFocusRing(control):
// a child that covers the control, stays above its other children, takes no mouse input and is
// no part of the accessibility tree (Qt leaves focus frames out of it).
class FFFocusRing : public QFocusFrame {
    Q_OBJECT
public:
    // The ring of `control` (made on the first call); `radius` follows the control's corners.
    static FFFocusRing* attach(QWidget* control, double radius = 4);
    // The ring of `control`, made with the default corners when it has none yet. Every widget the
    // keys bring the focus to gets one this way unless it draws its focus itself.
    static FFFocusRing* ensureOn(QWidget* control);
    void setRadius(double radius);
    double radius() const { return radius_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit FFFocusRing(QWidget* control);
    QWidget* control_;
    double radius_ = 4;
};

// Keeps the keyboard focus on a control whose own action rebuilds the part of the page it is in
// (a star in a list reloaded after starring): note() before the rebuild remembers the focused
// control by a key of its row (given by the screen) and its path inside the row; restore()
// afterwards finds the control with the same key and path in the new widgets and gives it the
// focus as it was (drawn with its ring only when the keys had put it there).
class FFFocusKeeper {
public:
    // `row` is the widget that carries `key` among the rebuilt widgets; the focus is noted only
    // when it is inside one of them. Call note(row, key) for every row before the rebuild.
    void note(QWidget* row, const QString& key);
    // Gives the focus back when `row` (one of the new rows) has the noted key; true when it did.
    bool restore(QWidget* row, const QString& key);
    // When the noted row is gone: the focus goes to the first control of `row` (the one now in
    // its place), drawn as before; true when it did.
    bool restoreInside(QWidget* row);
    bool pending() const { return !key_.isEmpty(); }
    const QString& key() const { return key_; }
    void clear();

private:
    static void giveFocus(QWidget* target, bool ring);

    QString key_;
    QList<int> path_;
    QString objectName_;
    bool ring_ = false;
};

// The first text field of `page` in Tab order that can take typing and is on screen (not
// scrolled out of view); none when there is no such field.
QWidget* ffFirstField(QWidget* page);

// The focus for a page that has just opened: its first field (ffFirstField), else the page
// itself (nothing drawn; the page named with setFFPageName, which screen readers then announce).
// Does nothing when the focus is already inside the page on a control the page chose.
void ffGiveInitialFocus(QWidget* page);
// Gives `widget` the focus as the keys would when the person's last input was a key (drawn with
// its ring), else as the program does (not drawn): for the focus coming back to a control after
// something of its own closed (a menu chosen from with Return).
void ffGiveFocusBack(QWidget* widget);

// When the focus is on `leaving` or inside it (a control about to hide or go), gives it to `to`,
// drawn with its ring only when the keys had put it on `leaving`. Call before `leaving` hides:
// Qt would otherwise pass the focus on to whatever comes next.
void ffCarryFocus(QWidget* leaving, QWidget* to);

// Scrolls every scroll area around `widget` so that it is in view, once the layouts have placed
// it (a note that has just appeared below the visible part of a page).
void ffRevealInScroll(QWidget* widget);

// Where a page's own focus goes: the page named with setFFPageName (`page` itself, or the page
// a router's host holds), else `page`.
QWidget* ffPageFocusTarget(QWidget* page);

// Marks `widget` as drawing its keyboard focus itself (a field's editor, whose field draws the
// ring on its box), so that it gets no toolkit ring of its own.
void ffDrawsItsOwnFocus(QWidget* widget);

// One Tab stop for a row of controls. Only the current member takes Tab; Left/Right (mirrored in
// right-to-left), Up/Down, Home and End move the focus among the members that are shown and
// enabled. A member that gets the focus any other way becomes the current one.
class FFFocusGroup : public QObject {
    Q_OBJECT
public:
    explicit FFFocusGroup(QObject* parent = nullptr);
    // The members in reading order; the first one shown is the Tab stop until another is chosen.
    void setMembers(const QList<QWidget*>& members);
    QWidget* current() const { return current_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeCurrent(QWidget* member);
    QList<QWidget*> reachableMembers() const;

    QList<QPointer<QWidget>> members_;
    QPointer<QWidget> current_;
};
