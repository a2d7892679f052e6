#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// An indeterminate circular progress indicator: a turning arc of the given colour that fills
// the widget's square (4 px stroke). It turns only while shown.
class FFCircularProgressIndicator : public QWidget {
    Q_OBJECT
public:
    explicit FFCircularProgressIndicator(QColor color, QWidget* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color);
    bool isTurning() const;
    // Stops turning and shows the arc at that point of its turn (0..1), for still pictures.
    void freezeAt(double phase);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor color_;
    QVariantAnimation* turn_;
    bool frozen_ = false;
};

// The page that stands in for every page while the sign-in state is not yet known or the
// start-up splash is on: a 50 x 50 indicator in the theme's primary colour, centred.
class FFSpinnerPage : public QWidget {
    Q_OBJECT
public:
    explicit FFSpinnerPage(QWidget* parent = nullptr);
    FFCircularProgressIndicator* indicator() const { return indicator_; }

private:
    FFCircularProgressIndicator* indicator_;
};
