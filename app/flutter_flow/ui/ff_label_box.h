#pragma once
// The button-look components: a box with one label centred on a single line, which looks like a
// button but handles no taps itself (the screen places it inside its own FFTapArea). Fill, label
// colour and outline are roles of the theme, read whenever the box paints, so a theme switch
// shows at once. A label too long for the box is clipped at its edges, not shrunk.

#include "flutter_flow/ui/ff_theme_roles.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QWidget>

#include <optional>

struct FFLabelBoxLook {
    FFThemeColor fill = fixedColor(Qt::transparent);
    FFThemeColor labelColor = [](const FlutterFlowTheme& t) { return t.primaryText(); };
    FFThemeTextStyle textStyle = [](const FlutterFlowTheme& t) { return t.labelMedium(); };
    // None: no outline.
    std::optional<FFThemeColor> borderColor;
    double borderWidth = 1;
    double radius = 0;
    EdgeInsets padding;
};

class FFLabelBox : public QWidget {
    Q_OBJECT
public:
    explicit FFLabelBox(QString label = {}, FFLabelBoxLook look = {}, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    const QString& label() const { return label_; }
    void setLook(FFLabelBoxLook look);
    const FFLabelBoxLook& look() const { return look_; }

    // The colours as drawn now (current theme).
    QColor fillColor() const;
    QColor labelColor() const;
    std::optional<BorderSide> border() const;
    QFont labelFont() const;

    // As wide as the label and the padding need, as high as one line (line height of the style).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    int lineHeight() const;

    QString label_;
    FFLabelBoxLook look_;
};
