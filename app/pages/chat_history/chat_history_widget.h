#pragma once
// The chat history page (route "ChatHistory"): the signed-in user's stored chats, newest
// change first, with a title search that applies as the user types and a starred filter. Each
// chat is a history card; the cards make every change, and each change reloads the list.

#include "components/history_card/history_card_widget.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/flutter_flow_ui_util.h"
#include "pages/chat_history/chat_history_model.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <vector>

class FFCircularProgressIndicator;
class FFLazyList;
class FFTapArea;
class FlutterFlowIconButton;
class QStackedWidget;
class TextFieldWidget;

class ChatHistoryWidget : public QWidget, public FFRebuildable {
    Q_OBJECT
public:
    // How long the search waits after the last keystroke (scaled like every animation time).
    static constexpr std::chrono::milliseconds kSearchDebounce{250};

    explicit ChatHistoryWidget(QWidget* parent = nullptr);
    ~ChatHistoryWidget() override;

    ChatHistoryModel& model() const { return *model_; }
    // Reloads the list (a redraw of the page).
    void rebuild() override;
    // Runs the chat-list query with the filter and the search text of this moment and shows
    // its result; a newer load makes an older one's result count for nothing.
    QCoro::Task<> reload();
    // Sets the filter, as a tap on a chip does, and reloads.
    void setStarredOnly(bool starredOnly);

    // What the list area shows now.
    enum class ListState { loading, list, error };
    ListState listState() const { return state_; }
    // The chats listed now, in order.
    const std::vector<HistoryCardInputs>& chats() const { return chats_; }
    FFLazyList* list() const { return list_; }
    FFLabel* errorLabel() const { return errorText_; }
    TextFieldWidget* searchField() const { return search_; }
    // Loads finished (with a list or an error) since the page started.
    int loadsFinished() const { return loadsFinished_; }

signals:
    // A load finished and its result (list or error) is on screen.
    void listShown();

protected:
    // A press that no control took takes the keyboard focus away from the search field.
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    void retranslate();
    void retheme();
    void showChats(std::vector<HistoryCardInputs> chats);
    void showError(const QString& reason);
    QWidget* buildCard(int index);
    void keepCardModels();

    std::shared_ptr<ChatHistoryModel> model_;
    std::vector<HistoryCardInputs> chats_;
    ListState state_ = ListState::loading;
    quint64 generation_ = 0;
    int loadsFinished_ = 0;

    FFLabel* productName_ = nullptr;
    FFLabel* pageTitle_ = nullptr;
    FFTapArea* logo_ = nullptr;
    FFTapArea* workspaceLink_ = nullptr;
    FFLabel* workspaceLinkText_ = nullptr;
    FlutterFlowIconButton* accountButton_ = nullptr;
    TextFieldWidget* search_ = nullptr;
    QWidget* headerRule_ = nullptr;
    FFLabel* allSessions_ = nullptr;
    FFTapArea* allChip_ = nullptr;
    FFTapArea* starredChip_ = nullptr;
    FFLabel* starredChipText_ = nullptr;
    QStackedWidget* listArea_ = nullptr;
    FFCircularProgressIndicator* spinner_ = nullptr;
    FFLabel* errorText_ = nullptr;
    FFLazyList* list_ = nullptr;
};
