#pragma once
// A generated audio file of an answer, read from the local disk: a round play / pause button,
// the file's name and the playback position, in a rounded box. Each view has its own player,
// created with the view and released with it; the file is opened on the first press and again
// only after the view's path changed. Playing one view does not stop the others.
//
// When playback cannot start (the file is gone, the system has no audio playback, the file is
// not audio) the view says so in the line of the position, in the error colour.

#include <QObject>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class FFLabel;
class FFTapArea;

// The audio playback facility behind the view: one instance per view.
class LocalAudioOutput : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Opens the local file and starts playing it from its beginning.
    virtual void open(const QString& path) = 0;
    // Resumes; a file that has played to its end starts again from its beginning.
    virtual void play() = 0;
    virtual void pause() = 0;

signals:
    void positionChanged(qint64 milliseconds);
    // The file has played to its end.
    void reachedEnd();
    // Playback could not start or broke off; the reason is for the log.
    void failed(const QString& reason);
};

// Qt Multimedia's player and audio output behind LocalAudioOutput.
std::unique_ptr<LocalAudioOutput> makeQtAudioOutput(QObject* parent = nullptr);

using LocalAudioOutputFactory = std::function<std::unique_ptr<LocalAudioOutput>()>;
// Replaces the outputs views make (tests); an empty factory restores Qt Multimedia's.
void setLocalAudioOutputFactory(LocalAudioOutputFactory factory);

namespace solvane {

// What the view shows as the file's name: the trimmed path's part after its last '/' or '\'.
QString audioFileName(const QString& path);
// A playback position as m:ss with two-digit minutes ("00:09", "59:59"), and with hours once it
// reaches an hour ("1:02:03"). Negative positions read as 0.
QString playbackTimeText(qint64 milliseconds);

} // namespace solvane

class LocalAudioPlayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kButtonSize = 32;

    LocalAudioPlayer(double width, double height, const QString& path, QWidget* parent = nullptr);
    ~LocalAudioPlayer() override;

    // A new path (paging to another audio answer): what plays stops, the position starts again
    // at 00:00, and the next press opens the new file.
    void setPath(const QString& path);
    QString path() const { return path_; }

    // Play or pause, as the button does.
    void toggle();

    bool isPlaying() const { return playing_; }
    // The path of the file opened in the player, if any.
    const std::optional<QString>& openedPath() const { return opened_; }
    FFTapArea* button() const { return button_; }
    QString nameText() const;
    // The line under the name: the position, or why playback could not start.
    QString statusText() const;
    bool showsError() const { return failure_ != Failure::none; }
    LocalAudioOutput* output() const { return output_.get(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void retheme();
    void onFailed(const QString& reason);

    double width_;
    double height_;
    QString path_;
    std::unique_ptr<LocalAudioOutput> output_;
    bool playing_ = false;
    std::optional<QString> opened_;
    std::optional<qint64> position_;
    // Why the last press could not play; shown in the current language by refresh().
    enum class Failure { none, missing, unplayable };
    Failure failure_ = Failure::none;

    FFTapArea* button_ = nullptr;
    QWidget* face_ = nullptr;
    FFLabel* name_ = nullptr;
    FFLabel* status_ = nullptr;
};
