#pragma once
// One platform tile of the workspace: a small rounded square with the platform's logo, in
// colour while the platform takes part in the next send and monochrome otherwise. A tap on the
// tile switches the platform on or off in FFAppState::selectedPlatforms; the "+" badge at its
// top-end corner opens the model picker for the tile's slot. The tile keeps no state: it
// redraws from the app state whenever that notifies and after its own taps.

#include "components/ai_platform_box/ai_platform_box_model.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class FFImageView;
class FFLayer;
class FFTapArea;

class AIPlatformBoxWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 56;
    static constexpr int kBadgeSize = 20;
    static constexpr QRgb kPlusColor = 0xFF1FA31C;

    AIPlatformBoxWidget(int index, QString title, QString colorLogoUrl, QString monoLogoUrl,
                        QWidget* parent = nullptr);

    int index() const { return index_; }
    const QString& title() const { return title_; }
    bool isSelectedPlatform() const;
    FFTapArea* tile() const { return tile_; }
    FFTapArea* badge() const { return badge_; }
    FFImageView* logo() const { return logo_; }
    // The model picker while it is open from this tile's badge.
    FFLayer* openPopover() const { return popover_; }

    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void placeBadge();
    void toggle();
    void openModelPicker();

    std::shared_ptr<AIPlatformBoxModel> model_;
    int index_;
    QString title_;
    QString colorLogoUrl_;
    QString monoLogoUrl_;
    FFTapArea* tile_;
    FFImageView* logo_;
    FFTapArea* badge_;
    QPointer<FFLayer> popover_;
};

namespace solvane {

// Where the bundled logo of a platform lies (`colour` or monochrome), as the workspace hands it
// to the tile: the asset folder's assets/images/platforms/<lower-case title>-color.svg or
// -mono.svg.
QString platformLogoPath(const QString& title, bool colour);

} // namespace solvane
