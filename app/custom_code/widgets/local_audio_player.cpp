/*
 * Joins a LocalAudioOutput to a round play/pause button and two one-line labels, the file's name
 * and a status line. The output is chosen once, in the constructor, from the factory if one is set
 * or Qt's otherwise. Its signals feed position_, playing_ and failure_. Every change of state,
 * whether from the output, from toggle, from setPath or from a language change, ends in refresh(),
 * which rebuilds visibility, height, button face and texts from that state alone. toggle() resumes
 * or opens by comparing opened_ with path_, and onFailed clears opened_ so the next press opens
 * the file afresh.
 */
#include "custom_code/widgets/local_audio_player.h"

#include "custom_code/actions/request_content.h"

#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/text_util.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"
#include "flutter_flow/ui/media/ff_media_player.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr char32_t kPlayGlyph = 0xe037;  // "play_arrow"
constexpr char32_t kPauseGlyph = 0xe034; // "pause"

// Turns the media player's callbacks into LocalAudioOutput's signals. player_ can be null;
// unavailable_ is handed to makeMediaPlayer and is what open reports in that case.
class QtAudioOutput : public LocalAudioOutput {
public:
    explicit QtAudioOutput(QObject* parent)
        : LocalAudioOutput(parent) {
        using solvane::media::MediaStatus;
        solvane::media::MediaPlayerEvents events;
        events.positionChanged = [this](qint64 position) { emit positionChanged(position); };
        events.mediaStatusChanged = [this](MediaStatus status) {
            // Only the end and an invalid source are acted on; every other status passes silently.
            // An invalid source with no error text from the player gets a fixed reason instead.
            if (status == MediaStatus::endOfMedia) {
                emit reachedEnd();
            } else if (status == MediaStatus::invalid) {
                emit failed(player_->errorString().isEmpty() ? QStringLiteral("not a playable audio file")
                                                             : player_->errorString());
            }
        };
        events.errorOccurred = [this](const QString& message) {
            emit failed(message.isEmpty() ? QStringLiteral("playback failed") : message);
        };
        player_ = solvane::media::makeMediaPlayer(std::move(events), unavailable_);
    }

    void open(const QString& path) override {
        // Two cases: with no player at all the reason is unavailable_; with a player that reports
        // itself unavailable it is a fixed text.
        if (!player_ || !player_->isAvailable()) {
            // Said from the event loop, as a player's own errors are.
            const QString reason =
                player_ ? QStringLiteral("no audio playback on this system") : unavailable_;
            QMetaObject::invokeMethod(
                this, [this, reason] { emit failed(reason); }, Qt::QueuedConnection);
            return;
        }
        player_->setSource(QUrl::fromLocalFile(path));
        player_->play();
    }
    void play() override {
        if (!player_) {
            return;
        }
        // Rewinding only at the end keeps an ordinary pause resuming where it stopped, while a
        // file that played out starts again at 0.
        if (player_->status() == solvane::media::MediaStatus::endOfMedia) {
            player_->setPosition(0);
        }
        player_->play();
    }
    void pause() override {
        if (player_) {
            player_->pause();
        }
    }

private:
    std::unique_ptr<solvane::media::MediaPlayer> player_;
    QString unavailable_; // why there is no player
};

// A function-local static shared by every view. It starts empty, so views use makeQtAudioOutput
// until a factory is set.
LocalAudioOutputFactory& outputFactory() {
    static LocalAudioOutputFactory factory;
    return factory;
}

bool arabic() {
    // Only the language code is compared, so an Arabic locale of any region matches.
    return FFLocalizations::currentLocale().languageCode == QLatin1String("ar");
}

// The round button's face: a play or pause symbol on the theme's primary colour.
class PlayFace : public QWidget {
public:
    explicit PlayFace(QWidget* parent = nullptr)
        : QWidget(parent) {
        setFixedSize(LocalAudioPlayer::kButtonSize, LocalAudioPlayer::kButtonSize);
    }
    // Repaints only on an actual change of state.
    void setPlaying(bool playing) {
        if (playing != playing_) {
            playing_ = playing;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto theme = FlutterFlowTheme::of();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme->primary());
        painter.drawEllipse(QRectF(rect()));
        QFont font(QStringLiteral("Material Icons"));
        font.setPixelSize(20);
        painter.setFont(font);
        painter.setPen(theme->onPrimary());
        // The symbol shows what a press would do: pause while playing, play otherwise.
        const char32_t glyph = playing_ ? kPauseGlyph : kPlayGlyph;
        painter.drawText(rect(), Qt::AlignCenter, QString::fromUcs4(&glyph, 1));
    }

private:
    bool playing_ = false;
};

} // namespace

std::unique_ptr<LocalAudioOutput> makeQtAudioOutput(QObject* parent) {
    return std::make_unique<QtAudioOutput>(parent);
}

void setLocalAudioOutputFactory(LocalAudioOutputFactory factory) {
    // Takes effect only for views constructed afterwards, since each view picks its output once.
    outputFactory() = std::move(factory);
}

namespace solvane {

QString audioFileName(const QString& path) {
    return fileNameOf(trimWs(path));
}

// Example: 3723000 ms gives 3723 s, 1 hour, (3723 / 60) % 60 = 2 minutes and 3 seconds, so
// "1:02:03". 9000 ms gives "00:09", and -5 is clamped to "00:00". Minutes are taken modulo 60
// because the hours are shown separately.
QString playbackTimeText(qint64 milliseconds) {
    const qint64 seconds = qMax<qint64>(0, milliseconds) / 1000;
    const qint64 hours = seconds / 3600;
    const QString minutesAndSeconds = QStringLiteral("%1:%2")
                                          .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                                          .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QStringLiteral("%1:").arg(hours) + minutesAndSeconds : minutesAndSeconds;
}

} // namespace solvane

LocalAudioPlayer::LocalAudioPlayer(double width, double height, const QString& path, QWidget* parent)
    : QWidget(parent)
    , width_(width)
    , height_(height)
    , path_(solvane::trimWs(path))
    , output_(outputFactory() ? outputFactory()() : makeQtAudioOutput()) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    auto* face = new PlayFace();
    // Kept as the PlayFace made here; refresh casts it back on that basis.
    face_ = face;
    button_ = new FFTapArea(
        face, [this] { toggle(); }, this);
    button_->setFixedSize(kButtonSize, kButtonSize);
    row->addWidget(button_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    // One line each, cut with an ellipsis when too wide; the text stays whole for reading.
    name_ = new FFLabel([](const FlutterFlowTheme& theme) { return theme.bodyMedium(); },
                        [](const FlutterFlowTheme& theme) { return theme.primaryText(); }, this);
    status_ = new FFLabel([](const FlutterFlowTheme& theme) { return theme.bodySmall(); },
                          [this](const FlutterFlowTheme& theme) {
                              return showsError() ? theme.error() : theme.secondaryText();
                          },
                          this);
    for (FFLabel* label : {name_, status_}) {
        label->setSingleLine(true);
    }
    // The stretches above and below centre the two lines vertically in the row.
    texts->addStretch(1);
    texts->addWidget(name_);
    texts->addWidget(status_);
    texts->addStretch(1);
    row->addLayout(texts, 1);

    // The view is the context of each connection, so they end with it. The destructor also
    // disconnects them before the output goes.
    connect(output_.get(), &LocalAudioOutput::positionChanged, this, [this](qint64 ms) {
        position_ = ms;
        refresh();
    });
    connect(output_.get(), &LocalAudioOutput::reachedEnd, this, [this] {
        // The file stays opened: the next press plays it again from its beginning.
        playing_ = false;
        refresh();
    });
    connect(output_.get(), &LocalAudioOutput::failed, this,
            [this](const QString& reason) { onFailed(reason); });

    solvane::onThemeChange(this, [this] { retheme(); });
    solvane::onLanguageChange(this, [this] { refresh(); });
    // Sets height, visibility and texts before the first show, including the zero height for an
    // empty path.
    refresh();
}

LocalAudioPlayer::~LocalAudioPlayer() {
    // The player goes before the labels its signals would update.
    disconnect(output_.get(), nullptr, this, nullptr);
    output_.reset();
}

void LocalAudioPlayer::setPath(const QString& path) {
    const QString trimmed = solvane::trimWs(path);
    // Paths are compared after trimming, so a change of whitespace alone keeps the position and
    // the opened file.
    if (trimmed == path_) {
        return;
    }
    path_ = trimmed;
    if (playing_) {
        output_->pause(); // the name shown is the new file's: the old one must not go on
    }
    playing_ = false;
    // opened_ is left as it is: it differs from the new path_, so the next toggle opens the new
    // file.
    position_.reset();
    failure_ = Failure::none;
    refresh();
}

void LocalAudioPlayer::toggle() {
    if (playing_) {
        output_->pause();
        playing_ = false;
        refresh();
        return;
    }
    const QString current = path_;
    // An empty path makes the press do nothing; the widget is hidden in that case anyway.
    if (current.isEmpty()) {
        return;
    }
    // isFile is false for a directory as well as for a missing path; both report missing.
    if (!QFileInfo(current).isFile()) {
        // Pressing play on a file deleted since the answer arrived: say so instead of nothing.
        failure_ = Failure::missing;
        refresh();
        return;
    }
    failure_ = Failure::none;
    // The state first: an output may report a failure from inside open or play.
    playing_ = true;
    // The same file resumes through play, which also rewinds at the end; another file is opened,
    // and its position starts unknown.
    if (opened_ == current) {
        refresh();
        output_->play();
    } else {
        opened_ = current;
        position_.reset();
        refresh();
        output_->open(current);
    }
}

void LocalAudioPlayer::onFailed(const QString& reason) {
    // Only the file's name goes into the log line, not the whole path.
    solvane::logLine(QStringLiteral("LocalAudioPlayer: cannot play ") + solvane::audioFileName(path_) +
                     QStringLiteral(": ") + reason);
    playing_ = false;
    // Opened again at the next press, which tries afresh.
    opened_.reset();
    failure_ = Failure::unplayable;
    refresh();
}

QString LocalAudioPlayer::nameText() const {
    return solvane::audioFileName(path_);
}

QString LocalAudioPlayer::statusText() const {
    // A failure takes the place of the position. With no position reported yet, value_or(0) shows
    // "00:00".
    switch (failure_) {
    case Failure::missing:
        return arabic() ? QStringLiteral("لم يُعثر على الملف الصوتي") : QStringLiteral("Audio file not found");
    case Failure::unplayable:
        return arabic() ? QStringLiteral("تعذّر تشغيل هذا الملف الصوتي")
                        : QStringLiteral("This audio cannot be played");
    case Failure::none:
        break;
    }
    return solvane::playbackTimeText(position_.value_or(0));
}

void LocalAudioPlayer::refresh() {
    const bool empty = path_.isEmpty();
    // An empty path draws nothing and takes no space.
    setFixedHeight(empty ? 0 : static_cast<int>(std::lround(height_)));
    for (QWidget* part :
         {static_cast<QWidget*>(button_), static_cast<QWidget*>(name_), static_cast<QWidget*>(status_)}) {
        part->setVisible(!empty);
    }
    static_cast<PlayFace*>(face_)->setPlaying(playing_);
    const bool ar = arabic();
    button_->setName(playing_ ? (ar ? QStringLiteral("إيقاف مؤقت") : QStringLiteral("Pause"))
                              : (ar ? QStringLiteral("تشغيل") : QStringLiteral("Play")));
    const QString name = nameText();
    name_->setAccessibleName(name);
    name_->setToolTip(name);
    name_->setText(name);
    status_->setText(statusText());
    // The status text is computed a second time for the accessible name.
    status_->setAccessibleName(statusText());
    retheme();
}

void LocalAudioPlayer::retheme() {
    status_->refresh(); // a failure shows in the error colour
    update();
}

QSize LocalAudioPlayer::sizeHint() const {
    // Matches refresh's rule: an empty path takes no space.
    if (path_.isEmpty()) {
        return {0, 0};
    }
    return {static_cast<int>(std::lround(width_)), static_cast<int>(std::lround(height_))};
}

void LocalAudioPlayer::paintEvent(QPaintEvent*) {
    if (path_.isEmpty()) {
        return;
    }
    const auto theme = FlutterFlowTheme::of();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme->alternate(), 1));
    painter.setBrush(theme->secondaryBackground());
    // The half-pixel inset keeps the 1-pixel border inside the widget's rectangle.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}
