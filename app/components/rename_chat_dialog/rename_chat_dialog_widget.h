#pragma once
// The dialog that gives a stored chat a new title. It answers true when a new title was
// stored; Cancel, a tap outside, Esc and Save with a blank name answer false or nothing and
// change nothing.

#include "components/rename_chat_dialog/rename_chat_dialog_model.h"

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class FFButtonWidget;
class FFLabel;
class FFTextField;

class RenameChatDialogWidget : public QWidget {
    Q_OBJECT
public:
    // The field starts with `title`, the chat's current title. `onSaved` runs after a new
    // title was stored, also when whoever opened the dialog is gone by then (a list that was
    // reloaded meanwhile).
    RenameChatDialogWidget(qint64 chatId, QString title, std::function<void()> onSaved = {},
                           QWidget* parent = nullptr);
    ~RenameChatDialogWidget() override;

    RenameChatDialogModel& model() const { return *model_; }
    FFTextField* nameField() const { return field_; }
    FFButtonWidget* saveButton() const { return save_; }
    FFButtonWidget* cancelButton() const { return cancel_; }
    // The Save button's action.
    QCoro::Task<> save();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();
    void retheme();

    qint64 chatId_;
    std::function<void()> onSaved_;
    std::shared_ptr<RenameChatDialogModel> model_;
    FFLabel* heading_;
    FFTextField* field_;
    FFButtonWidget* cancel_;
    FFButtonWidget* save_;
};
