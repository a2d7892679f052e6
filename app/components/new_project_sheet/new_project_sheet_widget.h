#pragma once
// The New project sheet: a name field and "Save", shown as a modal bottom sheet from the
// workspace's projects panel. Save stores the project in the local database and closes the
// sheet; a tap outside or Esc closes it without saving. When the database refuses the project
// the sheet stays open with the name still typed and a notice says it was not saved.

#include "components/new_project_sheet/new_project_sheet_model.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

class FFTapArea;
class TextField4Widget;

class NewProjectSheetWidget : public QWidget {
    Q_OBJECT
public:
    explicit NewProjectSheetWidget(QWidget* parent = nullptr);
    ~NewProjectSheetWidget() override;

    const std::shared_ptr<NewProjectSheetModel>& model() const { return model_; }
    TextField4Widget* nameField() const { return nameField_; }
    FFTapArea* saveButton() const { return saveArea_; }

    // What a tap on "Save" runs. A tap while a save is still running is ignored.
    QCoro::Task<> save();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<NewProjectSheetModel> model_;
    TextField4Widget* nameField_ = nullptr;
    FFTapArea* saveArea_ = nullptr;
    bool saving_ = false;
};

// Opens the sheet over the window of `context` and finishes when it has closed (saved or not);
// the opener then reloads its project list. True when a project was stored.
QCoro::Task<bool> showNewProjectSheet(QWidget* context);
