#include "flutter_flow/internationalization.h"
#include "flutter_flow/preferences.h"
#include "flutter_flow/text_util.h"

#include <QGlyphRun>
#include <QTextLayout>

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

using solvane::Preferences;

TEST(TextTable, DataIsWellFormed) {
    const QStringList& ids = textTableIds();
    EXPECT_EQ(ids.size(), 244);
    EXPECT_EQ(kTranslationsMap().size(), 244) << "ids are unique";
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

namespace {

// Where each character of `text` is drawn when it is laid out on one line of a right-to-left
// paragraph: the x of its glyph, or none for characters that draw nothing.
std::vector<std::optional<double>> drawnAt(const QString& text) {
    QTextLayout layout(text, QFont(QStringLiteral("Sans Serif"), 14));
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    std::vector<std::optional<double>> xs(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        for (const QGlyphRun& run : layout.glyphRuns(static_cast<int>(i), 1)) {
            if (!run.positions().isEmpty()) {
                xs[static_cast<size_t>(i)] = run.positions().front().x();
            }
        }
    }
    return xs;
}

// The runs a reader takes in left-to-right order inside Arabic: Latin words and addresses, and
// amounts with their sign.
const QRegularExpression kLatinRun(QStringLiteral("[@$]?[A-Za-z0-9](?:[A-Za-z0-9.,@_-]*[A-Za-z0-9])?"));

// Every run of `text` whose characters are not drawn from left to right, as "run (x, x, ...)".
QStringList runsOutOfOrder(const QString& text) {
    const auto xs = drawnAt(text);
    QStringList wrong;
    for (auto it = kLatinRun.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        std::optional<double> previous;
        bool inOrder = true;
        for (qsizetype i = m.capturedStart(); i < m.capturedEnd(); ++i) {
            const auto x = xs[static_cast<size_t>(i)];
            if (x && previous && *x <= *previous) {
                inOrder = false;
            }
            if (x) {
                previous = x;
            }
        }
        if (!inOrder) {
            wrong << m.captured();
        }
    }
    return wrong;
}

bool hasArabic(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.direction() == QChar::DirAL || c.direction() == QChar::DirR; });
}

} // namespace

// The Latin words, addresses and amounts inside every Arabic text of the table read in their
// own order on screen ("@acme.com", not "acme.com@"; "$20", not "20$").
TEST(TextTable, LatinRunsInArabicTextsReadInTheirOwnOrder) {
    const FFLocalizations ar(createLocale(QStringLiteral("ar")));
    int checked = 0;
    for (const QString& id : textTableIds()) {
        const QString text = ar.getText(id);
        if (!hasArabic(text) || !kLatinRun.match(text).hasMatch()) {
            continue;
        }
        ++checked;
        EXPECT_EQ(runsOutOfOrder(text), QStringList()) << id.toStdString();
    }
    EXPECT_GE(checked, 10);
}

// Left-to-right runs set into right-to-left text, beyond the table's own texts.
TEST(TextTable, IsolatedRunsKeepTheirOrderInRightToLeftText) {
    const std::vector<QString> sentences = {
        QStringLiteral("النطاق، مثل @acme.com"),     QStringLiteral("لا يزال لديك $12.50 من الرصيد"),
        QStringLiteral("المبلغ $1,234.50."),         QStringLiteral("راسلنا على support@solvane.io اليوم"),
        QStringLiteral("اسم الشركة، مثل Acme Corp"), QStringLiteral("يتحقق SOLVANE من وجود إصدار 2.5 جديد"),
        QStringLiteral("حماية Hushguard™ الكاملة"),  QStringLiteral("المفتاح sk-or-v1-abc جاهز"),
        QStringLiteral("@handle في البداية"),        QStringLiteral("في النهاية: example.org."),
    };
    for (const QString& sentence : sentences) {
        SCOPED_TRACE(sentence.toStdString());
        const QString isolated = solvane::isolateLatinRuns(sentence);
        EXPECT_EQ(runsOutOfOrder(isolated), QStringList());
        QString visible = isolated;
        visible.remove(QChar(0x2066)).remove(QChar(0x2069));
        EXPECT_EQ(visible, sentence) << "only isolates are added";
        EXPECT_EQ(solvane::isolateLatinRuns(isolated), isolated) << "isolated runs stay as they are";
    }
    // Text with no right-to-left letters has nothing to isolate.
    for (const QString& plain : {QStringLiteral("Domain, e.g., @acme.com"), QStringLiteral("$12.50"),
                                 QStringLiteral("sk-or-v1-..."), QString()}) {
        EXPECT_EQ(solvane::isolateLatinRuns(plain), plain);
    }
    // An amount set into a translated sentence keeps its sign in front.
    EXPECT_EQ(runsOutOfOrder(QStringLiteral("لا يزال لديك ") +
                             solvane::isolateLeftToRight(QStringLiteral("$12.50")) +
                             QStringLiteral(" من الرصيد")),
              QStringList());
}
