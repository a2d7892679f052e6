#include "components/ai_platform_box/ai_platform_box_widget.h"

#include "app_state.h"
#include "components/model_selector_popover/model_selector_popover_widget.h"
#include "custom_code/functions/model_slot_filters.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/ui/ff_image_view.h"
#include "flutter_flow/ui/ff_popover.h"
#include "flutter_flow/ui/ff_tap_area.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace {

constexpr char32_t kAddGlyph = 0xe145; // "add"
constexpr double kLogoRadius = 10;

// The badge's face: a small half-transparent dark square with a thin border and a green "+".
class PlusBadgeFace : public QWidget {
public:
    explicit PlusBadgeFace(QWidget* parent = nullptr)
        : QWidget(parent) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new FFIconWidget(FFIcon{FFIconData{kAddGlyph}, 16,
                                                  QColor::fromRgba(AIPlatformBoxWidget::kPlusColor)}),
                          0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 255, 255, 90), 1));
        painter.setBrush(QColor(0, 0, 0, 140));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }
};

// What assistive technology reads for the badge: it shows only a "+".
QString badgeName(const QString& title) {
    const bool arabic = FFLocalizations::currentLocale().languageCode == QStringLiteral("ar");
    return arabic ? QStringLiteral("اختيار نموذج %1").arg(title)
                  : QStringLiteral("Choose %1 model").arg(title);
}

} // namespace

AIPlatformBoxWidget::AIPlatformBoxWidget(int index, QString title, QString colorLogoUrl, QString monoLogoUrl,
                                         QWidget* parent)
    : QWidget(parent)
    , model_(createModel<AIPlatformBoxModel>(this))
    , index_(index)
    , title_(std::move(title))
    , colorLogoUrl_(std::move(colorLogoUrl))
    , monoLogoUrl_(std::move(monoLogoUrl)) {
    setFixedSize(kSize, kSize);
    logo_ = new FFImageView();
    logo_->setFit(FFImageFit::contain);
    logo_->setCornerRadius(kLogoRadius);
    logo_->setPreferredSize(QSize(kSize, kSize));
    tile_ = new FFTapArea(
        logo_, [this] { toggle(); }, this);
    tile_->setName(title_);
    // Taking part in the next send shows only as the logo's colour: read as checked.
    tile_->setCheckable(true);
    tile_->setGeometry(rect());
    badge_ = new FFTapArea(
        new PlusBadgeFace(), [this] { openModelPicker(); }, this);
    badge_->setName(badgeName(title_));
    badge_->resize(kBadgeSize, kBadgeSize);
    badge_->raise();
    placeBadge();
    connect(&FFAppState::instance(), &FFAppState::changed, this, [this] { refresh(); });
    refresh();
}

bool AIPlatformBoxWidget::isSelectedPlatform() const {
    // Exact, case-sensitive: the list holds the titles as the tiles wrote them.
    return FFAppState::instance().selectedPlatforms.contains(title_, Qt::CaseSensitive);
}

void AIPlatformBoxWidget::refresh() {
    // The logo redraws itself when its file changes. Nothing else of the tile follows the app
    // state, which notifies at every streamed chunk and at each step of a chat's opening: sixteen
    // tiles drawn again each time (their logos scaled, their files checked) was milliseconds
    // of every such frame.
    const bool selected = isSelectedPlatform();
    logo_->setPath(selected ? colorLogoUrl_ : monoLogoUrl_);
    tile_->setChecked(selected);
}

void AIPlatformBoxWidget::toggle() {
    // Plain writes: the send reads the list; no other view needs to redraw.
    FFAppState& state = FFAppState::instance();
    if (isSelectedPlatform()) {
        state.removeFromSelectedPlatforms(title_);
    } else {
        state.addToSelectedPlatforms(title_);
    }
    refresh();
}

void AIPlatformBoxWidget::openModelPicker() {
    FFAppState& state = FFAppState::instance();
    state.activePlatformIndex = index_; // the picker stores its pick into this slot
    refresh();
    std::optional<QString> current;
    if (index_ >= 0 && index_ < state.selectedModels.size()) {
        current = state.selectedModels.at(index_);
    }
    auto* picker = new ModelSelectorPopoverWidget(solvane::filterCuratedModels(state.aiModelList, title_,
                                                                               current, state.zdrModelIds,
                                                                               state.isPrivacyModeEnabled()),
                                                  [](QString) -> QCoro::Task<> { co_return; });
    FFPopoverOptions options;
    options.title = title_;
    // The pick itself is stored by the picker; the tile has nothing to do when it closes.
    popover_ = openFFPopover(badge_, picker, options);
}

void AIPlatformBoxWidget::placeBadge() {
    const int x = layoutDirection() == Qt::RightToLeft ? 0 : width() - kBadgeSize;
    badge_->move(x, 0);
}

void AIPlatformBoxWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    tile_->setGeometry(rect());
    placeBadge();
}

void AIPlatformBoxWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        placeBadge();
    } else if (event->type() == QEvent::LanguageChange) {
        badge_->setName(badgeName(title_));
    }
}

namespace solvane {

QString platformLogoPath(const QString& title, bool colour) {
    return KnownFolders::assets() +
           QStringLiteral("/assets/images/platforms/%1-%2.svg")
               .arg(title.toLower(), colour ? QStringLiteral("color") : QStringLiteral("mono"));
}

} // namespace solvane
