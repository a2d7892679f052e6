#pragma once
// The common controls: the text button FFButtonWidget with its look FFButtonOptions and the
// square FlutterFlowIconButton, plus the small value types the screens describe looks with.

#include "flutter_flow/flutter_flow_theme.h"

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// Inner spacing by side; start and end follow the reading direction.
struct EdgeInsets {
    double start = 0;
    double top = 0;
    double end = 0;
    double bottom = 0;

    static EdgeInsets all(double v) { return {v, v, v, v}; }
    static EdgeInsets symmetric(double horizontal, double vertical) {
        return {horizontal, vertical, horizontal, vertical};
    }
    static EdgeInsets fromSTEB(double s, double t, double e, double b) { return {s, t, e, b}; }
    // As margins for the given reading direction: start is the left side in left-to-right and the
    // right side in right-to-left. Qt's layouts and widgets do not mirror margins themselves.
    QMargins toMargins(Qt::LayoutDirection direction = Qt::LeftToRight) const;
    bool operator==(const EdgeInsets&) const = default;
};

struct BorderRadius {
    double topLeft = 0;
    double topRight = 0;
    double bottomLeft = 0;
    double bottomRight = 0;

    static BorderRadius circular(double r) { return {r, r, r, r}; }
    bool operator==(const BorderRadius&) const = default;
};

struct BorderSide {
    QColor color = Qt::black;
    double width = 1.0;
    bool operator==(const BorderSide&) const = default;
};

// A glyph of an icon font (Material Icons unless said otherwise).
struct FFIconData {
    char32_t codePoint = 0;
    QString fontFamily = QStringLiteral("Material Icons");
    bool operator==(const FFIconData&) const = default;
};

// An icon as the screens give it: glyph, size and (optional) colour.
struct FFIcon {
    FFIconData icon;
    double size = 24;
    std::optional<QColor> color;
    bool operator==(const FFIcon&) const = default;
};

// Draws an icon glyph centred in its square; without a colour it takes the palette's text colour.
class FFIconWidget : public QWidget {
    Q_OBJECT
public:
    explicit FFIconWidget(FFIcon icon, QWidget* parent = nullptr);
    const FFIcon& icon() const { return icon_; }
    void setIcon(const FFIcon& icon);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FFIcon icon_;
};

// Paints a rounded rectangle (each corner its own radius) with fill and outline.
void paintRoundedBox(class QPainter& painter, const QRectF& rect, const BorderRadius& radius,
                     const std::optional<QColor>& fill, const std::optional<BorderSide>& border);

// A copy of the style without its colour (so the control's foreground colour applies).
TextStyle withoutColor(const TextStyle& style);
// Width of the text on one line, left to right, in the style; none for absent text.
std::optional<double> getTextWidth(const std::optional<QString>& text, const TextStyle& style);

using FFAsyncCallback = std::function<QCoro::Task<>()>;

// The press rule both buttons share: a press while the handler of an earlier one still runs
// is ignored.
class FFPressable : public QWidget {
    Q_OBJECT
public:
    bool busy() const { return busy_; }
    // One press: ignored while busy; otherwise busy while the handler runs, idle again after
    // it (when the control still exists), and the handler's error passed on to the caller.
    QCoro::Task<> press();
    // A button that stands for a choice shown only by its look (the current language): read as a
    // radio button, checked as the screen says. None: a plain button. A press never changes it.
    void setCheckedState(std::optional<bool> checked);
    std::optional<bool> checkedState() const { return checked_; }

signals:
    void busyChanged(bool busy);

protected:
    FFPressable(FFAsyncCallback onPressed, QWidget* parent);
    virtual void rebuild() = 0;
    // A press from the mouse or keyboard; an error of the handler is logged (it cannot travel
    // on into the event loop).
    void pressFromUser();
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class FFPressableAccessible; // its press action is a press from the user
    FFAsyncCallback onPressed_;
    bool busy_ = false;
    bool pressedInside_ = false;
    std::optional<bool> checked_;
};

struct FFButtonOptions {
    TextStyle textStyle; // its colour is the foreground; font size exactly 0 hides the label
    double elevation = 0;
    double height = 40;
    std::optional<double> width; // none: as wide as the content
    EdgeInsets padding;
    QColor color = Qt::transparent;
    EdgeInsets iconPadding;
    BorderRadius borderRadius;
    std::optional<BorderSide> borderSide; // none: no outline
};

class FFFittedLabel;
class FFCircularProgressIndicator;

// The text button: runs its handler on press and shows a spinner instead of its label meanwhile.
class FFButtonWidget : public FFPressable {
    Q_OBJECT
public:
    // `icon` (optional) is taken over, usually an FFIconWidget.
    FFButtonWidget(QString text, FFAsyncCallback onPressed, FFButtonOptions options, QWidget* icon = nullptr,
                   QWidget* parent = nullptr);

    const FFButtonOptions& options() const { return options_; }
    // A new look or label, as after a theme or language change; the busy state is kept.
    void setOptions(FFButtonOptions options);
    void setText(QString text);
    // The label: none when the font size is exactly 0.
    std::optional<QString> labelText() const;
    QColor foregroundColor() const;
    // Which of the three forms shows: raised with content, icon only (outlined box), or raised
    // with a leading icon.
    enum class Form { Raised, IconOnly, IconAndLabel };
    Form form() const;

    FFFittedLabel* label() const { return labelText() ? label_ : nullptr; }
    FFCircularProgressIndicator* spinner() const { return spinner_; }
    QWidget* spinnerBox() const { return spinnerBox_; }
    QWidget* icon() const { return icon_; }

    QSize sizeHint() const override;

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyOptions();

    QString text_;
    FFButtonOptions options_;
    QPointer<QWidget> icon_;
    QWidget* iconBox_;
    FFFittedLabel* label_;
    QWidget* spinnerBox_;
    FFCircularProgressIndicator* spinner_;
};

// A label on one line that shrinks its font from the style's size in steps of 1 down to 12,
// then ends with an ellipsis.
class FFFittedLabel : public QWidget {
    Q_OBJECT
public:
    FFFittedLabel(QString text, TextStyle style, QColor color, QWidget* parent = nullptr);
    void setLook(QString text, TextStyle style, QColor color);
    const QString& text() const { return text_; }
    const QColor& color() const { return color_; }
    // The font size and text as drawn at the current width.
    double fittedFontSize() const;
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont fontAt(double size) const;
    QString text_;
    TextStyle style_;
    QColor color_;
};

// The square icon button: always 40 x 40, no progress indicator.
class FlutterFlowIconButton : public FFPressable {
    Q_OBJECT
public:
    FlutterFlowIconButton(QColor fillColor, FFIcon icon, FFAsyncCallback onPressed, double borderRadius,
                          std::optional<QColor> borderColor = std::nullopt,
                          std::optional<double> borderWidth = std::nullopt, QWidget* parent = nullptr);

    // Rebuilding with a new icon refreshes its colour and the effective icon.
    void setIcon(const FFIcon& icon);
    // New fill and outline colours, as after a theme change.
    void setColors(QColor fillColor, std::optional<QColor> borderColor = std::nullopt);
    QColor iconColor() const { return iconColor_; }
    // The same glyph and size without a colour.
    const FFIcon& effectiveIcon() const { return effectiveIcon_; }
    QColor fillColor() const { return fillColor_; }
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void rebuild() override { update(); }
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fillColor_;
    FFIcon icon_;
    QColor iconColor_;
    FFIcon effectiveIcon_;
    double borderRadius_;
    std::optional<QColor> borderColor_;
    std::optional<double> borderWidth_;
};
