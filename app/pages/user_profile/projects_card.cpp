/*
 * Builds the projects card from the page model's list of project maps. Each project becomes an
 * expandable card: the header shows the name and fact count, and the body lists each fact with
 * edit and delete icons, then four action buttons. refresh() rebuilds every project card when the
 * list changes, carrying over by project id which cards were open and which one held focus. Each
 * action ends with reload(), which fetches the projects into the model and redraws. Coroutines
 * hold a QPointer to the card and stop after any await that finds it destroyed.
 */
#include "pages/user_profile/projects_card.h"

#include "components/project_sheets/project_sheets.h"
#include "custom_code/actions/project_actions.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_bottom_sheet.h"
#include "flutter_flow/ui/ff_dialog.h"
#include "flutter_flow/ui/ff_expandable_card.h"
#include "flutter_flow/ui/ff_focus.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_margins.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "pages/user_profile/user_profile_widget.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr char32_t kEditIcon = 0xe3c9;   // "edit"
constexpr char32_t kDeleteIcon = 0xe872; // "delete"

// Shared failure notice, e.g. failed("delete the fact") shows "Couldn't delete the fact. Please
// try again."
void failed(const QString& what) {
    UserProfileWidget::showNotice(QStringLiteral("Couldn't ") + what + QStringLiteral(". Please try again."));
}

FFTapArea* iconTap(char32_t glyph, const QString& name, const QString& objectName,
                   std::function<void()> onTap) {
    auto* tap =
        new FFTapArea(new FFIconWidget(FFIcon{FFIconData{glyph}, 20, std::nullopt}), std::move(onTap));
    tap->setName(name);
    tap->setObjectName(objectName);
    return tap;
}

// Keeps a fact's icons centred on the first line of its text. That line is as tall as its script
// needs (a line set in the Arabic faces stands taller than a Latin one) and its place follows the
// label's width, so it is read from the label whenever the label is laid out again.
class FirstLineFollower : public QObject {
public:
    // Parented to the label, so it is deleted with it; the icons are held through a QPointer, so
    // place() does nothing once they are gone.
    FirstLineFollower(FFLabel* label, QWidget* icons)
        : QObject(label)
        , label_(label)
        , icons_(icons) {
        label->installEventFilter(this);
        // Places the icons once at construction, before any resize event arrives.
        place();
    }

    // Resize, font and direction changes can move or resize the first line; returning false lets
    // the label handle every event as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_ && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange ||
                                  event->type() == QEvent::LayoutDirectionChange)) {
            place();
        }
        return false;
    }

private:
    void place() {
        if (!icons_) {
            return;
        }
        // iconHeight leaves out the top margin this class sets, so the offset is not fed back into
        // itself. Example: a first line at top 0 and 24 high with 20-pixel icons gives top =
        // round(0 + 12 - 10) = 2; qMax keeps icons taller than the line from getting a negative
        // margin.
        const QRect line = label_->firstLineRect();
        const int iconHeight =
            icons_->layout()->sizeHint().height() - icons_->layout()->contentsMargins().top();
        const int top = qMax(0, qRound(line.top() + line.height() / 2.0 - iconHeight / 2.0));
        // Writes only on a change, since setting margins invalidates the icon layout.
        if (icons_->layout()->contentsMargins().top() != top) {
            icons_->layout()->setContentsMargins(0, top, 0, 0);
        }
    }

    FFLabel* label_;
    QPointer<QWidget> icons_;
};

} // namespace

ProjectsCard::ProjectsCard(UserProfileWidget* page)
    : page_(page) {
    setObjectName(QStringLiteral("projectsCard"));
    auto* title =
        new FFLabel([](const FlutterFlowTheme& t) { return t.titleLarge().override({.fontWeight = 700}); });
    title->setTextId(QStringLiteral("o9i5tgrh"));
    column()->addWidget(title);
    auto* explanation = new FFLabel([](const FlutterFlowTheme& t) { return t.bodyMedium(); },
                                    [](const FlutterFlowTheme& t) { return t.secondaryText(); });
    explanation->setTextId(QStringLiteral("jbf952u2"));
    explanation->setWordWrap(true);
    column()->addWidget(explanation);
    QPointer<ProjectsCard> self(this);
    addTest_ = makeSettingsButton(QStringLiteral("4jcgrq4d"), [self]() -> QCoro::Task<> {
        if (self) {
            co_await self->addTestProject();
        }
    });
    // Kept at its natural width on the leading edge, which is the right side in right-to-left
    // layouts.
    column()->addWidget(addTest_, 0, Qt::AlignLeading);
    list_ = new QVBoxLayout();
    list_->setSpacing(12);
    column()->addLayout(list_);
    refresh();
}

void ProjectsCard::refresh() {
    const QList<QVariantMap>& projects = page_->model().profileProjects;
    // shownOnce_ forces the first build even when the model's list starts empty and so equals the
    // empty shown_.
    if (shownOnce_ && projects == shown_) {
        return;
    }
    shownOnce_ = true;
    shown_ = projects;
    // An action on a project (its facts, its name) reloads the list: the focus stays on the
    // control it was on, in the same project's card.
    FFFocusKeeper focus;
    for (auto it = cards_.cbegin(); it != cards_.cend(); ++it) {
        expanded_[it.key()] = it.value()->isExpanded();
        focus.note(it.value(), QString::number(it.key()));
    }
    // When one of these cards holds focus, it is cleared before the cards are deleted.
    if (focus.pending()) {
        QApplication::focusWidget()->clearFocus();
    }
    // cards_ is emptied here and refilled by buildProject as each card is built again.
    cards_.clear();
    while (QLayoutItem* item = list_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QVariantMap& project : shown_) {
        list_->addWidget(buildProject(project));
    }
    // Restoring stops once focus has been placed; if that project is no longer in the list, focus
    // stays unset.
    for (auto it = cards_.cbegin(); it != cards_.cend() && focus.pending(); ++it) {
        focus.restore(it.value(), QString::number(it.key()));
    }
}

QWidget* ProjectsCard::buildProject(const QVariantMap& project) {
    // Missing keys convert to 0 or an empty string through QVariant.
    const qint64 id = project.value(QStringLiteral("id")).toLongLong();
    const QString name = project.value(QStringLiteral("name")).toString();
    QPointer<ProjectsCard> self(this);

    auto* header = new QWidget();
    auto* headRow = new QHBoxLayout(header);
    setDirectionalMargins(headRow, EdgeInsets::fromSTEB(16, 12, 8, 12));
    auto* nameLabel = new FFLabel([](const FlutterFlowTheme& t) { return t.titleSmall(); });
    nameLabel->setSingleLine(true);
    nameLabel->setText(name);
    headRow->addWidget(nameLabel, 1);
    auto* count = new FFLabel([](const FlutterFlowTheme& t) { return t.bodySmall(); },
                              [](const FlutterFlowTheme& t) { return t.secondaryText(); });
    // The count comes from the factCount field, not from the length of the facts list below.
    count->setText(QString::number(project.value(QStringLiteral("factCount")).toLongLong()) +
                   QStringLiteral("facts"));
    headRow->addWidget(count);

    auto* body = new QWidget();
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(16, 0, 16, 16);
    bodyColumn->setSpacing(6);
    // The icon lambdas copy the ids and text, so they stay valid after this map is gone.
    for (const QVariant& item : project.value(QStringLiteral("facts")).toList()) {
        const QVariantMap fact = item.toMap();
        const qint64 factId = fact.value(QStringLiteral("id")).toLongLong();
        const QString text = fact.value(QStringLiteral("text")).toString();
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        auto* factText = new FFLabel([](const FlutterFlowTheme& t) { return t.bodyMedium(); });
        factText->setObjectName(QStringLiteral("factText"));
        factText->setWordWrap(true);
        factText->setText(text);
        // At the top of the row, as tall as its lines: its first line stays where the icons are.
        row->addWidget(factText, 1, Qt::AlignTop);
        auto* icons = new QWidget();
        icons->setObjectName(QStringLiteral("factIcons"));
        auto* iconRow = new QHBoxLayout(icons);
        iconRow->setContentsMargins(0, 0, 0, 0);
        iconRow->setSpacing(8);
        iconRow->addWidget(iconTap(kEditIcon, QStringLiteral("Edit fact"), QStringLiteral("editFact"),
                                   [self, factId, id, text] {
                                       if (self) {
                                           solvane::startGuarded(QStringLiteral("Fact sheet"),
                                                                 self->openFactSheet(factId, id, text));
                                       }
                                   }));
        iconRow->addWidget(iconTap(
            kDeleteIcon, QStringLiteral("Delete fact"), QStringLiteral("deleteFact"), [self, factId, id] {
                if (self) {
                    solvane::startGuarded(QStringLiteral("Delete fact"), self->deleteFact(factId, id));
                }
            }));
        row->addWidget(icons, 0, Qt::AlignTop);
        // Owned by the label through its QObject parent; no pointer to it is kept.
        new FirstLineFollower(factText, icons);
        bodyColumn->addLayout(row);
    }
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 8, 0, 0);
    // Passes fact id 0 and empty text, where the edit icon passes a fact's own id and text.
    buttons->addWidget(makeSettingsButton(QStringLiteral("zy323wd9"), [self, id]() -> QCoro::Task<> {
        if (self) {
            co_await self->openFactSheet(0, id, QString());
        }
    }));
    buttons->addStretch(1);
    buttons->addWidget(makeSettingsButton(QStringLiteral("a26lqvpg"), [self, id, name]() -> QCoro::Task<> {
        if (self) {
            co_await self->openRenameSheet(id, name);
        }
    }));
    buttons->addStretch(1);
    buttons->addWidget(makeSettingsButton(QStringLiteral("0wtufgl0"), [self, id]() -> QCoro::Task<> {
        if (self) {
            co_await self->clearFacts(id);
        }
    }));
    buttons->addStretch(1);
    buttons->addWidget(makeSettingsButton(
        QStringLiteral("jxmlah6g"),
        [self, id]() -> QCoro::Task<> {
            if (self) {
                co_await self->removeProject(id);
            }
        },
        [](const FlutterFlowTheme& t) { return t.error(); }));
    bodyColumn->addLayout(buttons);

    auto* card = new FFExpandableCard(header, body);
    card->setName(name);
    card->setObjectName(QStringLiteral("project_") + QString::number(id));
    card->setFillColor([](const FlutterFlowTheme& t) { return t.primaryBackground(); });
    // Restores the open state saved in refresh(); a project with no saved state starts closed.
    card->setExpanded(expanded_.value(id, false), false);
    // Registered so projectCard() and the next refresh() can find the card by id.
    cards_.insert(id, card);
    return card;
}

// The single path by which projects reach the model in this card; each action awaits it last.
QCoro::Task<> ProjectsCard::reload() {
    QPointer<ProjectsCard> self(this);
    const QList<QVariantMap> projects = co_await loadProfileProjects();
    if (!self) {
        co_return;
    }
    page_->model().profileProjects = projects;
    page_->redraw();
}

// Always creates a project named "Test Project"; the list is reloaded even if creation failed.
QCoro::Task<> ProjectsCard::addTestProject() {
    QPointer<ProjectsCard> self(this);
    const QString name = QStringLiteral("Test Project");
    const bool stored = co_await createProject(name);
    if (!self) {
        co_return;
    }
    if (!stored) {
        failed(QStringLiteral("add the project"));
    }
    co_await reload();
}

// The sheet's bool result is not used: the list reloads however the sheet was closed.
QCoro::Task<> ProjectsCard::openFactSheet(qint64 factId, qint64 projectId, QString text) {
    QPointer<ProjectsCard> self(this);
    auto* sheet = new FacteditsheetABottomWidget(factId, projectId, text);
    const QString title = FFLocalizations::of().getText(QStringLiteral("0h2cn48s"));
    co_await showFFBottomSheet<bool>(this, sheet, title);
    if (!self) {
        co_return;
    }
    page_->redraw();
    co_await reload();
}

QCoro::Task<> ProjectsCard::deleteFact(qint64 factId, qint64 projectId) {
    QPointer<ProjectsCard> self(this);
    const bool removed = co_await deleteProjectFact(factId, projectId);
    if (!self) {
        co_return;
    }
    if (!removed) {
        failed(QStringLiteral("delete the fact"));
    }
    co_await reload();
}

QCoro::Task<> ProjectsCard::openRenameSheet(qint64 projectId, QString name) {
    QPointer<ProjectsCard> self(this);
    auto* sheet = new ProjectnamesheetABottomWidget(projectId, name);
    const QString title = FFLocalizations::of().getText(QStringLiteral("qq4pyyef"));
    co_await showFFBottomSheet<bool>(this, sheet, title);
    if (!self) {
        co_return;
    }
    page_->redraw();
    co_await reload();
}

QCoro::Task<> ProjectsCard::clearFacts(qint64 projectId) {
    QPointer<ProjectsCard> self(this);
    const QString text = QStringLiteral("Delete all facts in this project?");
    const QString cancel = QStringLiteral("Cancel");
    const QString confirm = QStringLiteral("Confirm");
    // Nothing is cleared if the dialog is cancelled, or if the card was destroyed while it was
    // open.
    const bool confirmed = co_await showConfirmDialog(this, QString(), text, cancel, confirm);
    if (!self || !confirmed) {
        co_return;
    }
    const bool cleared = co_await clearProjectFacts(projectId);
    if (!self) {
        co_return;
    }
    if (!cleared) {
        failed(QStringLiteral("clear the facts"));
    }
    co_await reload();
}

QCoro::Task<> ProjectsCard::removeProject(qint64 projectId) {
    QPointer<ProjectsCard> self(this);
    const QString text =
        QStringLiteral("Delete this project? Its chats stay in history without a project tag.");
    const QString cancel = QStringLiteral("Cancel");
    const QString confirm = QStringLiteral("Confirm");
    // As in clearFacts, a cancelled dialog or a destroyed card stops here before anything is
    // deleted.
    const bool confirmed = co_await showConfirmDialog(this, QString(), text, cancel, confirm);
    if (!self || !confirmed) {
        co_return;
    }
    const bool removed = co_await deleteProject(projectId);
    if (!self) {
        co_return;
    }
    if (!removed) {
        failed(QStringLiteral("delete the project"));
    }
    co_await reload();
}
