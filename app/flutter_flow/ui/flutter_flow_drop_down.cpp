/*
 * Implements a drop-down field and its popup menu. FFDropDownView draws a rounded box holding the
 * shown label and a trailing icon, and opens an FFDropDownMenu in an anchored FFLayer on a click,
 * on Space, Return, Enter or Down, or on typed text. The menu emits chosen with an index into the
 * full label list, and the view then calls choose. The menu keeps a filtered model in which
 * shownOptions_ maps each visible row back to its label index, and its event filter passes keys
 * between the optional search field and the list. Hiding the menu emits closed, and menuClosed
 * then clears menu_ and dismisses the layer. An accessibility factory, installed once per process,
 * presents the view as a combo box with text and value interfaces.
 */
#include "flutter_flow/ui/flutter_flow_drop_down.h"

#include "flutter_flow/ui/ff_focus.h"
#include "flutter_flow/ui/ff_icon_paint.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_layer.h"
#include "flutter_flow/ui/ff_theme_roles.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Used both by the delegate's row hint and by the menu's sizeHint, so with search on and five
// entries the menu asks for 50 + 5 * 48 = 290 pixels.
constexpr int kEntryHeight = 48;
constexpr int kSearchAreaHeight = 50;
constexpr int kIconSize = 24;
constexpr double kBoxRadius = 8;
constexpr double kMenuRadius = 4;
// Black at alpha 15 of 255, shared by the hovered box and the hovered menu entry.
const QColor kHoverOverlay(0, 0, 0, 15);

// std::lround rounds halves away from zero, so 47.5 becomes 48 and -0.5 becomes -1.
int px(double v) {
    return static_cast<int>(std::lround(v));
}

// Keys that type text (not shortcuts, not control characters).
bool typesText(const QKeyEvent* event) {
    // Shift and keypad are masked out so that Shift+A ("A") and keypad digits count as typing,
    // while Ctrl, Alt or Meta combinations are rejected; isPrint rejects control text such as Tab,
    // Return or Backspace.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    return mods == Qt::NoModifier && !event->text().isEmpty() && event->text().at(0).isPrint();
}

// One entry: its label in the text style, padded by the margin's start and end; the hovered
// entry under the toolkit's overlay, the highlighted one (keyboard) under a stronger one in
// the text's colour, so it shows on light and dark fills alike.
class FFMenuEntryDelegate : public QStyledItemDelegate {
public:
    // The style and margin are copied when the menu is built, so a later setOptions on the view
    // does not reach an open menu.
    FFMenuEntryDelegate(const FFDropDownOptions& options, QObject* parent)
        : QStyledItemDelegate(parent)
        , style_(options.textStyle)
        , margin_(options.margin) {}

    // Every row keeps the list's width and the fixed entry height, which matches the list's
    // uniform item sizes.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), kEntryHeight};
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Uses the style's colour when it has one, otherwise the palette's window text.
        const QColor text = style_.color.value_or(option.palette.color(QPalette::WindowText));
        // Selection takes precedence over hover; the keyboard highlight is the text colour at
        // alpha 36.
        if (option.state & QStyle::State_Selected) {
            QColor highlight = text;
            highlight.setAlpha(36);
            painter->fillRect(option.rect, highlight);
        } else if (option.state & QStyle::State_MouseOver) {
            painter->fillRect(option.rect, kHoverOverlay);
        }
        // The margin is resolved for the item's direction, so start and end swap in right-to-left;
        // only its horizontal parts are used, which keeps the label vertically centred in the
        // 48-pixel row.
        const QMargins m = margin_.toMargins(option.direction);
        const QRect area = option.rect.adjusted(m.left(), 0, -m.right(), 0);
        const QString label = index.data().toString();
        const QFont font = fontForText(style_.toFont(), label);
        painter->setFont(font);
        painter->setPen(text);
        // A label wider than the padded area ends in an ellipsis instead of running past the row.
        painter->drawText(area, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine,
                          QFontMetrics(font).elidedText(label, Qt::ElideRight, area.width()));
    }

private:
    TextStyle style_;
    EdgeInsets margin_;
};

} // namespace

namespace {

// The drop-down as assistive technology sees it: a combo box named by the field's label, whose
// value is the chosen label (empty while the hint shows), expandable, opened by its press or
// show-menu action. The chosen label is also its text (the text interface, which screen readers
// on AT-SPI read as what a control shows), and its position among the options its numeric value
// (the value interface; setting it chooses that option). The hint is its description: it never
// names the box, a box without a label is named by its screen.
class FFDropDownAccessible : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleValueInterface {
public:
    explicit FFDropDownAccessible(FFDropDownView* view)
        : QAccessibleWidget(view, QAccessible::ComboBox) {
        addControllingSignal(QStringLiteral("destroyed()"));
    }
    // Returns this object cast to the requested interface, so one object serves all three; any
    // other type falls back to the widget behaviour.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return chosen();
        }
        // The hint is only a fallback, used when no explicit accessible description has been set.
        if (t == QAccessible::Description) {
            const QString description = QAccessibleWidget::text(t);
            return description.isEmpty() ? view()->options().hintText.value_or(QString()) : description;
        }
        return QAccessibleWidget::text(t);
    }
    // Expansion is derived from menu(), so it follows menu_ being set in openMenu and cleared in
    // menuClosed.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = view()->menu() != nullptr;
        s.collapsed = !s.expanded;
        s.hasPopup = true;
        s.readOnly = true; // nothing is typed into the box itself
        return s;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction(), showMenuAction()} + QAccessibleWidget::actionNames();
    }
    // Both actions open the menu; openMenu does nothing if a menu is already open.
    void doAction(const QString& action) override {
        if (action == pressAction() || action == showMenuAction()) {
            view()->openMenu();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    // ---- Text: the chosen label, read only ----
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    // No selection and no cursor, and every setter is ignored, which keeps the text read only.
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // Offsets are clamped to the chosen label, and a negative end means "to the end": with
    // "France", (2, -1) gives "ance", (4, 2) gives an empty string, and (-3, 10) gives "France".
    QString text(int startOffset, int endOffset) const override {
        const QString all = chosen();
        startOffset = std::clamp(startOffset, 0, static_cast<int>(all.size()));
        endOffset = endOffset < 0 ? static_cast<int>(all.size())
                                  : std::clamp(endOffset, startOffset, static_cast<int>(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(chosen().size()); }
    // Each character reports the whole widget rectangle, and no point maps to an offset.
    QRect characterRect(int) const override { return rect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // No text attributes: the run reported at any offset is empty.
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return QString();
    }

    // ---- Value: the chosen option's position, 1 to the number of options; 0 for none ----
    QVariant currentValue() const override { return view()->chosenPosition(); }
    // Positions are 1-based, so 3 chooses labels_[2]; non-integers, 0 and values past optionCount
    // are ignored, and chooseAt also ignores the option that is already shown.
    void setCurrentValue(const QVariant& value) override {
        bool ok = false;
        const int position = value.toInt(&ok);
        if (ok && position >= 1 && position <= view()->optionCount()) {
            view()->chooseAt(position - 1);
        }
    }
    // A range of 0 to optionCount, where 0 means that nothing is chosen.
    QVariant maximumValue() const override { return view()->optionCount(); }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    // The factory builds this interface only for FFDropDownView objects, so the widget is always
    // one.
    FFDropDownView* view() const { return static_cast<FFDropDownView*>(widget()); }
    // Empty while the hint shows, so screen readers never read the hint as the value.
    QString chosen() const { return view()->showsHint() ? QString() : view()->shownText(); }
};

// Any other object gets nullptr, leaving it to the other accessibility factories.
QAccessibleInterface* dropDownAccessibleFactory(const QString&, QObject* object) {
    if (auto* view = qobject_cast<FFDropDownView*>(object)) {
        return new FFDropDownAccessible(view);
    }
    return nullptr;
}

void ensureDropDownAccessibility() {
    // The function-local static runs installFactory once per process, however many drop-downs are
    // built; C++ makes this initialisation thread-safe.
    static const bool installed = [] {
        QAccessible::installFactory(dropDownAccessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

// ---- Drop-down ------------------------------------------------------------------------------

FFDropDownView::FFDropDownView(QStringList labels, FFDropDownOptions options, QWidget* parent)
    : QWidget(parent)
    , labels_(std::move(labels))
    , options_(std::move(options)) {
    // Installed before anything can query this widget's accessible interface.
    ensureDropDownAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    FFFocusRing::attach(this, kBoxRadius);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // The fixed height from the options takes effect before the first layout.
    applySize();
}

void FFDropDownView::setOptions(FFDropDownOptions options) {
    options_ = std::move(options);
    applySize();
    updateGeometry();
    update();
}

// An open menu keeps the labels it was built with.
void FFDropDownView::setLabels(QStringList labels) {
    labels_ = std::move(labels);
    updateGeometry();
    update();
}

// The height is always fixed; the width is fixed only when the options give one. Otherwise the
// limits are reset, so a width of 200 from an earlier setOptions is released back to 0 through
// QWIDGETSIZE_MAX.
void FFDropDownView::applySize() {
    setFixedHeight(px(options_.height));
    if (options_.width) {
        setFixedWidth(px(*options_.width));
    } else {
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

// Falls back to the hint, or an empty string, when shownIndex is outside the labels: with three
// labels, -1 or 5 both show the hint.
QString FFDropDownView::shownText() const {
    const int index = shownIndex();
    if (index >= 0 && index < labels_.size()) {
        return labels_.at(index);
    }
    return options_.hintText.value_or(QString());
}

// Without a fixed width this is the widest label plus the icon plus both margins, for example 120
// + 24 + 12 + 12 = 168; the height is always the option height.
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

// Painting order is the fill (with a transparent zero-width border), then the hover overlay, then
// the text and icon on top.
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
    // QRect::right is left + width - 1, hence the +1: with an area from 12 to 187, a left-to-right
    // icon spans 164 to 187 and is centred vertically.
    QRect iconRect(rtl ? area.left() : area.right() - kIconSize + 1, area.center().y() - kIconSize / 2,
                   kIconSize, kIconSize);
    // The text area gives up the icon's width on whichever side the icon sits.
    QRect textRect = area.adjusted(rtl ? kIconSize : 0, 0, rtl ? 0 : -kIconSize, 0);
    const QFont font = fontForText(options_.textStyle.toFont(), shownText());
    const QString elided = QFontMetrics(font).elidedText(shownText(), Qt::ElideRight, textRect.width());
    showWholeTextWhenElided(this, shownText(), elided != shownText());
    painter.setFont(font);
    painter.setPen(options_.textStyle.color.value_or(palette().color(QPalette::WindowText)));
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, elided);
    paintFFIcon(painter, QRectF(iconRect), options_.icon.icon, kIconSize,
                options_.icon.color.value_or(palette().color(QPalette::WindowText)), layoutDirection());
}

// Opening is idempotent. The menu is built from the current labels, shown index and options, and
// it sits below the box's start edge, flipping above when there is no room.
void FFDropDownView::openMenu() {
    if (menu_) {
        return;
    }
    auto* menu = new FFDropDownMenu(labels_, shownIndex(), options_, this);
    // Choosing the option that is already shown does not call choose again.
    connect(menu, &FFDropDownMenu::chosen, this, [this](int index) {
        if (index != shownIndex()) {
            choose(index);
        }
    });
    connect(menu, &FFDropDownMenu::closed, this, &FFDropDownView::menuClosed);
    FFLayerOptions layer;
    layer.placement = FFLayerPlacement::anchored;
    layer.anchor = this;
    layer.targetAnchor = FFAlignmentDirectional::bottomStart();
    layer.followerAnchor = FFAlignmentDirectional::topStart();
    layer.flipToFit = true;
    layer.barrierColor = Qt::transparent;
    layer.role = QAccessible::Pane;
    layer.title = QAccessible::queryAccessibleInterface(this)->text(QAccessible::Name);
    FFLayer* opened = FFLayer::open(this, menu, std::move(layer));
    // If the layer failed to open or was dismissed at once, menu_ stays null, so the state still
    // reports collapsed.
    if (!opened || opened->isDismissed()) {
        return;
    }
    // Set only after the layer exists, so state() reports expanded only while a menu is actually
    // on screen.
    menu_ = menu;
    // Both the layer's dismissal and the menu's closed signal lead here; the menu_ guard in
    // menuClosed makes the second arrival a no-op.
    connect(opened, &FFLayer::dismissed, this, &FFDropDownView::menuClosed);
    announceExpansion();
}

// Clears menu_ before dismissing the layer, so any path that leads back here during the dismissal
// returns at once instead of repeating the work.
void FFDropDownView::menuClosed() {
    if (!menu_) {
        return;
    }
    FFDropDownMenu* menu = menu_;
    menu_ = nullptr;
    if (FFLayer* layer = FFLayer::of(menu)) {
        layer->dismiss();
    }
    announceExpansion();
    // Chosen with the keys, the focus comes back drawn; with the mouse, quietly.
    ffGiveFocusBack(this);
}

// Marks both expanded and collapsed as changed; assistive tools read the new values from state().
void FFDropDownView::announceExpansion() {
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

// Repaints, reports the new position, then reports a text change from the previous label to the
// new one. previousChosen_ must be read before it is overwritten, or the old text would be lost.
void FFDropDownView::valueChanged() {
    update();
    // The value changed on every interface that shows it: the value text, the position and the
    // text a screen reader reads.
    QAccessibleValueChangeEvent event(this, chosenPosition());
    QAccessible::updateAccessibility(&event);
    QAccessibleTextUpdateEvent text(this, 0, previousChosen_, showsHint() ? QString() : shownText());
    QAccessible::updateAccessibility(&text);
    previousChosen_ = showsHint() ? QString() : shownText();
}

// Sets the baseline for the next text update without announcing anything.
void FFDropDownView::noteShownValue() {
    previousChosen_ = showsHint() ? QString() : shownText();
}

// Gives 1-based positions: shownIndex 0 gives 1, and -1 or any out-of-range index gives 0.
int FFDropDownView::chosenPosition() const {
    const int index = shownIndex();
    return index >= 0 && index < labels_.size() ? index + 1 : 0;
}

// Ignores indices outside the labels and the index that is already shown.
void FFDropDownView::chooseAt(int index) {
    if (index >= 0 && index < labels_.size() && index != shownIndex()) {
        choose(index);
    }
}

void FFDropDownView::mousePressEvent(QMouseEvent* event) {
    // Taken here, so a drop-down inside a tap area (a tappable card) opens its menu instead
    // of tapping the area around it.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    // Other buttons get the default handling.
    QWidget::mousePressEvent(event);
}

// Opens only when the release is still inside the box, so pressing and dragging out cancels.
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
        break;
    }
    // If openMenu could not open a layer, menu_ is null and the typed key is dropped. Without a
    // search field, keyboardSearch moves the current row to a label that starts with the typed
    // text.
    if (typesText(event)) {
        // Typing on the closed drop-down searches: the text goes to the open menu.
        openMenu();
        if (menu_ && menu_->searchField()) {
            menu_->searchField()->insert(event->text());
        } else if (menu_) {
            menu_->list()->keyboardSearch(event->text());
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

// hasFocus_ and hovered_ only steer the hover overlay in paintEvent; update schedules the repaint.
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
    : QFrame(nullptr)
    , labels_(labels)
    , fill_(options.fillColor)
    , width_(anchor->width()) {
    // Matches the anchor's direction so the delegate pads the entries on the same side as the box.
    setLayoutDirection(anchor->layoutDirection());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The layer cuts the menu to the room the window has; the list scrolls in what is left.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    // The box's accessible name also names the list and goes into the search field's name.
    const QString name = QAccessible::queryAccessibleInterface(anchor)->text(QAccessible::Name);
    if (options.isSearchable) {
        auto* area = new QWidget(this);
        area->setFixedHeight(kSearchAreaHeight);
        auto* areaLayout = new QHBoxLayout(area);
        areaLayout->setContentsMargins(8, 8, 8, 4);
        search_ = new QLineEdit(area);
        search_->setObjectName(QStringLiteral("ffDropDownSearch"));
        search_->setFont(options.searchTextStyle.toFont());
        search_->setPlaceholderText(options.searchHintText.value_or(QString()));
        // Named by what it searches ("Search Country"); its hint is only read as a description.
        search_->setAccessibleName(toolkitText(FFToolkitText::search).arg(name));
        search_->setAccessibleDescription(options.searchHintText.value_or(QString()));
        // The text and placeholder colours are overridden only when the styles give one; otherwise
        // the palette's own colours stay.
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
        // Lets eventFilter intercept this field's key presses for menu navigation.
        search_->installEventFilter(this);
        areaLayout->addWidget(search_);
        layout->addWidget(area);
        // Each edit refilters the list at once.
        connect(search_, &QLineEdit::textChanged, this, &FFDropDownMenu::filter);
    }
    shown_ = new QStringListModel(this);
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("ffDropDownList"));
    list_->setAccessibleName(name);
    list_->setModel(shown_);
    list_->setItemDelegate(new FFMenuEntryDelegate(options, list_));
    list_->setUniformItemSizes(true);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Mouse tracking and viewport hover give the delegate State_MouseOver as the pointer moves.
    list_->setMouseTracking(true);
    list_->viewport()->setAttribute(Qt::WA_Hover);
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // Together with minimumSizeHint of 0 by 0, this lets the layer shrink the menu below its
    // natural height.
    list_->setMinimumSize(1, 1);
    list_->viewport()->setCursor(Qt::PointingHandCursor);
    list_->installEventFilter(this);
    layout->addWidget(list_, 1);
    // A click goes through chooseRow, which maps the visible row back to the label index.
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { chooseRow(index.row()); });
    // Must run before the selection below: it fills shownOptions_, and until then indexOf would
    // find nothing.
    filter(QString());
    // selected is a label index; with an empty filter the row equals it, and -1 (nothing chosen)
    // leaves no current row.
    const int selectedRow = static_cast<int>(shownOptions_.indexOf(selected));
    if (selectedRow >= 0) {
        const QModelIndex current = shown_->index(selectedRow);
        list_->setCurrentIndex(current);
        list_->scrollTo(current, QAbstractItemView::PositionAtCenter);
    }
}

QSize FFDropDownMenu::sizeHint() const {
    // The natural height, uncut: the search area plus 48 pixels per shown entry.
    return {width_, (search_ ? kSearchAreaHeight : 0) + kEntryHeight * shown_->rowCount()};
}

QSize FFDropDownMenu::minimumSizeHint() const {
    return {0, 0};
}

QStringList FFDropDownMenu::visibleLabels() const {
    return shown_->stringList();
}

// visibleRow counts rows left by the filter, not label indices.
QRect FFDropDownMenu::entryRect(int visibleRow) const {
    return list_->visualRect(shown_->index(visibleRow));
}

// Emits chosen before hiding, so the view makes its choice before closed leads to menuClosed.
void FFDropDownMenu::clickEntry(int index) {
    emit chosen(index);
    hide();
}

// Maps a visible row to its label index: with labels Chile, Japan and France, the filter "an"
// gives shownOptions_ of 1 and 2, so row 0 chooses index 1, Japan.
void FFDropDownMenu::chooseRow(int visibleRow) {
    if (visibleRow >= 0 && visibleRow < shownOptions_.size()) {
        clickEntry(shownOptions_.at(visibleRow));
    }
}

void FFDropDownMenu::filter(const QString& text) {
    // The list's model holds the shown entries only, so its rows (and accessible items) are
    // exactly what the search leaves.
    const QString needle = text.toLower();
    QStringList labels;
    shownOptions_.clear();
    for (int i = 0; i < labels_.size(); ++i) {
        if (labels_.at(i).toLower().contains(needle)) {
            labels << labels_.at(i);
            shownOptions_ << i;
        }
    }
    shown_->setStringList(labels);
    // The row count changed, so the layer can resize the menu.
    updateGeometry();
}

bool FFDropDownMenu::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses on the list or the search field are handled here; returning true consumes
    // the key.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == list_) {
            return listKey(key);
        }
        if (watched == search_) {
            return searchKey(key);
        }
    }
    return QFrame::eventFilter(watched, event);
}

bool FFDropDownMenu::listKey(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return is consumed even with no current row, so it never reaches the widgets underneath.
        if (list_->currentIndex().isValid()) {
            chooseRow(list_->currentIndex().row());
        }
        return true;
    case Qt::Key_Escape:
        hide();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // The list makes its first entry current when it takes the focus, without showing it:
        // the first arrow shows that entry instead of passing over it.
        if (list_->currentIndex().isValid() && !list_->selectionModel()->isSelected(list_->currentIndex())) {
            list_->selectionModel()->select(list_->currentIndex(), QItemSelectionModel::ClearAndSelect);
            return true;
        }
        // Up from the first row (or with no current row) moves to the search field when there is
        // one.
        if (event->key() == Qt::Key_Up && search_ && list_->currentIndex().row() <= 0) {
            search_->setFocus(Qt::OtherFocusReason);
            return true;
        }
        return false;
    case Qt::Key_Backspace:
        // Backspace in the list edits the search, so refining the filter never needs a click back
        // into the field.
        if (search_) {
            search_->setFocus(Qt::OtherFocusReason);
            search_->backspace();
            return true;
        }
        return false;
    default:
        // Typed text in the list goes to the search field, which refilters.
        if (search_ && typesText(event)) {
            search_->setFocus(Qt::OtherFocusReason);
            search_->insert(event->text());
            return true;
        }
        return false;
    }
}

bool FFDropDownMenu::searchKey(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter chooses the current row, or the first shown one: typing "ja" and pressing Enter
        // picks Japan without using the arrows. An empty list consumes the key without choosing
        // anything.
        if (shown_->rowCount() > 0) {
            chooseRow(list_->currentIndex().isValid() ? list_->currentIndex().row() : 0);
        }
        return true;
    case Qt::Key_Escape:
        hide();
        return true;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        // Down and PageDown move the focus into the list, making the first row current if there is
        // none. They are consumed even when the list is empty, so the line edit never sees them.
        if (shown_->rowCount() > 0) {
            if (!list_->currentIndex().isValid()) {
                list_->setCurrentIndex(shown_->index(0));
            }
            list_->setFocus(Qt::TabFocusReason);
        }
        return true;
    default:
        return false;
    }
}

void FFDropDownMenu::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    // Clearing the field triggers textChanged, which refilters to show every label.
    if (search_) {
        search_->clear();
    }
    // Each hide, including the one from Escape or a chosen entry, emits closed and so reaches the
    // view's menuClosed.
    emit closed();
}

void FFDropDownMenu::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The list is transparent, so this radius-4 fill is the menu's background.
    paintRoundedBox(painter, QRectF(rect()), BorderRadius::circular(kMenuRadius), fill_, std::nullopt);
}
