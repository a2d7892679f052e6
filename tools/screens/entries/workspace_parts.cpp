// Gallery entries for the workspace's parts: the New project sheet open over a page, the
// platform tiles with some platforms chosen, the model picker open from a tile, and answer
// windows with a generated image and a generated audio file.
#include "gallery.h"

#include "components/new_project_sheet/new_project_sheet_widget.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_bottom_sheet.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace solvane;

namespace {

QString text(const char* id) {
    return FFLocalizations::of().getText(QString::fromLatin1(id));
}

// The page's background, as behind the workspace's parts.
class Page : public QWidget {
public:
    Page() = default;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), FlutterFlowTheme::of()->primaryBackground());
    }
};

// A page with the workspace's titles, so the sheet's dimming has something to dim.
QWidget* workspaceBackdrop() {
    const auto theme = FlutterFlowTheme::of();
    auto* page = new Page();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(32, 24, 32, 24);
    auto* title = new QLabel(text("hznt0l3c"), page);
    title->setFont(theme->headlineSmall().toFont());
    auto* subtitle = new QLabel(text("tjwzo5op"), page);
    subtitle->setFont(theme->bodyMedium().toFont());
    column->addWidget(title);
    column->addWidget(subtitle);
    column->addStretch(1);
    return page;
}

} // namespace

SOLVANE_GALLERY_ENTRY("new-project-sheet", 960, 600, [](gallery::Context& context) -> QWidget* {
    QWidget* root = workspaceBackdrop();
    context.afterShown([root] { openFFBottomSheet(root, new NewProjectSheetWidget()); });
    return root;
});
