#include "flutter_flow/ui/flutter_flow_model.h"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

struct Counts {
    int initStates = 0;
    int disposes = 0;
    int destroyed = 0;
};

class RowModel : public FlutterFlowModel {
public:
    explicit RowModel(Counts* counts)
        : counts_(counts) {}
    ~RowModel() override { ++counts_->destroyed; }

protected:
    void initState(QWidget*) override { ++counts_->initStates; }
    void dispose() override { ++counts_->disposes; }

private:
    Counts* counts_;
};

// A component whose constructor takes its model like the screens do.
class RowWidget : public QLabel {
public:
    RowWidget(Counts* counts, QWidget* parent)
        : QLabel(parent) {
        model = createModel<RowModel>(this, [counts] { return std::make_shared<RowModel>(counts); });
    }
    ~RowWidget() override { model->maybeDispose(); }
    std::shared_ptr<RowModel> model;
};

void endFrame() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

TEST(FlutterFlowModel, HandedDownModelIsFoundAndNotDisposedByTheChild) {
    Counts counts;
    QWidget page;
    auto model = std::make_shared<RowModel>(&counts);
    model->init(&page);
    int redraws = 0;
    RowWidget* row = nullptr;
    FlutterFlowModelHolder* holder = wrapWithModel(
        model,
        [&](QWidget* h) {
            row = new RowWidget(&counts, h);
            return row;
        },
        [&] { ++redraws; }, &page);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->model, model) << "the handed-down instance";
    EXPECT_EQ(counts.initStates, 1) << "no second initState";
    EXPECT_FALSE(model->disposeOnWidgetDisposal);

    std::vector<std::string> order;
    model->setOnUpdate([&] { order.push_back("update"); });
    model->updatePage([&] { order.push_back("change"); });
    EXPECT_EQ(order, (std::vector<std::string>{"change", "update"}));

    delete holder; // the row goes away: maybeDispose does nothing for a handed-down model
    EXPECT_EQ(counts.disposes, 0);
    model->disposeModel();
    model->disposeModel();
    EXPECT_EQ(counts.disposes, 1) << "dispose runs once";
}

TEST(FlutterFlowModel, OwnModelIsBuiltInitialisedOnceAndDisposedWithItsView) {
    Counts counts;
    {
        QWidget page;
        auto* row = new RowWidget(&counts, &page);
        EXPECT_EQ(counts.initStates, 1);
        EXPECT_TRUE(row->model->disposeOnWidgetDisposal);
        row->model->init(&page);
        EXPECT_EQ(counts.initStates, 1);
        row->model->updatePage({}); // no update callback set: does nothing
    }
    EXPECT_EQ(counts.disposes, 1);
    EXPECT_EQ(counts.destroyed, 1);
}

TEST(FlutterFlowDynamicModels, KeepsModelsOfAskedKeysAndDestroysTheRest) {
    Counts counts;
    FlutterFlowDynamicModels<RowModel> models([&] { return std::make_shared<RowModel>(&counts); });

    // Frame 1: keys a and b; the same key twice gives the same model and keeps the later index.
    std::weak_ptr<RowModel> a = models.getModel(QStringLiteral("a"), 0);
    std::weak_ptr<RowModel> b = models.getModel(QStringLiteral("b"), 1);
    EXPECT_EQ(models.getModel(QStringLiteral("a"), 2), a.lock());
    EXPECT_EQ(models.getIndex(QStringLiteral("a")), 2);
    endFrame();
    EXPECT_EQ(models.size(), 2);

    // Frame 2: b is not asked for: after the frame it is disposed and destroyed, even though
    // it was handed down to a row (flag cleared).
    b.lock()->disposeOnWidgetDisposal = false;
    models.getModel(QStringLiteral("a"), 0);
    EXPECT_FALSE(b.expired()) << "nothing happens before the frame ends";
    endFrame();
    EXPECT_TRUE(b.expired());
    EXPECT_EQ(counts.disposes, 1);
    EXPECT_EQ(counts.destroyed, 1);
    EXPECT_FALSE(models.getIndex(QStringLiteral("b")).has_value());

    // A key that comes back gets a new model.
    models.getModel(QStringLiteral("a"), 0);
    auto bAgain = models.getModel(QStringLiteral("b"), 1);
    EXPECT_EQ(counts.destroyed, 1);
    endFrame();
    EXPECT_EQ(models.size(), 2);

    // A frame without any request changes nothing.
    endFrame();
    EXPECT_EQ(models.size(), 2);

    bAgain.reset();
    models.dispose();
    EXPECT_TRUE(a.expired());
    EXPECT_EQ(counts.disposes, 3);
    EXPECT_EQ(counts.destroyed, 3);
}

TEST(FlutterFlowDynamicModels, PendingCleanUpIsDroppedWithTheCollection) {
    Counts counts;
    {
        FlutterFlowDynamicModels<RowModel> models([&] { return std::make_shared<RowModel>(&counts); });
        models.getModel(QStringLiteral("x"), 0);
    }
    endFrame(); // must not touch the destroyed collection
    EXPECT_EQ(counts.disposes, 1);
    EXPECT_EQ(counts.destroyed, 1);
}
