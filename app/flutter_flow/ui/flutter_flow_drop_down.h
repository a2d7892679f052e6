#pragma once
// The drop-down selector: shows the value of a FormFieldController among a list of options and
// lets the user choose another, optionally through a search field.

#include "flutter_flow/form_field_controller.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class QLineEdit;
class QListView;

// The look of a drop-down, as the screens pass it.
struct FFDropDownOptions {
    std::optional<QString> hintText;
    std::optional<QString> searchHintText;
    FFIcon icon; // the arrow at the end, drawn at size 24
    std::optional<double> width;
    double height = 50;
    QColor fillColor = Qt::white;
    TextStyle searchHintTextStyle;
    TextStyle searchTextStyle;
    TextStyle textStyle;
    // Space between the box's edges and its text and arrow (start, top, end, bottom), as in the
    // toolkit's text fields; the menu's entries use its start and end too.
    EdgeInsets margin = EdgeInsets::fromSTEB(16, 4, 16, 4);
    bool isSearchable = false;
};

// The label of an option: its text form.
inline QString ffOptionLabel(const QString& option) {
    return option;
}
inline QString ffOptionLabel(int option) {
    return QString::number(option);
}
inline QString ffOptionLabel(double option) {
    return QString::number(option);
}

class FFDropDownMenu;

// The drop-down without its option type: options are their labels, the value an index.
// For assistive technology it is a combo box named by its accessible name (the field's label,
// which the screen sets; the hint is only its description) whose value and text are the chosen
// option's label. From the keyboard: Space, Return or Down open the list, and typing opens it
// with the typed text in its search field.
class FFDropDownView : public QWidget {
    Q_OBJECT
public:
    const FFDropDownOptions& options() const { return options_; }
    // A new look, as after a theme change (an open menu keeps its look until it closes).
    void setOptions(FFDropDownOptions options);
    // The options' labels again, as after a language change; the value is kept.
    void setLabels(QStringList labels);
    // The text shown: the chosen option's label, else the hint (none: empty).
    QString shownText() const;
    bool showsHint() const { return shownIndex() < 0; }
    bool hasFocusFlag() const { return hasFocus_; }
    int optionCount() const { return static_cast<int>(labels_.size()); }
    // The chosen option's position among the options, from 1; 0 while the hint shows.
    int chosenPosition() const;
    // Chooses the option at `index` as the menu would (nothing when it is the chosen one).
    void chooseAt(int index);

    void openMenu();
    // The open menu, or none.
    FFDropDownMenu* menu() const { return menu_; }
    QSize sizeHint() const override;

protected:
    FFDropDownView(QStringList labels, FFDropDownOptions options, QWidget* parent);
    // Index of the controller's value among the options; -1 when it is none or not one of them.
    virtual int shownIndex() const = 0;
    virtual void choose(int index) = 0;
    // Redraws and tells assistive technology about the new value.
    void valueChanged();
    // Remembers the value shown at the start (what a first change replaces, for the text events).
    void noteShownValue();

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

    QStringList labels_;

private:
    void menuClosed();
    void applySize();
    // Tells assistive technology that the menu opened or closed.
    void announceExpansion();

    FFDropDownOptions options_;
    QString previousChosen_;
    bool hasFocus_ = false;
    bool hovered_ = false;
    QPointer<FFDropDownMenu> menu_;
};

// The open menu, a layer inside the window under the drop-down (above it when there is more
// room there), as wide as the drop-down and no taller than its entries and the window allow:
// a search field first when searchable, then a list of one 48-high entry per option, each a
// list item named by its label. Up and Down move through the entries (Down from the search
// field enters the list, typing in the list goes back to the search), Return chooses the
// highlighted entry (from the search field: the first one shown when none is highlighted),
// Esc or a tap outside closes it without a choice.
class FFDropDownMenu : public QFrame {
    Q_OBJECT
public:
    FFDropDownMenu(const QStringList& labels, int selected, const FFDropDownOptions& options,
                   QWidget* anchor);

    QLineEdit* searchField() const { return search_; }
    QListView* list() const { return list_; }
    // Labels of the entries shown under the current search text, in order.
    QStringList visibleLabels() const;
    // Where the entry shown at `visibleRow` is drawn, in the coordinates of list()->viewport().
    QRect entryRect(int visibleRow) const;
    // Chooses the option at `index` (among all options) as a click would.
    void clickEntry(int index);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void chosen(int index);
    void closed();

protected:
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void filter(const QString& text);
    void chooseRow(int visibleRow);
    bool listKey(QKeyEvent* event);
    bool searchKey(QKeyEvent* event);

    QStringList labels_;
    QColor fill_;
    int width_ = 0;
    QLineEdit* search_ = nullptr;
    QListView* list_ = nullptr;
    class QStringListModel* shown_ = nullptr;
    QList<int> shownOptions_; // the option index of each shown entry
};

template <typename T> class FlutterFlowDropDown : public FFDropDownView {
public:
    // The controller belongs to the page model and outlives the drop-down.
    FlutterFlowDropDown(FormFieldController<T>* controller, QList<T> options,
                        std::function<void(std::optional<T>)> onChanged, FFDropDownOptions look,
                        QWidget* parent = nullptr)
        : FFDropDownView(labelsOf(options), std::move(look), parent)
        , controller_(controller)
        , options_(std::move(options))
        , onChanged_(std::move(onChanged)) {
        // Every change of the value, by the menu or by code, reaches the change handler.
        listener_ = controller_->addListener([this] {
            if (onChanged_) {
                onChanged_(controller_->value());
            }
            valueChanged();
        });
        noteShownValue();
    }
    ~FlutterFlowDropDown() override {
        if (controller_) {
            controller_->removeListener(listener_);
        }
    }

protected:
    int shownIndex() const override {
        if (!controller_ || !controller_->value()) {
            return -1;
        }
        return static_cast<int>(options_.indexOf(*controller_->value()));
    }
    void choose(int index) override {
        if (controller_ && index >= 0 && index < options_.size()) {
            controller_->setValue(options_.at(index));
        }
    }

private:
    static QStringList labelsOf(const QList<T>& options) {
        QStringList labels;
        for (const T& option : options) {
            labels << ffOptionLabel(option);
        }
        return labels;
    }

    QPointer<FormFieldController<T>> controller_;
    QList<T> options_;
    std::function<void(std::optional<T>)> onChanged_;
    QMetaObject::Connection listener_;
};
