#pragma once
// Files dragged from the desktop onto the workspace's work area become attachments. The zone
// lies over the whole area and lets every click through; it only follows drags that carry
// local files, framing the area in green with "Drop files to attach" while one hovers.

#include "flutter_flow/flutter_flow_util.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class QVariantAnimation;

// The notice for a file refused for its size, naming it and the limit.
QString attachmentTooLargeText(const QString& fileName);

// The part of a path after its last "\" or "/".
QString fileNameAfterSeparators(const QString& path);

class PromptDropZone : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kGreen = 0xFF1FA31C;

    using FilesDropped = std::function<QCoro::Task<>(QList<FFUploadedFile>)>;

    // The zone becomes a child of `area`, covers it and stays above its other children.
    PromptDropZone(FilesDropped onFilesDropped, QWidget* area);

    bool hovering() const { return hovering_; }
    // 0 when invisible, 1 when fully shown; animated over 120 ms.
    double shownAmount() const { return shown_; }
    // True while dropped files are being read.
    bool reading() const { return reading_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovering(bool hovering);
    QCoro::Task<> takeDrop(QStringList paths);

    FilesDropped onFilesDropped_;
    QPointer<QWidget> area_;
    QVariantAnimation* fade_;
    bool hovering_ = false;
    bool reading_ = false;
    double shown_ = 0;
};
