// A small application library for the host's real-window tests. It records the arguments it was
// given (as a JSON array, to the file named by SOLVANE_HOST_TEST_RECORD) and, when
// SOLVANE_HOST_TEST_HOLD names a file, holds back its first frame until that file exists. When
// SOLVANE_HOST_TEST_MEASURE names a file, its page holds a 200 x 40 text button and a line of
// text, and once shown it writes what they measure in device pixels there (JSON object).

#include "engine/app_context.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPixmap>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>

using solvane::engine::AppContext;

namespace {

// Rows of the picture that hold a dark pixel: the height of the text's ink.
int inkHeight(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
        }
    }
    return top < 0 ? 0 : bottom - top + 1;
}

// A page that measures itself once it is on screen.
class MeasuredPage : public QWidget {
public:
    explicit MeasuredPage(QString record)
        : record_(std::move(record)) {
        auto* layout = new QVBoxLayout(this);
        FFButtonOptions options;
        options.textStyle.fontSize = 14;
        options.textStyle.color = QColor(Qt::white);
        options.width = 200;
        options.height = 40;
        options.color = QColor(0x1F, 0xA3, 0x1C);
        button_ = new FFButtonWidget(
            QStringLiteral("Measure"), []() -> QCoro::Task<> { co_return; }, options);
        layout->addWidget(button_, 0, Qt::AlignLeft | Qt::AlignTop);
        text_ = new QLabel(QStringLiteral("H"));
        TextStyle style;
        style.fontSize = 40;
        text_->setFont(style.toFont());
        text_->setAutoFillBackground(true);
        QPalette palette = text_->palette();
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::WindowText, Qt::black);
        text_->setPalette(palette);
        layout->addWidget(text_, 0, Qt::AlignLeft | Qt::AlignTop);
        layout->addStretch(1);
    }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        QTimer::singleShot(0, this, [this] { measure(); });
    }

private:
    void measure() {
        const QPixmap button = button_->grab();
        QJsonObject values{
            {QStringLiteral("ratio"), devicePixelRatioF()},
            {QStringLiteral("pageWidth"), width()},
            {QStringLiteral("pageHeight"), height()},
            {QStringLiteral("buttonWidth"), button.width()},
            {QStringLiteral("buttonHeight"), button.height()},
            {QStringLiteral("textInk"), inkHeight(text_->grab().toImage())},
        };
        // Written whole or not at all: the test reads the file as soon as it exists.
        QSaveFile file(record_);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QJsonDocument(values).toJson(QJsonDocument::Compact));
            file.commit();
        }
    }

    QString record_;
    FFButtonWidget* button_;
    QLabel* text_;
};

} // namespace

extern "C" SOLVANE_APP_ENTRY int solvane_app_main(AppContext* context) {
    const QString hold = qEnvironmentVariable("SOLVANE_HOST_TEST_HOLD");
    if (!hold.isEmpty()) {
        context->deferFirstFrame();
        auto* poll = new QTimer();
        QObject::connect(poll, &QTimer::timeout, [poll, hold, context]() {
            if (QFile::exists(hold)) {
                poll->stop();
                poll->deleteLater();
                context->allowFirstFrame();
            }
        });
        poll->start(5);
    }

    const QString measure = qEnvironmentVariable("SOLVANE_HOST_TEST_MEASURE");
    if (measure.isEmpty()) {
        context->setRootWidget(new QLabel(QStringLiteral("host test")));
    } else {
        context->setRootWidget(new MeasuredPage(measure));
    }

    const QString record = qEnvironmentVariable("SOLVANE_HOST_TEST_RECORD");
    if (!record.isEmpty()) {
        QJsonArray arguments;
        for (const std::string& argument : context->arguments()) {
            arguments.append(QString::fromStdString(argument));
        }
        QSaveFile file(record);
        if (!file.open(QIODevice::WriteOnly)) {
            return 1;
        }
        file.write(QJsonDocument(arguments).toJson(QJsonDocument::Compact));
        if (!file.commit()) {
            return 1;
        }
    }
    return 0;
}
