// The keyboard focus ring on each kind of control, as a keyboard user sees it: every control is
// drawn on its own, given the focus as the Tab key gives it, and its picture placed in a row
// (only one control of a window can hold the focus at a time).
#include "gallery.h"

#include "components/new_session/new_session_widget.h"
#include "flutter_flow/form_field_controller.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_switch.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/ui/flutter_flow_drop_down.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <functional>

using namespace solvane;

namespace {

QString text(const char* id) {
    return FFLocalizations::of().getText(QString::fromLatin1(id));
}

constexpr QRgb kBlue = 0xFF4791EC;
constexpr char32_t kArrowBackIcon = 0xe5c4;
constexpr char32_t kArrowDownIcon = 0xe5cf;
constexpr char32_t kStarIcon = 0xe838;

// The control drawn alone in a window of its own, focused as by Tab.
QLabel* focusedPicture(QWidget* control, QSize size) {
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(control, 0, Qt::AlignLeading | Qt::AlignVCenter);
    window.setLayoutDirection(QApplication::layoutDirection());
    window.resize(size + QSize(12, 12));
    window.show();
    QApplication::setActiveWindow(&window);
    gallery::settle();
    // The last input is a key, and the focus comes by Tab: the ring is drawn.
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(&window, &shift);
    QWidget* target = control->focusProxy() ? control->focusProxy() : control;
    target->clearFocus(); // the window gave it the focus as it became active: taken again by Tab
    target->setFocus(Qt::TabFocusReason);
    gallery::settle();
    auto* picture = new QLabel;
    picture->setPixmap(window.grab());
    return picture;
}

} // namespace

SOLVANE_GALLERY_ENTRY("toolkit-focus-rings", 560, 760, [](gallery::Context&) -> QWidget* {
    const auto theme = FlutterFlowTheme::of();
    auto* sheet = new gallery::ControlSheet();
    const auto none = []() -> QCoro::Task<> { co_return; };

    FFButtonOptions filled;
    filled.width = 200;
    filled.height = 44;
    filled.color = QColor::fromRgba(kBlue);
    filled.borderRadius = BorderRadius::circular(12);
    filled.textStyle = theme->titleSmall().override({.color = QColor(Qt::white)});
    sheet->addRow(QStringLiteral("Filled button"),
                  focusedPicture(new FFButtonWidget(text("e56bqkdf"), none, filled), {200, 44}));

    FFButtonOptions outlined = filled;
    outlined.color = theme->secondaryBackground();
    outlined.borderSide = BorderSide{theme->alternate(), 1};
    outlined.textStyle = theme->titleSmall();
    outlined.width = 120;
    sheet->addRow(QStringLiteral("Outlined button"),
                  focusedPicture(new FFButtonWidget(text("ybwvln4g"), none, outlined), {120, 44}));

    auto* back = new FlutterFlowIconButton(
        Qt::transparent, FFIcon{{kArrowBackIcon}, 24, theme->primaryText()}, none, 12, theme->alternate(), 1);
    sheet->addRow(QStringLiteral("Icon button"), focusedPicture(back, {40, 40}));

    auto* country = new FormFieldController<QString>(QStringLiteral("Qatar"), sheet);
    FFDropDownOptions look;
    look.hintText = text("k0x9c5a4");
    look.icon = FFIcon{{kArrowDownIcon}, 24, theme->secondaryText()};
    look.width = 200;
    look.height = 40;
    look.fillColor = theme->secondaryBackground();
    look.textStyle = theme->bodyMedium();
    look.margin = EdgeInsets::fromSTEB(12, 0, 12, 0);
    sheet->addRow(
        QStringLiteral("Drop-down"),
        focusedPicture(new FlutterFlowDropDown<QString>(country, {QStringLiteral("Qatar")}, nullptr, look),
                       {200, 40}));

    auto* session = new FFTapArea(new NewSessionWidget(text("2kcp8gac")));
    sheet->addRow(QStringLiteral("Tap area over a box"), focusedPicture(session, session->sizeHint()));

    auto* star = new FFTapArea(new FFIconWidget(FFIcon{{kStarIcon}, 22, QColor(0xFF, 0xC1, 0x07)}));
    star->setFixedSize(28, 28);
    sheet->addRow(QStringLiteral("Icon tap area"), focusedPicture(star, {28, 28}));

    auto* toggle = new FFSwitch();
    toggle->setChecked(true);
    sheet->addRow(QStringLiteral("Switch"), focusedPicture(toggle, {48, 28}));

    auto* field = new FFTextField();
    field->setLabel(text("w8wuoe0z"));
    field->setText(QStringLiteral("layla.haddad@example.com"));
    field->setFixedWidth(260);
    sheet->addRow(QStringLiteral("Field"), focusedPicture(field, {260, field->sizeHint().height()}));

    auto* address = new FFTextField();
    address->setVariant(FFFieldVariant::outlined);
    address->setLineRange(1, 4);
    address->setReadOnly(true);
    address->setFocusBorder(false);
    address->setText(QStringLiteral("https://pay.example.com/c/abc123"));
    address->setFixedWidth(260);
    sheet->addRow(QStringLiteral("Read-only field"),
                  focusedPicture(address, {260, address->sizeHint().height()}));
    return sheet;
});
