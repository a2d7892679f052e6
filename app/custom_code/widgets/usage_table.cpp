/*
 * Shows this computer's AI spending for the current month as a card with a title, a refresh
 * button, a spinner, a message, a four-column table with a totals line, and a footer. load runs a
 * few SQLite queries on usage_log, sums them per brand into state_ and calls render. render
 * decides from state_ what to show and rebuilds the table's cells. restyle then applies theme
 * colours to the refresh icon, the spinner and the rules, and it also runs on every theme change.
 * Only one load runs at a time, guarded by running_.
 */
#include "custom_code/widgets/usage_table.h"

#include "backend/sqlite/sqlite_manager.h"
#include "custom_code/actions/usage_log.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_progress_indicator.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// Statement texts and parameter lists live in named locals before each co_await (GCC 12
// mishandles temporaries inside a co_await expression).

namespace {

const QString kLoadError = QStringLiteral("Usage could not be loaded.");
const QString kEmpty = QStringLiteral("No usage this month yet. Send a prompt and it shows up here.");
const QString kDash = QString(QChar(0x2014));
constexpr char32_t kRefreshIcon = 0xe5d5; // "refresh"

enum LineKind { heading = 0, body = 1, total = 2 };

// An invalid or NULL value reads as 0; SQLite's SUM gives NULL for a group whose costs are all
// NULL.
double realOf(const QVariant& value) {
    return value.isValid() && !value.isNull() ? value.toDouble() : 0.0;
}

TextStyle smallStyle(const FlutterFlowTheme& t) {
    return t.bodySmall();
}

QColor secondaryTextColor(const FlutterFlowTheme& t) {
    return t.secondaryText();
}

QColor primaryTextColor(const FlutterFlowTheme& t) {
    return t.primaryText();
}

// The look of a table line by its kind: heading, body or totals.
FFThemeTextStyle lineStyle(int kind) {
    switch (kind) {
    case heading:
        return [](const FlutterFlowTheme& t) { return t.labelSmall(); };
    case total:
        return [](const FlutterFlowTheme& t) { return t.bodyMedium().override({.fontWeight = 600}); };
    default:
        return [](const FlutterFlowTheme& t) { return t.bodyMedium(); };
    }
}

} // namespace

// Pads to two digits with leading zeros: 7 gives "07" and 12 stays "12".
QString UsageTableState::two(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString UsageTableState::money(double x) {
    // Zero, negative and NaN amounts (NaN fails every comparison) all print as "$0.00".
    if (!(x > 0)) {
        return QStringLiteral("$0.00");
    }
    // The amount is printed with eight decimals, then trailing zeros are dropped while more than
    // two decimals remain. For example, 0.0123 gives "0.01230000" and then "0.0123", and 1.5 gives
    // "1.50000000" and then "1.50". Cents always show, and small costs keep their digits.
    QString text = QString::number(x, 'f', 8);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    while (text.endsWith(QLatin1Char('0')) && text.size() - point - 1 > 2) {
        text.chop(1);
    }
    return QStringLiteral("$") + text;
}

QString UsageTableState::prettyDay(const QString& day) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // A day made of three dash-separated parts, year-month-day, prints as day number, month name
    // and year: parts ending in "03" and "05" give "5 Mar" followed by the year part. Anything
    // else comes back unchanged.
    const QStringList parts = day.split(QLatin1Char('-'));
    if (parts.size() != 3) {
        return day;
    }
    const int month = parts[1].toInt(); // not a number: 0
    const int dayNumber = parts[2].toInt();
    if (month < 1 || month > 12) {
        return day;
    }
    return QString::number(dayNumber) + QLatin1Char(' ') + QLatin1String(months[month - 1]) +
           QLatin1Char(' ') + parts[0];
}

UsageTable::UsageTable(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("UsageTable"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20); // as the other cards of the settings page
    column->setSpacing(8);

    auto* head = new QHBoxLayout();
    head->setSpacing(8);
    title_ = new FFLabel([](const FlutterFlowTheme& t) { return t.titleMedium(); }, primaryTextColor);
    title_->setText(QStringLiteral("AI usage"));
    head->addWidget(title_, 1);
    QPointer<UsageTable> self(this);
    // The handler checks the QPointer before calling load; load itself refuses to start while
    // another load runs.
    refresh_ = new FlutterFlowIconButton(
        Qt::transparent, FFIcon{FFIconData{kRefreshIcon}, 22, std::nullopt},
        [self]() -> QCoro::Task<> {
            if (self) {
                co_await self->load();
            }
        },
        20);
    refresh_->setToolTip(QStringLiteral("Refresh"));
    refresh_->setAccessibleName(QStringLiteral("Refresh"));
    refresh_->setObjectName(QStringLiteral("usageRefresh"));
    head->addWidget(refresh_);
    column->addLayout(head);

    spinner_ = new FFCircularProgressIndicator(FlutterFlowTheme::of()->primary());
    spinner_->setFixedSize(24, 24);
    column->addWidget(spinner_, 0, Qt::AlignHCenter);
    message_ = new FFLabel(smallStyle, secondaryTextColor);
    message_->setWordWrap(true);
    column->addWidget(message_);

    table_ = new QWidget();
    grid_ = new QGridLayout(table_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(8);
    grid_->setVerticalSpacing(0);
    // The brand column gets 4 parts of the spare width and each amount column 3, that is 4/13 and
    // 3/13.
    const int stretches[] = {4, 3, 3, 3};
    for (int c = 0; c < 4; ++c) {
        grid_->setColumnStretch(c, stretches[c]);
    }
    column->addWidget(table_);

    footer_ = new FFLabel(smallStyle, secondaryTextColor);
    footer_->setWordWrap(true);
    column->addWidget(footer_);

    solvane::onThemeChange(this, [this] { restyle(); });
    render();
    // The first load starts on the next turn of the event loop, after the constructor has
    // returned, and runs under startGuarded.
    QTimer::singleShot(0, this, [this] { solvane::startGuarded(QStringLiteral("Usage table"), load()); });
}

QCoro::Task<> UsageTable::load() {
    QPointer<UsageTable> self(this);
    if (running_) {
        co_return; // one load at a time; the button is disabled meanwhile as well
    }
    running_ = true;
    // When rows are already shown, render keeps them and only disables the refresh button; the
    // spinner shows only on a load with no rows yet.
    state_.loading = true;
    render();

    // Results are gathered in locals and written to state_ only once the whole load has succeeded,
    // so a failure leaves the last rows in state_.
    QList<UsageRow> rows;
    double lastTotal = 0;
    double todayTotal = 0;
    double monthTotal = 0;
    qint64 lastPrompt = 0;
    QString firstDay;
    bool failed = false;
    try {
        const UsageStamp stamp = usageStampNow();
        SQLiteManager::instance();
        std::shared_ptr<SqliteDatabase> db = SQLiteManager::database();
        co_await ensureUsageLogTable(db);
        co_await ensureUsagePromptIdColumn(db);

        // The most recent log row by id with a positive prompt id gives the last prompt; if there
        // is none, lastPrompt stays 0.
        const QString lastSql =
            QStringLiteral("SELECT prompt_id FROM usage_log WHERE prompt_id > 0 ORDER BY id DESC LIMIT 1;");
        const auto lastRows = co_await db->query(lastSql);
        if (!lastRows.empty()) {
            lastPrompt = lastRows.front().value(QStringLiteral("prompt_id")).toLongLong();
        }

        // Builds one line per brand for the current month, the largest monthly cost first and ties
        // ordered by brand. last_cost adds only rows of the last prompt, and the prompt_id > 0
        // test keeps it at 0 when lastPrompt is 0. today_cost adds only rows with today's day
        // stamp.
        const QString sumsSql = QStringLiteral(
            "SELECT brand, "
            "SUM(CASE WHEN prompt_id = ? AND prompt_id > 0 THEN cost ELSE 0 END) AS last_cost, "
            "SUM(CASE WHEN day = ? THEN cost ELSE 0 END) AS today_cost, "
            "SUM(cost) AS month_cost "
            "FROM usage_log WHERE month = ? GROUP BY brand ORDER BY month_cost DESC, brand;");
        const QVariantList sumsParams{lastPrompt, stamp.day, stamp.month};
        const auto sums = co_await db->query(sumsSql, sumsParams);

        // The first day is taken over the whole log, not only this month, and feeds the "since" in
        // the footer.
        const QString firstSql = QStringLiteral("SELECT MIN(day) AS first_day FROM usage_log;");
        const auto first = co_await db->query(firstSql);

        for (const SqliteRow& row : sums) {
            UsageRow usage;
            const QVariant brand = row.value(QStringLiteral("brand"));
            usage.brand = brand.isNull() ? QString() : brand.toString();
            usage.lastCost = realOf(row.value(QStringLiteral("last_cost")));
            usage.todayCost = realOf(row.value(QStringLiteral("today_cost")));
            usage.monthCost = realOf(row.value(QStringLiteral("month_cost")));
            lastTotal += usage.lastCost;
            todayTotal += usage.todayCost;
            monthTotal += usage.monthCost;
            rows.append(usage);
        }
        if (!first.empty()) {
            const QVariant day = first.front().value(QStringLiteral("first_day"));
            firstDay = day.isNull() ? QString() : day.toString();
        }
    } catch (...) {
        solvane::logLine(QStringLiteral("Usage table: ") + solvane::currentExceptionText());
        failed = true;
    }
    if (!self) {
        co_return; // the page was closed meanwhile
    }
    // On failure the previous rows, totals and first day stay in state_; render hides the table
    // and shows the error message.
    if (failed) {
        state_.error = kLoadError;
    } else {
        state_.rows = rows;
        state_.lastTotal = lastTotal;
        state_.hasLast = lastPrompt > 0;
        state_.todayTotal = todayTotal;
        state_.monthTotal = monthTotal;
        state_.firstDay = firstDay;
        state_.error.clear();
    }
    state_.loading = false;
    running_ = false;
    render();
    emit loaded();
}

// These getters report what is on screen: a hidden message reads as empty and a hidden table as no
// lines.
QString UsageTable::messageText() const {
    return message_->isHidden() ? QString() : message_->text();
}

QList<QStringList> UsageTable::shownLines() const {
    return table_->isHidden() ? QList<QStringList>() : lines_;
}

QString UsageTable::footerText() const {
    return footer_->text();
}

// Each line takes the next free grid row. Every line except the totals adds a 1-pixel rule across
// all four columns in the row after it, so the rows run heading, rule, body, rule, and so on,
// ending with the totals. lines_ keeps the cell texts in the same order.
void UsageTable::addLine(const QStringList& cells, int kind) {
    const int row = grid_->rowCount();
    int lineBox = 0;
    for (int c = 0; c < cells.size(); ++c) {
        auto* cell = new FFLabel(lineStyle(kind), kind == heading ? secondaryTextColor : primaryTextColor);
        cell->setText(cells[c]);
        // The brand starts where reading starts; the amounts stay right-aligned in both languages.
        cell->setAlignment(c == 0 ? (Qt::AlignLeading | Qt::AlignVCenter)
                                  : (Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter));
        grid_->addWidget(cell, row, c);
        lineBox = std::max(lineBox, cell->sizeHint().height());
    }
    // 8 px above and below each line, held by the row itself: a label is a frame, and a frame
    // sets its contents margins afresh from its frame when it is polished or moved, so margins on
    // the cells were lost and the rows were squashed onto their rules.
    grid_->setRowMinimumHeight(row, lineBox + 16);
    lines_.append(cells);
    if (kind != total) {
        auto* rule = new QFrame();
        rule->setFrameShape(QFrame::NoFrame);
        rule->setFixedHeight(1);
        // restyle finds the rules among the grid's widgets by this property and colours them; with
        // autoFillBackground, a rule is painted in its palette's Window colour.
        rule->setProperty("usageRule", true);
        rule->setAutoFillBackground(true);
        grid_->addWidget(rule, row + 1, 0, 1, 4);
    }
}

void UsageTable::render() {
    refresh_->setEnabled(!state_.loading);
    const bool spin = state_.loading && state_.rows.isEmpty();
    spinner_->setVisible(spin);
    QString message;
    // The message is the error when there is one, else the empty-month text when there are no
    // rows; while the spinner shows there is no message.
    if (!spin) {
        if (!state_.error.isEmpty()) {
            message = state_.error;
        } else if (state_.rows.isEmpty()) {
            message = kEmpty;
        }
    }
    message_->setText(message);
    message_->setVisible(!message.isEmpty());

    // Rebuilt only when a load ended, so a refresh keeps the table on screen meanwhile.
    while (QLayoutItem* item = grid_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // QGridLayout keeps its row count after its items are taken, so the minimum heights set by
    // addLine are reset to 0 and the emptied rows take no room.
    for (int r = 0; r < grid_->rowCount(); ++r) {
        grid_->setRowMinimumHeight(r, 0);
    }
    lines_.clear();
    const bool showTable = !spin && state_.error.isEmpty() && !state_.rows.isEmpty();
    if (showTable) {
        addLine({QStringLiteral("AI"), QStringLiteral("Last prompt"), QStringLiteral("Today"),
                 QStringLiteral("This month")},
                heading);
        for (const UsageRow& row : state_.rows) {
            // A brand with no cost in the last prompt, or any brand when there is no last prompt,
            // shows a dash instead of an amount.
            const QString last =
                state_.hasLast && row.lastCost > 0 ? UsageTableState::money(row.lastCost) : kDash;
            addLine({row.brand, last, UsageTableState::money(row.todayCost),
                     UsageTableState::money(row.monthCost)},
                    body);
        }
        // The totals line's last-prompt cell is a dash only when there is no last prompt, so it
        // reads "$0.00" when the last prompt's brands all cost nothing.
        addLine({QStringLiteral("Total"), state_.hasLast ? UsageTableState::money(state_.lastTotal) : kDash,
                 UsageTableState::money(state_.todayTotal), UsageTableState::money(state_.monthTotal)},
                total);
    }
    table_->setVisible(showTable);

    footer_->setText(state_.firstDay.isEmpty()
                         ? QStringLiteral("Costs as charged by OpenRouter, counted on this computer.")
                         : QStringLiteral("Costs as charged by OpenRouter, counted on this computer since ") +
                               UsageTableState::prettyDay(state_.firstDay) + QStringLiteral("."));
    // restyle runs after each rebuild so the new rules get the theme colour.
    restyle();
}

void UsageTable::restyle() {
    const auto theme = FlutterFlowTheme::of();
    refresh_->setIcon(FFIcon{FFIconData{kRefreshIcon}, 22, theme->primaryText()});
    static_cast<FFCircularProgressIndicator*>(spinner_)->setColor(theme->primary());
    for (int i = 0; i < grid_->count(); ++i) {
        QWidget* w = grid_->itemAt(i)->widget();
        if (w && w->property("usageRule").toBool()) {
            QPalette palette = w->palette();
            palette.setColor(QPalette::Window, theme->alternate());
            w->setPalette(palette);
        }
    }
    update();
}

void UsageTable::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    const auto theme = FlutterFlowTheme::of();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintRoundedBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), BorderRadius::circular(12),
                    theme->secondaryBackground(), BorderSide{theme->alternate(), 1});
}

// The card reads its colours from the theme when it paints, so a palette change needs only a
// repaint; the event then goes on to QWidget as usual.
bool UsageTable::event(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        update();
    }
    return QWidget::event(event);
}
