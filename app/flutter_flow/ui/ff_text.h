#pragma once
// Text and framed boxes of the screens, following the live language and theme.
//
// FFText: a label whose text, text style and colour are read again on every language and
// theme change (and on refresh()), so a screen states once what it shows. A text-table text
// has its id as objectName.
//
// FFPanel: a box with rounded corners, a fill and an optional outline, all by theme role,
// holding whatever layout the screen gives it.

#include "flutter_flow/ui/ff_theme_roles.h"

#include <QLabel>
#include <QWidget>

#include <functional>

class FFText : public QLabel {
    Q_OBJECT
public:
    using TextSource = std::function<QString()>;

    // `color` empty: the style's own colour, else the theme's primary text.
    FFText(TextSource text, FFThemeTextStyle style, FFThemeColor color = {}, QWidget* parent = nullptr);
    // A text of the text table; objectName is its id.
    static FFText* fromId(const QString& textId, FFThemeTextStyle style, FFThemeColor color = {},
                          QWidget* parent = nullptr);
    // A fixed text (the same in every language).
    static FFText* fixed(const QString& text, FFThemeTextStyle style, FFThemeColor color = {},
                         QWidget* parent = nullptr);

    void setTextSource(TextSource text);
    void setLook(FFThemeTextStyle style, FFThemeColor color = {});
    // Reads the text and look again (after a change of what the sources read).
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextSource text_;
    FFThemeTextStyle style_;
    FFThemeColor color_;
};

class FFPanel : public QWidget {
    Q_OBJECT
public:
    explicit FFPanel(FFThemeColor fill, double radius = 12, QWidget* parent = nullptr);

    void setFill(FFThemeColor fill);
    // No outline when `color` is empty or `width` is 0.
    void setBorder(FFThemeColor color, double width = 1);
    void setRadius(double radius);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    FFThemeColor fill_;
    FFThemeColor border_;
    double borderWidth_ = 0;
    double radius_;
};
