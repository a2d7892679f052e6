#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

// An indeterminate circular progress indicator: a turning arc, 36 logical pixels with a 4-pixel
// stroke. It animates only while it is visible.
class CircularSpinner : public QWidget {
    Q_OBJECT
public:
    explicit CircularSpinner(QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    bool isAnimating() const;
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_color;
    QTimer* m_timer;
    int m_step = 0;
};
