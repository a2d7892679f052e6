/*
 * Builds the team-members dialog: a title, a wrapping hint, a scrollable TeamMemberList and a
 * Close button, drawn as a rounded panel. The Close face is a Button2Widget, built through
 * wrapWithModel with the dialog model's button model. It sits in a tap area that closes the
 * enclosing layer. A mouse press that reaches the dialog itself clears keyboard focus before the
 * base handling runs.
 */
#include "components/dialog_named_revokememberdialog/dialog_named_revokememberdialog_widget.h"

#include "custom_code/widgets/team_member_list.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_layer.h"
#include "flutter_flow/ui/ff_scroll_area.h"
#include "flutter_flow/ui/ff_tap_area.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

FFLabelBoxLook outlineLook() {
    FFLabelBoxLook look;
    // Transparent fill, so only the border and the label show against the dialog.
    look.fill = fixedColor(Qt::transparent);
    look.labelColor = [](const FlutterFlowTheme& t) { return t.primaryText(); };
    look.textStyle = [](const FlutterFlowTheme& t) { return t.labelLarge(); };
    look.borderColor = [](const FlutterFlowTheme& t) { return t.secondaryText(); };
    look.radius = 8;
    look.padding = EdgeInsets::symmetric(18, 8);
    return look;
}

} // namespace

Button2Widget::Button2Widget(QWidget* parent)
    : FFLabelBox(QStringLiteral("Close"), outlineLook(), parent) {
    // Button2's model is created with the widget, as in the other components.
    model_ = createModel<Button2Model>(this);
}

DialogNamedRevokememberdialogWidget::DialogNamedRevokememberdialogWidget(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("revokeMemberDialog"));
    model_ = createModel<DialogNamedRevokememberdialogModel>(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(6);

    auto* title = new FFLabel([](const FlutterFlowTheme& t) { return t.headlineSmall(); });
    title->setTextId(QStringLiteral("q13lkwnu"));
    column->addWidget(title);
    auto* hint = new FFLabel([](const FlutterFlowTheme& t) { return t.bodyMedium(); },
                             [](const FlutterFlowTheme& t) { return t.secondaryText(); });
    hint->setTextId(QStringLiteral("icjnjsox"));
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addSpacing(10);

    auto* scroll = new FFScrollArea();
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area, its viewport and the holder stay unfilled, so the dialog's painted panel
    // shows behind the list.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* holder = new QWidget();
    auto* holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    list_ = new TeamMemberList();
    holderColumn->addWidget(list_);
    // The stretch under the list keeps a short list at the top of the scroll area.
    holderColumn->addStretch(1);
    scroll->setWidget(holder);
    scroll->viewport()->setAutoFillBackground(false);
    holder->setAutoFillBackground(false);
    // The scroll area takes all the extra height, leaving the title, hint and actions at their
    // natural size.
    column->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    QWidget* face = wrapWithModel(
        model_->buttonModel, [](QWidget* h) -> QWidget* { return new Button2Widget(h); }, [] {});
    auto* close = new FFTapArea(face);
    close->setObjectName(QStringLiteral("closeMembers"));
    close->setName(QStringLiteral("Close"));
    close->setOnTap([this] { FFLayer::closeOf(this); });
    actions->addWidget(close);
    column->addLayout(actions);
    // Minimum size so the list has room even when the dialog's layer is small.
    setMinimumSize(540, 460);
}

DialogNamedRevokememberdialogWidget::~DialogNamedRevokememberdialogWidget() {
    model_->maybeDispose();
}

void DialogNamedRevokememberdialogWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 16, 16);
    painter.fillPath(path, FlutterFlowTheme::of()->secondaryBackground());
}

void DialogNamedRevokememberdialogWidget::mousePressEvent(QMouseEvent* event) {
    // A tap on the dialog outside a field takes the keyboard focus away.
    if (QWidget* focused = focusWidget()) {
        focused->clearFocus();
    }
    // Passed on to the base handler after focus is cleared, so normal press handling still
    // happens.
    QWidget::mousePressEvent(event);
}
