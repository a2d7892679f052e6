#pragma once
// Dialogs as in-window layers (see ff_layer.h): a component shown in a centred frame with a
// transparent background and no margin to the window's edges; a tap outside or Esc closes it
// without an answer. And the confirmation dialog the screens ask before a guarded action.

#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_layer.h"

#include <QWidget>

class FFButtonWidget;

// Opens `content` (taken over) as a dialog over the window of `context`. `title` names the
// dialog for assistive technology. The content closes it with FFLayer::closeOf(this, value).
FFLayer* openFFDialog(QWidget* context, QWidget* content, const QString& title = {});

// Opens the dialog and awaits its answer: the value the content closed it with, or none.
template <typename T = QVariant>
QCoro::Task<std::optional<T>> showFFDialog(QWidget* context, QWidget* content, const QString& title = {}) {
    return awaitLayerAnswer<T>(openFFDialog(context, content, title));
}

// The confirmation dialog: a title, a text and two buttons. The first button answers false,
// the second true. Drawn on the theme's secondary background with the theme's text styles;
// colours are read again when the theme changes while it is open (solvane::applyBrightness).
class FFConfirmDialog : public QWidget {
    Q_OBJECT
public:
    FFConfirmDialog(const QString& title, const QString& text, const QString& refuseLabel,
                    const QString& acceptLabel, QWidget* parent = nullptr);

    FFLabel* titleLabel() const { return title_; }
    FFLabel* textLabel() const { return text_; }
    FFButtonWidget* refuseButton() const { return refuse_; }
    FFButtonWidget* acceptButton() const { return accept_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTheme();

    FFLabel* title_;
    FFLabel* text_;
    FFButtonWidget* refuse_;
    FFButtonWidget* accept_;
};

// Opens the confirmation dialog over the window of `context`.
FFLayer* openConfirmDialog(QWidget* context, const QString& title, const QString& text,
                           const QString& refuseLabel, const QString& acceptLabel);

// Asks and awaits the answer: true only when the second button was pressed. Any other close
// (the first button, a tap outside, Esc, the page going away) is a refusal.
QCoro::Task<bool> showConfirmDialog(QWidget* context, const QString& title, const QString& text,
                                    const QString& refuseLabel, const QString& acceptLabel);
