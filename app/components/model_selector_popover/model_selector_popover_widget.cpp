#include "components/model_selector_popover/model_selector_popover_widget.h"

#include "app_state.h"
#include "custom_code/actions/model_slots.h"
#include "custom_code/functions/model_slot_filters.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/flutter_flow_util.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_layer.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_scroll_area.h"
#include "flutter_flow/ui/ff_tap_area.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr QRgb kBoxColor = 0xFF2B2D31; // the dark grey box, in both themes
constexpr int kBoxRadius = 12;
constexpr int kBoxPadding = 8;
constexpr int kRowSpacing = 6;
constexpr int kRowRadius = 8;
constexpr int kRowPadding = 10;
constexpr int kDotSize = 8;
constexpr int kDotGap = 10;

// A catalogue field as text; anything but a text (absent, null, a number, an object) is none,
// so an entry without a text id offers nothing to store.
QString fieldText(const nlohmann::json& entry, const char* path) {
    try {
        const auto value = getJsonField(entry, QString::fromLatin1(path));
        if (!value || !value->is_string()) {
            return {};
        }
        return QString::fromStdString(value->get<std::string>());
    } catch (const std::exception&) {
        return {};
    }
}

// What the privacy dot of a row says.
QString retentionText(bool zeroRetention) {
    const bool arabic = FFLocalizations::currentLocale().languageCode == QStringLiteral("ar");
    if (zeroRetention) {
        return arabic ? QStringLiteral("لا يحتفظ بالبيانات") : QStringLiteral("Zero data retention");
    }
    return arabic ? QStringLiteral("قد يحتفظ بالبيانات") : QStringLiteral("May retain data");
}

// One row's face: its fill, the privacy dot at the top start corner and the name on one line
// after it, cut with an ellipsis when it is longer than the row (its whole text stays the row's
// name and the label's tooltip). A Latin name in an Arabic row stands on the reading side too,
// beside its dot.
class ModelRowFace : public QWidget {
public:
    ModelRowFace(const QString& name, bool highlighted, bool zeroRetention, QWidget* parent = nullptr)
        : QWidget(parent)
        , highlighted_(highlighted)
        , zeroRetention_(zeroRetention) {
        row_ = new QHBoxLayout(this);
        placeName();
        row_->setSpacing(0);
        label_ = FFLabel::fixed(name, [](const FlutterFlowTheme& theme) { return theme.bodyMedium(); });
        label_->setSingleLine(true);
        label_->setAutoFillBackground(false);
        row_->addWidget(label_, 1);
        solvane::onThemeChange(this, [this] { update(); });
    }

protected:
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::LayoutDirectionChange) {
            placeName();
        }
    }
    void paintEvent(QPaintEvent*) override {
        const auto theme = FlutterFlowTheme::of();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(highlighted_ ? theme->secondaryBackground() : theme->primaryBackground());
        painter.drawRoundedRect(QRectF(rect()), kRowRadius, kRowRadius);
        // The dot sits level with the first line of the name.
        const QRect line = label_->firstLineRect();
        const double y = label_->y() + line.center().y() + 0.5 - kDotSize / 2.0;
        const double x = isRightToLeft() ? width() - kRowPadding - kDotSize : kRowPadding;
        painter.setBrush(zeroRetention_ ? QColor::fromRgba(ModelSelectorPopoverWidget::kZeroRetentionDot)
                                        : theme->error());
        painter.drawEllipse(QRectF(x, y, kDotSize, kDotSize));
    }

private:
    // The name starts after the dot, on the start side: Qt's layouts do not mirror margins.
    void placeName() {
        const EdgeInsets insets =
            EdgeInsets::fromSTEB(kRowPadding + kDotSize + kDotGap, kRowPadding, kRowPadding, kRowPadding);
        row_->setContentsMargins(insets.toMargins(layoutDirection()));
    }

    QHBoxLayout* row_;
    FFLabel* label_;
    bool highlighted_;
    bool zeroRetention_;
};

} // namespace

ModelSelectorPopoverWidget::ModelSelectorPopoverWidget(std::vector<nlohmann::json> models,
                                                       OnModelSelected onModelSelected, QWidget* parent)
    : QWidget(parent)
    , model_(createModel<ModelSelectorPopoverModel>(this))
    , models_(std::move(models))
    , onModelSelected_(std::move(onModelSelected)) {
    setFixedSize(kWidth, kHeight);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroller = new FFScrollArea();
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette clear = scroller->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    scroller->setPalette(clear);
    scroller->viewport()->setAutoFillBackground(false);
    rowsHost_ = new QWidget();
    rowsHost_->setAutoFillBackground(false);
    rowsColumn_ = new QVBoxLayout(rowsHost_);
    rowsColumn_->setContentsMargins(kBoxPadding, kBoxPadding, kBoxPadding, kBoxPadding);
    rowsColumn_->setSpacing(kRowSpacing);
    scroller->setWidget(rowsHost_);
    outer->addWidget(scroller);
    connect(&FFAppState::instance(), &FFAppState::changed, this, [this] { refresh(); });
    refresh();
}

void ModelSelectorPopoverWidget::refresh() {
    const FFAppState& state = FFAppState::instance();
    const int slot = state.activePlatformIndex;
    std::optional<QString> current;
    if (slot >= 0 && slot < state.selectedModels.size()) {
        current = state.selectedModels.at(slot);
    }
    const std::vector<nlohmann::json> ordered = solvane::pinSelectedModelToTop(models_, current);

    // The old rows go once control is back in the event loop: a redraw may run from a row's
    // own tap.
    while (QLayoutItem* item = rowsColumn_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    rows_.clear();
    highlightedId_.clear();
    const QString wanted = current.value_or(QString()).trimmed().toLower();
    for (const nlohmann::json& entry : ordered) {
        const QString id = fieldText(entry, "$.id");
        if (id.trimmed().isEmpty()) {
            continue; // nothing could be stored for it
        }
        QString name = fieldText(entry, "$.name");
        if (name.trimmed().isEmpty()) {
            name = id;
        }
        // Only the slot's own model is highlighted: when it is not offered, no row is.
        const bool highlighted = rows_.empty() && !wanted.isEmpty() && id.trimmed().toLower() == wanted;
        if (highlighted) {
            highlightedId_ = id;
        }
        const bool zeroRetention = state.zdrModelIds.contains(id);
        auto* row = new FFTapArea(new ModelRowFace(name, highlighted, zeroRetention));
        row->setName(name);
        // The slot's model and the privacy dot show only as colours: read as the checked state
        // and as the row's description.
        row->setCheckable(true);
        row->setExclusive(true);
        row->setChecked(highlighted);
        row->setAccessibleDescription(retentionText(zeroRetention));
        // Not a coroutine itself: the pick's frame keeps its own copy of the id, since the
        // redraw at the pick replaces this row and its handler.
        row->setOnTapAsync([this, id] { return pick(id); });
        rowsColumn_->addWidget(row);
        rows_.push_back({id, name});
    }
    rowsColumn_->addStretch(1);
    update();
}

QCoro::Task<> ModelSelectorPopoverWidget::pick(QString modelId) {
    // The popover closes after the first pick; further taps while it closes change nothing.
    if (picked_) {
        co_return;
    }
    picked_ = true;
    QPointer<ModelSelectorPopoverWidget> self(this);
    const int slot = FFAppState::instance().activePlatformIndex;
    if (slot >= 0 && slot < FFAppState::kSlotCount) {
        FFAppState::instance().updateSelectedModelsAtIndex(slot, [&](const QString&) { return modelId; });
    } else {
        solvane::logLine(QStringLiteral("Model picker: no slot %1 to store %2").arg(slot).arg(modelId));
    }
    refresh();
    co_await solvane::rememberPickedModel(slot, modelId);
    if (onModelSelected_) {
        co_await onModelSelected_(modelId);
    }
    if (self) {
        FFLayer::closeOf(self, modelId);
    }
}

QStringList ModelSelectorPopoverWidget::rowIds() const {
    QStringList ids;
    for (const Row& row : rows_) {
        ids << row.id;
    }
    return ids;
}

QStringList ModelSelectorPopoverWidget::rowNames() const {
    QStringList names;
    for (const Row& row : rows_) {
        names << row.name;
    }
    return names;
}

void ModelSelectorPopoverWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The dark grey box is about the colour of the dark page beneath: a hairline edge in the
    // theme's secondary text colour keeps it apart from the page in both themes.
    QColor edge = FlutterFlowTheme::of()->secondaryText();
    edge.setAlphaF(0.4);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(QColor::fromRgba(kBoxColor));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBoxRadius, kBoxRadius);
}
