#pragma once
// The parts of the corporate onboarding page: a node of its step bar, a feature line of the
// plan step, and the management key input of the key step.

#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/flutter_flow_model.h"

#include <QLineEdit>
#include <QPointer>

class FFTextField;

// The look of the onboarding's text fields on its cards: the page's colour inside an outline,
// so a field stands out from the card around it.
void styleOnCard(FFTextField* field);

class StepNodeModel : public FlutterFlowModel {};

// A round badge (check mark when done, else the step number; green, blue or grey) above the
// step's label.
class StepNodeWidget : public QWidget {
    Q_OBJECT
public:
    // The badge's diameter; the step bar's connecting lines run level with its centre.
    static constexpr int kBadgeSize = 36;

    StepNodeWidget(QString labelTextId, int stepIndex, int currentStep, QWidget* parent = nullptr);
    QWidget* badge() const;
    void setCurrentStep(int currentStep);
    int stepIndex() const { return stepIndex_; }
    // The badge's colour now (done green, current blue, ahead grey).
    QColor badgeColor() const;
    bool showsCheckMark() const { return stepIndex_ < currentStep_; }

private:
    class Badge;
    std::shared_ptr<StepNodeModel> model_;
    int stepIndex_;
    int currentStep_;
    Badge* badge_;
    FFLabel* label_;
};

class FeatureItemModel : public FlutterFlowModel {};

// An accent-coloured check circle followed by the feature's text.
class FeatureItemWidget : public QWidget {
    Q_OBJECT
public:
    explicit FeatureItemWidget(QString labelTextId, QWidget* parent = nullptr);

private:
    std::shared_ptr<FeatureItemModel> model_;
};

class ApiInputModel : public FlutterFlowModel {
public:
    // The key field's editor; its text lives as long as the page.
    QPointer<QLineEdit> textController;
    bool passwordVisibility = false;

protected:
    void dispose() override { textController.clear(); }
};

// The management key field: a label above a one-line field that hides the key, with an eye
// toggle that Tab skips.
class ApiInputWidget : public QWidget {
    Q_OBJECT
public:
    ApiInputWidget(QString labelTextId, QString hintTextId, QWidget* parent = nullptr);
    ApiInputModel& model() const { return *model_; }
    FFTextField* field() const { return field_; }

private:
    std::shared_ptr<ApiInputModel> model_;
    FFTextField* field_;
};
