// solvane-screens OUTDIR [--only NAME,NAME...] [--dpi 96,144] [--list]
//
// Draws every gallery entry off screen into OUTDIR/<name>-<en|ar>-<light|dark>-<dpi>.png. Each
// DPI is drawn by a child process of its own, since the DPI is fixed when the application object
// is made (QT_FONT_DPI); the pictures therefore carry the program's real scaling. Ends with 1
// when an entry fails to draw, draws at the wrong size or draws a blank picture.
#include "gallery.h"
#include "picture_check.h"

#include "flutter_flow/internationalization.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_progress_indicator.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <set>

using namespace solvane;

namespace {

struct Options {
    QString outDir;
    QStringList only;
    QList<int> dpis{96, 144};
    bool list = false;
    bool child = false;
};

void fail(const QString& text) {
    std::fprintf(stderr, "solvane-screens: %s\n", qPrintable(text));
}

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const bool hasValue = i + 1 < argc;
        if (arg == QLatin1String("--only") && hasValue) {
            options.only = QString::fromLocal8Bit(argv[++i]).split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else if (arg == QLatin1String("--dpi") && hasValue) {
            options.dpis.clear();
            for (const QString& part : QString::fromLocal8Bit(argv[++i]).split(QLatin1Char(','))) {
                bool ok = false;
                const int dpi = part.toInt(&ok);
                if (!ok || dpi < 48 || dpi > 480) {
                    fail(QStringLiteral("not a DPI: %1").arg(part));
                    return std::nullopt;
                }
                options.dpis << dpi;
            }
        } else if (arg == QLatin1String("--list")) {
            options.list = true;
        } else if (arg == QLatin1String("--child")) {
            options.child = true;
        } else if (!arg.startsWith(QLatin1String("--")) && options.outDir.isEmpty()) {
            options.outDir = arg;
        } else {
            fail(QStringLiteral("unknown argument %1").arg(arg));
            return std::nullopt;
        }
    }
    if (options.outDir.isEmpty() && !options.list) {
        fail(QStringLiteral("usage: solvane-screens OUTDIR [--only NAME,...] [--dpi 96,144] [--list]"));
        return std::nullopt;
    }
    return options;
}

// Work the shown widgets started ends before the picture is taken, so the first variant drawn
// shows what the others show.
using gallery::settle;

std::vector<gallery::Entry> chosenEntries(const Options& options, bool& ok) {
    std::vector<gallery::Entry> chosen;
    std::set<QString> missing(options.only.begin(), options.only.end());
    for (gallery::Entry& entry : gallery::entries()) {
        if (options.only.isEmpty() || options.only.contains(entry.name)) {
            missing.erase(entry.name);
            chosen.push_back(std::move(entry));
        }
    }
    for (const QString& name : missing) {
        fail(QStringLiteral("no entry named %1").arg(name));
        ok = false;
    }
    return chosen;
}

// Draws every chosen entry in the four language and theme variants at this process's DPI.
int renderAll(const Options& options, int dpi) {
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    if (std::abs(ratio - dpi / 96.0) > 1e-6) {
        fail(QStringLiteral("the screen scales by %1 at %2 DPI, not by DPI/96").arg(ratio).arg(dpi));
        return 1;
    }
    bool ok = true;
    const std::vector<gallery::Entry> chosen = chosenEntries(options, ok);
    QTemporaryDir work;
    if (!work.isValid() || !QDir().mkpath(options.outDir)) {
        fail(QStringLiteral("cannot create the output or work folder"));
        return 1;
    }
    FlutterFlowTheme::loadBundledFonts(KnownFolders::assets());

    // Every entry starts from the fixture as the steps make it, in stores of its own: what one
    // entry writes (projects, chats, memory, the app state) never shows in another or in the next
    // variant.
    gallery::FreshStores stores(work.path());
    const auto freshFixture = [&](gallery::Fixture& fixture) {
        QString failure;
        if (!stores.prepare(fixture, &failure)) {
            fail(failure);
            return false;
        }
        return true;
    };

    const QDir out(options.outDir);
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        applyLanguage(createLocale(language));
        for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
            applyBrightness(brightness);
            const QString theme =
                brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
            for (const gallery::Entry& entry : chosen) {
                const QString file =
                    QStringLiteral("%1-%2-%3-%4.png").arg(entry.name, language, theme).arg(dpi);
                gallery::Fixture fixture;
                if (!freshFixture(fixture)) {
                    return 1;
                }
                gallery::Context context(fixture, language, brightness, dpi);
                QWidget* widget = entry.build(context);
                if (!widget) {
                    fail(QStringLiteral("%1: the builder gave no widget").arg(file));
                    ok = false;
                    continue;
                }
                widget->setWindowTitle(entry.name);
                widget->resize(entry.size);
                widget->show();
                settle();
                for (auto& step : context.takeAfterShown()) {
                    step();
                }
                // Spinners stand still at a third of their turn, so pictures do not depend on timing.
                for (auto* spinner : widget->findChildren<FFCircularProgressIndicator*>()) {
                    spinner->freezeAt(1.0 / 3.0);
                }
                settle();
                const QImage image = widget->grab().toImage();
                delete widget;
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                const QSize expected(qRound(entry.size.width() * ratio), qRound(entry.size.height() * ratio));
                if (image.size() != expected) {
                    fail(QStringLiteral("%1: drawn at %2x%3 device pixels, not %4x%5")
                             .arg(file)
                             .arg(image.width())
                             .arg(image.height())
                             .arg(expected.width())
                             .arg(expected.height()));
                    ok = false;
                } else if (gallery::isBlank(image)) {
                    fail(QStringLiteral("%1: the picture is blank").arg(file));
                    ok = false;
                }
                if (!image.save(out.filePath(file))) {
                    fail(QStringLiteral("%1: cannot write the file").arg(file));
                    ok = false;
                }
            }
        }
    }
    return ok ? 0 : 1;
}

// One child process per DPI, each with the DPI fixed before its application object exists.
int renderEachDpi(const Options& options, int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int result = 0;
    for (const int dpi : options.dpis) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_FONT_DPI"), QString::number(dpi));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
        environment.remove(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList arguments{options.outDir, QStringLiteral("--child"), QStringLiteral("--dpi"),
                              QString::number(dpi)};
        if (!options.only.isEmpty()) {
            arguments << QStringLiteral("--only") << options.only.join(QLatin1Char(','));
        }
        child.start(QCoreApplication::applicationFilePath(), arguments);
        if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
            child.exitCode() != 0) {
            fail(QStringLiteral("drawing at %1 DPI failed").arg(dpi));
            result = 1;
        }
    }
    return result;
}

QtMessageHandler previousHandler = nullptr;

// Qt's offscreen platform reports every fixed-size window; that is not news here.
void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("does not support propagateSizeHints"))) {
        return;
    }
    if (previousHandler) {
        previousHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        return 2;
    }
    if (options->list) {
        for (const gallery::Entry& entry : gallery::entries()) {
            std::printf("%s %dx%d\n", qPrintable(entry.name), entry.size.width(), entry.size.height());
        }
        return 0;
    }
    if (!options->child) {
        return renderEachDpi(*options, argc, argv);
    }
    if (options->dpis.size() != 1) {
        fail(QStringLiteral("a child draws at one DPI"));
        return 2;
    }
    previousHandler = qInstallMessageHandler(quietMessages);
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    return renderAll(*options, options->dpis.front());
}
