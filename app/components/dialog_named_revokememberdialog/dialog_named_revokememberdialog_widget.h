#pragma once
// The members dialog of the settings page's plan section: its title and hint, the company's
// members (TeamMemberList) in a scrolling area, and "Close". Button2Widget is its outline
// "Close" face.

#include "flutter_flow/ui/ff_label_box.h"
#include "flutter_flow/ui/flutter_flow_model.h"

#include <QWidget>

#include <memory>

class TeamMemberList;

class Button2Model : public FlutterFlowModel {};

// An outline button face: transparent fill, a 1-pixel border, rounded corners and the single
// line "Close". No tap handling of its own.
class Button2Widget : public FFLabelBox {
    Q_OBJECT
public:
    explicit Button2Widget(QWidget* parent = nullptr);

private:
    std::shared_ptr<Button2Model> model_;
};

class DialogNamedRevokememberdialogModel : public FlutterFlowModel {
public:
    std::shared_ptr<Button2Model> buttonModel;

protected:
    void initState(QWidget*) override { buttonModel = std::make_shared<Button2Model>(); }
};

class DialogNamedRevokememberdialogWidget : public QWidget {
    Q_OBJECT
public:
    explicit DialogNamedRevokememberdialogWidget(QWidget* parent = nullptr);
    ~DialogNamedRevokememberdialogWidget() override;

    TeamMemberList* memberList() const { return list_; }
    QSize sizeHint() const override { return {560, 460}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::shared_ptr<DialogNamedRevokememberdialogModel> model_;
    TeamMemberList* list_;
};
