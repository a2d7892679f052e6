#pragma once
// A layout that places its items in reading order on lines as wide as the space allows and
// wraps onto further lines; each line is centred (or kept at the start side). In right-to-left
// layouts the first item of a line sits at the right.

#include <QLayout>
#include <QList>

class FFFlowLayout : public QLayout {
    Q_OBJECT
public:
    explicit FFFlowLayout(QWidget* parent = nullptr, int horizontalSpacing = 8, int verticalSpacing = 8);
    ~FFFlowLayout() override;

    // Qt::AlignHCenter (the default) centres every line; Qt::AlignLeading keeps it at the start.
    void setLineAlignment(Qt::Alignment alignment);
    Qt::Alignment lineAlignment() const { return lineAlignment_; }
    void setHorizontalSpacing(int spacing);
    void setVerticalSpacing(int spacing);
    int horizontalSpacing() const { return hSpacing_; }
    int verticalSpacing() const { return vSpacing_; }
    // How many lines the items take at the given width (contents margins included).
    int lineCountForWidth(int width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in `rect`; places them only when `apply` is set. Returns the height
    // used and, optionally, the number of lines.
    int doLayout(const QRect& rect, bool apply, int* lines = nullptr) const;

    QList<QLayoutItem*> items_;
    int hSpacing_;
    int vSpacing_;
    Qt::Alignment lineAlignment_ = Qt::AlignHCenter;
};
