#pragma once
// The bottom block of the workspace: the row of attachment thumbnails (only while files are
// attached), and under it the attach icon, the prompt field and the send icon. The page owns
// the attachments and the actions; the bar shows them.

#include "flutter_flow/flutter_flow_util.h"

#include <QList>
#include <QWidget>

#include <functional>

class FFTapArea;
class FFTextField;
class QHBoxLayout;
class QScrollArea;
class QStackedLayout;

// One attachment: a small square showing the picture (images), a file icon with "Document",
// a music note (audio) or a video camera (video), with a close icon at its top-end corner.
class AttachmentThumbnail : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 64;

    AttachmentThumbnail(FFUploadedFile file, std::function<void()> onRemove, QWidget* parent = nullptr);

    const FFUploadedFile& file() const { return file_; }
    // "image", "audio", "video" or "document".
    const QString& kind() const { return kind_; }
    FFTapArea* closeButton() const { return close_; }
    // True once the picture of an image attachment has been decoded (false when it could not be).
    bool hasPicture() const { return !picture_.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void placeClose();
    void retranslate();

    FFUploadedFile file_;
    QString kind_;
    QImage picture_;
    FFTapArea* close_;
};

class WorkspacePromptBar : public QWidget {
    Q_OBJECT
public:
    explicit WorkspacePromptBar(QWidget* parent = nullptr);

    FFTextField* field() const { return field_; }
    FFTapArea* attachButton() const { return attach_; }
    FFTapArea* sendButton() const { return send_; }
    QScrollArea* thumbnailRow() const { return thumbnailScroll_; }
    QList<AttachmentThumbnail*> thumbnails() const;

    // Shows one thumbnail per file in order; `onRemove` runs with the file whose close icon was
    // tapped. No file hides the row.
    void setAttachments(const QList<FFUploadedFile>& files,
                        std::function<void(const FFUploadedFile&)> onRemove);
    // While a send is starting the send icon shows a small spinner.
    void setSending(bool sending);
    bool sending() const { return sending_; }

private:
    void retranslate();

    QScrollArea* thumbnailScroll_;
    QWidget* thumbnailStrip_;
    QHBoxLayout* thumbnailLayout_;
    FFTapArea* attach_;
    FFTextField* field_;
    FFTapArea* send_;
    QStackedLayout* sendFace_;
    bool sending_ = false;
};
