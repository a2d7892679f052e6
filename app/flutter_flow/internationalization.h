#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

// A locale as the text table sees it: language, optional script and country codes.
struct FFLocale {
    QString languageCode;
    QString scriptCode;
    QString countryCode;

    // "en", "zh_Hant", "en_US", "zh_Hant_TW".
    QString toString() const;
    bool operator==(const FFLocale&) const = default;
};

// One row of the text table: language code ("en", "ar") to text.
using TextRow = QHash<QString, QString>;
// The whole table, by eight-character text id; built once from the compiled-in data.
const QHash<QString, TextRow>& kTranslationsMap();
// The ids in the table's order (for checks of the data).
const QStringList& textTableIds();

// "a_b_c" gives language "a" and script "c"; "zh_Hant" language "zh", script "Hant".
FFLocale createLocale(const QString& text);
// Only "en" and "ar" exactly (one trailing "_" of the text form ignored).
bool isSupportedLocale(const FFLocale& locale);
bool isSupportedLocale(const QString& textForm);

// The texts of one locale. Screens take the current one with FFLocalizations::of().
class FFLocalizations {
public:
    explicit FFLocalizations(FFLocale locale)
        : locale_(std::move(locale)) {}

    static const QStringList& languages();

    // The localisation of the application's current locale.
    static FFLocalizations of();
    static FFLocale currentLocale();
    static void setCurrentLocale(const FFLocale& locale);

    QString languageCode() const { return locale_.toString(); }
    const FFLocale& locale() const { return locale_; }

    // The text of the id in this locale; the empty text for an unknown id, an empty cell or
    // a language other than "en" and "ar". Never falls back to another language.
    QString getText(const QString& id) const;

    // Obtains the preferences store for storeLocale/getStoredLocale.
    static QCoro::Task<> initialize();
    // Writes the language under "__locale_key__"; returns whether the write succeeded.
    static bool storeLocale(const QString& language);
    // The stored language; none when absent, empty or before initialize().
    static std::optional<FFLocale> getStoredLocale();
    // The locale to start with: the stored one, else the system's language resolved against
    // English and Arabic (anything else gives English).
    static FFLocale startLocale();
    // Forgets the store and the current locale (tests only).
    static void resetForTests();

private:
    FFLocale locale_;
};
