#pragma once
// The one text control of the screens. Its style and colour follow the theme; its text is
// either set by the screen, read from a text-table id (again on every language change), or
// read from a source function (again on every language and theme change and on refresh()),
// so a screen states once what it shows. Plain text unless the screen asks for rich text.
// Optionally one line cut with an ellipsis at the end side (names in rows and cards).

#include "flutter_flow/ui/ff_theme_roles.h"

#include <QLabel>

#include <functional>
// Draws a plain-text label the way every text of a page reads: its lines start on the reading
// side of the label's layout (a Latin name in an Arabic page starts at the right, an Arabic
// fact in an English page at the left), while the words keep the order of the text's first
// strong character (an English sentence keeps its full stop at its end). QLabel itself aligns
// by the text's own direction, so Latin text in Arabic rows sat on the left. Returns false,
// drawing nothing, for what QLabel must draw itself: rich text, pictures, selectable text,
// mnemonics and indents. `shown` is the text to draw (an elided form of the text, say).
bool paintLabelInReadingDirection(QLabel* label, const QString& shown, bool singleLine = false);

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
    // The text as drawn now (the elided form on one line).
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextSource text_;
    FFThemeTextStyle style_;
    FFThemeColor color_;
    QString textId_;
    bool singleLine_ = false;
};
