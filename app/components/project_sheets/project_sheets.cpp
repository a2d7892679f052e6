/*
 * Builds two bottom sheets on a shared surface: one edits a project fact and the other renames a
 * project. ProjectSheetSurface supplies the column, the page-coloured background with rounded top
 * corners and a minimum height of 200. Its addSaveBox wraps a button in a tap area named "Save"
 * and aligns it to the trailing edge. Each sheet builds its field and button through wrapWithModel
 * from models made in initState and wires Save to save(). save() reads the text through the
 * model's controller and awaits the database call. It then either shows a notice and stays open or
 * closes its layer with true.
 */
#include "components/project_sheets/project_sheets.h"

#include "auth/notice_sink.h"
#include "custom_code/actions/project_actions.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_layer.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/ff_text_field.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr char32_t kPencilIcon = 0xe3c9; // "edit"

// When no notice sink is installed, the message is dropped.
void showSheetNotice(const QString& text) {
    if (solvane::NoticeSink* sink = solvane::noticeSink()) {
        sink->showNotice(text);
    }
}

// A controller that was never set or whose editor is gone yields an empty string, and that string
// is passed on as the text.
QString typed(const QPointer<QLineEdit>& controller) {
    return controller ? controller->text() : QString();
}

// The short rounded bar at the top of the fact sheet.
class SheetHandle : public QWidget {
public:
    SheetHandle() { setFixedSize(48, 4); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(FlutterFlowTheme::of()->accent3());
        painter.drawRoundedRect(QRectF(rect()), 2, 2);
    }
};

FFLabel* sheetTitle(const QString& textId) {
    auto* title = new FFLabel([](const FlutterFlowTheme& t) { return t.titleMedium(); });
    title->setTextId(textId);
    return title;
}

} // namespace

void FacteditsheetABottomModel::initState(QWidget* context) {
    Q_UNUSED(context);
    textFieldModel = std::make_shared<TextField2Model>();
    buttonModel = std::make_shared<Button3Model>();
}

// Releases the two child models that initState created.
void FacteditsheetABottomModel::dispose() {
    textFieldModel->disposeModel();
    buttonModel->disposeModel();
}

void ProjectnamesheetABottomModel::initState(QWidget* context) {
    Q_UNUSED(context);
    textFieldModel = std::make_shared<TextField3Model>();
    buttonModel = std::make_shared<Button4Model>();
}

void ProjectnamesheetABottomModel::dispose() {
    textFieldModel->disposeModel();
    buttonModel->disposeModel();
}

ProjectSheetSurface::ProjectSheetSurface(QWidget* parent)
    : QWidget(parent) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(24, 12, 24, 24);
    column_->setSpacing(16);
}

FFTapArea* ProjectSheetSurface::addSaveBox(QWidget* box) {
    auto* area = new FFTapArea(box);
    area->setName(QStringLiteral("Save"));
    area->setObjectName(QStringLiteral("sheetSave"));
    // AlignTrailing puts Save on the right in left-to-right layouts and on the left in
    // right-to-left ones.
    column_->addWidget(area, 0, Qt::AlignTrailing);
    return area;
}

QSize ProjectSheetSurface::sizeHint() const {
    // Keeps the natural width but is at least 200 px tall; for example, content hinting 150 gives
    // 200, while 260 stays 260.
    return {QWidget::sizeHint().width(), qMax(200, QWidget::sizeHint().height())};
}

void ProjectSheetSurface::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    QPainterPath path;
    constexpr double radius = 16;
    // The path starts at the bottom-left corner, goes up, crosses the top with 16 px quadratic
    // corners and comes down to the bottom-right. closeSubpath adds the straight bottom edge, so
    // only the top corners are rounded.
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + radius);
    path.quadTo(r.left(), r.top(), r.left() + radius, r.top());
    path.lineTo(r.right() - radius, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + radius);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    // The page colour, so the fact field (filled with the secondary background) stands out on it.
    painter.fillPath(path, FlutterFlowTheme::of()->primaryBackground());
}

FacteditsheetABottomWidget::FacteditsheetABottomWidget(qint64 factId, qint64 projectId,
                                                       const QString& initialText, QWidget* parent)
    : ProjectSheetSurface(parent)
    , factId_(factId)
    , projectId_(projectId) {
    model_ = createModel<FacteditsheetABottomModel>(this);
    column()->addWidget(new SheetHandle, 0, Qt::AlignHCenter);
    // The title is kept in a variable so the field below can be named by it.
    FFLabel* title = sheetTitle(QStringLiteral("0h2cn48s"));
    column()->addWidget(title);
    const FFLocalizations texts = FFLocalizations::of();
    column()->addWidget(wrapWithModel(
        model_->textFieldModel,
        [&](QWidget* holder) -> QWidget* {
            auto* field = new TextField2Widget(texts.getText(QStringLiteral("gik8hdf5")), initialText,
                                               texts.getText(QStringLiteral("p1wc2rk8")), holder);
            // The editor's object name is the same key as its label.
            field->field()->lineEdit()->setObjectName(QStringLiteral("gik8hdf5"));
            // The sheet's title over its one field names it.
            field->field()->setNamedBy(title);
            return field;
        },
        [] {}));
    // The tap handler checks this pointer before calling save, so it does nothing once the sheet
    // has been destroyed.
    QPointer<FacteditsheetABottomWidget> self(this);
    saveArea_ = addSaveBox(wrapWithModel(
        model_->buttonModel,
        [](QWidget* holder) -> QWidget* {
            return new Button3Widget(QStringLiteral("Save"), QStringLiteral("primary"),
                                     QStringLiteral("large"), holder);
        },
        [] {}));
    saveArea_->setOnTapAsync([self]() -> QCoro::Task<> {
        if (self) {
            co_await self->save();
        }
    });
}

FacteditsheetABottomWidget::~FacteditsheetABottomWidget() {
    model_->maybeDispose();
}

QCoro::Task<> FacteditsheetABottomWidget::save() {
    if (saving_) {
        co_return; // one save at a time, so a double tap adds the fact once
    }
    saving_ = true;
    // The sheet may be destroyed while saveProjectFact is awaited. No member is touched after the
    // await until self has been checked.
    QPointer<FacteditsheetABottomWidget> self(this);
    const QString text = typed(model_->textFieldModel->textController);
    const bool stored = co_await saveProjectFact(factId_, projectId_, text);
    if (!self) {
        co_return;
    }
    // The flag is cleared before the result is examined. After a failure the sheet stays open with
    // the typed text, and Save can be tapped again.
    saving_ = false;
    if (!stored) {
        showSheetNotice(QStringLiteral("Couldn't save the fact. Please try again."));
        co_return;
    }
    // The layer is closed with true only after the fact was stored.
    FFLayer::closeOf(this, true);
}

ProjectnamesheetABottomWidget::ProjectnamesheetABottomWidget(qint64 projectId, const QString& currentName,
                                                             QWidget* parent)
    : ProjectSheetSurface(parent)
    , projectId_(projectId) {
    model_ = createModel<ProjectnamesheetABottomModel>(this);
    // This sheet has no handle bar; its title is the first row.
    column()->addWidget(sheetTitle(QStringLiteral("qq4pyyef")));
    column()->addWidget(wrapWithModel(
        model_->textFieldModel,
        [&](QWidget* holder) -> QWidget* {
            // The rename field carries the pencil icon and the outlined variant, and unlike the
            // fact field it is not named by the title.
            auto* field = new TextField3Widget(FFIcon{FFIconData{kPencilIcon}, 20, std::nullopt}, QString(),
                                               currentName, QStringLiteral("outlined"), holder);
            field->field()->lineEdit()->setObjectName(QStringLiteral("projectName"));
            return field;
        },
        [] {}));
    QPointer<ProjectnamesheetABottomWidget> self(this);
    saveArea_ = addSaveBox(wrapWithModel(
        model_->buttonModel,
        [](QWidget* holder) -> QWidget* {
            return new Button4Widget(QStringLiteral("Save"), QStringLiteral("primary"),
                                     QStringLiteral("large"), holder);
        },
        [] {}));
    saveArea_->setOnTapAsync([self]() -> QCoro::Task<> {
        if (self) {
            co_await self->save();
        }
    });
}

ProjectnamesheetABottomWidget::~ProjectnamesheetABottomWidget() {
    model_->maybeDispose();
}

QCoro::Task<> ProjectnamesheetABottomWidget::save() {
    if (saving_) {
        co_return;
    }
    saving_ = true;
    // As in the fact sheet, nothing is touched after renameProject returns until self has been
    // checked.
    QPointer<ProjectnamesheetABottomWidget> self(this);
    const QString name = typed(model_->textFieldModel->textController);
    const bool stored = co_await renameProject(projectId_, name);
    if (!self) {
        co_return;
    }
    // The flag is cleared before the result is examined, so a refused rename leaves the sheet open
    // with the typed name and Save usable again.
    saving_ = false;
    if (!stored) {
        showSheetNotice(QStringLiteral("Couldn't rename the project. Please try again."));
        co_return;
    }
    // The layer is closed with true only after the rename was stored.
    FFLayer::closeOf(this, true);
}
