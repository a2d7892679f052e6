// The whole-screen check on small windows that each hold one known fault, and on windows that
// hold none: every kind of fault is found where it is, and nothing is reported where all is well.
#include "layout_check.h"

#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/ui/ff_focus.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_layer.h"
#include "flutter_flow/ui/ff_panel.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/ui/ff_theme_roles.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using solvane::gallery::CheckInput;
using solvane::gallery::LayoutFault;
using solvane::gallery::PictureRecord;

namespace {

// The program's own faces, so lines are set as on screen.
void loadFonts() {
    static const bool loaded = FlutterFlowTheme::loadBundledFonts(solvane::KnownFolders::assets()) > 0;
    ASSERT_TRUE(loaded);
}

std::vector<LayoutFault> check(QWidget* window, const QString& language = QStringLiteral("en"),
                               const PictureRecord* english = nullptr, PictureRecord* record = nullptr) {
    loadFonts();
    window->setLayoutDirection(language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    window->show();
    window->activateWindow();
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    const QImage image = window->grab().toImage();
    CheckInput input;
    input.picture = QStringLiteral("test");
    input.language = language;
    input.english = english;
    PictureRecord own;
    return solvane::gallery::checkPicture(window, image, input, record ? record : &own);
}

QStringList kindsOf(const std::vector<LayoutFault>& faults) {
    QStringList kinds;
    for (const LayoutFault& fault : faults) {
        kinds << fault.kind;
    }
    return kinds;
}

QString lines(const std::vector<LayoutFault>& faults) {
    QStringList out;
    for (const LayoutFault& fault : faults) {
        out << fault.kind + QStringLiteral(": ") + fault.where + QStringLiteral(": ") + fault.detail;
    }
    return out.join(QLatin1Char('\n'));
}

FFLabel* bodyLabel(const QString& text, QWidget* parent) {
    auto* label = new FFLabel([](const FlutterFlowTheme& t) { return t.bodyMedium(); }, {}, parent);
    label->setText(text);
    return label;
}

QWidget* page(int width = 320, int height = 200) {
    auto* window = new QWidget();
    window->resize(width, height);
    return window;
}

enum class TileReading { plainButtons, noneChecked, chosenChecked };

// Three like tiles in a row, each an outlined box (the outline one pixel wide, round corners) in
// a tap area, at odd and even places; the tile `chosen` has a thicker outline in another colour.
void tileRow(QWidget* window, int chosen, TileReading reading) {
    for (int i = 0; i < 3; ++i) {
        auto* face = new FFPanel(fixedColor(QColor(0xFFF1F4F8)), 12);
        face->setBorder(fixedColor(i == chosen ? QColor(0xFF39D2C0) : QColor(0xFFE0E3E7)),
                        i == chosen ? 2 : 1);
        auto* tap = new FFTapArea(face, {}, window);
        tap->setName(QStringLiteral("Package %1").arg(i + 1));
        if (reading != TileReading::plainButtons) {
            tap->setCheckable(true);
            tap->setExclusive(true);
            tap->setChecked(reading == TileReading::chosenChecked && i == chosen);
        }
        tap->setGeometry(11 + i * 75, 21, 64, 96);
    }
}

struct Case {
    const char* name;
    const char* kind; // the kind of fault the window holds
    std::function<QWidget*()> build;
};

// One window per fault; the kind must be among what the check reports.
const Case kFaultyWindows[] = {
    {"a label lower than its line", "text",
     [] {
         QWidget* window = page();
         bodyLabel(QStringLiteral("Claude Sonnet"), window)->setGeometry(10, 10, 200, 12);
         return window;
     }},
    {"a label cut by a box that cannot scroll", "text",
     [] {
         QWidget* window = page();
         auto* box = new QWidget(window);
         box->setGeometry(10, 10, 200, 14);
         bodyLabel(QStringLiteral("Claude Sonnet"), box)->setGeometry(0, 0, 200, 21);
         return window;
     }},
    {"a scroll range past the content", "scroll",
     [] {
         QWidget* window = page();
         auto* area = new QScrollArea(window);
         area->setGeometry(0, 0, 320, 200);
         area->setWidgetResizable(true);
         auto* content = new QWidget();
         auto* column = new QVBoxLayout(content);
         column->addWidget(bodyLabel(QStringLiteral("Short content"), nullptr));
         column->addStretch(1);
         content->setMinimumHeight(900);
         area->setWidget(content);
         return window;
     }},
    {"a scroll bar shown while the content fits", "scroll",
     [] {
         QWidget* window = page();
         auto* area = new QScrollArea(window);
         area->setGeometry(0, 0, 320, 200);
         area->setWidgetResizable(true);
         area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
         auto* content = new QWidget();
         auto* column = new QVBoxLayout(content);
         column->addWidget(bodyLabel(QStringLiteral("Short content"), nullptr));
         column->addStretch(1);
         area->setWidget(content);
         return window;
     }},
    {"a child outside its parent", "outside",
     [] {
         QWidget* window = page();
         auto* box = new QWidget(window);
         box->setGeometry(10, 10, 100, 40);
         auto* child = new QWidget(box);
         child->setGeometry(60, 0, 80, 20);
         return window;
     }},
    {"two texts over each other", "overlap",
     [] {
         QWidget* window = page();
         bodyLabel(QStringLiteral("Current balance"), window)->setGeometry(10, 10, 200, 24);
         bodyLabel(QStringLiteral("Total spent"), window)->setGeometry(40, 14, 200, 24);
         return window;
     }},
    {"a Tab stop without a name", "access",
     [] {
         QWidget* window = page();
         auto* tap = new FFTapArea(bodyLabel(QStringLiteral(""), nullptr), {}, window);
         tap->setGeometry(10, 10, 120, 40);
         return window;
     }},
    {"a field named by its hint", "access",
     [] {
         QWidget* window = page();
         auto* field = new QLineEdit(window);
         field->setPlaceholderText(QStringLiteral("Your name"));
         field->setAccessibleName(QStringLiteral("Your name"));
         field->setGeometry(10, 10, 200, 32);
         return window;
     }},
    {"a Tab stop that looks the same with keyboard focus", "focus",
     [] {
         QWidget* window = page();
         // A control of its own that says it draws its focus (so the toolkit adds no ring) and
         // draws nothing.
         auto* control = new QWidget(window);
         control->setAutoFillBackground(true);
         control->setFocusPolicy(Qt::StrongFocus);
         control->setAccessibleName(QStringLiteral("New Session"));
         ffDrawsItsOwnFocus(control);
         control->setGeometry(10, 10, 160, 44);
         return window;
     }},
    {"a row of like tiles, one drawn as chosen, none read as chosen", "access",
     [] {
         QWidget* window = page();
         tileRow(window, 1, TileReading::plainButtons);
         return window;
     }},
    {"multi-line text set at the font's own spacing", "spacing",
     [] {
         QWidget* window = page();
         auto* editor = new QPlainTextEdit(window);
         TextStyle body;
         body.fontFamily = FlutterFlowTheme::titleMediumFamily();
         body.fontSize = 14;
         editor->setFont(body.toFont());
         editor->setAccessibleName(QStringLiteral("Notes"));
         editor->setPlainText(QStringLiteral("one two three four five six seven eight nine ten eleven twelve "
                                             "thirteen fourteen fifteen sixteen seventeen"));
         editor->setGeometry(10, 10, 200, 150);
         return window;
     }},
};

TEST(LayoutCheck, FindsEachKindOfFault) {
    for (const Case& c : kFaultyWindows) {
        std::unique_ptr<QWidget> window(c.build());
        const std::vector<LayoutFault> faults = check(window.get());
        EXPECT_TRUE(kindsOf(faults).contains(QString::fromLatin1(c.kind))) << c.name << " gave:\n"
                                                                           << lines(faults).toStdString();
    }
}

TEST(LayoutCheck, ReportsNothingOnSoundWindows) {
    // Labels with room, a field with a label as its name, a multi-line field of the toolkit, a
    // scroll area whose content fills it exactly.
    std::unique_ptr<QWidget> window(page(420, 420));
    auto* column = new QVBoxLayout(window.get());
    column->addWidget(bodyLabel(QStringLiteral("Account Settings"), nullptr));
    auto* field = new FFTextField();
    field->setLabel(QStringLiteral("Full Name"));
    field->setHint(QStringLiteral("Your name"));
    column->addWidget(field);
    auto* notes = new FFTextField();
    notes->setLabel(QStringLiteral("About me"));
    notes->setLineRange(3, 5);
    notes->setText(QStringLiteral("Product designer at a logistics start-up. Answer briefly, with examples "
                                  "in TypeScript, and name the sources."));
    column->addWidget(notes);
    column->addStretch(1);
    const std::vector<LayoutFault> faults = check(window.get());
    EXPECT_TRUE(faults.empty()) << lines(faults).toStdString();
}

// The same window in English and in Arabic: a margin that stays on the left is found, one put on
// the start side is not.
TEST(LayoutCheck, FindsWhatArabicDoesNotMirror) {
    const auto build = [](bool mirrored, bool arabic) {
        QWidget* window = page(300, 80);
        auto* label = bodyLabel(arabic ? QStringLiteral("الرصيد") : QStringLiteral("Balance"), window);
        const int x = mirrored && arabic ? 300 - 24 - 120 : 24;
        label->setGeometry(x, 10, 120, 24);
        return window;
    };
    for (const bool mirrored : {false, true}) {
        PictureRecord english;
        std::unique_ptr<QWidget> en(build(mirrored, false));
        check(en.get(), QStringLiteral("en"), nullptr, &english);
        std::unique_ptr<QWidget> ar(build(mirrored, true));
        const std::vector<LayoutFault> faults = check(ar.get(), QStringLiteral("ar"), &english);
        EXPECT_EQ(kindsOf(faults).contains(QStringLiteral("mirror")), !mirrored)
            << lines(faults).toStdString();
    }
}

// Which of like tiles is drawn as the chosen one is told by its outline and fill, alike at 96 and
// at 144 DPI, where a one-pixel outline covers one and a half device pixels and falls on them
// differently at each place.
TEST(LayoutCheck, TellsTheChosenTileAtEveryScale) {
    loadFonts();
    struct TileCase {
        int chosen; // -1: none drawn as chosen
        TileReading reading;
        bool fault;
    };
    const TileCase cases[] = {
        {-1, TileReading::plainButtons, false}, {-1, TileReading::noneChecked, false},
        {1, TileReading::chosenChecked, false}, {2, TileReading::chosenChecked, false},
        {1, TileReading::noneChecked, true},    {0, TileReading::plainButtons, true},
    };
    for (const double ratio : {1.0, 1.5, 2.0}) {
        for (const TileCase& c : cases) {
            std::unique_ptr<QWidget> window(page(320, 140));
            tileRow(window.get(), c.chosen, c.reading);
            window->show();
            QCoreApplication::processEvents();
            // Drawn as a screen of that scale draws it.
            QImage image(window->size() * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            window->render(&image);
            CheckInput input;
            input.picture = QStringLiteral("test");
            input.language = QStringLiteral("en");
            PictureRecord record;
            const std::vector<LayoutFault> faults =
                solvane::gallery::checkPicture(window.get(), image, input, &record);
            EXPECT_EQ(kindsOf(faults).contains(QStringLiteral("access")), c.fault)
                << "ratio " << ratio << ", chosen " << c.chosen << ", reading " << int(c.reading) << ":\n"
                << lines(faults).toStdString();
        }
    }
}

// An open layer keeps Tab inside itself: what it covers on the page cannot hold keyboard focus
// meanwhile, so its look with focus is not asked for; the layer's own controls are.
TEST(LayoutCheck, LooksForFocusOnlyWhereTabCanGo) {
    for (const bool layerOpen : {false, true}) {
        std::unique_ptr<QWidget> window(page(320, 200));
        auto* beneath = new QWidget(window.get());
        beneath->setAutoFillBackground(true);
        beneath->setFocusPolicy(Qt::StrongFocus);
        beneath->setAccessibleName(QStringLiteral("Change Plan"));
        beneath->setObjectName(QStringLiteral("changePlan"));
        ffDrawsItsOwnFocus(beneath); // and draws nothing
        beneath->setGeometry(10, 10, 160, 44);
        window->show();
        QCoreApplication::processEvents();
        if (layerOpen) {
            auto* content = new QWidget();
            auto* column = new QVBoxLayout(content);
            auto* silent = new QWidget();
            silent->setFocusPolicy(Qt::StrongFocus);
            silent->setAccessibleName(QStringLiteral("Keep Plan"));
            silent->setObjectName(QStringLiteral("keepPlan"));
            silent->setFixedSize(120, 40);
            ffDrawsItsOwnFocus(silent);
            column->addWidget(silent);
            FFLayer::open(window.get(), content, FFLayerOptions{});
        }
        const std::vector<LayoutFault> faults = check(window.get());
        QStringList unseen;
        for (const LayoutFault& fault : faults) {
            if (fault.kind == QLatin1String("focus")) {
                unseen << fault.where;
            }
        }
        EXPECT_EQ(unseen.join(QLatin1Char('|')).contains(QStringLiteral("#changePlan")), !layerOpen)
            << lines(faults).toStdString();
        EXPECT_EQ(unseen.join(QLatin1Char('|')).contains(QStringLiteral("#keepPlan")), layerOpen)
            << lines(faults).toStdString();
    }
}

TEST(LayoutCheck, PrescribedCasesAreListedWithTheirReason) {
    QString reason;
    EXPECT_TRUE(solvane::gallery::isPrescribed(
        QStringLiteral("settings-page-ar-light-96"),
        {QStringLiteral("words"), QStringLiteral("FFLabel in UsageTable"), {}}, &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_FALSE(solvane::gallery::isPrescribed(
        QStringLiteral("settings-page-en-light-96"),
        {QStringLiteral("text"), QStringLiteral("FFLabel in UsageTable"), {}}));
}

} // namespace
