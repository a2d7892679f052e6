/*
 * Watches its area through an event filter. Resizes keep the zone covering the area, and added
 * children make it raise itself again. Drags carrying local files are accepted and fade the
 * highlight in. A drop starts takeDrop, which reads the files on the work pool, then back on the
 * event loop shows a notice for each one over the limit and passes the readable ones to the
 * callback. paintEvent draws the frame and text at the opacity held in shown_, which the fade
 * animation drives.
 */
#include "custom_code/widgets/prompt_drop_zone.h"

#include "auth/notice_sink.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/nav/animation_timing.h"
#include "flutter_flow/upload_data.h"
#include "flutter_flow/work_pool.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <qcoro/qcorofuture.h>

using namespace std::chrono_literals;

namespace {

// The local files a drag carries, in its order; none when it carries something else.
QStringList localFilesOf(const QMimeData* mime) {
    QStringList paths;
    if (!mime || !mime->hasUrls()) {
        return paths;
    }
    // URLs that are not local files, such as web links, are dropped; the order of the rest is
    // kept.
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    return paths;
}

// Pairs each file's display name with its read result so the worker's output can be handled later
// on the event loop.
struct DroppedRead {
    QString name;
    AttachmentRead read;
};

} // namespace

QString attachmentTooLargeText(const QString& fileName) {
    // Integer division: a limit of 10485760 bytes reads "10 MB" and 1.5 MiB reads "1 MB". A limit
    // under 1 MiB gives 0, so the raw count is shown, for example "500000 bytes".
    const qint64 megabytes = maxAttachmentBytes() / (1024 * 1024);
    const QString limit = megabytes > 0 ? QString::number(megabytes) + QStringLiteral(" MB")
                                        : QString::number(maxAttachmentBytes()) + QStringLiteral(" bytes");
    if (FFLocalizations::currentLocale().languageCode == QStringLiteral("ar")) {
        return QStringLiteral("لم يُرفق %1: حجمه أكبر من الحد المسموح (%2).").arg(fileName, limit);
    }
    return QStringLiteral("%1 was not attached: it is larger than %2.").arg(fileName, limit);
}

QString fileNameAfterSeparators(const QString& path) {
    // With no separator both searches return -1, and mid(0) keeps the whole path. "C:\a/b.txt"
    // cuts at the '/' and gives "b.txt".
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

PromptDropZone::PromptDropZone(FilesDropped onFilesDropped, QWidget* area)
    : QWidget(area)
    , onFilesDropped_(std::move(onFilesDropped))
    , area_(area) {
    setObjectName(QStringLiteral("PromptDropZone"));
    // Clicks, wheel turns and hovers pass to the page underneath; the drags are followed on the
    // area itself, which receives them from every child that takes no drops of its own.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Without this the area would never receive the drag events the filter handles.
    area->setAcceptDrops(true);
    area->installEventFilter(this);
    setGeometry(area->rect());
    fade_ = new QVariantAnimation(this);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shown_ = value.toDouble();
        update();
    });
    raise();
}

void PromptDropZone::setHovering(bool hovering) {
    if (hovering_ == hovering) {
        return;
    }
    hovering_ = hovering;
    raise();
    // The fade starts from the current shown_, so reversing halfway continues from that opacity
    // without a jump.
    fade_->stop();
    const int duration = solvane::scaledMilliseconds(120ms);
    // A scaled duration of zero or less jumps straight to the end value.
    if (duration <= 0) {
        shown_ = hovering ? 1.0 : 0.0;
        update();
        return;
    }
    fade_->setStartValue(shown_);
    fade_->setEndValue(hovering ? 1.0 : 0.0);
    fade_->setDuration(duration);
    fade_->start();
}

bool PromptDropZone::eventFilter(QObject* watched, QEvent* event) {
    if (watched != area_) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::Resize:
        setGeometry(area_->rect());
        break;
    case QEvent::ChildAdded:
        // Children added later would otherwise stack above the zone and cover its highlight.
        raise();
        break;
    case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        // Refusing here means no highlight appears and no move or drop events follow for this
        // drag.
        if (localFilesOf(drag->mimeData()).isEmpty()) {
            drag->ignore();
            return true;
        }
        drag->acceptProposedAction();
        setHovering(true);
        return true;
    }
    case QEvent::DragMove:
        static_cast<QDragMoveEvent*>(event)->acceptProposedAction();
        return true;
    case QEvent::DragLeave:
        setHovering(false);
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList paths = localFilesOf(drop->mimeData());
        // The highlight is cleared before the empty check, so it goes away whether the drop is
        // taken or refused.
        setHovering(false);
        if (paths.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        solvane::startGuarded(QStringLiteral("Dropped files"), takeDrop(paths));
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> PromptDropZone::takeDrop(QStringList paths) {
    // The zone may be destroyed while the read is awaited; self turns null in that case.
    QPointer<PromptDropZone> self(this);
    const qint64 limit = maxAttachmentBytes();
    reading_ = true;
    // Read away from the interface: a large file must not stall the page.
    auto work = [paths, limit] {
        QList<DroppedRead> reads;
        for (const QString& path : paths) {
            reads.append({fileNameAfterSeparators(path), readAttachmentFile(path, limit)});
        }
        return reads;
    };
    QFuture<QList<DroppedRead>> future = solvane::runOnWorkPool(work);
    const QList<DroppedRead> reads = co_await future;
    // After the await nothing of a destroyed zone may be used, so the coroutine ends here.
    if (!self) {
        co_return;
    }
    self->reading_ = false;
    QList<FFUploadedFile> files;
    for (const DroppedRead& item : reads) {
        switch (item.read.outcome) {
        case AttachmentRead::Outcome::tooLarge:
            // The notice is shown only when a sink is installed; otherwise the file is skipped
            // silently.
            if (solvane::NoticeSink* sink = solvane::noticeSink()) {
                sink->showNotice(attachmentTooLargeText(item.name));
            }
            break;
        case AttachmentRead::Outcome::unreadable:
            break; // a folder, a locked file: skipped without a message
        case AttachmentRead::Outcome::read:
            // A file that read as empty is not attached.
            if (!item.read.bytes.isEmpty()) {
                files.append(FFUploadedFile(item.name, item.read.bytes, std::nullopt, std::nullopt,
                                            std::nullopt, item.name));
            }
            break;
        }
    }
    // The callback is not called when no file was attached.
    if (!files.isEmpty() && self->onFilesDropped_) {
        co_await self->onFilesDropped_(files);
    }
}

void PromptDropZone::paintEvent(QPaintEvent*) {
    // Nothing is drawn while fully faded out.
    if (shown_ <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(shown_);
    const QColor green = QColor::fromRgba(kGreen);
    QColor tint = green;
    // The fill is the same green at 10% alpha, under the opacity set above.
    tint.setAlphaF(0.10);
    // The 1-pixel inset keeps the 2-pixel pen inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(green, 2));
    painter.setBrush(tint);
    painter.drawRoundedRect(frame, 12, 12);
    QFont font = FlutterFlowTheme::of()->titleMedium().toFont();
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(green);
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Drop files to attach"));
}
