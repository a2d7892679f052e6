#pragma once
// The screen gallery: every page and component of the program, built from fixture state and
// drawn off screen in English and Arabic, light and dark, at 96 and 144 DPI
// (scripts/screens OUTDIR). An entry is one source file under tools/screens/entries/ (or any
// .cpp under tools/screens/) that registers itself; no central list:
//
//     SOLVANE_GALLERY_ENTRY("log-in", 1280, 720, [](gallery::Context& context) -> QWidget* {
//         return new Auth3LoginWidget();
//     });
//
// The builder runs once per variant, after the language and the theme of the variant have been
// applied, and returns a new top-level widget, which the renderer sizes (logical pixels), shows,
// draws and deletes.

#include "flutter_flow/flutter_flow_theme.h"

#include <QDateTime>
#include <QList>
#include <QSize>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <vector>

class QGridLayout;

namespace solvane::gallery {

// The state pages are filled from: one signed-in user with a few chats and answers. Fixture
// steps (SOLVANE_GALLERY_FIXTURE) put it into the program's own stores.
struct FixtureUser {
    QString uid = QStringLiteral("gallery-user-1");
    QString email = QStringLiteral("layla.haddad@example.com");
    QString displayName = QStringLiteral("Layla Haddad");
    QString accountType = QStringLiteral("solvane_solo");
    double balance = 12.5;
};

struct FixtureChat {
    int id = 0;
    QString title;
    bool starred = false;
    QDateTime updatedAt;
};

struct FixtureAnswer {
    int chatId = 0;
    QString prompt;
    QString modelId;
    QString text;
};

struct Fixture {
    FixtureUser user;
    QList<FixtureChat> chats;
    QList<FixtureAnswer> answers;
    // A folder of this run for databases, media and preferences; removed at the end.
    QString workDir;
};

// What a builder gets: the fixture, the variant being drawn, and a way to act once the widget
// has been shown at its size (open a notice, focus a field, start a busy state).
class Context {
public:
    Context(const Fixture& fixture, QString language, Brightness brightness, int dpi)
        : fixture_(fixture)
        , language_(std::move(language))
        , brightness_(brightness)
        , dpi_(dpi) {}

    const Fixture& fixture() const { return fixture_; }
    const QString& language() const { return language_; } // "en" or "ar"
    Brightness brightness() const { return brightness_; }
    int dpi() const { return dpi_; }

    // Texts the entry shows as data (what the user wrote, the backend or the catalogue gave, or a
    // toolkit entry's samples), which stay as written in every language: the whole-screen check
    // reads them as data, not as words left untranslated.
    void addData(const QStringList& texts) { data_ << texts; }
    // The answers of answer windows (their exchanges, markdown) as data, read as the answer view
    // shows them.
    void addAnswers(const QList<QVariantMap>& windows);
    const QStringList& data() const { return data_; }

    // Runs after the widget is shown at its size and before it is drawn.
    void afterShown(std::function<void()> step) { afterShown_.push_back(std::move(step)); }
    std::vector<std::function<void()>> takeAfterShown() { return std::exchange(afterShown_, {}); }

private:
    const Fixture& fixture_;
    QString language_;
    Brightness brightness_;
    int dpi_;
    std::vector<std::function<void()>> afterShown_;
    QStringList data_;
};

using Builder = std::function<QWidget*(Context&)>;

struct Entry {
    QString name; // file name part: lower case letters, digits and '-'
    QSize size;   // logical pixels
    Builder build;
};

// Prepares the program's stores from the fixture (in the order of their names) before each
// entry is built, in stores of that entry's own, so every entry starts from the same state.
using FixtureStep = std::function<void(Fixture&)>;

bool registerEntry(Entry entry);
bool registerFixtureStep(QString name, FixtureStep step);

// Runs the event loop until `done` answers true or 5 s have passed (a drawing tool waits for
// what a page loads before it is drawn).
void waitUntil(const std::function<bool()>& done);

// Entries sorted by name; fixture steps sorted by name.
std::vector<Entry> entries();
std::vector<std::pair<QString, FixtureStep>> fixtureSteps();

// The fixture before any step ran: the user, three chats, four answers.
Fixture defaultFixture(const QString& workDir);

// Stores of their own for every entry drawn: each prepare() resets the app state, points the
// database, Documents, application data and preferences at a new folder under `workDir`
// (removing the previous one) and runs the fixture steps into them. Nothing of the user's own
// data is read or written.
class FreshStores {
public:
    explicit FreshStores(QString workDir);
    // False when a fixture step failed; `failure` then tells which and why.
    bool prepare(Fixture& fixture, QString* failure);

private:
    QString workDir_;
    int prepared_ = 0;
};

// Lets the work the shown widgets started end (images decoded and answer documents made on the
// program's work pool, posted events, layouts), so a picture or a check sees the settled screen.
void settle();

// A page for controls: the theme's primary background with one captioned row per control,
// laid out in the reading direction. Rows take their controls over.
class ControlSheet : public QWidget {
public:
    explicit ControlSheet(QWidget* parent = nullptr);
    void addRow(const QString& caption, QWidget* control);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QGridLayout* grid_;
    int rows_ = 0;
};

} // namespace solvane::gallery

#define SOLVANE_GALLERY_CONCAT_(a, b) a##b
#define SOLVANE_GALLERY_CONCAT(a, b) SOLVANE_GALLERY_CONCAT_(a, b)

// Registers a gallery entry: name (text), logical width and height, builder(Context&) -> QWidget*.
#define SOLVANE_GALLERY_ENTRY(name, width, height, ...)                                                      \
    static const bool SOLVANE_GALLERY_CONCAT(solvaneGalleryEntry_, __COUNTER__) =                            \
        ::solvane::gallery::registerEntry(                                                                   \
            ::solvane::gallery::Entry{QStringLiteral(name), QSize(width, height), __VA_ARGS__})

// Registers a fixture step: name (text), step(Fixture&).
#define SOLVANE_GALLERY_FIXTURE(name, ...)                                                                   \
    static const bool SOLVANE_GALLERY_CONCAT(solvaneGalleryFixture_, __COUNTER__) =                          \
        ::solvane::gallery::registerFixtureStep(QStringLiteral(name), __VA_ARGS__)
