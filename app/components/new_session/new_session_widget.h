#pragma once
// The general label button of the product: a filled box with one label on one line. It has no
// tap handling of its own; each user wraps it in its own tap area and names that area after
// the label, so assistive technology reads one control, not two.

#include "components/new_session/new_session_model.h"

#include <QWidget>

#include <memory>

class NewSessionWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kFillColor = 0xFF4791EC;
    static constexpr int kHorizontalPadding = 16;
    static constexpr int kVerticalPadding = 10;

    // An empty text shows "New Session" in the current language.
    explicit NewSessionWidget(QString text = {}, QWidget* parent = nullptr);
    ~NewSessionWidget() override;

    void setText(QString text);
    // The label as shown (the default one when the given text is empty).
    QString shownText() const;
    const std::shared_ptr<NewSessionModel>& model() const { return model_; }

    QSize sizeHint() const override;
    // A parent may make the box narrower than its label: the label is then cut at the edge.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    std::shared_ptr<NewSessionModel> model_;
    QString text_;
};
