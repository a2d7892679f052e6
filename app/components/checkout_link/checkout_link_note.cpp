/*
 * Builds the note that holds a checkout address the browser could not open: a bordered panel with
 * a wrapping message above a read-only, selectable text field. refreshTexts picks English or
 * Arabic by the current locale and appends the caller's afterwards text. It runs at construction,
 * on every language-change event and at every showAddress. showAddress fills the field, shows the
 * panel, scrolls it into view and announces the message. clear empties the field and hides the
 * panel, which makes address() return empty.
 */
#include "components/checkout_link/checkout_link_note.h"

#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_accessible.h"
#include "flutter_flow/ui/ff_focus.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_text_field.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// Only the language code is checked, so every Arabic locale gets the Arabic texts.
bool arabicScreen() {
    return FFLocalizations::currentLocale().languageCode == QLatin1String("ar");
}

} // namespace

CheckoutLinkNote::CheckoutLinkNote(QString afterwards, QString afterwardsArabic, QWidget* parent)
    : FFPanel([](const FlutterFlowTheme& t) { return t.primaryBackground(); }, 10, parent)
    , afterwards_(std::move(afterwards))
    , afterwardsArabic_(std::move(afterwardsArabic)) {
    setObjectName(QStringLiteral("checkoutLinkNote"));
    setBorder([](const FlutterFlowTheme& t) { return t.error(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    message_ = new FFLabel([](const FlutterFlowTheme& t) { return t.bodyMedium(); });
    message_->setObjectName(QStringLiteral("checkoutLinkMessage"));
    message_->setWordWrap(true);
    column->addWidget(message_);
    // A read-only field rather than a label: a checkout address is one long word, which the
    // field wraps anywhere, and its text is selected and copied with mouse and keyboard alike.
    field_ = new FFTextField();
    field_->setVariant(FFFieldVariant::outlined);
    field_->setLineRange(1, 4);
    field_->setReadOnly(true);
    field_->setFocusBorder(false);
    field_->plainTextEdit()->setObjectName(QStringLiteral("checkoutAddress"));
    field_->plainTextEdit()->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    field_->plainTextEdit()->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                                     Qt::TextSelectableByKeyboard);
    column->addWidget(field_);
    refreshTexts();
    // Starts hidden, so address() returns empty until showAddress is called.
    hide();
}

void CheckoutLinkNote::refreshTexts() {
    const bool arabic = arabicScreen();
    field_->setLabel(arabic ? QStringLiteral("عنوان صفحة الدفع") : QStringLiteral("Checkout address"));
    QString text = arabic ? QStringLiteral("تعذّر فتح صفحة الدفع في متصفحك. افتح هذا العنوان في متصفح "
                                           "لإتمام الدفع.")
                          : QStringLiteral("The checkout page could not be opened in your browser. Open this "
                                           "address in a browser to pay.");
    // On an Arabic screen with no Arabic afterwards text, the English one is used. The reference
    // binds to a member, not a temporary.
    const QString& afterwards = arabic && !afterwardsArabic_.isEmpty() ? afterwardsArabic_ : afterwards_;
    if (!afterwards.isEmpty()) {
        // Joined with a single space; an empty afterwards text leaves the base message unchanged.
        text += QLatin1Char(' ') + afterwards;
    }
    message_->setText(text);
}

void CheckoutLinkNote::changeEvent(QEvent* event) {
    // The base handler runs first, then the texts are rebuilt only for a language change.
    FFPanel::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        refreshTexts();
    }
}

void CheckoutLinkNote::showAddress(const QString& url) {
    // Refreshed again so the message, and the announcement made from it below, are in the current
    // language.
    refreshTexts();
    field_->setText(url);
    show();
    // It appears below what the person was looking at (the button they pressed): brought into
    // view, and said by the screen reader, which would not notice it otherwise.
    ffRevealInScroll(this);
    ffAnnounce(this, message_->text());
}

void CheckoutLinkNote::clear() {
    // The field is emptied as well as hidden, so no stale address remains for the next
    // showAddress.
    field_->setText(QString());
    hide();
}

QString CheckoutLinkNote::address() const {
    // A hidden note reports no address even if its field still held text.
    return isHidden() ? QString() : field_->text();
}
