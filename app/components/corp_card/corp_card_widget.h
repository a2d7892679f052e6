#pragma once
// The corporate plan cards of the payment page: the Team card with its tier drop-down
// (CorpCardWidget) and a card for one fixed plan (CorpCardFULLWidget). The page wraps each in a
// tap area that opens the onboarding with the card's plan.

#include "custom_code/functions/corporate_plans.h"
#include "flutter_flow/form_field_controller.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_panel.h"
#include "flutter_flow/ui/flutter_flow_model.h"

#include <QPointer>

#include <functional>

template <typename T> class FlutterFlowDropDown;

// The Team tiers: indexes into the catalogue's first three plans.
enum class TeamTier { twoToFive = 0, sixToTen = 1, elevenToFifteen = 2 };
solvane::CorporatePlan teamPlanOf(TeamTier tier);

class CorpCardModel : public FlutterFlowModel {
public:
    TeamTier selectedTier = TeamTier::twoToFive;
    // The drop-down's value: the tier's index, so a language change keeps the choice.
    std::unique_ptr<FormFieldController<int>> selectedTierController;

protected:
    void initState(QWidget*) override {
        selectedTierController = std::make_unique<FormFieldController<int>>(static_cast<int>(selectedTier));
    }
    void dispose() override { selectedTierController.reset(); }
};

class CorpCardWidget : public FFPanel {
    Q_OBJECT
public:
    CorpCardWidget(QString title, std::function<void(TeamTier)> onTierChanged, QWidget* parent = nullptr);
    CorpCardModel& model() const { return *model_; }
    FlutterFlowDropDown<int>* tierDropDown() const { return dropDown_; }
    QString priceText() const;

private:
    void applyTier(TeamTier tier);

    std::shared_ptr<CorpCardModel> model_;
    std::function<void(TeamTier)> onTierChanged_;
    FlutterFlowDropDown<int>* dropDown_;
    FFLabel* price_;
};

class CorpCardFULLModel : public FlutterFlowModel {};

class CorpCardFULLWidget : public FFPanel {
    Q_OBJECT
public:
    CorpCardFULLWidget(QString planName, QString usersRange, QString priceLabel, QWidget* parent = nullptr);

private:
    std::shared_ptr<CorpCardFULLModel> model_;
};
