/*
 * Builds the prompt bar under the workspace: a hidden strip of attachment thumbnails above a row
 * of an attach button, a text field of one to five lines and a send button whose face switches
 * between an arrow and a spinner. AttachmentThumbnail draws one attached file, either as a decoded
 * picture or as a glyph chosen by file type, with a round remove button in its top corner. The
 * owner pushes the whole list of attachments through setAttachments, which reuses thumbnails that
 * are still attached. It calls setSending to flip the send face and its accessible name.
 */
#include "pages/multi_prompt_workspace/workspace_prompt_bar.h"

#include "custom_code/actions/uploaded_files.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_progress_indicator.h"
#include "flutter_flow/ui/ff_scroll_area.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QBuffer>
#include <QEvent>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr char32_t kAddGlyph = 0xe145;   // "add"
constexpr char32_t kSendGlyph = 0xe163;  // "send"
constexpr char32_t kCloseGlyph = 0xe5cd; // "close"
constexpr char32_t kFileGlyph = 0xe24d;  // "insert_drive_file"
constexpr char32_t kMusicGlyph = 0xe405; // "music_note"
constexpr char32_t kVideoGlyph = 0xe04b; // "videocam"
constexpr double kCorner = 10;

// Every language other than Arabic falls back to the English text.
QString pick(const QString& english, const QString& arabic) {
    return FFLocalizations::currentLocale().languageCode == QStringLiteral("ar") ? arabic : english;
}

// The picture of an image attachment, decoded at the size it is shown (twice, for sharp
// high-density screens); a null image when the bytes are no picture.
QImage thumbnailPicture(const QByteArray& bytes) {
    // QBuffer needs a non-const array, so the const bytes are copied first.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the image, so photos are not decoded sideways.
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    const int side = 2 * AttachmentThumbnail::kSize;
    // Only shrinks, and by the smaller side: a 4000×3000 picture with side S becomes 4S/3×S, which
    // still covers the square. A picture smaller than side is decoded at full size.
    if (full.isValid() && (full.width() > side || full.height() > side)) {
        reader.setScaledSize(full.scaled(side, side, Qt::KeepAspectRatioByExpanding));
    }
    return reader.read();
}

} // namespace

AttachmentThumbnail::AttachmentThumbnail(FFUploadedFile file, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent)
    , file_(std::move(file))
    , kind_(getFileType(file_)) {
    setFixedSize(kSize, kSize);
    setObjectName(QStringLiteral("attachment:") + file_.name().value_or(QString()));
    // An image kind gets no layout; its picture is drawn by paintEvent instead.
    if (kind_ == QStringLiteral("image")) {
        picture_ = thumbnailPicture(file_.bytes().value_or(QByteArray()));
    } else {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(4, 8, 4, 6);
        column->setSpacing(2);
        const char32_t glyph = kind_ == QStringLiteral("audio")   ? kMusicGlyph
                               : kind_ == QStringLiteral("video") ? kVideoGlyph
                                                                  : kFileGlyph;
        column->addWidget(new FFIconWidget(FFIcon{FFIconData{glyph}, 26, std::nullopt}), 0, Qt::AlignHCenter);
        // Only documents get a caption under the glyph; audio, video and other kinds show the
        // glyph alone.
        if (kind_ == QStringLiteral("document")) {
            auto* label = FFLabel::fromId(
                QStringLiteral("n7ee9wsr"), [](const FlutterFlowTheme& theme) { return theme.labelSmall(); },
                [](const FlutterFlowTheme& theme) { return theme.primaryText(); });
            label->setSingleLine(true);
            label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            column->addWidget(label);
        }
    }
    close_ = new FFTapArea(new FFIconWidget(FFIcon{FFIconData{kCloseGlyph}, 14, std::nullopt}),
                           std::move(onRemove), this);
    close_->setFixedSize(20, 20);
    close_->setFocusRingRadius(10); // round, as the button it draws around
    // Keeps the button above the column's widgets, which are added before it as children of the
    // same widget.
    close_->raise();
    placeClose();
    solvane::onLanguageChange(this, [this] { retranslate(); });
    solvane::onThemeChange(this, [this] { update(); });
}

void AttachmentThumbnail::retranslate() {
    // Prefers the original file name, then the stored name, then an empty string.
    const QString shownName = file_.originalFilename().value_or(file_.name().value_or(QString()));
    setToolTip(shownName);
    setAccessibleName(shownName);
    close_->setName(pick(QStringLiteral("Remove %1"), QStringLiteral("إزالة %1")).arg(shownName));
}

void AttachmentThumbnail::placeClose() {
    // The button sits 2 pixels in from the leading top corner. Left-to-right with a 20-pixel
    // button puts it at x = width − 22; right-to-left puts it at x = 2.
    const int x = layoutDirection() == Qt::RightToLeft ? 2 : width() - close_->width() - 2;
    close_->move(x, 2);
}

// Width and direction are both inputs to placeClose, so each change re-places the button.
void AttachmentThumbnail::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeClose();
}

void AttachmentThumbnail::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        placeClose();
    }
}

void AttachmentThumbnail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto theme = FlutterFlowTheme::of();
    QPainterPath box;
    // Half a pixel in on each side puts the 1-pixel border on pixel centres, so it stays crisp.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCorner, kCorner);
    painter.fillPath(box, theme->secondaryBackground());
    if (!picture_.isNull()) {
        // Scaled to cover the square, centred, clipped to the rounded box.
        painter.save();
        painter.setClipPath(box);
        // Cover scaling: a 200×100 picture in a W×W square becomes 2W×W. It is drawn at x = −W/2,
        // and the clip trims the overflow on both sides.
        const QSizeF covered = QSizeF(picture_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target(QPointF((width() - covered.width()) / 2, (height() - covered.height()) / 2),
                            covered);
        painter.drawImage(target, picture_);
        painter.restore();
    }
    painter.setPen(QPen(theme->alternate(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(box);
    // A disc under the close icon keeps it readable over a picture.
    painter.setPen(Qt::NoPen);
    QColor disc = theme->primaryBackground();
    disc.setAlphaF(0.85);
    painter.setBrush(disc);
    // Drawn one pixel inside the button's square. The button is a child widget and paints
    // afterwards, on top of this disc.
    painter.drawEllipse(QRectF(close_->geometry()).adjusted(1, 1, -1, -1));
}

WorkspacePromptBar::WorkspacePromptBar(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("workspacePromptBar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // Stays hidden until setAttachments receives a non-empty list.
    thumbnailScroll_ = new FFScrollArea(this);
    thumbnailScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    thumbnailScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    thumbnailScroll_->setFixedHeight(AttachmentThumbnail::kSize + 14);
    thumbnailScroll_->viewport()->setAutoFillBackground(false);
    thumbnailStrip_ = new QWidget();
    thumbnailStrip_->setAutoFillBackground(false);
    thumbnailLayout_ = new QHBoxLayout(thumbnailStrip_);
    thumbnailLayout_->setContentsMargins(0, 0, 0, 0);
    thumbnailLayout_->setSpacing(8);
    // Thumbnails are inserted before this trailing stretch, so they pack at the start of the
    // strip, whatever their number.
    thumbnailLayout_->addStretch(1);
    thumbnailScroll_->setWidget(thumbnailStrip_);
    thumbnailStrip_->setAutoFillBackground(false); // setWidget turned it on; the page's colour shows
    thumbnailScroll_->hide();
    column->addWidget(thumbnailScroll_);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    attach_ = new FFTapArea(new FFIconWidget(FFIcon{FFIconData{kAddGlyph}, 26, std::nullopt}), {}, this);
    attach_->setFixedSize(40, 40);
    field_ = new FFTextField(this);
    field_->setLineRange(1, 5);
    field_->setVariant(FFFieldVariant::filled);
    field_->setCornerRadius(12);
    // The hint text in retranslate is looked up with the same key that names the editor here.
    field_->editor()->setObjectName(QStringLiteral("ck3sla98"));
    // Files dropped on the field are attachments (the drop zone takes them), not text.
    field_->editor()->setAcceptDrops(false);
    auto* sendFace = new QWidget();
    // Page order matters: index 0 is the arrow and index 1 the spinner, as setSending selects
    // them.
    sendFace_ = new QStackedLayout(sendFace);
    // The arrow in the middle of its face in either direction: a stacked layout puts a widget of
    // a fixed size at its top left.
    auto* arrowBox = new QWidget();
    auto* arrowLayout = new QHBoxLayout(arrowBox);
    arrowLayout->setContentsMargins(0, 0, 0, 0);
    arrowLayout->addWidget(new FFIconWidget(FFIcon{FFIconData{kSendGlyph}, 24, std::nullopt}), 0,
                           Qt::AlignCenter);
    sendFace_->addWidget(arrowBox);
    auto* spinnerBox = new QWidget();
    auto* spinnerLayout = new QHBoxLayout(spinnerBox);
    spinnerLayout->setContentsMargins(10, 10, 10, 10);
    // Starts with an invalid colour; the theme callback gives it the theme's primary colour.
    auto* spinner = new FFCircularProgressIndicator(QColor());
    spinnerLayout->addWidget(spinner);
    sendFace_->addWidget(spinnerBox);
    send_ = new FFTapArea(sendFace, {}, this);
    send_->setFixedSize(40, 40);
    row->addWidget(attach_, 0, Qt::AlignBottom);
    row->addWidget(field_, 1);
    row->addWidget(send_, 0, Qt::AlignBottom);
    column->addLayout(row);

    solvane::onLanguageChange(this, [this] { retranslate(); });
    solvane::onThemeChange(this, [spinner] { spinner->setColor(FlutterFlowTheme::of()->primary()); });
}

void WorkspacePromptBar::retranslate() {
    field_->setHint(FFLocalizations::of().getText(QStringLiteral("ck3sla98")));
    field_->setAccessibleFieldName(pick(QStringLiteral("Prompt"), QStringLiteral("الطلب")));
    attach_->setName(pick(QStringLiteral("Attach files"), QStringLiteral("إرفاق ملفات")));
    // The accessible name follows sending_, so setSending must call retranslate after changing it.
    send_->setName(sending_ ? pick(QStringLiteral("Sending"), QStringLiteral("جارٍ الإرسال"))
                            : pick(QStringLiteral("Send"), QStringLiteral("إرسال")));
}

QList<AttachmentThumbnail*> WorkspacePromptBar::thumbnails() const {
    QList<AttachmentThumbnail*> list;
    for (int i = 0; i < thumbnailLayout_->count(); ++i) {
        // The stretch item has no widget, and qobject_cast of a null pointer gives null, so the
        // stretch is skipped.
        if (auto* thumb = qobject_cast<AttachmentThumbnail*>(thumbnailLayout_->itemAt(i)->widget())) {
            list << thumb;
        }
    }
    return list;
}

void WorkspacePromptBar::setAttachments(const QList<FFUploadedFile>& files,
                                        std::function<void(const FFUploadedFile&)> onRemove) {
    // Thumbnails of files still attached are kept (their pictures are decoded once).
    QList<AttachmentThumbnail*> old = thumbnails();
    // Taken out of the layout but not deleted, so a thumbnail can be inserted again below.
    for (AttachmentThumbnail* thumb : old) {
        thumbnailLayout_->removeWidget(thumb);
    }
    int at = 0;
    for (const FFUploadedFile& file : files) {
        AttachmentThumbnail* thumb = nullptr;
        // Files are matched with operator==. takeAt removes the match, so a file listed twice gets
        // one reused thumbnail and one new thumbnail. For example, old [A, B, C] with files [C, A,
        // D] reuses C and A, creates D, and leaves B to be deleted.
        for (qsizetype i = 0; i < old.size(); ++i) {
            if (old.at(i)->file() == file) {
                thumb = old.takeAt(i);
                break;
            }
        }
        if (!thumb) {
            // A reused thumbnail keeps the remove callback from the call that created it; only new
            // thumbnails capture this onRemove. The new widget has no parent until insertWidget
            // places it in the strip.
            thumb = new AttachmentThumbnail(file, [onRemove, file] { onRemove(file); });
        }
        // Inserting at increasing positions before the stretch makes the strip's order follow
        // files.
        thumbnailLayout_->insertWidget(at++, thumb);
    }
    // Whatever is left in old is no longer attached.
    qDeleteAll(old);
    thumbnailScroll_->setVisible(!files.isEmpty());
}

void WorkspacePromptBar::setSending(bool sending) {
    sending_ = sending;
    // Switches the face only; this method does not touch the send button's tap behaviour.
    sendFace_->setCurrentIndex(sending ? 1 : 0);
    retranslate();
}
