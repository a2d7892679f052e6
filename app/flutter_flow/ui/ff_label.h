#pragma once
// The one text control of the screens. Its style and colour follow the theme; its text is
// either set by the screen, read from a text-table id (again on every language change), or
// read from a source function (again on every language and theme change and on refresh()),
// so a screen states once what it shows. Plain text unless the screen asks for rich text.
// Optionally one line cut with an ellipsis at the end side (names in rows and cards).

#include "flutter_flow/ui/ff_theme_roles.h"

#include <QLabel>

#include <array>
#include <functional>
#include <memory>
#include <optional>
// Whether a text holds Arabic letters.
bool showsArabic(const QString& text);
// `font` made fit to draw `text`. A line is set on the baseline and in the line box of its font's
// first family: Epilogue's line is much tighter than an Arabic face's, so Arabic set in it lost
// the dots under its letters at the bottom edge of a one-line box and sat higher than Arabic
// beside it. While the text shows Arabic the Arabic faces come first: the line is as tall as the
// Arabic glyphs and every run of it shares one baseline (Latin letters still come from Epilogue,
// which the Arabic faces lack). Labels, fields and every one-line text of the toolkit use it.
QFont fontForText(QFont font, const QString& text);

// A text cut with an ellipsis keeps its whole text within reach: while `elided`, `widget`'s
// tooltip is `whole`; once the text fits again the tooltip set here goes (a tooltip the screen
// set itself stays). Every one-line text of the toolkit that elides calls it as it draws.
void showWholeTextWhenElided(QWidget* widget, const QString& whole, bool elided);

// The direction of a paragraph: that of its first character with a direction of its own, the
// layout's when it has none (digits and symbols only).
Qt::LayoutDirection paragraphDirection(const QString& text, Qt::LayoutDirection layout);

// Draws a plain-text label the way every text of a page reads. A one-line label starts on the
// reading side of its layout (a Latin name in an Arabic row starts at the right, an Arabic name
// in an English row at the left); a paragraph (a label that wraps) starts on the side of its own
// text's first strong character, the layout's when it has none, so an English sentence in an
// Arabic dialog reads from the left. Words keep the order of the text's first strong character
// (an English sentence keeps its full stop at its end). Lines are `lineHeight` times the font
// size apart, or as far as their glyphs need when more (Arabic), and the font is chosen for the
// text's scripts (FlutterFlowTheme::fontForText). Returns false, drawing nothing, for what
// QLabel must draw itself: rich text, pictures, selectable text, mnemonics and indents. `shown`
// is the text to draw (an elided form of the text, say); 0 as `lineHeight`: the font's own.
bool paintLabelInReadingDirection(QLabel* label, const QString& shown, bool singleLine = false,
                                  double lineHeight = 0);
// Whether paintLabelInReadingDirection draws this label (plain text without the exceptions).
bool labelDrawnInReadingDirection(const QLabel* label);

// The lines of a plain text as a label sets them: `lineHeight` times the font's pixel size apart
// (further where the text's glyphs need it), each baseline at the same place in its line.
struct FFTextLines {
    int count = 0;
    double pitch = 0;    // distance between two baselines
    double baseline = 0; // from the top of a line's box to its baseline
    double lastBox = 0;  // height of the last line's box (it holds the glyphs under the baseline)
    double maxWidth = 0; // widest line
    double height() const { return count > 0 ? (count - 1) * pitch + lastBox : 0; }
};
// Lays `text` out in `font` (chosen for its scripts, see fontForText) at `width` (no limit when
// negative or when not wrapping).
FFTextLines measureTextLines(const QString& text, const QFont& font, double lineHeight, double width,
                             bool wrap);

class FFLabel : public QLabel {
    Q_OBJECT
public:
    using TextSource = std::function<QString()>;

    // Without a colour the style's own colour is used (the theme styles carry primaryText);
    // without a style, the theme's body text.
    explicit FFLabel(FFThemeTextStyle style, FFThemeColor color = {}, QWidget* parent = nullptr);
    FFLabel(TextSource text, FFThemeTextStyle style, FFThemeColor color = {}, QWidget* parent = nullptr);
    // A text of the text table; objectName is its id.
    static FFLabel* fromId(const QString& textId, FFThemeTextStyle style, FFThemeColor color = {},
                           QWidget* parent = nullptr);
    // A fixed text (the same in every language).
    static FFLabel* fixed(const QString& text, FFThemeTextStyle style, FFThemeColor color = {},
                          QWidget* parent = nullptr);

    void setRole(FFThemeTextStyle style, FFThemeColor color = {});
    // The text of a text-table id, in the current language from now on.
    void setTextId(const QString& id);
    const QString& textId() const { return textId_; }
    void setTextSource(TextSource text);
    // Reads the text and look again (after a change of what the sources read).
    void refresh();

    // One line, cut with an ellipsis when it does not fit; the full text stays the accessible name.
    void setSingleLine(bool singleLine);
    bool isSingleLine() const { return singleLine_; }
    // A label that wraps is a paragraph and starts on the side of its own text. Wrapped text that
    // belongs to a control (a field's label or error) starts on the layout's side instead, with
    // the control, whatever its script.
    void setStartsOnLayoutSide(bool layoutSide);
    bool isParagraph() const;
    // The text as drawn now (the elided form on one line).
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;
    // The font the text is drawn with (the style's, with Arabic faces first while it shows Arabic).
    QFont drawnFont() const;
    // Distance between the baselines of two lines, and the line box of the first line in the
    // label's coordinates (a row aligns icons with it).
    double linePitch() const;
    QRect firstLineRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The lines of the text at a width, measured once per text, font and width: a layout asks a
    // label its size several times a pass, and every page-wide change runs a pass.
    FFTextLines lines(double width, bool wrap) const;

    struct Measured {
        QString text;
        QFont font;
        double lineHeight = 0;
        double width = 0;
        bool wrap = false;
        FFTextLines lines;
    };
    mutable std::array<std::optional<Measured>, 4> measured_;
    mutable size_t nextMeasured_ = 0;
    // The lines as drawn last, kept while nothing they were laid out from changes.
    struct Drawn;
    mutable std::shared_ptr<Drawn> drawn_;

    TextSource text_;
    FFThemeTextStyle style_;
    FFThemeColor color_;
    QString textId_;
    bool singleLine_ = false;
    bool layoutSide_ = false;
    double lineHeight_ = 0; // multiple of the font size, from the style
};
