// Gallery entries for the toolkit's controls, each drawn with the looks the screens give them.
#include "gallery.h"

#include "custom_code/functions/country_list.h"

#include "flutter_flow/form_field_controller.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_progress_indicator.h"
#include "flutter_flow/ui/flutter_flow_drop_down.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"
#include "solvane_auth_flow/notice_overlay.h"

#include <QFuture>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPromise>
#include <qcoro/qcorofuture.h>

#include <chrono>
#include <memory>

using namespace solvane;
using namespace std::chrono_literals;

namespace {

// Looks up a localized string by its identifier through FFLocalizations; the identifier is read as
// Latin-1.
QString text(const char* id) {
    return FFLocalizations::of().getText(QString::fromLatin1(id));
}

// A button handler that finishes at once, so pressing these sample buttons does nothing beyond the
// press itself.
FFAsyncCallback noOp() {
    return []() -> QCoro::Task<> { co_return; };
}

// A handler that stays busy until `owner` goes, so a button can be drawn in its busy state.
FFAsyncCallback heldUntilGone(QObject* owner) {
    // The promise is shared between the destroyed connection and the returned handler, so it lives
    // as long as either still holds it; start() puts its future in the running state, so awaiting
    // it suspends until finish() is called.
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    // When owner is destroyed the promise finishes and every handler waiting on it resumes; the
    // lambda has no context object, so the connection lasts exactly as long as owner.
    QObject::connect(owner, &QObject::destroyed, [gate] { gate->finish(); });
    // Each press awaits the same future, so every press stays busy until owner goes; once the
    // promise has finished, later presses end at once.
    return [gate]() -> QCoro::Task<> { co_await gate->future(); };
}

// The filled look that most button rows start from: primary fill with on-primary text, 40 px tall,
// 24 px of side padding and 8 px corners. Callers take a copy and change single fields.
FFButtonOptions filledLook(const FlutterFlowTheme& theme) {
    FFButtonOptions look;
    look.textStyle = theme.titleSmall().override(
        {.fontFamily = FlutterFlowTheme::titleMediumFamily(), .color = theme.onPrimary()});
    look.height = 40;
    look.padding = EdgeInsets::symmetric(24, 0);
    look.color = theme.primary();
    look.iconPadding = EdgeInsets::fromSTEB(0, 0, 0, 0);
    look.borderRadius = BorderRadius::circular(8);
    return look;
}

// Code points handed to FFIcon as single-glyph icons for the rows below.
constexpr char32_t kAddIcon = 0xe145;
constexpr char32_t kSettingsIcon = 0xe8b8;
constexpr char32_t kDeleteIcon = 0xe872;
constexpr char32_t kArrowDropDownIcon = 0xe5c5;

} // namespace

// Five FFButtonWidget rows: the plain filled look, the secondary colours with a leading icon, an
// icon-only square, a label held to a fixed 120 px width, and one held in its busy state.
SOLVANE_GALLERY_ENTRY("toolkit-buttons", 560, 330, [](gallery::Context& context) -> QWidget* {
    const auto theme = FlutterFlowTheme::of();
    auto* sheet = new gallery::ControlSheet();

    sheet->addRow(QStringLiteral("Raised"), new FFButtonWidget(text("2kcp8gac"), noOp(), filledLook(*theme)));

    FFButtonOptions withIcon = filledLook(*theme);
    withIcon.color = theme->secondary();
    withIcon.textStyle.color = theme->onSecondary();
    // Padding is given in start, top, end, bottom order, so only the icon's end side gets 8 px.
    withIcon.iconPadding = EdgeInsets::fromSTEB(0, 0, 8, 0);
    sheet->addRow(QStringLiteral("Icon and label"),
                  new FFButtonWidget(text("13qypld3"), noOp(), withIcon,
                                     new FFIconWidget(FFIcon{{kAddIcon}, 20, theme->onSecondary()})));

    FFButtonOptions iconOnly = filledLook(*theme);
    // A zero font size and a 40 px width leave only the icon, in a 40 x 40 square with a 1 px
    // accent3 border.
    iconOnly.textStyle.fontSize = 0;
    iconOnly.width = 40;
    iconOnly.borderSide = BorderSide{theme->accent3(), 1};
    sheet->addRow(QStringLiteral("Icon only"),
                  new FFButtonWidget(QString(), noOp(), iconOnly,
                                     new FFIconWidget(FFIcon{{kSettingsIcon}, 20, theme->primaryText()})));

    FFButtonOptions narrow = filledLook(*theme);
    narrow.width = 120;
    sheet->addRow(QStringLiteral("Fitted label"), new FFButtonWidget(text("ck3sla98"), noOp(), narrow));

    // The handler is tied to the sheet, not to the button, so the press started below stays
    // pending for the sheet's whole life and ends only when the sheet is destroyed.
    auto* busy = new FFButtonWidget(text("2kcp8gac"), heldUntilGone(sheet), filledLook(*theme));
    sheet->addRow(QStringLiteral("Busy"), busy);
    // Pressed once shown; the press ends when the sheet goes.
    QPointer<FFButtonWidget> target = busy;
    // The press waits until the entry is on screen; the QPointer turns it into a no-op if the
    // button was deleted first, and the task from press() is started without being awaited here.
    context.afterShown([target] {
        if (target) {
            startGuarded("gallery busy button", target->press());
        }
    });
    return sheet;
});

// Three FlutterFlowIconButton rows with different fills and icon sizes; only the outlined row
// passes the two extra arguments, the error colour and 1.0.
SOLVANE_GALLERY_ENTRY("toolkit-icon-buttons", 420, 200, [](gallery::Context&) -> QWidget* {
    const auto theme = FlutterFlowTheme::of();
    auto* sheet = new gallery::ControlSheet();
    sheet->addRow(
        QStringLiteral("Filled"),
        new FlutterFlowIconButton(theme->primary(), FFIcon{{kAddIcon}, 24, theme->onPrimary()}, noOp(), 20));
    sheet->addRow(QStringLiteral("Outlined"),
                  new FlutterFlowIconButton(Qt::transparent, FFIcon{{kDeleteIcon}, 22, theme->error()},
                                            noOp(), 8, theme->error(), 1.0));
    sheet->addRow(QStringLiteral("Plain"),
                  new FlutterFlowIconButton(theme->secondaryBackground(),
                                            FFIcon{{kSettingsIcon}, 22, theme->primaryText()}, noOp(), 8));
    return sheet;
});

// Two closed drop-downs over the same two localized choices: the first controller starts on the
// first choice, the second starts empty so its hint is drawn.
SOLVANE_GALLERY_ENTRY("toolkit-drop-down", 520, 200, [](gallery::Context&) -> QWidget* {
    const auto theme = FlutterFlowTheme::of();
    auto* sheet = new gallery::ControlSheet();
    // Builds a fresh FFDropDownOptions on each call so each row can change its own copy; theme is
    // captured by reference, which holds because look is only called inside this lambda.
    auto look = [&] {
        FFDropDownOptions options;
        options.icon = FFIcon{{kArrowDropDownIcon}, 24, theme->secondaryText()};
        options.width = 260;
        options.height = 48;
        options.fillColor = theme->secondaryBackground();
        options.textStyle = theme->bodyMedium();
        options.searchTextStyle = theme->bodyMedium();
        options.searchHintTextStyle = theme->labelMedium();
        options.margin = EdgeInsets::fromSTEB(16, 4, 16, 4);
        return options;
    };
    const QList<QString> languages{text("bn8ijwle"), text("t3po47i9")};

    // Both controllers are parented to the sheet, so they are destroyed with it and outlive their
    // drop-downs' use.
    auto* chosen = new FormFieldController<QString>(languages.front(), sheet);
    sheet->addRow(QStringLiteral("Chosen"),
                  new FlutterFlowDropDown<QString>(chosen, languages, nullptr, look()));

    auto* empty = new FormFieldController<QString>(std::nullopt, sheet);
    FFDropDownOptions withHint = look();
    // Falls back to a dash when the translation is empty, so the hint row never shows a blank
    // field.
    withHint.hintText = text("4bv07ddn").isEmpty() ? QStringLiteral("—") : text("4bv07ddn");
    sheet->addRow(QStringLiteral("Hint"),
                  new FlutterFlowDropDown<QString>(empty, languages, nullptr, withHint));
    return sheet;
});

// A searchable drop-down near the window's bottom edge with its menu open: the menu stands
// above it, as tall as the entries the search left, the second one highlighted from the keyboard.
SOLVANE_GALLERY_ENTRY("toolkit-drop-down-open", 520, 420, [](gallery::Context& context) -> QWidget* {
    const auto theme = FlutterFlowTheme::of();
    auto* page = new QWidget();
    // A plain QWidget paints no background, so auto-fill with the primary background set on the
    // Window role is what colours the page.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, theme->primaryBackground());
    page->setPalette(palette);
    FFDropDownOptions options;
    options.hintText = text("k0x9c5a4");
    options.searchHintText = text("m0psvg9h");
    options.icon = FFIcon{{kArrowDropDownIcon}, 24, theme->secondaryText()};
    options.width = 260;
    options.height = 48;
    options.fillColor = theme->secondaryBackground();
    options.textStyle = theme->bodyMedium();
    options.searchTextStyle = theme->bodyMedium();
    options.searchHintTextStyle = theme->labelMedium();
    options.margin = EdgeInsets::fromSTEB(16, 4, 16, 4);
    // Searchable gives the menu a search field, which the text typed after showing relies on.
    options.isSearchable = true;
    // The names mix entries that do and do not contain the search text used below, so the search
    // visibly shortens the list.
    const QList<QString> countries{QStringLiteral("France"),
                                   QStringLiteral("Jordan"),
                                   QStringLiteral("Tunisia"),
                                   QStringLiteral("Uganda"),
                                   QStringLiteral("United Arab Emirates"),
                                   QStringLiteral("United Kingdom"),
                                   QStringLiteral("United States")};
    auto* value = new FormFieldController<QString>(std::nullopt, page);
    auto* dropDown = new FlutterFlowDropDown<QString>(value, countries, nullptr, options, page);
    dropDown->setAccessibleName(countryFieldName());
    dropDown->setObjectName(QStringLiteral("k0x9c5a4")); // the create-account screen's chooser
    // In Arabic the field moves to x = 240, so its end sits at 240 + 260 = 500, 20 px from the
    // right of the 520 px window, mirroring the 20 px left margin. At y = 340 with 48 px height
    // only 32 px remain below it.
    dropDown->setGeometry(context.language() == QStringLiteral("ar") ? 240 : 20, 340, 260, 48);
    QPointer<FFDropDownView> guard(dropDown);
    context.afterShown([guard] {
        if (!guard) {
            return;
        }
        // The menu exists only after openMenu, and menu() is still checked for null before it is
        // used.
        guard->openMenu();
        if (FFDropDownMenu* menu = guard->menu()) {
            // Setting the search text filters the list; the list then takes the focus so the
            // current row is drawn as a keyboard highlight, and row 1 is the second of the entries
            // the search left.
            menu->searchField()->setText(QStringLiteral("uni"));
            menu->list()->setFocus();
            menu->list()->setCurrentIndex(menu->list()->model()->index(1, 0));
        }
    });
    return page;
});

// Two circular indicators in fixed squares, 50 px in the primary colour and 23 px in accent4.
SOLVANE_GALLERY_ENTRY("toolkit-progress", 320, 160, [](gallery::Context&) -> QWidget* {
    const auto theme = FlutterFlowTheme::of();
    auto* sheet = new gallery::ControlSheet();
    auto* large = new FFCircularProgressIndicator(theme->primary());
    large->setFixedSize(50, 50);
    sheet->addRow(QStringLiteral("50 x 50"), large);
    auto* small = new FFCircularProgressIndicator(theme->accent4());
    small->setFixedSize(23, 23);
    sheet->addRow(QStringLiteral("23 x 23"), small);
    return sheet;
});

// The overlay is a child of the sheet; the notice starts once the sheet is on screen and is given
// one hour, so it stays up for as long as the entry is shown.
SOLVANE_GALLERY_ENTRY("toolkit-notice", 640, 200, [](gallery::Context& context) -> QWidget* {
    auto* sheet = new gallery::ControlSheet();
    auto* overlay = new NoticeOverlay(sheet);
    context.afterShown([overlay] { overlay->showNotice(FFLocalizations::of().getText("i966arpt"), 1h); });
    return sheet;
});

// Like the entry above, through showLoadingNotice, with a default-constructed QColor as its last
// argument.
SOLVANE_GALLERY_ENTRY("toolkit-notice-loading", 640, 200, [](gallery::Context& context) -> QWidget* {
    auto* sheet = new gallery::ControlSheet();
    auto* overlay = new NoticeOverlay(sheet);
    context.afterShown(
        [overlay] { overlay->showLoadingNotice(FFLocalizations::of().getText("2kcp8gac"), 1h, QColor()); });
    return sheet;
});
