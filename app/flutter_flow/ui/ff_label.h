#pragma once
// A text in a theme role: its style and colour are taken from the theme whenever it changes,
// and a text of the text table (setTextId) is taken again on every language change. Optionally
// one line cut with an ellipsis at the end side (names in rows and cards).

#include "flutter_flow/ui/ff_theme_roles.h"

#include <QLabel>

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
    // Without a colour the style's own colour is used (the theme styles carry primaryText).
    explicit FFLabel(FFThemeTextStyle style, FFThemeColor color = {}, QWidget* parent = nullptr);

    void setRole(FFThemeTextStyle style, FFThemeColor color = {});
    // The text of a text-table id, in the current language from now on.
    void setTextId(const QString& id);
    const QString& textId() const { return textId_; }
    // One line, cut with an ellipsis when it does not fit; the full text stays the accessible name.
    void setSingleLine(bool singleLine);
    bool isSingleLine() const { return singleLine_; }
    // The text as drawn now (the elided form on one line).
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTheme();
    void retranslate();

    FFThemeTextStyle style_;
    FFThemeColor color_;
    QString textId_;
    bool singleLine_ = false;
};
