/*
 * Runs a model's initState and dispose at most once each, sends updatePage through a stored
 * callback, and builds the holder widget that carries a handed-down model. wrapWithModel first
 * rewires the model, with a new update callback and no self-disposal, and only then builds or
 * attaches the child, so a child created under the holder can find the model.
 */
#include "flutter_flow/ui/flutter_flow_model.h"

#include <QVBoxLayout>

void FlutterFlowModel::init(QWidget* context) {
    if (!initialised_) {
        initState(context);
        // The flag is set only after initState returns.
        initialised_ = true;
    }
}

FlutterFlowModel& FlutterFlowModel::setOnUpdate(std::function<void()> callback) {
    // An empty callback becomes a no-op, so updatePage can call onUpdate_ without checking it.
    onUpdate_ = callback ? std::move(callback) : [] {};
    return *this;
}

void FlutterFlowModel::updatePage(const std::function<void()>& change) {
    if (change) {
        change();
    }
    onUpdate_();
}

void FlutterFlowModel::maybeDispose() {
    if (disposeOnWidgetDisposal) {
        disposeModel();
    }
}

void FlutterFlowModel::disposeModel() {
    if (!disposed_) {
        // The flag is set before dispose() runs, so a nested call back into disposeModel does
        // nothing.
        disposed_ = true;
        dispose();
    }
}

FlutterFlowModelHolder::FlutterFlowModelHolder(std::shared_ptr<FlutterFlowModel> model, QWidget* parent)
    : QWidget(parent)
    , model_(std::move(model)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void FlutterFlowModelHolder::setChild(QWidget* child) {
    if (child_ == child) {
        return;
    }
    // child_ is a QPointer, so a child already destroyed elsewhere reads as null here and the
    // delete does nothing.
    delete child_;
    child_ = child;
    if (child) {
        layout()->addWidget(child);
    }
}

namespace {

FlutterFlowModelHolder* makeHolder(const std::shared_ptr<FlutterFlowModel>& model,
                                   std::function<void()> updateCallback, QWidget* parent) {
    model->setOnUpdate(std::move(updateCallback));
    // The model's owner disposes it, not the view it is handed to.
    model->disposeOnWidgetDisposal = false;
    return new FlutterFlowModelHolder(model, parent);
}

} // namespace

FlutterFlowModelHolder* wrapWithModel(const std::shared_ptr<FlutterFlowModel>& model,
                                      const std::function<QWidget*(QWidget* holder)>& buildChild,
                                      std::function<void()> updateCallback, QWidget* parent) {
    FlutterFlowModelHolder* holder = makeHolder(model, std::move(updateCallback), parent);
    // With no build function the holder stays empty.
    if (buildChild) {
        holder->setChild(buildChild(holder));
    }
    return holder;
}

FlutterFlowModelHolder* wrapWithModel(const std::shared_ptr<FlutterFlowModel>& model, QWidget* child,
                                      std::function<void()> updateCallback, QWidget* parent) {
    FlutterFlowModelHolder* holder = makeHolder(model, std::move(updateCallback), parent);
    holder->setChild(child);
    return holder;
}
