#pragma once
// The labelled text field of the sign-in forms: filled with the theme's secondary background,
// rounded corners of 12, a border in the primary colour while focused; a password field has
// an eye toggle at its end that keyboard traversal skips.

#include <QAbstractButton>
#include <QLineEdit>
#include <QWidget>

class AuthTextField : public QWidget {
    Q_OBJECT
public:
    AuthTextField(QString labelTextId, bool password, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return edit_; }
    // The eye toggle (none for a plain field).
    QAbstractButton* visibilityToggle() const { return toggle_; }
    bool textVisible() const { return edit_->echoMode() == QLineEdit::Normal; }
    void setTextVisible(bool visible);
    void retranslate();

signals:
    void visibilityToggleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTheme();

    QString labelId_;
    QLineEdit* edit_;
    QAbstractButton* toggle_ = nullptr;
    bool applying_ = false;
};
