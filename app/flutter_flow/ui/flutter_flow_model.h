#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Base of every page and component model: the state of a view that outlives its rebuilds.
// Models are held by shared pointers: the page's state owns its page model, a page model
// owns the component models its initState creates, and a component view only borrows a
// model handed down to it.
class FlutterFlowModel {
public:
    virtual ~FlutterFlowModel() = default;

    // The first call runs initState with the context; later calls do nothing.
    void init(QWidget* context);
    bool initialised() const { return initialised_; }

    // Stores the callback that updatePage runs (for a handed-down model: a redraw of its parent).
    FlutterFlowModel& setOnUpdate(std::function<void()> callback);
    // Runs the change, then the update callback.
    void updatePage(const std::function<void()>& change);

    // Disposes the model only when its own view owns it (not when it was handed down).
    void maybeDispose();
    // Runs dispose() once; later calls do nothing.
    void disposeModel();
    bool disposed() const { return disposed_; }

    bool disposeOnWidgetDisposal = true;

protected:
    // Creates child models, controllers and focus nodes; runs once.
    virtual void initState(QWidget* context) { Q_UNUSED(context); }
    // Releases what initState created, child models included.
    virtual void dispose() {}

private:
    bool initialised_ = false;
    bool disposed_ = false;
    std::function<void()> onUpdate_ = [] {};
};

// The holder that provides a handed-down model to the subtree of its child.
class FlutterFlowModelHolder : public QWidget {
    Q_OBJECT

public:
    FlutterFlowModelHolder(std::shared_ptr<FlutterFlowModel> model, QWidget* parent = nullptr);
    const std::shared_ptr<FlutterFlowModel>& model() const { return model_; }
    // Puts the child inside the holder, filling it.
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }

private:
    std::shared_ptr<FlutterFlowModel> model_;
    QPointer<QWidget> child_;
};

// The nearest holder of a model of type T above (or at) the context; none when there is none.
template <typename T> std::shared_ptr<T> findHandedDownModel(QWidget* context) {
    for (QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* holder = qobject_cast<FlutterFlowModelHolder*>(w)) {
            if (auto typed = std::dynamic_pointer_cast<T>(holder->model())) {
                return typed;
            }
        }
    }
    return nullptr;
}

// The model a view starts with: the one handed down to it with wrapWithModel, else a new one
// from the builder; initialised once either way.
template <typename T>
std::shared_ptr<T> createModel(QWidget* context, const std::function<std::shared_ptr<T>()>& builder) {
    std::shared_ptr<T> model = findHandedDownModel<T>(context);
    if (!model) {
        model = builder();
    }
    model->init(context);
    return model;
}

template <typename T> std::shared_ptr<T> createModel(QWidget* context) {
    return createModel<T>(context, [] { return std::make_shared<T>(); });
}

// Hands a model down to a child component: the model's update callback becomes the given one
// (a redraw of the parent), its own view no longer disposes it, and the returned holder shows
// the child. The build function receives the holder as the parent of the child it creates,
// so the child's createModel finds the model already in its constructor.
FlutterFlowModelHolder* wrapWithModel(const std::shared_ptr<FlutterFlowModel>& model,
                                      const std::function<QWidget*(QWidget* holder)>& buildChild,
                                      std::function<void()> updateCallback, QWidget* parent = nullptr);
FlutterFlowModelHolder* wrapWithModel(const std::shared_ptr<FlutterFlowModel>& model, QWidget* child,
                                      std::function<void()> updateCallback, QWidget* parent = nullptr);

// One model per item of a list rebuilt from data. After each cycle in which models were asked
// for (the cycle ends when control returns to the event loop, after the frame), the models of
// keys not asked for are disposed and released.
template <typename T> class FlutterFlowDynamicModels {
public:
    explicit FlutterFlowDynamicModels(std::function<std::shared_ptr<T>()> builder)
        : builder_(std::move(builder)) {}
    ~FlutterFlowDynamicModels() { dispose(); }
    FlutterFlowDynamicModels(const FlutterFlowDynamicModels&) = delete;
    FlutterFlowDynamicModels& operator=(const FlutterFlowDynamicModels&) = delete;

    std::shared_ptr<T> getModel(const QString& uniqueKey, int index) {
        updateActiveKeys(uniqueKey);
        indexes_[uniqueKey] = index;
        for (auto& entry : models_) {
            if (entry.first == uniqueKey) {
                return entry.second;
            }
        }
        std::shared_ptr<T> model = builder_();
        models_.emplace_back(uniqueKey, model);
        return model;
    }

    // Disposes every held model, whatever its flag, and releases them.
    void dispose() {
        auto held = std::move(models_);
        models_.clear();
        indexes_.clear();
        activeKeys_.reset();
        for (auto& entry : held) {
            entry.second->disposeModel();
        }
    }

    std::optional<int> getIndex(const QString& uniqueKey) const {
        const auto it = indexes_.constFind(uniqueKey);
        if (it == indexes_.constEnd()) {
            return std::nullopt;
        }
        return *it;
    }
    std::vector<std::shared_ptr<T>> models() const {
        std::vector<std::shared_ptr<T>> list;
        for (const auto& entry : models_) {
            list.push_back(entry.second);
        }
        return list;
    }
    int size() const { return static_cast<int>(models_.size()); }

private:
    void updateActiveKeys(const QString& uniqueKey) {
        if (!activeKeys_) {
            activeKeys_.emplace();
            // Runs once control is back in the event loop, after the current frame.
            QMetaObject::invokeMethod(
                &guard_, [this] { cleanUp(); }, Qt::QueuedConnection);
        }
        activeKeys_->insert(uniqueKey);
    }

    void cleanUp() {
        if (!activeKeys_) {
            return;
        }
        const QSet<QString> active = std::move(*activeKeys_);
        activeKeys_.reset();
        for (auto it = indexes_.begin(); it != indexes_.end();) {
            it = active.contains(it.key()) ? std::next(it) : indexes_.erase(it);
        }
        std::vector<std::shared_ptr<T>> dropped;
        for (auto it = models_.begin(); it != models_.end();) {
            if (active.contains(it->first)) {
                ++it;
            } else {
                dropped.push_back(std::move(it->second));
                it = models_.erase(it);
            }
        }
        // The collection owns its item models: a dropped one is disposed and released even
        // when it was handed down to a row.
        for (auto& model : dropped) {
            model->disposeModel();
        }
    }

    std::function<std::shared_ptr<T>()> builder_;
    std::vector<std::pair<QString, std::shared_ptr<T>>> models_; // insertion order
    QMap<QString, int> indexes_;
    std::optional<QSet<QString>> activeKeys_;
    QObject guard_; // cancels a pending clean-up when the collection goes away
};
