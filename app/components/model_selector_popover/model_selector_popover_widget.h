#pragma once
// The model picker of one platform slot, opened from a platform tile's "+" badge inside an
// anchored popover. It lists the catalogue entries it is given, the slot's current model first
// and highlighted, with a dot telling whether the model keeps no data (green) or may (error
// colour). A tap on a row stores the model in the slot, remembers the pick for the next start,
// runs the caller's callback and closes the popover with the model id as its answer.

#include "components/model_selector_popover/model_selector_popover_model.h"

#include <QPointer>
#include <QWidget>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

class QVBoxLayout;

class ModelSelectorPopoverWidget : public QWidget {
    Q_OBJECT
public:
    using OnModelSelected = std::function<QCoro::Task<>(QString modelId)>;

    static constexpr int kWidth = 280;
    static constexpr int kHeight = 360;
    static constexpr QRgb kZeroRetentionDot = 0xFF48D944;

    ModelSelectorPopoverWidget(std::vector<nlohmann::json> models, OnModelSelected onModelSelected,
                               QWidget* parent = nullptr);

    // The row order of the last redraw: model ids, the first row first.
    QStringList rowIds() const;
    // The id of the highlighted row; empty when none is (the slot's model is not offered).
    QString highlightedId() const { return highlightedId_; }
    // The accessible names of the rows (the models' names), in row order.
    QStringList rowNames() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Row {
        QString id;
        QString name;
    };
    // Rebuilds the rows from the entries and the app state.
    void refresh();
    QCoro::Task<> pick(QString modelId);

    std::shared_ptr<ModelSelectorPopoverModel> model_;
    std::vector<nlohmann::json> models_;
    OnModelSelected onModelSelected_;
    QVBoxLayout* rowsColumn_ = nullptr;
    QWidget* rowsHost_ = nullptr;
    std::vector<Row> rows_;
    QString highlightedId_;
    bool picked_ = false;
};
