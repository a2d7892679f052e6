#pragma once
// What the AI calls of this computer have cost, per brand: the last prompt, today and this
// month, with a totals line. Reads usage_log of the open local database (which the request
// engine writes) and never writes a usage row. Its texts are fixed English in both languages.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

class FlutterFlowIconButton;
class QGridLayout;
class FFLabel;
class QStackedLayout;

struct UsageRow {
    QString brand;
    double lastCost = 0;
    double todayCost = 0;
    double monthCost = 0;
    bool operator==(const UsageRow&) const = default;
};

struct UsageTableState {
    bool loading = true;
    QString error;
    QList<UsageRow> rows;
    double lastTotal = 0;
    bool hasLast = false;
    double todayTotal = 0;
    double monthTotal = 0;
    QString firstDay;

    // n in decimal, padded on the left with "0" to at least two characters.
    static QString two(int n);
    // The cost text: "$" and x with at most 8 decimals and at least 2 ("$0.00" for 0 or less).
    static QString money(double x);
    // "2026-03-05" as "5 Mar 2026"; any other text unchanged.
    static QString prettyDay(const QString& day);
};

class UsageTable : public QWidget {
    Q_OBJECT
public:
    // Starts its first load once control is back in the event loop.
    explicit UsageTable(QWidget* parent = nullptr);

    const UsageTableState& state() const { return state_; }
    // Reads the log again (the refresh button). Never throws; a failure shows as the error text.
    QCoro::Task<> load();

    FlutterFlowIconButton* refreshButton() const { return refresh_; }
    // The text shown in place of the table (spinner, error or empty text), empty when the table shows.
    QString messageText() const;
    // The table's cells as shown, line by line (heading, one line per brand, totals).
    QList<QStringList> shownLines() const;
    QString footerText() const;

signals:
    void loaded();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void render();
    void restyle();
    void addLine(const QStringList& cells, int kind);

    UsageTableState state_;
    FFLabel* title_;
    FlutterFlowIconButton* refresh_;
    QWidget* spinner_;
    FFLabel* message_;
    QWidget* table_;
    QGridLayout* grid_;
    FFLabel* footer_;
    QList<QStringList> lines_;
    bool running_ = false;
};
