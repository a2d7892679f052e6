/*
 * Builds the memory card: a switch for the memory flag and an editor for the text about the user,
 * shown only while the app state's memoryEnabled is true. The switch changes the model and the app
 * state at once, then persists the flag and restores the earlier value if that call throws. The
 * editor stays read-only until edit() sets aboutMeEditing in the model; save() clears it again
 * once saveUserMemory reports success. refresh() carries the model and app state into the widgets.
 */
#include "pages/user_profile/memory_card.h"

#include "app_state.h"
#include "custom_code/actions/memory_actions.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_switch.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "pages/user_profile/user_profile_widget.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {
constexpr int kMaxAboutMeLength = 4000;
}

MemoryCard::MemoryCard(UserProfileWidget* page)
    : page_(page) {
    setObjectName(QStringLiteral("memoryCard"));
    auto* head = new QHBoxLayout();
    auto* title =
        new FFLabel([](const FlutterFlowTheme& t) { return t.titleLarge().override({.fontWeight = 700}); });
    title->setTextId(QStringLiteral("t0dp5thb"));
    head->addWidget(title, 1);
    switch_ = new FFSwitch();
    switch_->setObjectName(QStringLiteral("t0dp5thb"));
    head->addWidget(switch_, 0, Qt::AlignVCenter);
    column()->addLayout(head);

    auto* explanation = new FFLabel([](const FlutterFlowTheme& t) { return t.bodyMedium(); },
                                    [](const FlutterFlowTheme& t) { return t.secondaryText(); });
    explanation->setTextId(QStringLiteral("ykpoiquo"));
    explanation->setWordWrap(true);
    column()->addWidget(explanation);

    editor_ = new QWidget();
    auto* editorColumn = new QVBoxLayout(editor_);
    editorColumn->setContentsMargins(0, 4, 0, 0);
    editorColumn->setSpacing(12);
    field_ = new FFTextField();
    field_->setVariant(FFFieldVariant::outlined);
    field_->setLineRange(4, 8);
    field_->setMaxLength(kMaxAboutMeLength);
    // Starts read-only; refresh() below then sets it from the model's aboutMeEditing flag.
    field_->setReadOnly(true);
    field_->plainTextEdit()->setObjectName(QStringLiteral("f8fovkq1"));
    editorColumn->addWidget(field_);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    QPointer<MemoryCard> self(this);
    // edit() is synchronous; the co_return makes this lambda a coroutine so it fits the button's
    // asynchronous callback type.
    edit_ = makeSettingsButton(QStringLiteral("2je16an6"), [self]() -> QCoro::Task<> {
        if (self) {
            self->edit();
        }
        co_return;
    });
    save_ = makeSettingsButton(QStringLiteral("q1wrz1vc"), [self]() -> QCoro::Task<> {
        if (self) {
            co_await self->save();
        }
    });
    buttons->addWidget(edit_);
    buttons->addWidget(save_);
    buttons->addStretch(1);
    editorColumn->addLayout(buttons);
    column()->addWidget(editor_);

    // The model is handed this field's text edit only when it holds none yet, so a controller
    // already set is kept.
    if (!page_->model().aboutMeController) {
        page_->model().aboutMeController = field_->plainTextEdit();
    }

    solvane::onLanguageChange(this, [this] {
        field_->setHint(FFLocalizations::of().getText(QStringLiteral("f8fovkq1")));
        // Named by what it holds; the long hint is read as its description.
        field_->setAccessibleFieldName(FFLocalizations::currentLocale().languageCode == QLatin1String("ar")
                                           ? QStringLiteral("نبذة عني")
                                           : QStringLiteral("About me"));
        switch_->setAccessibleName(FFLocalizations::of().getText(QStringLiteral("t0dp5thb")));
    });
    // setMemory is a coroutine, so the slot starts it under a name through startGuarded rather
    // than awaiting it.
    connect(switch_, &QAbstractButton::toggled, this,
            [this](bool on) { solvane::startGuarded(QStringLiteral("Memory switch"), setMemory(on)); });
    refresh();
}

void MemoryCard::refresh() {
    const UserProfileModel& model = page_->model();
    // Without the blocker, syncing the switch would emit toggled and start another setMemory with
    // the value just read.
    if (switch_->isChecked() != model.memorySwitchValue) {
        const QSignalBlocker quiet(switch_);
        switch_->setChecked(model.memorySwitchValue);
    }
    // Visibility follows the app state, not the switch; setMemory writes both before its await, so
    // they agree unless a failure rolls them back.
    editor_->setVisible(FFAppState::instance().memoryEnabled);
    field_->setReadOnly(!model.aboutMeEditing);
}

// Changes the model and app state and redraws before the persisting call, so the editor and other
// cards react at once.
QCoro::Task<> MemoryCard::setMemory(bool on) {
    QPointer<MemoryCard> self(this);
    UserProfileModel& model = page_->model();
    FFAppState& state = FFAppState::instance();
    const bool before = state.memoryEnabled;
    model.memorySwitchValue = on;
    page_->redraw();
    // A plain write: the field, its buttons and the projects card follow at once, no other
    // listener is told.
    state.memoryEnabled = on;
    page_->redraw();
    // Each call takes a new sequence number; a failure rolls back only if no later toggle has
    // started. Example: on (write 1), then off (write 2), then write 1 fails: 1 differs from 2, so
    // the later choice stands.
    const int write = ++switchWrites_;
    // Any exception from the write is kept here and handled below instead of propagating to
    // startGuarded.
    std::exception_ptr failure;
    try {
        co_await setMemoryEnabled(on);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    solvane::logLine(QStringLiteral("setMemoryEnabled failed: ") + solvane::exceptionText(failure));
    // The stored flag is what the engine uses: the switch and the app state go back to it, unless
    // a later toggle has taken over meanwhile.
    if (self && write != switchWrites_) {
        co_return;
    }
    state.memoryEnabled = before;
    if (!self) {
        co_return;
    }
    model.memorySwitchValue = before;
    UserProfileWidget::showNotice(QStringLiteral("Couldn't change memory. Please try again."));
    page_->redraw();
}

// Only flips the model flag; refresh() is what makes the field writable.
void MemoryCard::edit() {
    page_->model().aboutMeEditing = true;
    page_->redraw();
}

// Saves with the current memory flag; on success editing ends and the field turns read-only on the
// next refresh.
QCoro::Task<> MemoryCard::save() {
    QPointer<MemoryCard> self(this);
    const QString text = field_->text();
    const bool stored = co_await saveUserMemory(FFAppState::instance().memoryEnabled, text);
    if (!self) {
        co_return;
    }
    if (!stored) {
        // The editor stays open with the typed text, so nothing is lost.
        UserProfileWidget::showNotice(QStringLiteral("Couldn't save the text about you. Please try again."));
        co_return;
    }
    page_->model().aboutMeEditing = false;
    page_->redraw();
}
