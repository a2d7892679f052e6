#pragma once
// The two bottom sheets of the settings page's projects card: the fact sheet
// (FacteditsheetABottomWidget: add or edit one fact) and the rename sheet
// (ProjectnamesheetABottomWidget). Each saves on a tap of its green "Save" box and then closes
// with the answer true; Enter in the field saves nothing. A save the database refused shows a
// notice and keeps the sheet open with the typed text, so nothing typed is lost.

#include "components/button3/button3_widget.h"
#include "components/text_field2/text_field2_widget.h"
#include "flutter_flow/ui/flutter_flow_model.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

class FFLabel;
class FFTapArea;
class QVBoxLayout;

class FacteditsheetABottomModel : public FlutterFlowModel {
public:
    std::shared_ptr<TextField2Model> textFieldModel;
    std::shared_ptr<Button3Model> buttonModel;

protected:
    void initState(QWidget* context) override;
    void dispose() override;
};

class ProjectnamesheetABottomModel : public FlutterFlowModel {
public:
    std::shared_ptr<TextField3Model> textFieldModel;
    std::shared_ptr<Button4Model> buttonModel;

protected:
    void initState(QWidget* context) override;
    void dispose() override;
};

// What both sheets draw: a surface with rounded top corners holding a column.
class ProjectSheetSurface : public QWidget {
    Q_OBJECT
public:
    explicit ProjectSheetSurface(QWidget* parent = nullptr);
    QVBoxLayout* column() const { return column_; }
    // The green box in its tap area, at the column's end.
    FFTapArea* addSaveBox(QWidget* box);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* column_;
};

class FacteditsheetABottomWidget : public ProjectSheetSurface {
    Q_OBJECT
public:
    // factId 0 adds a new fact to the project.
    FacteditsheetABottomWidget(qint64 factId, qint64 projectId, const QString& initialText,
                               QWidget* parent = nullptr);
    ~FacteditsheetABottomWidget() override;
    FacteditsheetABottomModel& model() const { return *model_; }
    QCoro::Task<> save();
    FFTapArea* saveArea() const { return saveArea_; }

private:
    std::shared_ptr<FacteditsheetABottomModel> model_;
    qint64 factId_;
    qint64 projectId_;
    FFTapArea* saveArea_;
    bool saving_ = false;
};

class ProjectnamesheetABottomWidget : public ProjectSheetSurface {
    Q_OBJECT
public:
    ProjectnamesheetABottomWidget(qint64 projectId, const QString& currentName, QWidget* parent = nullptr);
    ~ProjectnamesheetABottomWidget() override;
    ProjectnamesheetABottomModel& model() const { return *model_; }
    QCoro::Task<> save();
    FFTapArea* saveArea() const { return saveArea_; }

private:
    std::shared_ptr<ProjectnamesheetABottomModel> model_;
    qint64 projectId_;
    FFTapArea* saveArea_;
    bool saving_ = false;
};
