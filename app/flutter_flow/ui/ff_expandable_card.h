#pragma once
// A card with a header that opens and closes its body (the projects of the settings page). The
// header is one button: a tap, Space or Enter toggles; the body slides open and shut. Assistive
// technology reads the header as a button with the card's name and its expanded or collapsed
// state, and can press it.

#include "flutter_flow/ui/ff_theme_roles.h"

#include <QAbstractButton>
#include <QWidget>

class QVariantAnimation;
class FFExpandableCard;

// The header row: the screen's content and, at the end side, a chevron that turns with the card.
class FFExpandableHeader : public QAbstractButton {
    Q_OBJECT
public:
    FFExpandableHeader(QWidget* content, FFExpandableCard* card);
    FFExpandableCard* card() const { return card_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    void placeContent();
    FFExpandableCard* card_;
};

class FFExpandableCard : public QWidget {
    Q_OBJECT
public:
    // Header content and body are taken over. The card starts collapsed.
    FFExpandableCard(QWidget* header, QWidget* body, QWidget* parent = nullptr);

    bool isExpanded() const { return expanded_; }
    // Opens or closes; with `animate` the body slides (the time follows animationTimeScale()).
    void setExpanded(bool expanded, bool animate = true);
    void toggle() { setExpanded(!expanded_); }
    // The name assistive technology reads for the header (e.g. the project's name).
    void setName(const QString& name);
    void setFillColor(FFThemeColor color);
    void setCornerRadius(double radius);

    FFExpandableHeader* header() const { return header_; }
    QWidget* body() const { return body_; }
    QWidget* bodyContainer() const { return bodyClip_; }
    // 0 closed .. 1 open, as drawn now.
    double openness() const { return openness_; }
    bool isAnimating() const;

signals:
    void expandedChanged(bool expanded);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyOpenness(double openness);
    int bodyHeight() const;

    bool expanded_ = false;
    double openness_ = 0;
    double radius_ = 12;
    FFThemeColor fill_;
    FFExpandableHeader* header_;
    QWidget* bodyClip_;
    QWidget* body_;
    QVariantAnimation* slide_;
};
