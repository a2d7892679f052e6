#pragma once
// Where the keyboard focus goes, and when it is drawn.
// - A control draws its focus ring only while it holds focus that a person moved there with the
//   keyboard: Tab, Backtab or a shortcut. Focus that a click, the program, a page opening or the
//   window becoming active put somewhere is real (typing goes there) but draws nothing.
// - A page that opens gives the focus to its first text field the person can see, else to the
//   page itself, which draws nothing; the first Tab then reaches the page's first control.
// - A group of controls that belong together (a toolbar, a row of tiles) is one Tab stop; the
//   arrow keys move the focus inside it, Home and End to its ends.

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// Starts watching input and focus changes (safe to call any number of times); every control that
// draws a focus ring calls it when made.
void ensureFocusTracking();

// Whether `widget` (or its focus proxy) holds the focus and got it from the keyboard.
bool ffShowsFocusRing(const QWidget* widget);

// The first text field of `page` in Tab order that can take typing and is on screen (not
// scrolled out of view); none when there is no such field.
QWidget* ffFirstField(QWidget* page);

// The focus for a page that has just opened: its first field (ffFirstField), else the page
// itself (nothing drawn). Does nothing when the focus is already inside the page on a control
// the page chose.
void ffGiveInitialFocus(QWidget* page);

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
