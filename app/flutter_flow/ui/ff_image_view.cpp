/*
 * Shows a picture file in a widget. The file is decoded on the work pool while the widget keeps
 * running, and one decode runs at a time. check() runs at every setPath and every paint. It
 * compares a stamp of path, modification time and size with the stamp shown and the stamp being
 * decoded, so only a new or changed file starts a decode. drawn() keeps a scaled, rounded copy
 * until the picture, size, pixel ratio, fit or radius changes. Each state change updates the
 * accessible description and emits stateChanged.
 */
#include "flutter_flow/ui/ff_image_view.h"

#include "flutter_flow/ui/ff_accessible.h"
#include "flutter_flow/work_pool.h"

#include <QEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr char32_t kBrokenImageGlyph = 0xe3ad; // "broken_image"

// Auto-transform applies the orientation stored in the file. A file that cannot be read gives a
// null image, which the finished handler turns into the broken state.
QImage decode(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

FFImageView::FFImageView(QWidget* parent)
    : QWidget(parent)
    , watcher_(new QFutureWatcher<QImage>(this)) {
    setFFAccessibleRole(this, QAccessible::Graphic);
    connect(watcher_, &QFutureWatcher<QImage>::finished, this, [this] {
        // decoding_ is cleared before anything else so that the check() calls below can start
        // another decode.
        const QImage decoded = watcher_->result();
        const Stamp stamp = decoding_;
        decoding_ = Stamp();
        if (stamp.path != path_) {
            check(); // the path changed while decoding
            return;
        }
        shown_ = stamp;
        image_ = decoded;
        setState(decoded.isNull() ? State::broken : State::loaded);
        updateGeometry();
        update();
        check(); // the file may have changed again meanwhile
    });
    refreshAccessibleText();
}

FFImageView::FFImageView(const QString& path, QWidget* parent)
    : FFImageView(parent) {
    setPath(path);
}

FFImageView::~FFImageView() {
    // The decode holds no reference to the view; let it finish on its own.
    watcher_->disconnect(this);
}

void FFImageView::setPath(const QString& path) {
    const QString trimmed = path.trimmed();
    // The path is trimmed before the comparison, so "a.png " after "a.png" changes nothing.
    if (trimmed == path_) {
        return;
    }
    path_ = trimmed;
    check();
    updateGeometry();
    update();
}

void FFImageView::setFit(FFImageFit fit) {
    fit_ = fit;
    update();
}

void FFImageView::setCornerRadius(double radius) {
    radius_ = radius;
    update();
}

void FFImageView::setPreferredSize(const QSize& size) {
    preferred_ = size;
    updateGeometry();
}

// An empty path takes no space. A picture that is 200x100 at ratio 2 asks for 100x50. While
// loading or broken, the hint falls back to 48x48.
QSize FFImageView::sizeHint() const {
    if (path_.isEmpty()) {
        return {0, 0};
    }
    if (preferred_.isValid()) {
        return preferred_;
    }
    if (!image_.isNull()) {
        return image_.deviceIndependentSize().toSize();
    }
    return {48, 48};
}

void FFImageView::setState(State state) {
    if (state_ == state) {
        return;
    }
    state_ = state;
    refreshAccessibleText();
    emit stateChanged(state);
}

void FFImageView::refreshAccessibleText() {
    setAccessibleDescription(state_ == State::broken ? toolkitText(FFToolkitText::brokenImage) : QString());
}

void FFImageView::check() {
    if (path_.isEmpty()) {
        image_ = QImage();
        shown_ = Stamp();
        setState(State::empty);
        return;
    }
    const QFileInfo info(path_);
    if (!info.isFile()) {
        image_ = QImage();
        shown_ = Stamp();
        setState(State::broken);
        return;
    }
    const Stamp now{path_, info.lastModified(), info.size()};
    // A stamp equal to the running decode means that file is already on its way.
    if (now == shown_ || (watcher_->isRunning() && now == decoding_)) {
        return;
    }
    if (watcher_->isRunning()) {
        return; // the finished handler checks again
    }
    if (shown_.path != path_) {
        // A different file: nothing of the old one is right to show; a changed file of the same
        // path keeps its previous picture until the new one is decoded.
        image_ = QImage();
    }
    decoding_ = now;
    // A changed file of the same path keeps its old picture and stays loaded, so no loading state
    // flashes.
    if (image_.isNull()) {
        setState(State::loading);
    }
    watcher_->setFuture(
        solvane::runOnWorkPool([path = path_] { return decode(path); }, solvane::WorkOrder::Display));
}

// Any fit other than cover scales the picture to fit inside the widget. For a 100x50 widget and a
// 200x200 picture, that gives 50x50 at (25,0), while cover gives 100x100 at (0,-25). The result is
// centred either way.
QRectF FFImageView::imageRect() const {
    if (image_.isNull()) {
        return {};
    }
    const QSizeF box = size();
    QSizeF pic = image_.deviceIndependentSize();
    pic.scale(box, fit_ == FFImageFit::cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    return QRectF(QPointF((box.width() - pic.width()) / 2, (box.height() - pic.height()) / 2), pic);
}

void FFImageView::paintEvent(QPaintEvent*) {
    // The file is checked at every paint: a file deleted or replaced since shows at once.
    check();
    if (state_ == State::empty) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto theme = FlutterFlowTheme::of();
    // While loading, nothing is drawn. Otherwise the glyph is a third of the shorter side, held
    // between 12 and 48 pixels: a 90x60 widget gives 20.
    if (state_ == State::broken || image_.isNull()) {
        if (state_ == State::loading) {
            return;
        }
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), radius_, radius_);
        painter.fillPath(box, theme->secondaryBackground());
        QFont font(QStringLiteral("Material Icons"));
        font.setPixelSize(std::max(12, std::min(48, std::min(width(), height()) / 3)));
        painter.setFont(font);
        painter.setPen(theme->secondaryText());
        painter.drawText(rect(), Qt::AlignCenter, QString::fromUcs4(&kBrokenImageGlyph, 1));
        return;
    }
    painter.drawImage(QPointF(0, 0), drawn());
}

const QImage& FFImageView::drawn() {
    const double ratio = devicePixelRatioF();
    const DrawnFor now{image_.cacheKey(), size(), ratio, fit_, radius_};
    if (now == drawnFor_ && !drawn_.isNull()) {
        return drawn_;
    }
    // Scaling a picture smoothly (on Qt's thread pool for larger ones) and clipping it to a
    // rounded box at every paint cost sixteen logos milliseconds at each repaint of the page.
    drawnFor_ = now;
    // The buffer is sized in device pixels, so a 100x50 widget at ratio 2 gets 200x100 and stays
    // sharp.
    drawn_ = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    drawn_.setDevicePixelRatio(ratio);
    drawn_.fill(Qt::transparent);
    QPainter painter(&drawn_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target = imageRect();
    QPainterPath clip;
    // The clip uses the picture's rectangle cut to the widget, so a cover picture that overflows
    // still gets rounded corners at the widget's edges.
    clip.addRoundedRect(target.intersected(QRectF(rect())), radius_, radius_);
    painter.setClipPath(clip);
    painter.drawImage(target, image_);
    return drawn_;
}

bool FFImageView::event(QEvent* event) {
    // A language change re-reads the translated broken-image text. Palette changes only repaint,
    // because the theme colours are read at paint time.
    if (event->type() == QEvent::LanguageChange) {
        refreshAccessibleText();
    } else if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange) {
        update();
    }
    return QWidget::event(event);
}
