/*
 * Builds the multi-prompt workspace page: a sidebar beside a work area holding the header, the
 * strip of answer windows, the Hushguard switch with the sixteen platform tiles, and the prompt
 * bar. The shared model keeps the page's state, and redraw pushes it into the widgets after each
 * change. Every app-state change refreshes the strip and sidebar and feeds AnswerArrivals, whose
 * announcement waits on a single-shot gather timer. On first show pageOpenSequence loads projects
 * and the model catalogue. sendPrompt checks credit, gets a session key, stores chat, attachments
 * and prompt in SQLite, then fires the parallel model requests.
 */
#include "pages/multi_prompt_workspace/multi_prompt_workspace_widget.h"

#include "app_state.h"
#include "auth/auth_util.h"
#include "auth/notice_sink.h"
#include "backend/schema/users_record.h"
#include "backend/sqlite/sqlite_manager.h"
#include "components/ai_platform_box/ai_platform_box_widget.h"
#include "components/new_session/new_session_widget.h"
#include "custom_code/actions/fire_parallel_open_router_requests.h"
#include "custom_code/actions/init_auto_updater.h"
#include "custom_code/actions/model_slots.h"
#include "custom_code/actions/project_actions.h"
#include "custom_code/actions/uploaded_files.h"
#include "custom_code/functions/model_slot_filters.h"
#include "custom_code/widgets/prompt_drop_zone.h"
#include "custom_code/widgets/prompt_workspace_strip.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/ui/ff_accessible.h"
#include "flutter_flow/ui/ff_flow_layout.h"
#include "flutter_flow/ui/ff_focus.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_layer.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_switch.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/ui/flutter_flow_ui_util.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"
#include "flutter_flow/ui/upload_message.h"
#include "flutter_flow/upload_data.h"
#include "my_app.h"
#include "pages/multi_prompt_workspace/workspace_prompt_bar.h"
#include "pages/multi_prompt_workspace/workspace_sidebar.h"
#include "solvane_auth_flow/auth_screen_frame.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace std::chrono_literals;
using solvane::GetDecryptedSessionKeyCloudFunctionCallResponse;
using solvane::GetMyCompanyVaultCloudFunctionCallResponse;
using solvane::MintProvisionedKeyCloudFunctionCallResponse;

namespace {

// ARGB fill behind the current language's button, whose text is drawn black on it.
constexpr QRgb kCurrentLanguageFill = 0xFF83CAEB;

// A function-local static shared by every page, so a test's setting reaches pages made afterwards;
// 250 ms unless changed.
std::chrono::milliseconds& arrivalGather() {
    static std::chrono::milliseconds gather{250};
    return gather;
}

// Chosen by the language code at the moment of the call.
QString pick(const QString& english, const QString& arabic) {
    return FFLocalizations::currentLocale().languageCode == QStringLiteral("ar") ? arabic : english;
}

// Without a notice sink the text is dropped.
void notify(const QString& text, std::chrono::milliseconds duration = solvane::kDefaultNoticeDuration) {
    if (solvane::NoticeSink* sink = solvane::noticeSink()) {
        sink->showNotice(text, duration);
    }
}

// The text of a member of a cloud result as the send keeps it: the text itself, a number or
// flag in its written form, and "null" when the call failed or the member is missing.
QString resultText(const solvane::Json& data, const QString& member) {
    // The member becomes a top-level JSON path, e.g. "apiKey" reads "$.apiKey".
    return jsonText(getJsonField(data, QStringLiteral("$.") + member)).value_or(QStringLiteral("null"));
}

// Runs a cloud call for the send. A Cloud Functions error already gives a failed record; any
// other failure (the ID token could not be had, the plugin is gone) counts as one too, so the
// send ends with its refusal instead of staying "thinking".
template <typename Record, typename Call> QCoro::Task<Record> cloudRecord(const char* name, Call call) {
    // Any exception is logged and swallowed, so the send always gets a record back to inspect.
    try {
        co_return co_await call();
    } catch (...) {
        solvane::logLine(
            QStringLiteral("Send: %1: %2").arg(QLatin1String(name), solvane::currentExceptionText()));
    }
    // Reached only after a throw: a default record, which the send reads as a failed call.
    co_return Record{};
}

} // namespace

// Order matters: the model exists before the sidebar that takes it, and the switch, prompt bar and
// sidebar exist before the closing redraw, which uses all three.
MultiPromptWorkspaceWidget::MultiPromptWorkspaceWidget(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("MultiPromptWorkspace"));
    // Which page this is, for a screen reader (the page takes the focus when it has no field).
    setFFPageNameFromText(this, QStringLiteral("tjwzo5op"));
    model_ = createModel<MultiPromptWorkspaceModel>(this);
    // The switch starts from the persisted privacy setting.
    model_->privacySwitchValue = FFAppState::instance().isPrivacyModeEnabled();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new WorkspaceSidebar(model_, this);
    row->addWidget(sidebar_);

    workArea_ = new QWidget(this);
    workArea_->setObjectName(QStringLiteral("workspaceWorkArea"));
    auto* column = new QVBoxLayout(workArea_);
    column->setContentsMargins(16, 12, 16, 14);
    column->setSpacing(10);
    column->addWidget(buildHeader());
    // The strip starts from the windows the app state holds now.
    strip_ = new PromptWorkspaceStrip(FFAppState::instance().workspaceWindows, workArea_);
    column->addWidget(strip_, 1);
    column->addWidget(buildControlsRow());
    promptBar_ = new WorkspacePromptBar(workArea_);
    column->addWidget(promptBar_);
    row->addWidget(workArea_, 1);

    // The model keeps a guarded pointer to the editor, so a send can read and clear the text and
    // sees null once the editor is gone.
    model_->promptController = promptBar_->field()->plainTextEdit();
    // Every callback checks this guarded pointer first, so one that runs after the page is deleted
    // does nothing.
    QPointer<MultiPromptWorkspaceWidget> self(this);
    promptBar_->attachButton()->setOnTapAsync([self]() -> QCoro::Task<> {
        if (self) {
            co_await self->attachFiles();
        }
    });
    promptBar_->sendButton()->setOnTapAsync([self]() -> QCoro::Task<> {
        if (self) {
            co_await self->sendPrompt();
        }
    });
    // Dropped files are merged into the pending attachments by combineUploadedFiles, then shown.
    dropZone_ = new PromptDropZone(
        [self](QList<FFUploadedFile> dropped) -> QCoro::Task<> {
            if (self) {
                self->model_->uploadedFilePath =
                    combineUploadedFiles(self->model_->uploadedFilePath, dropped);
                self->redraw();
            }
            co_return;
        },
        workArea_);

    (void)arrivals_.update(FFAppState::instance().workspaceWindows); // what is there is no news
    // Started by the first arrival and not restarted by later ones, so everything arriving before
    // it fires goes into one take.
    arrivalsGather_ = new QTimer(this);
    arrivalsGather_->setSingleShot(true);
    connect(arrivalsGather_, &QTimer::timeout, this, [this] {
        // What arrived is said by the page the person sees (a workspace under another one
        // follows the same app state quietly).
        const QString arrived = arrivals_.take();
        if (!arrived.isEmpty() && !waitsUntilShown(this)) {
            ffAnnounce(this, arrived);
        }
    });
    // Each app-state change reaches refreshFromAppState.
    connect(&FFAppState::instance(), &FFAppState::changed, this, [this] { refreshFromAppState(); });
    solvane::onLanguageChange(this, [this] { refreshLanguageButtons(); });
    solvane::onThemeChange(this, [this] { retheme(); });
    redraw();
}

void MultiPromptWorkspaceWidget::setArrivalGatherForTests(std::chrono::milliseconds gather) {
    // Changes the gather for every page, not just this one.
    arrivalGather() = gather;
}

MultiPromptWorkspaceWidget::~MultiPromptWorkspaceWidget() {
    model_->maybeDispose();
}

// Two title labels on the left, then a stretch pushing the language buttons and New Session to the
// right.
QWidget* MultiPromptWorkspaceWidget::buildHeader() {
    auto* header = new QWidget(workArea_);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(0);
    titles->addWidget(FFLabel::fromId(QStringLiteral("hznt0l3c"),
                                      [](const FlutterFlowTheme& theme) { return theme.headlineSmall(); }));
    titles->addWidget(FFLabel::fromId(QStringLiteral("tjwzo5op"), [](const FlutterFlowTheme& theme) {
        return theme.labelMedium().override({.color = theme.secondaryText()});
    }));
    row->addLayout(titles);
    row->addStretch(1);

    QPointer<MultiPromptWorkspaceWidget> self(this);
    // The code is captured by value per button; the text id becomes the object name, which
    // refreshLanguageButtons reads back to reload the text.
    auto languageButton = [self](const QString& id, const QString& code) {
        auto* button = new FFButtonWidget(
            FFLocalizations::of().getText(id),
            [self, code]() -> QCoro::Task<> {
                if (self) {
                    setAppLanguage(self, code);
                }
                co_return;
            },
            FFButtonOptions{});
        button->setObjectName(id);
        return button;
    };
    englishButton_ = languageButton(QStringLiteral("bn8ijwle"), QStringLiteral("en"));
    arabicButton_ = languageButton(QStringLiteral("t3po47i9"), QStringLiteral("ar"));
    row->addWidget(englishButton_, 0, Qt::AlignVCenter);
    row->addWidget(arabicButton_, 0, Qt::AlignVCenter);

    // New Session: the label button inside the page's own tap area, named after its label.
    auto* tap = new FFTapArea(nullptr, [this] { startNewSession(); });
    // The New Session widget is bound to its model; a change in that model redraws the page.
    tap->setContent(wrapWithModel(
        model_->newSessionModel,
        [](QWidget* holder) {
            return new NewSessionWidget(FFLocalizations::of().getText(QStringLiteral("2kcp8gac")), holder);
        },
        [self] {
            if (self) {
                self->redraw();
            }
        }));
    tap->setObjectName(QStringLiteral("2kcp8gac"));
    newSession_ = tap;
    row->addWidget(newSession_, 0, Qt::AlignVCenter);
    return header;
}

QWidget* MultiPromptWorkspaceWidget::buildControlsRow() {
    auto* controls = new QWidget(workArea_);
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    // The Hushguard column, left of the tiles.
    auto* switchColumn = new QVBoxLayout();
    switchColumn->setSpacing(4);
    hushguard_ = new FFSwitch(controls);
    hushguard_->setObjectName(QStringLiteral("hushguardSwitch"));
    hushguard_->setChecked(model_->privacySwitchValue);
    auto* hushguardLabel = FFLabel::fromId(QStringLiteral("mq7lkbjl"), [](const FlutterFlowTheme& theme) {
        return theme.labelSmall().override({.color = theme.primaryText()});
    });
    hushguard_->setAccessibleName(hushguardLabel->text());
    // The toggle writes both the model and the persisted setting, then redraws; redraw sets the
    // switch with signals blocked, so this handler does not run again.
    connect(hushguard_, &QAbstractButton::toggled, this, [this](bool on) {
        model_->privacySwitchValue = on;
        FFAppState::instance().setIsPrivacyModeEnabled(on); // persisted, notifies nobody
        redraw();
    });
    switchColumn->addWidget(hushguard_, 0, Qt::AlignHCenter);
    switchColumn->addWidget(hushguardLabel, 0, Qt::AlignHCenter);
    switchColumn->addStretch(1); // the label stays under the switch when the tiles take two lines
    row->addLayout(switchColumn);

    auto* tiles = new QWidget(controls);
    auto* flow = new FFFlowLayout(tiles, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    const auto tileModels = model_->tileModels();
    // Name i is paired with tile model i; tileModels has sixteen entries, so more names would make
    // at throw.
    for (int index = 0; index < kPlatformNames.size(); ++index) {
        const QString title = kPlatformNames.at(index);
        QPointer<MultiPromptWorkspaceWidget> self(this);
        flow->addWidget(wrapWithModel(
            tileModels.at(static_cast<size_t>(index)),
            [index, title](QWidget* holder) {
                return new AIPlatformBoxWidget(index, title, solvane::platformLogoPath(title, true),
                                               solvane::platformLogoPath(title, false), holder);
            },
            [self] {
                if (self) {
                    self->redraw();
                }
            }));
    }
    // Sixteen tiles and their badges are one Tab stop; the arrow keys go through them in order.
    QList<AIPlatformBoxWidget*> boxes = tiles->findChildren<AIPlatformBoxWidget*>();
    // findChildren does not promise slot order, so the boxes are sorted by index; the focus order
    // becomes tile 0, badge 0, tile 1, badge 1, and so on.
    std::sort(boxes.begin(), boxes.end(), [](const AIPlatformBoxWidget* a, const AIPlatformBoxWidget* b) {
        return a->index() < b->index();
    });
    QList<QWidget*> stops;
    for (AIPlatformBoxWidget* box : boxes) {
        stops << box->tile() << box->badge();
    }
    (new FFFocusGroup(tiles))->setMembers(stops);
    row->addWidget(tiles, 1);
    return controls;
}

// The language buttons carry colours from the theme, so they are rebuilt before the repaint.
void MultiPromptWorkspaceWidget::retheme() {
    refreshLanguageButtons();
    update();
}

// Both buttons get fresh options on every call. Example: with language "ar", the Arabic button
// gets black text on the fill and is checked, and the English one gets primaryText on
// secondaryBackground.
void MultiPromptWorkspaceWidget::refreshLanguageButtons() {
    const auto theme = FlutterFlowTheme::of();
    const FFLocalizations texts = FFLocalizations::of();
    const QString current = FFLocalizations::currentLocale().languageCode;
    const std::pair<FFButtonWidget*, QString> buttons[] = {{englishButton_, QStringLiteral("en")},
                                                           {arabicButton_, QStringLiteral("ar")}};
    for (const auto& [button, code] : buttons) {
        FFButtonOptions options;
        const bool highlighted = code == current;
        options.textStyle = theme->titleSmall().override(
            {.color = highlighted ? QColor(Qt::black) : theme->primaryText(), .fontSize = 14});
        options.height = 36;
        options.padding = EdgeInsets::symmetric(14, 0);
        options.color = highlighted ? QColor::fromRgba(kCurrentLanguageFill) : theme->secondaryBackground();
        options.borderRadius = BorderRadius::circular(8);
        button->setOptions(options);
        // The current language shows only as the fill: read as the checked one.
        button->setCheckedState(highlighted);
        // Text and accessible name are reloaded from the id kept as the object name.
        button->setText(texts.getText(button->objectName()));
        button->setAccessibleName(texts.getText(button->objectName()));
    }
    // Finds the New Session label inside the tap area; if none is found, it is skipped.
    if (auto* button = newSession_ ? newSession_->findChild<NewSessionWidget*>() : nullptr) {
        button->setText(texts.getText(QStringLiteral("2kcp8gac")));
        newSession_->setAccessibleName(button->shownText());
    }
    hushguard_->setAccessibleName(texts.getText(QStringLiteral("mq7lkbjl")));
}

void MultiPromptWorkspaceWidget::redraw() {
    // Signals are blocked so setting the switch from the model does not fire its toggled handler.
    hushguard_->blockSignals(true);
    hushguard_->setChecked(model_->privacySwitchValue);
    hushguard_->blockSignals(false);
    promptBar_->setSending(model_->sendStatus == MultiPromptWorkspaceModel::kThinking);
    refreshAttachments();
    sidebar_->refresh();
}

void MultiPromptWorkspaceWidget::refreshAttachments() {
    QPointer<MultiPromptWorkspaceWidget> self(this);
    promptBar_->setAttachments(model_->uploadedFilePath, [self](const FFUploadedFile& file) {
        if (self) {
            self->model_->removeFromUploadedFilePath(file);
            self->redraw();
        }
    });
}

// The strip and sidebar follow first; the arrivals update then decides whether an announcement is
// due.
void MultiPromptWorkspaceWidget::refreshFromAppState() {
    strip_->setWindows(FFAppState::instance().workspaceWindows);
    sidebar_->refresh();
    // Answers that arrive close together (the first send after sign-in: three within 50 ms) are
    // gathered from the first one on and named in one announcement.
    if (arrivals_.update(FFAppState::instance().workspaceWindows) && !arrivalsGather_->isActive()) {
        arrivalsGather_->start(arrivalGather());
    }
}

void MultiPromptWorkspaceWidget::mousePressEvent(QMouseEvent* event) {
    // A tap outside any control takes the keyboard focus away from the prompt field.
    if (QWidget* focused = focusWidget()) {
        // Whatever holds focus loses it before the base handler runs.
        focused->clearFocus();
    }
    QWidget::mousePressEvent(event);
}

void MultiPromptWorkspaceWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The opening sequence runs once, even if the page is hidden and shown again.
    if (opened_) {
        return;
    }
    opened_ = true;
    // After the first frame: the page shows at once and the sequence runs behind it.
    QPointer<MultiPromptWorkspaceWidget> self(this);
    // A zero delay defers the sequence to the event loop; the timer's context and the guarded
    // pointer both drop it if the page is gone.
    QTimer::singleShot(0, this, [self] {
        if (self) {
            solvane::startGuarded(QStringLiteral("Workspace opening"), self->pageOpenSequence());
        }
    });
}

QCoro::Task<> MultiPromptWorkspaceWidget::pageOpenSequence() {
    // Every wait is the page's own: when the page goes, the sequence ends there (OwnerGone) and
    // lets go of the page's model, instead of waiting on for loads nobody will show.
    model_->sidebarProjects = co_await solvane::whileAlive(&lifetime_, loadProfileProjects());
    // Redrawn after each load so the sidebar and catalogue show as soon as they arrive.
    redraw();
    model_->modelsResponse =
        co_await solvane::whileAlive(&lifetime_, solvane::GetOpenRouterModelsCall::call(this));
    redraw();
    // Set just above, so dereferencing is valid here.
    const solvane::ApiCallResponse& response = *model_->modelsResponse;
    // A failed catalogue call skips the model lists and the balance notice, but the updater still
    // starts.
    if (response.succeeded()) {
        std::optional<std::vector<nlohmann::json>> entries =
            response.jsonBody ? solvane::catalogueEntries(*response.jsonBody) : std::nullopt;
        if (entries) {
            FFAppState::instance().aiModelList = std::move(*entries);
            co_await solvane::whileAlive(&lifetime_, solvane::buildDynamicSelectedModels());
            co_await solvane::whileAlive(&lifetime_, solvane::loadHonestZdrModelIds());
            const std::optional<UsersRecord>& user = cachedUserRecord();
            // The notice needs both no positive balance and no company, matching the refusal rule
            // in sendPrompt.
            const bool noCredit = !user || !(user->balance() > 0);
            const bool noCompany = !user || user->companyId().isEmpty();
            if (noCredit && noCompany) {
                notify(QStringLiteral("Balance is zero. Please top up your credits to send prompts."));
            }
            redraw();
        } else {
            solvane::logLine(
                QStringLiteral("Workspace opening: the model catalogue has no list under \"data\""));
        }
    }
    // Reached whether or not the catalogue loaded; pageOpenFinished_ is set only when the sequence
    // gets this far.
    solvane::startGuarded(QStringLiteral("Updater"), solvane::initAutoUpdater());
    pageOpenFinished_ = true;
}

void MultiPromptWorkspaceWidget::startNewSession() {
    // Empties the windows and refreshes strip, sidebar and arrivals at once; chat id 0 makes the
    // next send create a new chat.
    FFAppState& state = FFAppState::instance();
    state.workspaceWindows = QList<WorkspaceWindow>();
    refreshFromAppState();
    state.currentChatId = 0;
    redraw();
}

double MultiPromptWorkspaceWidget::windowWidthForSend() const {
    const QWidget* top = window();
    // The top-level window's width is what the send passes on for its requests.
    return top ? top->width() : width();
}

// Steps run in order: ignore a second tap, take the prompt, check credit, get a key, store chat,
// attachments and prompt, fire the requests, then go idle. Each refusal before storing leaves the
// prompt and attachments in place.
QCoro::Task<> MultiPromptWorkspaceWidget::sendPrompt() {
    QPointer<MultiPromptWorkspaceWidget> self(this);
    // The model outlives the page: a send that has started goes on after the page is gone.
    std::shared_ptr<MultiPromptWorkspaceModel> model = model_;
    // Captures the guarded pointer by reference; it lives in this coroutine's frame, so it stays
    // valid across awaits.
    auto redrawPage = [&self] {
        if (self) {
            self->redraw();
        }
    };
    // A send already in progress makes a second tap return at once.
    if (model->sendStatus == MultiPromptWorkspaceModel::kThinking) {
        co_return;
    }
    const QPointer<QPlainTextEdit> field = model->promptController;
    // No editor means an empty prompt, which returns below with the status still idle.
    model->capturedPrompt = field ? field->toPlainText() : QString();
    redrawPage();
    if (model->capturedPrompt.isEmpty()) {
        co_return;
    }
    // The typed text stays in the field until the send has really started (its prompt row is
    // stored): a refused or failed send leaves prompt and attachments as they were.
    model->sendStatus = MultiPromptWorkspaceModel::kThinking;
    redrawPage();
    // The one way out before the requests: shows the notice, puts the status back to idle and
    // redraws.
    auto refuse = [&](const QString& notice, std::chrono::milliseconds duration) {
        notify(notice, duration);
        model->sendStatus = MultiPromptWorkspaceModel::kIdle;
        redrawPage();
    };

    FFAppState& state = FFAppState::instance();
    const std::optional<UsersRecord> user = cachedUserRecord();
    const double balance = user ? user->balance() : 0.0;
    const QString companyId = user ? user->companyId() : QString();
    // Refused only when there is no positive balance and no company. Example: balance 0 with a
    // company id goes on, and balance 2.5 without one goes on.
    if ((!user || !(balance > 0)) && companyId.isEmpty()) {
        refuse(QStringLiteral("Insufficient balance. Please add credits in your settings to submit prompts."),
               3100ms);
        co_return;
    }

    // Only when no key is held: company members read the company vault, others mint a key for
    // their balance. Either way the session key call below replaces the key.
    if (state.apiKey.isEmpty()) {
        if (!companyId.isEmpty()) {
            // (Calls are named locals: g++ 12 mishandles lambda temporaries inside co_await.)
            auto vaultCall = [] { return GetMyCompanyVaultCloudFunctionCallResponse::call(); };
            model->companyVaultResponse = co_await cloudRecord<GetMyCompanyVaultCloudFunctionCallResponse>(
                "getMyCompanyVault", vaultCall);
            // A failed call leaves the text "null" here.
            state.apiKey = resultText(model->companyVaultResponse->data, QStringLiteral("encryptedVault"));
            redrawPage();
        } else {
            auto mintCall = [balance] { return MintProvisionedKeyCloudFunctionCallResponse::call(balance); };
            model->mintKeyResponse = co_await cloudRecord<MintProvisionedKeyCloudFunctionCallResponse>(
                "mintProvisionedKey", mintCall);
            // A failed mint only shows a notice; the session key call below decides whether the
            // send is refused.
            if (model->mintKeyResponse->succeeded) {
                notify(QStringLiteral("Initializing session..."), 1350ms);
                if (const std::optional<DocumentReference> reference = currentUserReference()) {
                    try {
                        // The user document is fetched once; a failure is logged and the cached
                        // record is read as it is.
                        co_await UsersRecord::getDocumentOnce(*reference);
                    } catch (...) {
                        solvane::logLine(QStringLiteral("Send: user document: ") +
                                         solvane::currentExceptionText());
                    }
                }
                state.apiKey = cachedUserRecord() ? cachedUserRecord()->encryptedVault() : QString();
            } else {
                notify(QStringLiteral("Unable to initialize session. Please try again."), 2849ms);
            }
        }
    }

    auto keyCall = [] { return GetDecryptedSessionKeyCloudFunctionCallResponse::call(); };
    model->sessionKeyResponse = co_await cloudRecord<GetDecryptedSessionKeyCloudFunctionCallResponse>(
        "getDecryptedSessionKey", keyCall);
    // resultText gives "null" for a failed call or missing member, so both it and an empty key are
    // refused.
    state.apiKey = resultText(model->sessionKeyResponse->data, QStringLiteral("apiKey"));
    if (state.apiKey.isEmpty() || state.apiKey == QStringLiteral("null")) {
        refuse(QStringLiteral(
                   "Your AI key isn't available right now. If you're on a team, ask your admin to check "
                   "the team key and billing."),
               4000ms);
        co_return;
    }

    model->sendStatus = MultiPromptWorkspaceModel::kThinking;
    redrawPage();
    model->mediaPathsText = QString();
    redrawPage();

    // The attachments this send takes; files attached from here on wait for the next send.
    QList<FFUploadedFile> sending;
    std::exception_ptr storeError;
    try {
        // Chat id 0 means no chat: a new id comes from the current time in ms and is set before
        // the row is created. A failure resets it only if no other action has changed it since.
        if (state.currentChatId == 0) {
            const qint64 chatId = QDateTime::currentMSecsSinceEpoch();
            state.currentChatId = chatId;
            redrawPage();
            try {
                co_await SQLiteManager::instance().createChat(chatId);
            } catch (...) {
                // No chat row: the next send must not file its prompt under this id.
                if (state.currentChatId == chatId) {
                    state.currentChatId = 0;
                }
                throw;
            }
            // The chat is filed under the current project and the projects reloaded, so the
            // sidebar lists it.
            co_await setChatProject(chatId, state.currentProjectId);
            model->sidebarProjects = co_await loadProfileProjects();
            redrawPage();
        }
        if (!model->uploadedFilePath.isEmpty()) {
            // A copy of the attachments at this moment; only these are removed after the send.
            sending = model->uploadedFilePath;
            model->mediaPathsText = co_await saveFilesToSolvaneMedia(sending, state.currentChatId);
            redrawPage();
        }
        // The new row's id is read in the same database job as the insert: a separate
        // last-insert-id query could see an answer row of an earlier send still streaming.
        const qint64 promptId = co_await SQLiteManager::instance().savePrompt(
            state.currentChatId, model->mediaPathsText, model->capturedPrompt);
        // Kept in the app state as an int for the requests below.
        state.lastPromptId = static_cast<int>(promptId);
        redrawPage();
    } catch (...) {
        storeError = std::current_exception();
    }
    // Any failure to create the chat, save the media or store the prompt is handled here, after
    // the try block, as a refusal that keeps prompt and attachments.
    if (storeError) {
        solvane::logLine(QStringLiteral("Send: local database: ") + solvane::exceptionText(storeError));
        refuse(pick(QStringLiteral("Couldn't save your prompt. Please try again."),
                    QStringLiteral("تعذّر حفظ طلبك. يُرجى المحاولة مرة أخرى.")),
               solvane::kDefaultNoticeDuration);
        co_return;
    }

    // Stored: the prompt leaves the field, unless the user has typed something else meanwhile.
    if (field && field->toPlainText() == model->capturedPrompt) {
        field->clear();
    }
    const QStringList models = solvane::filterEnabledModels(state.selectedModels, state.selectedPlatforms);
    // With the page gone, the width comes from the app state instead.
    const double width = self ? self->windowWidthForSend() : state.windowWidth;
    // The status stays thinking until every request call has returned.
    co_await solvane::fireParallelOpenRouterRequests(state.apiKey, model->capturedPrompt, state.currentChatId,
                                                     state.lastPromptId, models, state.zdrModelIds, width,
                                                     model->mediaPathsText);

    model->sendStatus = MultiPromptWorkspaceModel::kIdle;
    // Only the files this send took are removed; files attached during the send stay for the next
    // one.
    for (const FFUploadedFile& sent : sending) {
        model->removeFromUploadedFilePath(sent);
    }
    redrawPage();
}

QCoro::Task<> MultiPromptWorkspaceWidget::attachFiles() {
    QPointer<MultiPromptWorkspaceWidget> self(this);
    std::shared_ptr<MultiPromptWorkspaceModel> model = model_;
    std::optional<FileSelection> selection;
    try {
        // A throwing selection shows its error text; a null selection means nothing was chosen and
        // ends quietly.
        selection = co_await selectFiles(maxAttachmentBytes());
    } catch (...) {
        solvane::logLine(QStringLiteral("Attach files: ") + solvane::currentExceptionText());
        notify(pick(QStringLiteral("Couldn't attach the files: %1"), QStringLiteral("تعذّر إرفاق الملفات: %1"))
                   .arg(solvane::currentExceptionText()));
        co_return;
    }
    if (!selection) {
        co_return;
    }
    // Files refused for their size are named after the upload's own notices, which replace
    // whatever notice shows.
    auto nameRefused = [&selection] {
        for (const QString& name : selection->tooLarge) {
            notify(attachmentTooLargeText(name));
        }
    };
    // Every chosen file was too large: only their names are announced.
    if (selection->files.isEmpty()) {
        nameRefused();
        co_return;
    }
    // Shown with the guarded pointer, which is null once the page is gone.
    showUploadMessage(self, QStringLiteral("Uploading file..."), true);
    QList<FFUploadedFile> batch;
    for (const SelectedFile& file : selection->files) {
        batch.append(file.toUploadedFile());
    }
    // The batch is kept on the model and then merged into the pending attachments below.
    model->lastUploadBatch = batch;
    if (self) {
        self->redraw();
    }
    showUploadMessage(self, QStringLiteral("Success!"), false); // takes the place of "Uploading file..."
    nameRefused();
    // Merged after the success notice, so the page's next redraw lists the new files.
    model->uploadedFilePath = combineUploadedFiles(model->uploadedFilePath, model->lastUploadBatch);
    if (self) {
        self->redraw();
    }
}
