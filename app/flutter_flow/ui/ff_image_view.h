#pragma once
// Shows an image file of the local disk (logos, generated images, attachments), fitted inside
// or covering its box, with rounded corners. A missing or unreadable file shows the broken-image
// box: an empty box with a broken-image icon in its middle. The file is checked at every paint
// and decoded off the interface thread; while a changed file is decoded the previous picture
// stays.

#include "flutter_flow/ui/ff_theme_roles.h"

#include <QDateTime>
#include <QImage>
#include <QWidget>

template <typename T> class QFutureWatcher;

enum class FFImageFit { contain, cover };

class FFImageView : public QWidget {
    Q_OBJECT
public:
    enum class State { empty, loading, loaded, broken };

    explicit FFImageView(QWidget* parent = nullptr);
    explicit FFImageView(const QString& path, QWidget* parent = nullptr);
    ~FFImageView() override;

    // The path is used trimmed; an empty path draws nothing.
    void setPath(const QString& path);
    QString path() const { return path_; }
    void setFit(FFImageFit fit);
    FFImageFit fit() const { return fit_; }
    void setCornerRadius(double radius);
    // Size asked of the layout when the screen sets none (the image's own size once decoded).
    void setPreferredSize(const QSize& size);

    State state() const { return state_; }
    // The decoded picture (null when none).
    const QImage& image() const { return image_; }
    // Where the picture is drawn inside the view (for tests and hit checks).
    QRectF imageRect() const;

    QSize sizeHint() const override;

signals:
    // Emitted whenever the state changes (a decode finished, the file vanished, ...).
    void stateChanged(FFImageView::State state);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Stamp {
        QString path;
        QDateTime modified;
        qint64 size = -1;
        bool operator==(const Stamp&) const = default;
    };
    // Compares the file on disk with the decoded one; starts a decode or marks it broken.
    void check();
    // The picture as drawn in the view (fitted, its corners rounded), made once for the view's
    // size, pixel ratio and look.
    const QImage& drawn();
    void setState(State state);
    void refreshAccessibleText();

    QString path_;
    FFImageFit fit_ = FFImageFit::contain;
    double radius_ = 8;
    QSize preferred_;
    State state_ = State::empty;
    QImage image_;
    QImage drawn_;
    struct DrawnFor {
        qint64 image = 0;
        QSize size;
        double ratio = 0;
        FFImageFit fit = FFImageFit::contain;
        double radius = 0;
        bool operator==(const DrawnFor&) const = default;
    } drawnFor_;
    Stamp shown_;
    Stamp decoding_;
    QFutureWatcher<QImage>* watcher_;
};
