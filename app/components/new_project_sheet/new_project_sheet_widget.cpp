/*
 * Builds the New project sheet as a column holding a decorative handle, the name field and a Save
 * tap area, and paints its top-rounded background. save() passes the typed name to
 * createProjectWithOutcome. On failure it keeps the sheet open and shows a notice; otherwise it
 * closes its layer with whether a project was created, and showNewProjectSheet returns that answer
 * to the opener. The field label and the Save name follow language changes. The saving_ flag stays
 * set across the awaited call, so taps during it do nothing.
 */
#include "components/new_project_sheet/new_project_sheet_widget.h"

#include "auth/notice_sink.h"
#include "components/button5/button5_widget.h"
#include "components/text_field4/text_field4_widget.h"
#include "custom_code/actions/project_actions.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_bottom_sheet.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/ff_text_field.h"

#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr QRgb kHandleBlue = 0xFF4791EC;
// Each id is both a translation key and an object name: kNameId names the editor and kSaveId the
// Save area.
const QString kNameId = QStringLiteral("97jz1en2");
const QString kSaveId = QStringLiteral("i7jzxg1k");

// The handle bar: for looks only, the sheet cannot be dragged.
class HandleBar : public QWidget {
public:
    explicit HandleBar(QWidget* parent = nullptr)
        : QWidget(parent) {
        setFixedSize(40, 5);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(kHandleBlue));
        // The radius is half the height, so the 5 px bar gets 2.5 px corners and both ends come
        // out fully round.
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
};

// The sheet's title is the Arabic text when the current language code is "ar" and the English one
// for every other language.
QString sheetTitle() {
    return FFLocalizations::currentLocale().languageCode == QLatin1String("ar")
               ? QStringLiteral("مشروع جديد")
               : QStringLiteral("New project");
}

} // namespace

NewProjectSheetWidget::NewProjectSheetWidget(QWidget* parent)
    : QWidget(parent)
    , model_(createModel<NewProjectSheetModel>(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 12, 24, 24);
    column->setSpacing(16);
    column->addWidget(new HandleBar(this), 0, Qt::AlignHCenter);

    // The builder assigns nameField_ as it runs. The next lines dereference nameField_, so they
    // rely on wrapWithModel having called the builder before it returns.
    column->addWidget(wrapWithModel(
        model_->textFieldModel,
        [this](QWidget* holder) {
            nameField_ = new TextField4Widget(FFLocalizations::of().getText(kNameId), QString(),
                                              QStringLiteral("filled"), holder);
            return nameField_;
        },
        [] {}, this));
    nameField_->field()->lineEdit()->setObjectName(kNameId);
    // The filled look fills the box with the secondary background, the colour of the sheet
    // itself: the box would vanish once the field lost the focus. The page's colour keeps it
    // visible.
    nameField_->field()->setFillColor([](const FlutterFlowTheme& t) { return t.primaryBackground(); });

    auto* button = wrapWithModel(
        model_->buttonModel,
        [](QWidget* holder) {
            return new Button5Widget(QStringLiteral("primary"), QStringLiteral("large"), holder);
        },
        [] {});
    saveArea_ = new FFTapArea(button);
    saveArea_->setObjectName(kSaveId);
    // The handler captures a QPointer rather than this and checks it before calling save, so a tap
    // does nothing once the sheet has been destroyed.
    QPointer<NewProjectSheetWidget> self(this);
    saveArea_->setOnTapAsync([self]() -> QCoro::Task<> {
        if (self) {
            co_await self->save();
        }
    });
    column->addWidget(saveArea_);

    // The field label and the tap area's accessible name are re-read from their keys on each
    // language change.
    solvane::onLanguageChange(this, [this] {
        const FFLocalizations texts = FFLocalizations::of();
        nameField_->setLabel(texts.getText(kNameId));
        saveArea_->setName(texts.getText(kSaveId));
    });
}

NewProjectSheetWidget::~NewProjectSheetWidget() {
    model_->maybeDispose();
}

QCoro::Task<> NewProjectSheetWidget::save() {
    if (saving_) {
        co_return;
    }
    saving_ = true;
    // The sheet may be destroyed while the creation is awaited. No member is touched after the
    // await until self has been checked.
    QPointer<NewProjectSheetWidget> self(this);
    const ProjectCreation outcome = co_await createProjectWithOutcome(nameField_->text());
    if (!self) {
        co_return;
    }
    // The flag is cleared before the outcome is examined, so a failed save leaves Save usable for
    // a retry.
    saving_ = false;
    if (outcome == ProjectCreation::failed) {
        // Closing would look like success and lose the typed name: stay open and say so.
        if (solvane::NoticeSink* sink = solvane::noticeSink()) {
            sink->showNotice(QStringLiteral("The project could not be saved. Please try again."));
        }
        co_return;
    }
    // Every outcome other than failed closes the sheet. The answer is true only for created, so
    // any other outcome closes with false and the opener sees no new project.
    FFLayer::closeOf(this, outcome == ProjectCreation::created);
}

void NewProjectSheetWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Radii of 16, 16, 0 and 0 round the top corners and leave the bottom corners square.
    paintRoundedBox(painter, QRectF(rect()), BorderRadius{16, 16, 0, 0},
                    FlutterFlowTheme::of()->secondaryBackground(), std::nullopt);
}

QCoro::Task<bool> showNewProjectSheet(QWidget* context) {
    const std::optional<bool> created =
        co_await showFFBottomSheet<bool>(context, new NewProjectSheetWidget(), sheetTitle());
    // An empty optional, meaning the sheet closed with no answer, counts as no project created.
    co_return created.value_or(false);
}
