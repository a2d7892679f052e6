#include "flutter_flow/internationalization.h"
#include "flutter_flow/preferences.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using solvane::Preferences;

TEST(TextTable, DataIsWellFormed) {
    const QStringList& ids = textTableIds();
    EXPECT_EQ(ids.size(), 241);
    EXPECT_EQ(kTranslationsMap().size(), 241) << "ids are unique";
    const QRegularExpression idForm(QStringLiteral("^[a-z0-9]{8}$"));
    int bothEmpty = 0;
    QStringList englishOnly;
    for (const QString& id : ids) {
        EXPECT_TRUE(idForm.match(id).hasMatch()) << id.toStdString();
        const TextRow& row = kTranslationsMap()[id];
        const QString en = row.value(QStringLiteral("en"));
        const QString ar = row.value(QStringLiteral("ar"));
        EXPECT_FALSE(en.isEmpty() && !ar.isEmpty()) << "Arabic without English: " << id.toStdString();
        bothEmpty += en.isEmpty() && ar.isEmpty();
        if (!en.isEmpty() && ar.isEmpty()) {
            englishOnly << id;
        }
        EXPECT_FALSE(en.contains(QLatin1Char('{')) || ar.contains(QLatin1Char('{'))) << id.toStdString();
    }
    EXPECT_EQ(bothEmpty, 33);
    // Rows that show nothing in Arabic: style words handed to components, the account gate's
    // ring figure and the project-name hint. The mask-word field's hint and its Add button keep their
    // Arabic texts: without one the button would stand blank, with no name to read out.
    englishOnly.sort();
    EXPECT_EQ(englishOnly,
              (QStringList{"12wqt4e4", "4bv07ddn", "ngc2icvn", "p1wc2rk8", "vvwrvcwn", "wicvm0ff"}));
}

TEST(TextTable, LookupByLanguage) {
    const FFLocalizations en(createLocale(QStringLiteral("en")));
    const FFLocalizations ar(createLocale(QStringLiteral("ar")));
    const FFLocalizations fr(createLocale(QStringLiteral("fr")));
    struct Case {
        const FFLocalizations& loc;
        const char* id;
        QString expected;
    };
    const std::vector<Case> cases = {
        {en, "t3po47i9", QStringLiteral("Arabic")},
        {ar, "t3po47i9", QStringLiteral("عربي")},
        {en, "ngc2icvn", QStringLiteral("50%")},
        {ar, "ngc2icvn", QString()}, // empty Arabic cell: no fallback to English
        {en, "zzzzzzzz", QString()},
        {ar, "zzzzzzzz", QString()},
        {fr, "t3po47i9", QString()},
        {en, "fvnjupgi", QStringLiteral("Don't have an account? ")},
        {ar, "fvnjupgi", QStringLiteral("ليس لديك حساب؟")},
        {en, "yfxg613i",
         QStringLiteral(
             "- Pay-as-you-go credit access. \n- No monthly fees. Credits apply directly to your dynamic "
             "token usage with full Hushguard™ security.")},
        {en, "7nwhf1kk", QStringLiteral("solvane.com")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.loc.languageCode().toStdString());
        EXPECT_EQ(c.loc.getText(QString::fromLatin1(c.id)), c.expected);
    }
}

TEST(TextTable, LocalesAndSupport) {
    EXPECT_EQ(createLocale(QStringLiteral("ar")), (FFLocale{QStringLiteral("ar"), {}, {}}));
    EXPECT_EQ(createLocale(QStringLiteral("zh_Hant")),
              (FFLocale{QStringLiteral("zh"), QStringLiteral("Hant"), {}}));
    EXPECT_EQ(createLocale(QStringLiteral("a_b_c")),
              (FFLocale{QStringLiteral("a"), QStringLiteral("c"), {}}));
    for (const char* ok : {"en", "ar", "en_"}) {
        EXPECT_TRUE(isSupportedLocale(QString::fromLatin1(ok))) << ok;
    }
    for (const char* no : {"en_US", "EN", "fr", "ar_EG", ""}) {
        EXPECT_FALSE(isSupportedLocale(QString::fromLatin1(no))) << no;
    }
    EXPECT_EQ(FFLocale(QStringLiteral("zh"), QStringLiteral("Hant"), QStringLiteral("TW")).toString(),
              QStringLiteral("zh_Hant_TW"));
}

TEST(TextTable, StoredLanguageWinsOverTheSystem) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.json"));
    auto& prefs = Preferences::instance();
    prefs.setFilePathForTests(path);
    FFLocalizations::resetForTests();
    EXPECT_FALSE(FFLocalizations::storeLocale(QStringLiteral("ar"))) << "no store before initialize";

    QCoro::waitFor(FFLocalizations::initialize());
    EXPECT_FALSE(FFLocalizations::getStoredLocale().has_value());
    prefs.setString(QStringLiteral("__locale_key__"), QString());
    EXPECT_FALSE(FFLocalizations::getStoredLocale().has_value()) << "an empty text is no stored language";

    ASSERT_TRUE(FFLocalizations::storeLocale(QStringLiteral("ar")));
    prefs.setFilePathForTests(path); // a restart
    FFLocalizations::resetForTests();
    QCoro::waitFor(FFLocalizations::initialize());
    EXPECT_EQ(FFLocalizations::startLocale().languageCode, QStringLiteral("ar"));
    EXPECT_EQ(FFLocalizations::of().getText(QStringLiteral("13qypld3")), QStringLiteral("المشاريع"));

    FFLocalizations::setCurrentLocale(createLocale(QStringLiteral("en")));
    EXPECT_EQ(FFLocalizations::of().getText(QStringLiteral("13qypld3")), QStringLiteral("Projects"));
    FFLocalizations::resetForTests();
}
