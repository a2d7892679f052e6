/*
 * Serves the app's translated texts and tracks the chosen language. A tab-separated table is
 * parsed once, on first use, into rows keyed by id, each holding English and Arabic text; getText
 * looks a row up in the current language. The current locale is chosen lazily on first request:
 * the language stored in preferences, else the system language, narrowed to Arabic or English.
 * Preferences are reachable only after initialize(), so a locale asked for before it ignores any
 * stored choice and then stays cached.
 */
#include "flutter_flow/internationalization.h"

#include "flutter_flow/preferences.h"
#include "flutter_flow/text_util.h"
#include "solvane_build_config.h"

#include <QLocale>
#include <QUrl>

// The text table, one row per line, with tab-separated cells: id, English, Arabic; lines starting
// with '#' are skipped.
extern const char kTextTableTsv[];

namespace {

const QString kLocaleKey = QStringLiteral("__locale_key__");
const QString kEn = QStringLiteral("en");
const QString kAr = QStringLiteral("ar");

// Rows by id, plus the ids in the order in which they first appear in the table.
struct Table {
    QHash<QString, TextRow> rows;
    QStringList ids;
};

// Turns the two-character escape backslash-n into a real line break and fills in the site domain.
QString expand(QString text, const QString& domain) {
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("{site_domain}"), domain);
    return text;
}

const Table& table() {
    static const Table built = [] {
        Table t;
        QString domain = QUrl(QString::fromUtf8(solvane::build::kSiteBase)).host();
        // When the site base has no host that QUrl can read, the whole base text is used instead.
        if (domain.isEmpty()) {
            domain = QString::fromUtf8(solvane::build::kSiteBase);
        }
        const QStringList lines = QString::fromUtf8(kTextTableTsv).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
                continue;
            }
            // Missing cells read as empty text, so a line holding only an id gives empty
            // translations.
            const QStringList cells = line.split(QLatin1Char('\t'));
            const QString id = cells.value(0);
            TextRow row;
            // Latin words, addresses and amounts inside Arabic keep their own order on screen.
            row.insert(kEn, solvane::isolateLatinRuns(expand(cells.value(1), domain)));
            row.insert(kAr, solvane::isolateLatinRuns(expand(cells.value(2), domain)));
            // A later row with the same id replaces the earlier one, as the merged maps did.
            if (!t.rows.contains(id)) {
                t.ids.append(id);
            }
            t.rows.insert(id, row);
        }
        return t;
    }();
    return built;
}

// Set by initialize(); until then it is null, so storing gives false and reading gives none.
solvane::Preferences*& localePreferences() {
    static solvane::Preferences* store = nullptr;
    return store;
}

// Empty until first asked for; currentLocale fills it once, and setCurrentLocale overrides it.
std::optional<FFLocale>& current() {
    static std::optional<FFLocale> locale;
    return locale;
}

} // namespace

QString FFLocale::toString() const {
    QString text = languageCode;
    if (!scriptCode.isEmpty()) {
        text += QLatin1Char('_') + scriptCode;
    }
    if (!countryCode.isEmpty()) {
        text += QLatin1Char('_') + countryCode;
    }
    return text;
}

const QHash<QString, TextRow>& kTranslationsMap() {
    return table().rows;
}

const QStringList& textTableIds() {
    return table().ids;
}

// Only the text before the first and after the last underscore is kept: "a_b_c" gives "a" and "c",
// and the middle is dropped.
FFLocale createLocale(const QString& text) {
    const qsizetype first = text.indexOf(QLatin1Char('_'));
    if (first < 0) {
        return FFLocale{text, {}, {}};
    }
    const qsizetype last = text.lastIndexOf(QLatin1Char('_'));
    return FFLocale{text.left(first), text.mid(last + 1), {}};
}

// Compared as a whole, so only "en" and "ar" (optionally with one trailing underscore) pass;
// "en_US" does not.
bool isSupportedLocale(const QString& textForm) {
    QString text = textForm;
    if (text.endsWith(QLatin1Char('_'))) {
        text.chop(1);
    }
    return FFLocalizations::languages().contains(text);
}

bool isSupportedLocale(const FFLocale& locale) {
    return isSupportedLocale(locale.toString());
}

const QStringList& FFLocalizations::languages() {
    static const QStringList list = {kEn, kAr};
    return list;
}

FFLocalizations FFLocalizations::of() {
    return FFLocalizations(currentLocale());
}

FFLocale FFLocalizations::currentLocale() {
    if (!current()) {
        current() = startLocale();
    }
    return *current();
}

void FFLocalizations::setCurrentLocale(const FFLocale& locale) {
    current() = locale;
}

// An unknown id, or a row lacking the language, gives empty text.
QString FFLocalizations::getText(const QString& id) const {
    const auto& rows = kTranslationsMap();
    const auto row = rows.constFind(id);
    if (row == rows.constEnd()) {
        return {};
    }
    return row->value(languageCode());
}

QCoro::Task<> FFLocalizations::initialize() {
    localePreferences() = &solvane::Preferences::instance();
    co_return;
}

bool FFLocalizations::storeLocale(const QString& language) {
    solvane::Preferences* store = localePreferences();
    if (!store) {
        return false;
    }
    // Also false when the store rejects the write.
    return store->setString(kLocaleKey, language);
}

std::optional<FFLocale> FFLocalizations::getStoredLocale() {
    solvane::Preferences* store = localePreferences();
    if (!store) {
        return std::nullopt;
    }
    const std::optional<QString> text = store->getString(kLocaleKey);
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    return createLocale(*text);
}

FFLocale FFLocalizations::startLocale() {
    // The preferred language (stored, else the system's) resolved against the supported
    // languages: a language match wins, anything else takes the first supported language.
    QString language;
    if (auto stored = getStoredLocale()) {
        language = stored->languageCode;
    } else {
        // Only the part before the first underscore counts: a system locale "ar_EG" gives "ar",
        // while "fr_FR" gives "fr" and so English.
        language = QLocale::system().name().section(QLatin1Char('_'), 0, 0);
    }
    return FFLocale{language == kAr ? kAr : kEn, {}, {}};
}

// Clears both, so the next currentLocale chooses again and the stored locale stays out of reach
// until initialize().
void FFLocalizations::resetForTests() {
    localePreferences() = nullptr;
    current().reset();
}
