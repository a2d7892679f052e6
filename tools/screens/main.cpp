// solvane-screens OUTDIR [--only NAME,NAME...] [--dpi 96,144] [--list]
// solvane-screens --check [OUTDIR] [--only NAME,...] [--dpi 96,144] [--show-prescribed]
//
// Draws every gallery entry off screen into OUTDIR/<name>-<en|ar>-<light|dark>-<dpi>.png. Each
// DPI is drawn by a child process of its own, since the DPI is fixed when the application object
// is made (QT_FONT_DPI); the pictures therefore carry the program's real scaling. Ends with 1
// when an entry fails to draw, draws at the wrong size or draws a blank picture.
//
// --check runs the whole-screen check (layout_check.h) on every picture, and on every page
// taller than 720 px once more in a window 720 px tall: one line per fault, then
// "layout check: N faults in M pictures"; ends with 1 when there is a fault. The DPIs are checked
// side by side. With an OUTDIR the pictures are written as well. Faults the screens' rules prescribe
// (the check's table of exceptions) are counted apart, and listed with --show-prescribed; run over
// every entry, an exception that covers no fault is a fault itself.
#include "gallery.h"
#include "layout_check.h"
#include "picture_check.h"

#include "app_state.h"
#include "components/prompt_window/answer_blocks.h"
#include "custom_code/actions/mask_word_actions.h"
#include "custom_code/actions/project_actions.h"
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
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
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
    bool check = false;
    bool showPrescribed = false;
};

// The height of the low window every page is checked in as well.
constexpr int kLowWindowHeight = 720;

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
        } else if (arg == QLatin1String("--check")) {
            options.check = true;
        } else if (arg == QLatin1String("--show-prescribed")) {
            options.showPrescribed = true;
        } else if (!arg.startsWith(QLatin1String("--")) && options.outDir.isEmpty()) {
            options.outDir = arg;
        } else {
            fail(QStringLiteral("unknown argument %1").arg(arg));
            return std::nullopt;
        }
    }
    if (options.outDir.isEmpty() && !options.list && !options.check) {
        fail(QStringLiteral(
            "usage: solvane-screens OUTDIR [--only NAME,...] [--dpi 96,144] [--list]\n"
            "       solvane-screens --check [OUTDIR] [--only NAME,...] [--dpi 96,144] [--show-prescribed]"));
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

// The line a checking child ends with: its fault, picture and prescribed counts, then the
// exceptions that covered a fault (their indices in gallery::exceptions()).
constexpr const char* kChildTally = "layout-check-tally";

// The user's own data in the fixture: shown as written in every language.
QStringList dataTexts(const gallery::Fixture& fixture) {
    QStringList texts{fixture.user.displayName, fixture.user.email, fixture.user.accountType};
    for (const gallery::FixtureChat& chat : fixture.chats) {
        texts << chat.title;
    }
    for (const gallery::FixtureAnswer& answer : fixture.answers) {
        texts << answer.prompt << answer.modelId;
        texts << answer.text.split(QLatin1Char('\n'));
        // And as the answer view shows it: markdown read, lines as the view sets them.
        texts << answer_blocks::split(answer.text).text;
    }
    return texts;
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
    if (!work.isValid() || (!options.outDir.isEmpty() && !QDir().mkpath(options.outDir))) {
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
    const bool writePictures = !options.outDir.isEmpty();
    // English places of each picture, for the mirror check of its Arabic twin.
    QHash<QString, gallery::PictureRecord> englishPlaces;
    int faultCount = 0;
    int prescribedCount = 0;
    std::set<int> usedExceptions;
    int pictures = 0;
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        applyLanguage(createLocale(language));
        for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
            applyBrightness(brightness);
            const QString theme =
                brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
            for (const gallery::Entry& entry : chosen) {
                QList<QSize> sizes{entry.size};
                // Pages are checked in a low window too: what fits at their own height may not.
                if (options.check && entry.size.width() >= 1000 && entry.size.height() > kLowWindowHeight) {
                    sizes << QSize(entry.size.width(), kLowWindowHeight);
                }
                for (const QSize& size : sizes) {
                    const bool low = size != entry.size;
                    const QString picture =
                        QStringLiteral("%1-%2-%3-%4%5")
                            .arg(entry.name, language, theme)
                            .arg(dpi)
                            .arg(low ? QStringLiteral("-h%1").arg(size.height()) : QString());
                    const QString file = picture + QStringLiteral(".png");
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
                    widget->resize(size);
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
                    if (options.check) {
                        ++pictures;
                        widget->activateWindow();
                        settle();
                        gallery::CheckInput input;
                        input.picture = picture;
                        input.language = language;
                        input.dataTexts = dataTexts(fixture) + context.data();
                        // The catalogue's names are OpenRouter's.
                        for (const nlohmann::json& model : FFAppState::instance().aiModelList) {
                            if (model.contains("name") && model["name"].is_string()) {
                                input.dataTexts << QString::fromStdString(model["name"].get<std::string>());
                            }
                        }
                        // Projects and mask words an entry made are the user's too.
                        for (const QVariantMap& project : QCoro::waitFor(loadProfileProjects())) {
                            input.dataTexts << project.value(QStringLiteral("name")).toString();
                        }
                        input.dataTexts << QCoro::waitFor(loadMaskWords());
                        const QString twin =
                            QStringLiteral("%1|%2|%3").arg(entry.name, theme).arg(size.height());
                        if (language == QLatin1String("ar")) {
                            input.english = &englishPlaces[twin];
                        }
                        gallery::PictureRecord places;
                        for (const gallery::LayoutFault& fault :
                             gallery::checkPicture(widget, image, input, &places)) {
                            if (!fault.exceptions.empty()) {
                                ++prescribedCount;
                                usedExceptions.insert(fault.exceptions.begin(), fault.exceptions.end());
                                if (options.showPrescribed) {
                                    std::printf("%s: prescribed %s: %s: %s\n", qPrintable(picture),
                                                qPrintable(fault.kind), qPrintable(fault.where),
                                                qPrintable(fault.detail));
                                }
                                continue;
                            }
                            ++faultCount;
                            std::printf("%s: %s: %s: %s\n", qPrintable(picture), qPrintable(fault.kind),
                                        qPrintable(fault.where), qPrintable(fault.detail));
                        }
                        std::fflush(stdout);
                        if (language == QLatin1String("en")) {
                            englishPlaces.insert(twin, std::move(places));
                        }
                    }
                    delete widget;
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    const QSize expected(qRound(size.width() * ratio), qRound(size.height() * ratio));
                    QString pictureFault;
                    if (image.size() != expected) {
                        pictureFault =
                            QStringLiteral("drawn at %1x%2 device pixels, not %3x%4 (its minimum is larger)")
                                .arg(image.width())
                                .arg(image.height())
                                .arg(expected.width())
                                .arg(expected.height());
                    } else if (gallery::isBlank(image)) {
                        pictureFault = QStringLiteral("the picture is blank");
                    }
                    if (!pictureFault.isEmpty()) {
                        ok = false;
                        if (options.check) {
                            // A fault of the picture as a whole, counted with the others.
                            ++faultCount;
                            std::printf("%s: picture: %s\n", qPrintable(picture), qPrintable(pictureFault));
                        } else {
                            fail(file + QStringLiteral(": ") + pictureFault);
                        }
                    }
                    if (writePictures && !image.save(out.filePath(file))) {
                        fail(QStringLiteral("%1: cannot write the file").arg(file));
                        ok = false;
                    }
                }
            }
        }
    }
    if (options.check) {
        // Read by the parent process, which adds the DPIs up.
        std::printf("%s %d %d %d", kChildTally, faultCount, pictures, prescribedCount);
        for (const int used : usedExceptions) {
            std::printf(" %d", used);
        }
        std::printf("\n");
        std::fflush(stdout);
        if (faultCount > 0) {
            ok = false;
        }
    }
    return ok ? 0 : 1;
}

// One child process per DPI, each with the DPI fixed before its application object exists. The
// pictures are drawn one DPI after the other; a check runs the DPIs side by side and sums up.
int renderEachDpi(const Options& options, int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int result = 0;
    std::vector<std::unique_ptr<QProcess>> children;
    const auto finish = [&](QProcess& child, int dpi) {
        // A child the check has drained to its end has already finished, and waiting for it then
        // reports false: only one still running is waited for.
        const bool ended = child.state() == QProcess::NotRunning || child.waitForFinished(-1);
        if (!ended || child.error() == QProcess::FailedToStart ||
            child.exitStatus() != QProcess::NormalExit || (child.exitCode() != 0 && !options.check)) {
            fail(QStringLiteral("drawing at %1 DPI failed").arg(dpi));
            result = 1;
        }
    };
    for (const int dpi : options.dpis) {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_FONT_DPI"), QString::number(dpi));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
        environment.remove(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"));
        child->setProcessEnvironment(environment);
        // A checking child's faults come back on its output; its errors go straight through.
        child->setProcessChannelMode(options.check ? QProcess::ForwardedErrorChannel
                                                   : QProcess::ForwardedChannels);
        QStringList arguments{QStringLiteral("--child"), QStringLiteral("--dpi"), QString::number(dpi)};
        if (!options.outDir.isEmpty()) {
            arguments.prepend(options.outDir);
        }
        if (options.check) {
            arguments << QStringLiteral("--check");
        }
        if (options.showPrescribed) {
            arguments << QStringLiteral("--show-prescribed");
        }
        if (!options.only.isEmpty()) {
            arguments << QStringLiteral("--only") << options.only.join(QLatin1Char(','));
        }
        child->start(QCoreApplication::applicationFilePath(), arguments);
        if (!options.check) {
            finish(*child, dpi);
        }
        children.push_back(std::move(child));
    }
    if (!options.check) {
        return result;
    }
    // Both children are drained while they run, so neither stalls on a full pipe.
    std::vector<QByteArray> outputs(children.size());
    for (bool running = true; running;) {
        running = false;
        for (size_t i = 0; i < children.size(); ++i) {
            if (children[i]->state() != QProcess::NotRunning) {
                running = true;
                children[i]->waitForReadyRead(50);
            }
            outputs[i] += children[i]->readAllStandardOutput();
        }
    }
    int faults = 0;
    int pictures = 0;
    int prescribed = 0;
    std::set<int> usedExceptions;
    for (size_t i = 0; i < children.size(); ++i) {
        QProcess& child = *children[i];
        finish(child, options.dpis.at(static_cast<int>(i)));
        outputs[i] += child.readAllStandardOutput();
        bool tallied = false;
        for (const QByteArray& line : outputs[i].split('\n')) {
            if (line.startsWith(kChildTally)) {
                const QList<QByteArray> parts = line.split(' ');
                if (parts.size() >= 4) {
                    faults += parts[1].toInt();
                    pictures += parts[2].toInt();
                    prescribed += parts[3].toInt();
                    for (qsizetype p = 4; p < parts.size(); ++p) {
                        usedExceptions.insert(parts[p].toInt());
                    }
                    tallied = true;
                }
            } else if (!line.isEmpty()) {
                std::printf("%s\n", line.constData());
            }
        }
        if (!tallied) {
            fail(QStringLiteral("the check at %1 DPI did not finish")
                     .arg(options.dpis.at(static_cast<int>(i))));
            result = 1;
        }
    }
    // Over every entry, an exception that covered nothing is a fault of the table: it would hide
    // the fault it names if one came back elsewhere, and the table no longer says what the screens
    // do.
    if (options.only.isEmpty() && result == 0) {
        const std::vector<gallery::Exception>& table = gallery::exceptions();
        for (size_t i = 0; i < table.size(); ++i) {
            if (usedExceptions.count(static_cast<int>(i)) == 0) {
                ++faults;
                std::printf("exceptions: %s: %s: matches nothing in any picture\n", table[i].kind,
                            table[i].widget);
            }
        }
    }
    if (prescribed > 0) {
        std::printf("(%d cases the screens' rules prescribe, listed in the check's table, are not counted)\n",
                    prescribed);
    }
    std::printf("layout check: %d faults in %d pictures\n", faults, pictures);
    std::fflush(stdout);
    return result != 0 || faults > 0 ? 1 : 0;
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
