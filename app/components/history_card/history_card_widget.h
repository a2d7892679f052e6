#pragma once
// One stored chat in the chat history: its title and dates, and every action on it (export
// to PDF, rename, delete, star, open in the workspace). A change that alters the list (star,
// rename, delete) runs the model's page update, which reloads the history list.

#include "components/history_card/history_card_model.h"

#include <QDateTime>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class FFButtonWidget;
class FFIconWidget;
class FFLabel;
class FFTapArea;

struct HistoryCardInputs {
    qint64 chatId = 0;
    QString title; // as stored; may be empty
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    int isStarred = 0; // 1: starred
};

class HistoryCardWidget : public QWidget {
    Q_OBJECT
public:
    // The card's height in a list (every card has the same).
    static constexpr int kHeight = 148;

    explicit HistoryCardWidget(HistoryCardInputs inputs, QWidget* parent = nullptr);
    ~HistoryCardWidget() override;

    const HistoryCardInputs& inputs() const { return inputs_; }
    HistoryCardModel& model() const { return *model_; }
    // The title as shown: the stored one, or "Untitled Chat" when it is empty.
    QString shownTitle() const;
    QString createdText() const;
    QString updatedText() const;
    QColor starColor() const;

    // The actions, as the card's controls run them.
    QCoro::Task<> exportPdf();
    QCoro::Task<> rename();
    QCoro::Task<> deleteChat();
    QCoro::Task<> toggleStar();
    QCoro::Task<> openChat();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    void retranslate();
    void retheme();

    HistoryCardInputs inputs_;
    std::shared_ptr<HistoryCardModel> model_;
    FFTapArea* titleArea_ = nullptr;
    FFLabel* title_ = nullptr;
    FFIconWidget* createdClock_ = nullptr;
    FFIconWidget* updatedClock_ = nullptr;
    FFButtonWidget* exportButton_ = nullptr;
    FFTapArea* editIcon_ = nullptr;
    FFTapArea* deleteIcon_ = nullptr;
    FFTapArea* starIcon_ = nullptr;
    FFIconWidget* starGlyph_ = nullptr;
    FFButtonWidget* openButton_ = nullptr;
    QWidget* separator_ = nullptr;
};
