#pragma once
// The styled text field every screen uses: a label above a rounded box (filled, ghost or
// outlined) holding a one-line or growing multi-line editor, with optional hidden text and eye
// toggle, length limit with counter, read-only mode and an error text under it.

#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_theme_roles.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QHBoxLayout;

// The look of a field's box. Screens pass it as text: "filled", "ghost", anything else outlined.
enum class FFFieldVariant { filled, ghost, outlined };
// Screens pass the size as text: "small", "large", anything else the regular size.
enum class FFFieldSize { small, regular, large };

// "filled" and "ghost" by name, the empty text gives `emptyMeans`, every other text outlined.
FFFieldVariant fieldVariantFromText(const QString& variant,
                                    FFFieldVariant emptyMeans = FFFieldVariant::filled);
FFFieldSize fieldSizeFromText(const QString& size);

// The eye at the end of a field with hidden text. It never takes the keyboard focus (Tab goes
// from the field to the next control), but assistive technology finds it by name and can press
// it: checked means the text is shown.
class FFVisibilityToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit FFVisibilityToggle(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {32, 32}; }
    // The glyph drawn now: an open eye while the text is shown, a struck-out eye while hidden.
    char32_t glyph() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class FFTextField : public QWidget {
    Q_OBJECT
public:
    explicit FFTextField(QWidget* parent = nullptr);

    // The label above the box; it also names the editor for assistive technology. Empty hides it.
    void setLabel(const QString& label);
    QString label() const { return label_; }
    // Shown in the empty editor; assistive technology reads it as the editor's description. It
    // never names the editor: a field without a label is named with setAccessibleFieldName.
    void setHint(const QString& hint);
    QString hint() const { return hint_; }
    // A name for assistive technology where the screen shows no label.
    void setAccessibleFieldName(const QString& name);
    // Named by a text the screen shows elsewhere (a dialog's or card's heading over its one
    // field): its text is the name, and it labels the editor (its buddy) for assistive
    // technology. Call again after the heading's text changed.
    void setNamedBy(QLabel* heading);
    // The clear button at the end of a one-line field that holds text, named "Clear text".
    void setClearButton(bool shown);

    QString text() const;
    void setText(const QString& text);

    void setVariant(FFFieldVariant variant);
    FFFieldVariant variant() const { return variant_; }
    void setSize(FFFieldSize size);
    FFFieldSize size() const { return size_; }
    // Corner radius of the box (8 unless set).
    void setCornerRadius(double radius);
    // Whether the box gets a border in the theme's primary colour while the editor has focus that
    // a click or the program gave; focus the keys brought shows the focus ring of every control.
    void setFocusBorder(bool on);
    // Overrides of the default roles: label labelMedium, text bodyMedium (bodySmall when small),
    // hint labelMedium in the secondary text colour, fill of "filled" the secondary background.
    // A fill set here fills the box of every look (an outlined field on a card of the same colour
    // as the default fill stands out with the page's colour and its outline).
    void setLabelStyle(FFThemeTextStyle style);
    void setTextStyle(FFThemeTextStyle style);
    void setHintStyle(FFThemeTextStyle style);
    void setFillColor(FFThemeColor color);
    // The outline of the outlined look (the theme's alternate colour unless set).
    void setBorderColor(FFThemeColor color);
    void setLeadingIcon(std::optional<FFIcon> icon);

    // Hidden text (one-line fields only). With the toggle an eye at the end shows and hides it.
    void setObscured(bool obscured);
    bool isObscured() const { return obscured_; }
    void setVisibilityToggle(bool shown);
    FFVisibilityToggle* visibilityToggle() const { return toggle_; }

    // At most this many characters are accepted (typing, pasting and setText alike); 0: no limit.
    // With a limit the counter "n/max" shows under the box unless switched off.
    void setMaxLength(int maxLength);
    int maxLength() const { return maxLength_; }
    void setCounterVisible(bool visible);

    // One line (1, 1, the default) or a multi-line editor that grows with its text from
    // `minLines` to `maxLines` and scrolls beyond. Enter inserts a line break there.
    void setLineRange(int minLines, int maxLines);
    bool isMultiLine() const { return maxLines_ > 1; }
    int visibleLines() const { return shownLines_; }
    // How far apart a multi-line editor sets its lines: the text style's line height (a line
    // whose glyphs need more stands further).
    double linePitch() const;

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return readOnly_; }

    // A message under the box in the error colour; empty hides it.
    void setErrorText(const QString& error);
    QString errorText() const { return error_; }

    // The editor: a QLineEdit for one line, a QPlainTextEdit for several. It is the focus proxy.
    QWidget* editor() const;
    QLineEdit* lineEdit() const { return lineEdit_; }
    QPlainTextEdit* plainTextEdit() const { return plainEdit_; }
    FFLabel* labelWidget() const { return labelWidget_; }
    FFLabel* counterWidget() const { return counter_; }
    FFLabel* errorWidget() const { return errorWidget_; }
    // The box as drawn now.
    QWidget* box() const { return box_; }
    bool boxShowsFocusBorder() const;
    // Whether the box shows the keyboard focus ring (focus the keys brought, instead of the border).
    bool boxShowsFocusRing() const;
    QColor boxFill() const;
    std::optional<BorderSide> boxBorder() const;

signals:
    void textChanged(const QString& text);
    // Return in a one-line field.
    void submitted(const QString& text);
    void obscuredChanged(bool obscured);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildEditor();
    void refresh();
    void refreshName();
    void nameClearButton();
    void refreshCounter();
    void refreshEditorFont();
    void updateLines();
    void refreshParagraphSide();
    void enforceMaxLength(int position, int added);
    int paddingH() const;
    int singleLineHeight() const;
    TextStyle textStyleNow(const FlutterFlowTheme& theme) const;

    QString label_;
    QString hint_;
    QString name_;
    QString error_;
    FFFieldVariant variant_ = FFFieldVariant::filled;
    FFFieldSize size_ = FFFieldSize::regular;
    double radius_ = 8;
    bool focusBorder_ = true;
    FFThemeTextStyle labelStyle_;
    FFThemeTextStyle textStyle_;
    FFThemeTextStyle hintStyle_;
    FFThemeColor fill_;
    FFThemeColor border_;
    std::optional<FFIcon> leadingIcon_;
    bool obscured_ = false;
    bool toggleShown_ = false;
    int maxLength_ = 0;
    bool counterVisible_ = true;
    int minLines_ = 1;
    int maxLines_ = 1;
    int shownLines_ = 1;
    bool readOnly_ = false;
    bool arabicFont_ = false;
    bool refreshing_ = false;
    bool trimming_ = false;
    int lastChangePosition_ = 0;
    int lastChangeAdded_ = 0;

    FFLabel* labelWidget_;
    QWidget* box_;
    QHBoxLayout* boxLayout_;
    FFIconWidget* iconWidget_ = nullptr;
    QLineEdit* lineEdit_ = nullptr;
    QPlainTextEdit* plainEdit_ = nullptr;
    FFVisibilityToggle* toggle_;
    FFLabel* errorWidget_;
    FFLabel* counter_;
};
