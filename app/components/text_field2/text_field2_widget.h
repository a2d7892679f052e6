#pragma once
// The one-line fields of the project sheets. TextField2Widget: hint, first text and look
// ("filled", also for an empty variant; "ghost"; anything else outlined). TextField3Widget: the
// same box with a leading icon, a thin frame and the hint "Project name".

#include "flutter_flow/ui/flutter_flow_model.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <memory>

class FFTextField;

// The field's text and focus live in its line edit; the model points at it so the sheet reads
// what was typed.
class TextField2Model : public FlutterFlowModel {
public:
    QPointer<QLineEdit> textController;
};
class TextField3Model : public TextField2Model {};

class TextField2Widget : public QWidget {
    Q_OBJECT
public:
    TextField2Widget(const QString& hint, const QString& initialText, const QString& variant,
                     QWidget* parent = nullptr);
    ~TextField2Widget() override;
    FFTextField* field() const { return field_; }

protected:
    TextField2Widget(std::shared_ptr<TextField2Model> model, const QString& hint, const QString& initialText,
                     FFIcon* leadingIcon, QWidget* parent);

private:
    std::shared_ptr<TextField2Model> model_;
    FFTextField* field_;
};

class TextField3Widget : public TextField2Widget {
    Q_OBJECT
public:
    // `label` and `variant` are accepted as the sheet passes them; the hint is always
    // "Project name" and the box is outlined.
    TextField3Widget(FFIcon leadingIcon, const QString& label, const QString& initialText,
                     const QString& variant, QWidget* parent = nullptr);
};
