/*
 * Keeps the gallery's registry and shared helpers. Entries and fixture steps go through
 * registerEntry and registerFixtureStep into name-keyed maps, so both come back sorted by name.
 * Before an entry, FreshStores::prepare resets the database and app state, points data folders and
 * preferences at a new numbered folder, builds the default fixture and runs every fixture step on
 * it in name order. settle drains events and both thread pools; ControlSheet lays out captioned
 * controls in a grid, and Context::addAnswers records the text of answers as data.
 */
#include "gallery.h"

#include "app_state.h"
#include "backend/sqlite/sqlite_manager.h"
#include "components/prompt_window/answer_blocks.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/preferences.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/work_pool.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QThreadPool>

#include <algorithm>
#include <map>

namespace solvane::gallery {

namespace {

// A function-local static is created on first use, so registrations made from other files' static
// initializers find the map ready whatever order those initializers run in.
std::map<QString, Entry>& entryTable() {
    static std::map<QString, Entry> table;
    return table;
}

std::map<QString, FixtureStep>& fixtureTable() {
    static std::map<QString, FixtureStep> table;
    return table;
}

// Accepts only non-empty names made of lowercase ASCII letters, digits and dashes:
// "workspace-empty" passes, while "Workspace" and "a b" fail.
bool validName(const QString& name) {
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
    });
}

} // namespace

// Any bad entry, including one with no build function or an empty size, ends the program through
// qFatal before anything is drawn.
bool registerEntry(Entry entry) {
    // A bad or repeated name would overwrite another picture: stop at once, naming it.
    if (!validName(entry.name) || entryTable().contains(entry.name) || !entry.build || entry.size.isEmpty()) {
        qFatal("gallery: bad or repeated entry \"%s\"", qPrintable(entry.name));
    }
    // The name is copied first because the entry is moved in the same call, and the order in which
    // the arguments are evaluated is unspecified.
    const QString name = entry.name;
    entryTable().emplace(name, std::move(entry));
    return true;
}

// Step names are checked only for repeats, not by validName; a missing step function is also
// fatal.
bool registerFixtureStep(QString name, FixtureStep step) {
    if (fixtureTable().contains(name) || !step) {
        qFatal("gallery: bad or repeated fixture step \"%s\"", qPrintable(name));
    }
    fixtureTable().emplace(std::move(name), std::move(step));
    return true;
}

// Polls done while pumping events in 20 ms slices, for at most five seconds; it returns the same
// way on success and on timeout, so callers cannot tell the two apart.
void waitUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Iterating the map gives the entries in name order, each copied out.
std::vector<Entry> entries() {
    std::vector<Entry> out;
    for (const auto& [name, entry] : entryTable()) {
        out.push_back(entry);
    }
    return out;
}

// Steps come out in name order, which is the order prepare runs them in.
std::vector<std::pair<QString, FixtureStep>> fixtureSteps() {
    return {fixtureTable().begin(), fixtureTable().end()};
}

FreshStores::FreshStores(QString workDir)
    : workDir_(std::move(workDir)) {}

bool FreshStores::prepare(Fixture& fixture, QString* failure) {
    SQLiteManager::resetForTests();
    FFAppState::instance().resetToDefaultsForTests();
    const QDir work(workDir_);
    // Removes the folder made by the previous call before the count goes up, so only the latest
    // entry's folder is left on disk.
    QDir(work.filePath(QStringLiteral("entry-%1").arg(prepared_))).removeRecursively();
    // The count rises by one on each call, so the third prepare works in "entry-3".
    const QString dir = work.filePath(QStringLiteral("entry-%1").arg(++prepared_));
    KnownFolders::setApplicationDataOverride(dir + QStringLiteral("/data"));
    KnownFolders::setDocumentsOverride(dir + QStringLiteral("/Documents"));
    Preferences::instance().setFilePathForTests(dir + QStringLiteral("/preferences.json"));
    Preferences::instance().clear();
    fixture = defaultFixture(dir);
    for (auto& [name, step] : fixtureSteps()) {
        // A step that throws a std::exception stops prepare with false; the later steps do not
        // run, and the failure text names the step.
        try {
            step(fixture);
        } catch (const std::exception& error) {
            if (failure) {
                *failure =
                    QStringLiteral("fixture step %1 failed: %2").arg(name, QString::fromUtf8(error.what()));
            }
            return false;
        }
    }
    return true;
}

// Three rounds, because finishing pooled work can post events that queue more work; each round
// flushes posted events and then waits for both pools, and the last flush picks up whatever the
// final wait posted.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        solvane::workPool()->waitForDone();
        QThreadPool::globalInstance()->waitForDone();
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Chat times are fixed offsets from one base: chat 2 is five hours earlier and chat 3 two days
// earlier, and only chat 1 has its flag set. The answers point at chats 1, 1, 2 and 3.
Fixture defaultFixture(const QString& workDir) {
    Fixture fixture;
    fixture.workDir = workDir;
    const QDateTime base(QDate(2026, 12, 13), QTime(9, 5));
    fixture.chats = {
        {1, QStringLiteral("Quarterly sales summary"), true, base},
        {2, QStringLiteral("خطة التسويق للربع الأول"), false, base.addSecs(-3600 * 5)},
        {3, QStringLiteral("Translate the onboarding e-mail"), false, base.addDays(-2)},
    };
    fixture.answers = {
        {1, QStringLiteral("Summarise the attached sales figures in three bullet points."),
         QStringLiteral("anthropic/claude-sonnet-4"),
         QStringLiteral("- Revenue grew 12% over the quarter.\n- Gulf region led with 41% of sales.\n"
                        "- Returns fell to 2.3%.")},
        {1, QStringLiteral("Summarise the attached sales figures in three bullet points."),
         QStringLiteral("openai/gpt-4o"),
         QStringLiteral("Sales rose by 12%, driven by the Gulf region; returns dropped to 2.3%.")},
        {2, QStringLiteral("اقترح ثلاث أفكار لحملة تسويقية"), QStringLiteral("google/gemini-2.5-pro"),
         QStringLiteral("١. حملة على وسائل التواصل\n٢. شراكات مع مؤثرين\n٣. عروض موسمية")},
        {3, QStringLiteral("Translate this e-mail into Arabic."), QStringLiteral("mistralai/mistral-large"),
         QStringLiteral("مرحبًا بك في SOLVANE!")},
    };
    return fixture;
}

// Captions go in column 0 and controls in column 1; column 2 takes all the spare width, so
// controls keep their own width at the left.
ControlSheet::ControlSheet(QWidget* parent)
    : QWidget(parent)
    , grid_(new QGridLayout(this)) {
    grid_->setContentsMargins(24, 24, 24, 24);
    grid_->setHorizontalSpacing(24);
    grid_->setVerticalSpacing(16);
    grid_->setColumnStretch(2, 1);
}

void ControlSheet::addRow(const QString& caption, QWidget* control) {
    auto* label = new QLabel(caption, this);
    label->setObjectName(QStringLiteral("galleryCaption"));
    TextStyle captionStyle;
    captionStyle.fontFamily = FlutterFlowTheme::titleMediumFamily();
    captionStyle.fontSize = 12;
    label->setFont(captionStyle.toFont());
    label->setForegroundRole(QPalette::PlaceholderText);
    // The caption is the control's label: it names it for assistive technology.
    label->setBuddy(control);
    // A text field with no label of its own takes the caption as its accessible name; a field that
    // has a label keeps it.
    if (auto* field = qobject_cast<FFTextField*>(control); field && field->label().isEmpty()) {
        field->setAccessibleFieldName(caption);
    }
    grid_->addWidget(label, rows_, 0, Qt::AlignVCenter | Qt::AlignLeading);
    grid_->addWidget(control, rows_, 1, Qt::AlignVCenter | Qt::AlignLeading);
    // The empty row below the last control takes the spare height.
    grid_->setRowStretch(rows_, 0);
    ++rows_;
    grid_->setRowStretch(rows_, 1);
}

void ControlSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), FlutterFlowTheme::of()->primaryBackground());
}

// For each window, the text of each exchange's split blocks is added to the entry's data; a window
// with no exchanges adds nothing.
void Context::addAnswers(const QList<QVariantMap>& windows) {
    for (const QVariantMap& window : windows) {
        for (const QString& exchange : window.value(QStringLiteral("exchanges")).toStringList()) {
            data_ << answer_blocks::split(exchange).text;
        }
    }
}

} // namespace solvane::gallery
