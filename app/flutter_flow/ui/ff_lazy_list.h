#pragma once
// A vertical list of rows of one height that builds only the rows in view (and one more at
// each end), so a list of ten thousand items costs the widgets of a screenful. Rows that
// scroll out of view are deleted (later, so a row may delete itself from its own handler)
// and built again when they come back; their state belongs in models kept by the screen.

#include "flutter_flow/ui/ff_focus.h"
#include "flutter_flow/ui/ff_scroll_area.h"

#include <QList>
#include <QMap>
#include <QMargins>
#include <QPointer>

#include <functional>

class FFLazyList : public FFScrollArea {
    Q_OBJECT
public:
    // Makes the widget of one row (the list takes it over).
    using RowBuilder = std::function<QWidget*(int index)>;

    explicit FFLazyList(QWidget* parent = nullptr);

    void setRowBuilder(RowBuilder builder);
    // What a row stands for (a chat's id): a reset keeps the keyboard focus on the control it
    // was on in the row with the same key, wherever the row moved (a starred chat comes first),
    // and on the row now at its place when that row is gone.
    void setRowKey(std::function<QString(int index)> key);
    void setRowHeight(int height);
    int rowHeight() const { return rowHeight_; }
    void setSpacing(int spacing);
    // Space around the rows; left and right are mirrored in right-to-left layouts.
    void setRowMargins(const QMargins& margins);

    // The list now has `count` rows: every built row is dropped and the rows in view are built
    // anew from the builder. The scroll position stays (as far as the new length allows).
    void reset(int count);
    int count() const { return count_; }

    // The widget of a row when it is built now, else null.
    QWidget* rowWidget(int index) const;
    // The indexes of the rows built now, in order.
    QList<int> builtRows() const { return rows_.keys(); }
    // Scrolls so that the row is in view (and so built).
    void scrollToRow(int index);

signals:
    // Rows were built or dropped; builtRows() tells which are there now.
    void rowsChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool event(QEvent* event) override;

private:
    void relayout();
    // Puts the controls of the built rows into the Tab order by row, after what precedes the list.
    void orderTabStops();
    int rowTop(int index) const;

    RowBuilder builder_;
    std::function<QString(int)> rowKey_;
    QMap<int, QString> keys_; // the key of each built row, as it was when built
    FFFocusKeeper focus_;
    int rowHeight_ = 48;
    int spacing_ = 0;
    QMargins margins_;
    int count_ = 0;
    QWidget* content_;
    QMap<int, QPointer<QWidget>> rows_;
    QPointer<QWidget> before_; // the control the Tab key reaches just before the list
    bool relayingOut_ = false;
};
