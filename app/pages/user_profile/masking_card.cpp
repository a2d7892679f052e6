/*
 * Builds the masking card and keeps it in step with the page model. The switch writes the masking
 * flag into the model and the app state. Adding or removing a word calls the stored-word actions
 * and then reloads the whole list into the model and redraws. refresh() carries the model into the
 * widgets: it sets the switch without emitting toggled, and rebuilds the word rows only when the
 * model's list differs from the one last shown. Each coroutine holds a QPointer to the card and
 * stops after any await that finds the card destroyed.
 */
#include "pages/user_profile/masking_card.h"

#include "app_state.h"
#include "custom_code/actions/mask_word_actions.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_switch.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "pages/user_profile/user_profile_widget.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr char32_t kCloseIcon = 0xe5cd; // "close"
constexpr int kMaxWordLength = 60;

// One stored word: the word on one line and a small close icon at the row's end.
QWidget* wordRow(const QString& word, std::function<void()> onRemove) {
    auto* row = new QWidget();
    row->setObjectName(QStringLiteral("maskWordRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 2, 4, 2);
    line->setSpacing(8);
    auto* text = new FFLabel([](const FlutterFlowTheme& t) { return t.bodyMedium(); });
    text->setSingleLine(true);
    text->setText(word);
    line->addWidget(text, 1);
    auto* close = new FFTapArea(new FFIconWidget(FFIcon{FFIconData{kCloseIcon}, 18, std::nullopt}),
                                std::move(onRemove));
    // The accessible name carries the word so each close icon can be told apart, e.g. "Remove
    // secret" for the stored word "secret".
    close->setName(QStringLiteral("Remove ") + word);
    close->setObjectName(QStringLiteral("removeMaskWord"));
    line->addWidget(close);
    return row;
}

} // namespace

MaskingCard::MaskingCard(UserProfileWidget* page)
    : page_(page) {
    setObjectName(QStringLiteral("maskingCard"));
    auto* head = new QHBoxLayout();
    auto* title =
        new FFLabel([](const FlutterFlowTheme& t) { return t.titleLarge().override({.fontWeight = 700}); },
                    [](const FlutterFlowTheme& t) { return t.error(); });
    title->setTextId(QStringLiteral("csbyjvce"));
    title->setWordWrap(true);
    head->addWidget(title, 1);
    switch_ = new FFSwitch();
    switch_->setObjectName(QStringLiteral("csbyjvce"));
    head->addWidget(switch_, 0, Qt::AlignVCenter);
    column()->addLayout(head);

    auto* addRow = new QHBoxLayout();
    addRow->setSpacing(12);
    field_ = new FFTextField();
    field_->setVariant(FFFieldVariant::outlined);
    field_->setMaxLength(kMaxWordLength);
    field_->lineEdit()->setObjectName(QStringLiteral("qplkzag1"));
    addRow->addWidget(field_, 1, Qt::AlignTop);
    // The button's callback captures a guarded pointer, not this, so a press that runs after the
    // card is gone does nothing.
    QPointer<MaskingCard> self(this);
    add_ = makeSettingsButton(QStringLiteral("g6rxdbo5"), [self]() -> QCoro::Task<> {
        if (self) {
            co_await self->addWord();
        }
    });
    addRow->addWidget(add_, 0, Qt::AlignTop);
    column()->addLayout(addRow);

    list_ = new QVBoxLayout();
    list_->setSpacing(4);
    column()->addLayout(list_);

    // Reapplies the hint and both accessible names whenever the language changes; the field's name
    // is picked by locale code, Arabic or otherwise English.
    solvane::onLanguageChange(this, [this] {
        const QString hint = FFLocalizations::of().getText(QStringLiteral("qplkzag1"));
        field_->setHint(hint);
        // Named by what it takes; the hint is read as its description.
        field_->setAccessibleFieldName(FFLocalizations::currentLocale().languageCode == QLatin1String("ar")
                                           ? QStringLiteral("كلمة للإخفاء")
                                           : QStringLiteral("Word to mask"));
        switch_->setAccessibleName(FFLocalizations::of().getText(QStringLiteral("csbyjvce")));
    });
    // Only user toggles reach setMasking; refresh() sets the switch under a QSignalBlocker so the
    // model is not written back into itself.
    connect(switch_, &QAbstractButton::toggled, this, [this](bool on) { setMasking(on); });
    refresh();
}

void MaskingCard::refresh() {
    UserProfileModel& model = page_->model();
    // The switch is touched only when it differs; without the blocker, toggled would fire and
    // setMasking would write the same value into the model and app state again.
    if (switch_->isChecked() != model.maskingSwitchValue) {
        const QSignalBlocker quiet(switch_);
        switch_->setChecked(model.maskingSwitchValue);
    }
    // The list comparison keeps repeated redraws cheap: rows are rebuilt only when the stored
    // words changed, e.g. after reloadWords brings in a new list.
    if (model.maskWords == shown_) {
        return;
    }
    shown_ = model.maskWords;
    // takeAt(0) hands both the item and its widget to the caller, so each is deleted here until
    // the layout is empty.
    while (QLayoutItem* item = list_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QPointer<MaskingCard> self(this);
    for (const QString& word : shown_) {
        // Each callback captures its own copy of the word, so a removal targets the word that row
        // was built with.
        list_->addWidget(wordRow(word, [self, word] {
            if (self) {
                solvane::startGuarded(QStringLiteral("Mask word"), self->removeWord(word));
            }
        }));
    }
}

// No await and no failure path: the value the user picked is taken as final, first in the model
// and then in the app state.
void MaskingCard::setMasking(bool on) {
    page_->model().maskingSwitchValue = on;
    page_->redraw();
    // The engine reads the flag when a send starts; nobody else needs telling.
    FFAppState::instance().setMaskingEnabled(on);
    page_->redraw();
}

// The list is reloaded whether or not the store succeeded, so the rows show what is actually
// stored; only a success clears the field.
QCoro::Task<> MaskingCard::addWord() {
    QPointer<MaskingCard> self(this);
    const QString word = field_->text();
    const bool stored = co_await addMaskWord(word);
    // The card may have been destroyed during the await; the check comes before any member is
    // touched.
    if (!self) {
        co_return;
    }
    co_await reloadWords();
    if (!self) {
        co_return;
    }
    if (!stored) {
        // The word stays in the field so it can be added again; the list shows what is stored.
        UserProfileWidget::showNotice(QStringLiteral("Couldn't save the mask word. Please try again."));
        co_return;
    }
    field_->setText(QString());
    page_->redraw();
}

// The word is taken by value so the coroutine keeps its own copy while the reload rebuilds, and
// deletes, the row that passed it in.
QCoro::Task<> MaskingCard::removeWord(QString word) {
    QPointer<MaskingCard> self(this);
    const bool removed = co_await removeMaskWord(word);
    if (!self) {
        co_return;
    }
    if (!removed) {
        UserProfileWidget::showNotice(QStringLiteral("Couldn't remove the mask word. Please try again."));
    }
    co_await reloadWords();
}

// The only writer of the model's word list in this card: it stores whatever loadMaskWords returns
// and redraws.
QCoro::Task<> MaskingCard::reloadWords() {
    QPointer<MaskingCard> self(this);
    const QStringList words = co_await loadMaskWords();
    if (!self) {
        co_return;
    }
    page_->model().maskWords = words;
    page_->redraw();
}
