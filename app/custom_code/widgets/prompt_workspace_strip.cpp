#include "custom_code/widgets/prompt_workspace_strip.h"

#include "flutter_flow/ui/flutter_flow_ui_util.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPadding = 16; // 8 at each end of the row
constexpr double kGap = 12;
constexpr double kMinWidth = 325;

// What one turn of the event loop may spend on making new windows before it lets input and
// painting run.
std::chrono::nanoseconds& buildBudget() {
    static std::chrono::nanoseconds budget = std::chrono::milliseconds(6);
    return budget;
}

QString textOf(const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        return {};
    }
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    return value.toString();
}

std::optional<QStringList> listOf(const QVariant& value) {
    if (!value.isValid() || value.isNull() || !value.canConvert<QVariantList>()) {
        return std::nullopt;
    }
    if (value.typeId() == QMetaType::QStringList) {
        return value.toStringList();
    }
    QStringList items;
    for (const QVariant& item : value.toList()) {
        items.append(textOf(item));
    }
    return items;
}

} // namespace

double promptWindowWidth(int windowCount, double availableWidth, double appWindowWidth) {
    const int columns = qBound(1, windowCount, 3);
    if (std::isfinite(availableWidth) && availableWidth > 0) {
        const double width = (availableWidth - kPadding - (columns - 1) * kGap) / columns;
        return width < kMinWidth ? kMinWidth : width;
    }
    return appWindowWidth >= kMinWidth ? appWindowWidth : 640;
}

PromptWindowInputs promptWindowInputsFrom(const WorkspaceWindow& record, double width) {
    PromptWindowInputs inputs;
    inputs.status = textOf(record.value(QStringLiteral("status")));
    inputs.responseType = textOf(record.value(QStringLiteral("responseType")));
    inputs.width = width;
    inputs.name = textOf(record.value(QStringLiteral("name")));
    inputs.question = textOf(record.value(QStringLiteral("question")));
    inputs.exchanges = listOf(record.value(QStringLiteral("exchanges")));
    inputs.docPath = textOf(record.value(QStringLiteral("docPath")));
    inputs.docName = textOf(record.value(QStringLiteral("docName")));
    inputs.exchangeMedia = listOf(record.value(QStringLiteral("exchangeMedia")));
    inputs.exchangeTypes = listOf(record.value(QStringLiteral("exchangeTypes")));
    return inputs;
}

PromptWorkspaceStrip::PromptWorkspaceStrip(QList<WorkspaceWindow> windows, QWidget* parent)
    : FFScrollArea(parent)
    , row_(new QWidget())
    , layout_(new QHBoxLayout(row_))
    , reserve_(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum))
    , buildTimer_(new QTimer(this)) {
    buildTimer_->setSingleShot(true);
    connect(buildTimer_, &QTimer::timeout, this, &PromptWorkspaceStrip::buildWaitingWithinTurn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    row_->setAutoFillBackground(false);
    layout_->setContentsMargins(static_cast<int>(kPadding / 2), 0, static_cast<int>(kPadding / 2), 0);
    layout_->setSpacing(static_cast<int>(kGap));
    layout_->addItem(reserve_);
    layout_->addStretch(1);
    setWidget(row_);
    row_->setAutoFillBackground(false); // the page shows between the windows
    setWindows(std::move(windows));
}

double PromptWorkspaceStrip::currentWidth() const {
    return width() > 0 ? width() : std::nan("");
}

void PromptWorkspaceStrip::setWindows(QList<WorkspaceWindow> windows) {
    records_ = std::move(windows);
    apply();
}

void PromptWorkspaceStrip::apply() {
    width_ = promptWindowWidth(static_cast<int>(records_.size()), currentWidth(),
                               FFAppState::instance().windowWidth);

    // Keys in row order; a model that appears twice gets its own window for each place.
    QStringList keys;
    for (const WorkspaceWindow& record : records_) {
        QString key = QStringLiteral("pw_") + record.value(QStringLiteral("model")).toString();
        const QString base = key;
        for (int n = 2; keys.contains(key); ++n) {
            key = base + QStringLiteral("#") + QString::number(n);
        }
        keys.append(key);
    }
    keys_ = keys;

    // Windows whose key is gone are disposed with their models.
    for (auto it = byKey_.begin(); it != byKey_.end();) {
        if (keys.contains(it.key())) {
            ++it;
        } else {
            placed_.removeOne(it.key());
            delete it.value();
            it = byKey_.erase(it);
        }
    }

    for (qsizetype i = 0; i < records_.size(); ++i) {
        if (PromptWindowWidget* window = byKey_.value(keys.at(i))) {
            window->setInputs(promptWindowInputsFrom(records_.at(i), width_));
        }
    }
    // New windows are made from the next turn of the event loop on, as many per turn as fit its
    // budget: the turn that hands the list over has work of its own (a send's first update and
    // its painting, a page being built and laid out, a resize inside a layout pass), and a
    // budget's worth of windows on top of it held the thread past a frame.
    placeWindows();
    if (waitingCount() == 0) {
        buildTimer_->stop();
    } else if (!buildTimer_->isActive() && !waitsUntilShown(this)) {
        buildTimer_->start(0);
    }
    row_->setVisible(!records_.isEmpty());
}

void PromptWorkspaceStrip::buildWaiting(std::optional<std::chrono::nanoseconds> budget) {
    QElapsedTimer spent;
    spent.start();
    bool waiting = false;
    int made = 0;
    qint64 costliest = 0;
    for (qsizetype i = 0; i < records_.size(); ++i) {
        if (byKey_.contains(keys_.at(i))) {
            continue;
        }
        // A window is not started when the costliest one of this turn would take it past the
        // budget: the turn's own layout pass and painting still follow it.
        if (made > 0 && budget && std::chrono::nanoseconds(spent.nsecsElapsed() + costliest) >= *budget) {
            waiting = true;
            break;
        }
        const qint64 start = spent.nsecsElapsed();
        // A window that waited is made from its record as it is when its turn comes.
        byKey_.insert(keys_.at(i),
                      new PromptWindowWidget(promptWindowInputsFrom(records_.at(i), width_), row_));
        // Placed (shown, polished, laid out in the row) within the budget too: that is most of
        // a new window's cost after its making.
        placeWindows();
        ++made;
        costliest = std::max(costliest, spent.nsecsElapsed() - start);
    }
    placeWindows();
    if (waiting) {
        buildTimer_->start(0);
    } else {
        buildTimer_->stop();
    }
}

void PromptWorkspaceStrip::buildWaitingWithinTurn() {
    // A page under another one follows the same app state as the page on top: its windows would
    // be made twice while the user waits for the top one. They are made when it is shown again.
    if (waitsUntilShown(this)) {
        return;
    }
    buildWaiting(buildBudget());
}

void PromptWorkspaceStrip::setBuildBudgetForTests(std::chrono::nanoseconds budget) {
    buildBudget() = budget;
}

int PromptWorkspaceStrip::waitingCount() const {
    int waiting = 0;
    for (const QString& key : keys_) {
        waiting += byKey_.contains(key) ? 0 : 1;
    }
    return waiting;
}

void PromptWorkspaceStrip::reserveWaiting() {
    // The windows still waiting keep their place in the row: the row is as wide as with all its
    // windows from the first turn on, so the strip's scroll range is set once, not once per turn
    // (each change redrew the scroll bar and laid the row out again).
    const int waiting = waitingCount();
    const int made = static_cast<int>(keys_.size()) - waiting;
    const int width =
        waiting == 0 ? 0
                     : waiting * qRound(width_) + (waiting - (made == 0 ? 1 : 0)) * static_cast<int>(kGap);
    if (reserve_->sizeHint().width() != width) {
        reserve_->changeSize(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        layout_->invalidate();
    }
}

void PromptWorkspaceStrip::placeWindows() {
    reserveWaiting();
    QStringList order;
    for (const QString& key : keys_) {
        if (byKey_.contains(key)) {
            order.append(key);
        }
    }
    if (order == placed_) {
        return;
    }
    for (qsizetype i = 0; i < order.size(); ++i) {
        PromptWindowWidget* window = byKey_.value(order.at(i));
        if (layout_->indexOf(window) != i) {
            layout_->removeWidget(window);
            layout_->insertWidget(static_cast<int>(i), window);
        }
        window->show();
    }
    placed_ = order;
}

QList<PromptWindowWidget*> PromptWorkspaceStrip::windows() const {
    QList<PromptWindowWidget*> list;
    for (const QString& key : keys_) {
        if (PromptWindowWidget* window = byKey_.value(key)) {
            list.append(window);
        }
    }
    return list;
}

QSize PromptWorkspaceStrip::sizeHint() const {
    return records_.isEmpty() ? QSize(0, 0) : FFScrollArea::sizeHint();
}

QSize PromptWorkspaceStrip::minimumSizeHint() const {
    return records_.isEmpty() ? QSize(0, 0) : FFScrollArea::minimumSizeHint();
}

void PromptWorkspaceStrip::showEvent(QShowEvent* event) {
    FFScrollArea::showEvent(event);
    // Shown again (the page on top was taken off): the windows that waited are made from the
    // next turn on, in row order, as for a new list.
    if (waitingCount() > 0 && !buildTimer_->isActive()) {
        buildTimer_->start(0);
    }
}

void PromptWorkspaceStrip::resizeEvent(QResizeEvent* event) {
    FFScrollArea::resizeEvent(event);
    // The widths follow the strip's own width.
    apply();
}
