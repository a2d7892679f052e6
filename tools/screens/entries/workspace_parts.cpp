// Gallery entries for the workspace's parts: the New project sheet open over a page, the
// platform tiles with some platforms chosen, and the model picker open from a tile.
#include "gallery.h"

#include "app_state.h"
#include "components/ai_platform_box/ai_platform_box_widget.h"
#include "components/new_project_sheet/new_project_sheet_widget.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/nav/animation_timing.h"
#include "flutter_flow/ui/ff_bottom_sheet.h"
#include "flutter_flow/ui/ff_flow_layout.h"
#include "flutter_flow/ui/ff_tap_area.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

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

// The sixteen tiles in slot order, wrapped into centred lines, as under the answer strip.
QWidget* tileArea(QList<AIPlatformBoxWidget*>* tiles = nullptr) {
    auto* area = new QWidget();
    auto* flow = new FFFlowLayout(area, 10, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    for (int index = 0; index < kPlatformNames.size(); ++index) {
        const QString& title = kPlatformNames.at(index);
        auto* tile = new AIPlatformBoxWidget(index, title, platformLogoPath(title, true),
                                             platformLogoPath(title, false));
        flow->addWidget(tile);
        if (tiles) {
            tiles->append(tile);
        }
    }
    return area;
}

// Some platforms chosen, in the order a user switched them on.
void choosePlatforms(const QStringList& titles) {
    FFAppState& state = FFAppState::instance();
    state.selectedPlatforms.clear();
    for (const QString& title : titles) {
        state.addToSelectedPlatforms(title);
    }
}

// The page, not the first tile, holds the keyboard focus in a still picture.
void holdFocus(gallery::Context& context, QWidget* page) {
    page->setFocusPolicy(Qt::StrongFocus);
    context.afterShown([page] { page->setFocus(); });
}

nlohmann::json model(const char* id, const char* name) {
    return nlohmann::json{{"id", id}, {"name", name}};
}

} // namespace

SOLVANE_GALLERY_ENTRY("new-project-sheet", 960, 600, [](gallery::Context& context) -> QWidget* {
    QWidget* root = workspaceBackdrop();
    context.afterShown([root] { openFFBottomSheet(root, new NewProjectSheetWidget()); });
    return root;
});

SOLVANE_GALLERY_ENTRY("platform-tiles", 720, 220, [](gallery::Context& context) -> QWidget* {
    choosePlatforms({QStringLiteral("Claude"), QStringLiteral("ChatGpt"), QStringLiteral("DeepSeek"),
                     QStringLiteral("Mistral"), QStringLiteral("Cohere")});
    auto* page = new Page();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->addWidget(tileArea());
    column->addStretch(1);
    holdFocus(context, page);
    return page;
});

SOLVANE_GALLERY_ENTRY("model-popover-open", 720, 600, [](gallery::Context& context) -> QWidget* {
    choosePlatforms({QStringLiteral("Claude"), QStringLiteral("Gemini")});
    FFAppState& state = FFAppState::instance();
    state.aiModelList = {
        model("openai/gpt-5", "OpenAI: GPT-5"),
        model("anthropic/claude-haiku-4.5", "Anthropic: Claude Haiku 4.5"),
        model("anthropic/claude-sonnet-4.5", "Anthropic: Claude Sonnet 4.5"),
        model("anthropic/claude-opus-4.1", "Anthropic: Claude Opus 4.1"),
        model("anthropic/claude-3.7-sonnet:thinking", "Anthropic: Claude 3.7 Sonnet (thinking)"),
        model("anthropic/claude-3.5-haiku-20241022", "Anthropic: Claude 3.5 Haiku (2024-10-22)")};
    state.zdrModelIds = QStringList{QStringLiteral("anthropic/claude-sonnet-4.5"),
                                    QStringLiteral("anthropic/claude-haiku-4.5")};
    state.selectedModels[0] = QStringLiteral("anthropic/claude-sonnet-4.5");
    auto* page = new Page();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    QList<AIPlatformBoxWidget*> tiles;
    column->addWidget(tileArea(&tiles));
    AIPlatformBoxWidget* claude = tiles.first();
    holdFocus(context, page);
    // Still: the popover is drawn settled, without its opening animation.
    context.afterShown([claude] {
        const double scale = animationTimeScale();
        setAnimationTimeScale(0);
        claude->badge()->click();
        setAnimationTimeScale(scale);
    });
    return page;
});
