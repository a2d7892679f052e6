#include "flutter_flow/ui/flutter_flow_drop_down.h"

#include "flutter_flow/ui/ff_label.h"
#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kEntryHeight = 48;
constexpr int kSearchAreaHeight = 50;
constexpr int kIconSize = 24;
constexpr double kBoxRadius = 8;
constexpr double kMenuRadius = 4;
const QColor kHoverOverlay(0, 0, 0, 15);

int px(double v) {
    return static_cast<int>(std::lround(v));
}

// One entry of the menu: its label in the text style, padded by the margin's start and end.
class FFMenuEntry : public QWidget {
public:
    FFMenuEntry(QString label, const FFDropDownOptions& options, std::function<void()> onClick,
                QWidget* parent)
        : QWidget(parent)
        , label_(std::move(label))
        , style_(options.textStyle)
        , onClick_(std::move(onClick)) {
        setFixedHeight(kEntryHeight);
        const QMargins margins = options.margin.toMargins(layoutDirection());
        setContentsMargins(margins.left(), 0, margins.right(), 0);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
    }
    const QString& label() const { return label_; }
    void click() { onClick_(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (underMouse()) {
            painter.fillRect(rect(), kHoverOverlay);
        }
        const QFont font = fontForText(style_.toFont(), label_);
        painter.setFont(font);
        painter.setPen(style_.color.value_or(palette().color(QPalette::WindowText)));
        const QRect area = contentsRect();
        painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine,
                         QFontMetrics(font).elidedText(label_, Qt::ElideRight, area.width()));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            onClick_();
        }
    }

private:
    QString label_;
    TextStyle style_;
    std::function<void()> onClick_;
};

} // namespace

// ---- Drop-down ------------------------------------------------------------------------------

FFDropDownView::FFDropDownView(QStringList labels, FFDropDownOptions options, QWidget* parent)
    : QWidget(parent)
    , labels_(std::move(labels))
    , options_(std::move(options)) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    applySize();
}

void FFDropDownView::setOptions(FFDropDownOptions options) {
    options_ = std::move(options);
    applySize();
    updateGeometry();
    update();
}

void FFDropDownView::setLabels(QStringList labels) {
    labels_ = std::move(labels);
    updateGeometry();
    update();
}

void FFDropDownView::applySize() {
    setFixedHeight(px(options_.height));
    if (options_.width) {
        setFixedWidth(px(*options_.width));
    } else {
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

QString FFDropDownView::shownText() const {
    const int index = shownIndex();
    if (index >= 0 && index < labels_.size()) {
        return labels_.at(index);
    }
    return options_.hintText.value_or(QString());
}

QSize FFDropDownView::sizeHint() const {
    int widest = 0;
    const QFontMetrics metrics(options_.textStyle.toFont());
    for (const QString& label : labels_) {
        widest = std::max(widest, metrics.horizontalAdvance(label));
    }
    const QMargins m = options_.margin.toMargins();
    const int w = options_.width ? px(*options_.width) : widest + kIconSize + m.left() + m.right();
    return QSize(w, px(options_.height));
}

void FFDropDownView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintRoundedBox(painter, QRectF(rect()), BorderRadius::circular(kBoxRadius), options_.fillColor,
                    BorderSide{QColor(Qt::transparent), 0.0});
    if (hovered_ && !hasFocus_) {
        // The toolkit's hover overlay; none while focused.
        paintRoundedBox(painter, QRectF(rect()), BorderRadius::circular(kBoxRadius), kHoverOverlay,
                        std::nullopt);
    }
    const QRect area = rect().marginsRemoved(options_.margin.toMargins(layoutDirection()));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QRect iconRect(rtl ? area.left() : area.right() - kIconSize + 1, area.center().y() - kIconSize / 2,
                   kIconSize, kIconSize);
    QRect textRect = area.adjusted(rtl ? kIconSize : 0, 0, rtl ? 0 : -kIconSize, 0);
    const QFont font = fontForText(options_.textStyle.toFont(), shownText());
    painter.setFont(font);
    painter.setPen(options_.textStyle.color.value_or(palette().color(QPalette::WindowText)));
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine,
                     QFontMetrics(font).elidedText(shownText(), Qt::ElideRight, textRect.width()));
    QFont iconFont(options_.icon.icon.fontFamily);
    iconFont.setPixelSize(kIconSize);
    painter.setFont(iconFont);
    painter.setPen(options_.icon.color.value_or(palette().color(QPalette::WindowText)));
    painter.drawText(iconRect, Qt::AlignCenter, QString::fromUcs4(&options_.icon.icon.codePoint, 1));
}

void FFDropDownView::openMenu() {
    if (menu_) {
        return;
    }
    menu_ = new FFDropDownMenu(labels_, shownIndex(), options_, this);
    connect(menu_, &FFDropDownMenu::chosen, this, [this](int index) {
        if (index != shownIndex()) {
            choose(index);
        }
    });
    connect(menu_, &FFDropDownMenu::closed, this, &FFDropDownView::menuClosed);
    menu_->show();
}

void FFDropDownView::menuClosed() {
    if (menu_) {
        menu_->deleteLater();
        menu_ = nullptr;
    }
    setFocus(Qt::OtherFocusReason);
}

void FFDropDownView::mousePressEvent(QMouseEvent* event) {
    // Taken here, so a drop-down inside a tap area (a tappable card) opens its menu instead
    // of tapping the area around it.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void FFDropDownView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        openMenu();
    }
}

void FFDropDownView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        openMenu();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void FFDropDownView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    hasFocus_ = true;
    update();
}

void FFDropDownView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    hasFocus_ = false;
    update();
}

void FFDropDownView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovered_ = true;
    update();
}

void FFDropDownView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovered_ = false;
    update();
}

// ---- Menu -----------------------------------------------------------------------------------

FFDropDownMenu::FFDropDownMenu(const QStringList& labels, int selected, const FFDropDownOptions& options,
                               QWidget* anchor)
    : QFrame(anchor, Qt::Popup | Qt::FramelessWindowHint)
    , labels_(labels)
    , fill_(options.fillColor) {
    Q_UNUSED(selected);
    setAttribute(Qt::WA_TranslucentBackground);
    setLayoutDirection(anchor->layoutDirection());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (options.isSearchable) {
        auto* area = new QWidget(this);
        area->setFixedHeight(kSearchAreaHeight);
        auto* areaLayout = new QHBoxLayout(area);
        areaLayout->setContentsMargins(8, 8, 8, 4);
        search_ = new QLineEdit(area);
        search_->setFont(options.searchTextStyle.toFont());
        search_->setPlaceholderText(options.searchHintText.value_or(QString()));
        QPalette pal = search_->palette();
        if (options.searchTextStyle.color) {
            pal.setColor(QPalette::Text, *options.searchTextStyle.color);
        }
        if (options.searchHintTextStyle.color) {
            pal.setColor(QPalette::PlaceholderText, *options.searchHintTextStyle.color);
        }
        search_->setPalette(pal);
        search_->setStyleSheet(
            QStringLiteral("QLineEdit { border: 1px solid palette(mid); border-radius: 8px; "
                           "padding: 8px 10px; background: transparent; }"));
        search_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        areaLayout->addWidget(search_);
        layout->addWidget(area);
        connect(search_, &QLineEdit::textChanged, this, &FFDropDownMenu::filter);
    }
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget(scroll);
    list->setAutoFillBackground(false);
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    for (int i = 0; i < labels_.size(); ++i) {
        auto* entry = new FFMenuEntry(
            labels_.at(i), options, [this, i] { clickEntry(i); }, list);
        listLayout->addWidget(entry);
        entries_ << entry;
    }
    listLayout->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);

    // Below the drop-down (not over it), starting at its start edge, as wide as it.
    const QPoint below = anchor->mapToGlobal(QPoint(0, anchor->height()));
    int height = (search_ ? kSearchAreaHeight : 0) + kEntryHeight * static_cast<int>(labels_.size());
    if (QScreen* screen = anchor->screen()) {
        const int room = screen->availableGeometry().bottom() - below.y();
        height = std::max(std::min(height, room), (search_ ? kSearchAreaHeight : 0) + kEntryHeight);
    }
    setGeometry(below.x(), below.y(), anchor->width(), height);
}

QStringList FFDropDownMenu::visibleLabels() const {
    QStringList shown;
    for (QWidget* entry : entries_) {
        if (!entry->isHidden()) {
            shown << static_cast<FFMenuEntry*>(entry)->label();
        }
    }
    return shown;
}

void FFDropDownMenu::clickEntry(int index) {
    emit chosen(index);
    hide();
}

void FFDropDownMenu::filter(const QString& text) {
    const QString needle = text.toLower();
    for (QWidget* entry : entries_) {
        entry->setHidden(!static_cast<FFMenuEntry*>(entry)->label().toLower().contains(needle));
    }
}

void FFDropDownMenu::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    if (search_) {
        search_->clear();
    }
    emit closed();
}

void FFDropDownMenu::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintRoundedBox(painter, QRectF(rect()), BorderRadius::circular(kMenuRadius), fill_, std::nullopt);
}
