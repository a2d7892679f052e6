// Gallery entries for the in-window layers: a dialog, the confirmation dialog, a bottom sheet
// and an anchored popover, each open over a page, and a refusal notice over an open dialog.
#include "gallery.h"

#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_bottom_sheet.h"
#include "flutter_flow/ui/ff_dialog.h"
#include "flutter_flow/ui/ff_popover.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/ui/ff_theme_roles.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"
#include "solvane_auth_flow/notice_overlay.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <chrono>

using namespace solvane;
using namespace std::chrono_literals;

namespace {

// Looks up a localized string by its identifier through FFLocalizations.
QString text(const char* id) {
    return FFLocalizations::of().getText(QString::fromLatin1(id));
}

// A handler that closes the layer holding inside; it keeps a raw pointer, so inside must still
// exist when the button is pressed, which holds here because every button using it sits within
// that widget.
FFAsyncCallback closesLayer(QWidget* inside) {
    return [inside]() -> QCoro::Task<> {
        FFLayer::closeOf(inside);
        co_return;
    };
}

// A panel on the theme's secondary background: what the screens' dialog and sheet components
// draw inside the transparent frame of their layer.
class Panel : public QWidget {
public:
    // Takes the corner radii and a fill function; the fill defaults to the theme's secondary
    // background and is called with the current theme on each paint, so a theme change shows on
    // the next repaint.
    explicit Panel(
        BorderRadius radius,
        FFThemeColor fill = [](const FlutterFlowTheme& t) { return t.secondaryBackground(); })
        : radius_(radius)
        , fill_(std::move(fill)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Antialiasing keeps the rounded corners smooth.
        painter.setRenderHint(QPainter::Antialiasing);
        paintRoundedBox(painter, QRectF(rect()), radius_, fill_(*FlutterFlowTheme::of()), std::nullopt);
    }

private:
    BorderRadius radius_;
    FFThemeColor fill_;
};

// The save look: primary fill with on-primary text, 44 px tall, 24 px of side padding and 8 px
// corners.
FFButtonOptions saveLook(const FlutterFlowTheme& theme) {
    FFButtonOptions look;
    look.textStyle = theme.titleSmall().override({.color = theme.onPrimary()});
    look.height = 44;
    look.padding = EdgeInsets::symmetric(24, 0);
    look.color = theme.primary();
    look.borderRadius = BorderRadius::circular(8);
    return look;
}

// The page the layers open over: a few lines of text, so the dimming shows.
QWidget* page() {
    // Two label rows give the dimming something to darken.
    auto* sheet = new gallery::ControlSheet();
    sheet->addRow(QStringLiteral("Title"), new QLabel(text("84mj38o4")));
    sheet->addRow(QStringLiteral("Field"), new QLabel(text("97jz1en2")));
    return sheet;
}

// The rename dialog's layout: title, labelled field, Cancel and Save.
QWidget* renameDialog() {
    const auto theme = FlutterFlowTheme::of();
    // A 420 px wide panel with 16 px corners; its height follows the layout.
    auto* panel = new Panel(BorderRadius::circular(16));
    panel->setFixedWidth(420);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    auto* title = new QLabel(text("g1izgftx"), panel);
    title->setFont(theme->headlineSmall().toFont());
    layout->addWidget(title);
    auto* field = new FFTextField(panel);
    field->setLabel(text("84mj38o4"));
    field->setText(QStringLiteral("Quarterly report"));
    layout->addWidget(field);
    // The stretch before the buttons pushes Cancel and Save to the end of the row.
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    // Cancel copies the save look and only clears the fill and switches to primary text, so both
    // buttons share height, padding and corners.
    FFButtonOptions cancelLook = saveLook(*theme);
    cancelLook.color = Qt::transparent;
    cancelLook.textStyle.color = theme->primaryText();
    // Both buttons just close the layer holding the panel; neither keeps the typed name.
    buttons->addWidget(new FFButtonWidget(text("ybwvln4g"), closesLayer(panel), cancelLook));
    buttons->addWidget(new FFButtonWidget(text("7zfyrlm1"), closesLayer(panel), saveLook(*theme)));
    layout->addLayout(buttons);
    return panel;
}

// The new-project sheet's layout: handle bar, labelled field, Save across the width.
QWidget* projectSheet() {
    const auto theme = FlutterFlowTheme::of();
    auto* panel = new Panel(BorderRadius{16, 16, 0, 0});
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 12, 24, 24);
    layout->setSpacing(16);
    // The handle reuses Panel as a 40 x 4 bar with 2 px corners, filled with a fixed colour
    // instead of a theme role.
    auto* handle = new Panel(BorderRadius::circular(2), fixedColor(QColor::fromRgba(0xFF4791EC)));
    handle->setFixedSize(40, 4);
    layout->addWidget(handle, 0, Qt::AlignHCenter);
    auto* field = new FFTextField(panel);
    field->setLabel(text("97jz1en2"));
    layout->addWidget(field);
    layout->addWidget(new FFButtonWidget(text("i7jzxg1k"), closesLayer(panel), saveLook(*theme)));
    return panel;
}

// Three sample names, used both for the popover rows and as the entry's data.
QStringList modelNames() {
    return {QStringLiteral("Claude Sonnet 4"), QStringLiteral("Claude Opus 4"),
            QStringLiteral("Claude Haiku 3.5")};
}

// A popover list like the model picker's: a 280 x 360 dark box with rows.
QWidget* modelList() {
    const auto theme = FlutterFlowTheme::of();
    // Fixed at 280 x 360 with 12 px corners; the trailing stretch keeps the three rows at the top
    // of the box.
    auto* panel = new Panel(BorderRadius::circular(12));
    panel->setFixedSize(280, 360);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(8, 8, 8, 8);
    for (const QString& name : modelNames()) {
        auto* row = new QLabel(name, panel);
        row->setFont(theme->bodyMedium().toFont());
        row->setContentsMargins(12, 10, 12, 10);
        layout->addWidget(row);
    }
    layout->addStretch(1);
    return panel;
}

} // namespace

// The dialog opens only once the page is on screen, with the same localized title passed as its
// title argument.
SOLVANE_GALLERY_ENTRY("toolkit-layer-dialog", 960, 600, [](gallery::Context& context) -> QWidget* {
    QWidget* root = page();
    context.afterShown([root] { openFFDialog(root, renameDialog(), text("g1izgftx")); });
    return root;
});

// The confirmation texts are given literally, not through localization.
SOLVANE_GALLERY_ENTRY("toolkit-layer-confirm", 960, 600, [](gallery::Context& context) -> QWidget* {
    QWidget* root = page();
    context.afterShown([root] {
        openConfirmDialog(
            root, QStringLiteral("Delete Chat?"),
            QStringLiteral("Are you sure you want to delete this session? This action cannot be undone."),
            QStringLiteral("No"), QStringLiteral("Yes"));
    });
    return root;
});

// The sheet opens over the page once it is on screen.
SOLVANE_GALLERY_ENTRY("toolkit-layer-sheet", 960, 600, [](gallery::Context& context) -> QWidget* {
    QWidget* root = page();
    context.afterShown([root] { openFFBottomSheet(root, projectSheet()); });
    return root;
});

SOLVANE_GALLERY_ENTRY("toolkit-layer-popover", 960, 600, [](gallery::Context& context) -> QWidget* {
    QWidget* root = page();
    const auto theme = FlutterFlowTheme::of();
    FFButtonOptions badgeLook;
    badgeLook.textStyle = theme->titleSmall().override({.color = theme->onSecondary()});
    badgeLook.height = 24;
    badgeLook.width = 24;
    badgeLook.color = theme->secondary();
    badgeLook.borderRadius = BorderRadius::circular(12);
    // The badge is a child of root, and pressing it closes the layer holding root.
    auto* badge = new FFButtonWidget(QStringLiteral("+"), closesLayer(root), badgeLook, nullptr, root);
    // Near the bottom, a third in from the start side (mirrored in Arabic).
    const int x = context.language() == QStringLiteral("ar") ? 960 - 320 - 24 : 320;
    badge->setGeometry(x, 480, 24, 24);
    context.addData(modelNames()); // the sample list's names stand for catalogue names
    // The popover is anchored to the badge, so its place follows the badge's geometry set above.
    context.afterShown([badge] {
        FFPopoverOptions options;
        options.title = QStringLiteral("Models");
        openFFPopover(badge, modelList(), options);
    });
    return root;
});

SOLVANE_GALLERY_ENTRY("toolkit-layer-notice-over-dialog", 960, 600,
                      [](gallery::Context& context) -> QWidget* {
                          QWidget* root = page();
                          auto* overlay = new NoticeOverlay(root);
                          // The dialog opens before the notice, so the notice is the later layer,
                          // shown over the open dialog with the error colours for one hour.
                          context.afterShown([root, overlay] {
                              openFFDialog(root, renameDialog(), text("g1izgftx"));
                              overlay->showNotice(QStringLiteral("Minimum amount is $20."), 1h,
                                                  NoticeColors::error());
                          });
                          return root;
                      });
