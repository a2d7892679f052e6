#pragma once
// A circular progress ring filled to a fraction, with a text in its centre. When first shown it
// fills from empty to its fraction once. Assistive technology reads it as a progress bar with
// its value in percent.

#include "flutter_flow/ui/ff_theme_roles.h"

#include <QProgressBar>

class QVariantAnimation;

class FFPercentRing : public QProgressBar {
    Q_OBJECT
public:
    explicit FFPercentRing(QWidget* parent = nullptr);

    // The fraction 0..1 (clamped); the accessible value is it in percent.
    void setPercent(double percent);
    double percent() const { return percent_; }
    void setRadius(double radius);
    double radius() const { return radius_; }
    void setLineWidth(double width);
    double lineWidth() const { return lineWidth_; }
    // Fill from empty on first show over this time (500 ms by default; 0: no animation).
    void setAnimationDuration(std::chrono::milliseconds duration) { duration_ = duration; }
    // The text in the centre; empty shows none.
    void setCenterText(const QString& text);
    QString centerText() const { return centerText_; }
    void setCenterTextStyle(FFThemeTextStyle style);
    // Colours of the filled arc (theme primary) and the rest of the ring (theme alternate).
    void setProgressColor(FFThemeColor color);
    void setBackgroundColor(FFThemeColor color);

    // The fraction drawn now (grows during the first-show animation).
    double shownPercent() const { return shown_; }
    bool isAnimating() const;

    QString text() const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    double percent_ = 0;
    double shown_ = 0;
    double radius_ = 60;
    double lineWidth_ = 12;
    std::chrono::milliseconds duration_{500};
    bool played_ = false;
    QString centerText_;
    FFThemeTextStyle centerStyle_;
    FFThemeColor progressColor_;
    FFThemeColor backgroundColor_;
    QVariantAnimation* fill_;
};
