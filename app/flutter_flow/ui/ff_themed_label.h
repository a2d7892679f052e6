#pragma once
// A label in a theme text style, optionally showing a text of the text table. It re-reads its
// text on a language change and its font and colour on a theme change, so a screen sets
// neither twice.

#include "flutter_flow/ui/ff_theme_roles.h"

#include <QLabel>

class FFThemedLabel : public QLabel {
    Q_OBJECT
public:
    // With a text id the label shows that text (and the id is its objectName); without one the
    // screen sets the text itself.
    FFThemedLabel(FFThemeTextStyle style, QString textId = QString(), QWidget* parent = nullptr);

    void setStyle(FFThemeTextStyle style);
    const QString& textId() const { return textId_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();
    void retheme();

    FFThemeTextStyle style_;
    QString textId_;
};
