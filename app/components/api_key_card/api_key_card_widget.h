#pragma once
// The management key card of the settings page: its title with a status pill that shows
// whether the workspace holds a session key, a hidden key field with an eye toggle, and the
// buttons "Save key" (handed to the backend here) and "Revoke Key" (handed to the page). Once a
// key has been saved the field is emptied: the key is never shown again.

#include "components/new_session/new_session_model.h"
#include "flutter_flow/ui/ff_panel.h"
#include "flutter_flow/ui/flutter_flow_model.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class FFLabel;
class FFTapArea;
class FFTextField;

class ApiKeyCardModel : public FlutterFlowModel {
public:
    // The key field's editor (its own focus); it lives as long as the card.
    QPointer<QLineEdit> apiKeyFieldTextController;
    // The key is shown in clear; false hides what is typed.
    bool apiKeyFieldVisibility = false;
    std::shared_ptr<NewSessionModel> buttonModel1; // "Save key"
    std::shared_ptr<NewSessionModel> buttonModel2; // "Revoke Key"
    // What the last save returned: empty for success, else the message shown.
    std::optional<QString> saveKeyResult;

protected:
    void initState(QWidget* context) override;
    void dispose() override;
};

class ApiKeyCardWidget : public FFPanel {
    Q_OBJECT
public:
    // Empty texts show "AI Provider", "active" and a masked sample key. The model is the one
    // handed down (wrapWithModel), else the card's own.
    ApiKeyCardWidget(QString title, QString status, QString hint, FFAsyncCallback onRevoke,
                     QWidget* parent = nullptr);
    ~ApiKeyCardWidget() override;

    ApiKeyCardModel& model() const { return *model_; }
    void setTitle(const QString& title);
    void setStatus(const QString& status);
    void setHint(const QString& hint);
    // The pill and field as the app state's session key stands now.
    void refresh();

    // "Save key" and "Revoke Key" as their buttons run them.
    QCoro::Task<> saveKey();
    QCoro::Task<> revoke();

    FFTextField* keyField() const { return field_; }
    // What the pill says now, and whether it shows the success colours.
    QString pillText() const;
    bool pillShowsKey() const;

protected:
private:
    class Pill;

    std::shared_ptr<ApiKeyCardModel> model_;
    FFAsyncCallback onRevoke_;
    QString status_;
    FFLabel* title_ = nullptr;
    Pill* pill_ = nullptr;
    FFTextField* field_ = nullptr;
};
