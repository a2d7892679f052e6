#pragma once
// Shown on a page whose checkout page the browser could not open (no browser could be started):
// it says so and holds the checkout address as selectable, copyable text, so the person can open
// it by hand. Hidden until showAddress(); a new checkout attempt hides it again.

#include "flutter_flow/ui/ff_panel.h"

class FFLabel;
class FFTextField;

class CheckoutLinkNote : public FFPanel {
    Q_OBJECT
public:
    // `afterwards` tells what to do once paid in the browser (English, then Arabic); empty for
    // nothing more. The note speaks the screen's language and follows a change of it.
    explicit CheckoutLinkNote(QString afterwards = {}, QString afterwardsArabic = {},
                              QWidget* parent = nullptr);

    void showAddress(const QString& url);
    void clear();
    // The address shown now (empty while hidden).
    QString address() const;
    FFLabel* message() const { return message_; }
    FFTextField* addressField() const { return field_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshTexts();

    QString afterwards_;
    QString afterwardsArabic_;
    FFLabel* message_;
    FFTextField* field_;
};
