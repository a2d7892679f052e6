// The whole-screen check on small windows that each hold one known fault, and on windows that
// hold none: every kind of fault is found where it is, and nothing is reported where all is well.
#include "layout_check.h"

#include "components/prompt_window/answer_markdown_view.h"

#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/ui/ff_focus.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_layer.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_panel.h"
#include "flutter_flow/ui/ff_scroll_area.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/ui/ff_theme_roles.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QAccessibleWidget>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// A plain-text layout that sets its lines `pitch` apart (where their glyphs allow), as the
// toolkit's multi-line fields set them at the style's line height.
class PitchedPlainLayout : public QPlainTextDocumentLayout {
public:
    PitchedPlainLayout(QTextDocument* document, double pitch)
        : QPlainTextDocumentLayout(document)
        , pitch_(pitch) {}
    QRectF blockBoundingRect(const QTextBlock& block) const override {
        QRectF rect = QPlainTextDocumentLayout::blockBoundingRect(block);
        QTextLayout* layout = block.isValid() ? block.layout() : nullptr;
        if (!layout || layout->lineCount() == 0) {
            return rect;
        }
        double y = 0;
        for (int i = 0; i < layout->lineCount(); ++i) {
            QTextLine line = layout->lineAt(i);
            line.setPosition(QPointF(line.position().x(), y));
            y += std::max(pitch_, std::ceil(line.height()));
        }
        rect.setHeight(y);
        return rect;
    }

private:
    double pitch_;
};

// A plain-text editor in the body style holding paragraphs of one line each, set at the font's own
// spacing (`share` 0); or a field of the toolkit whose lines are set at a share of its style's line
// height.
QWidget* paragraphsField(double share) {
    QWidget* window = page();
    const QString paragraphs = QStringLiteral("Falcon\nRome office\nLisbon\nIstanbul\nthe second leg");
    if (share <= 0) {
        auto* editor = new QPlainTextEdit(window);
        editor->setFont(FlutterFlowTheme::of()->bodyMedium().toFont());
        editor->setAccessibleName(QStringLiteral("Mask words"));
        editor->setPlainText(paragraphs);
        editor->setGeometry(10, 10, 220, 170);
        return window;
    }
    auto* field = new FFTextField(window);
    field->setLabel(QStringLiteral("Mask words"));
    field->setLineRange(5, 8);
    QPlainTextEdit* editor = field->plainTextEdit();
    auto* document = new QTextDocument(editor);
    document->setDocumentLayout(new PitchedPlainLayout(document, share * field->linePitch()));
    editor->setDocument(document);
    editor->setPlainText(paragraphs);
    field->setGeometry(10, 10, 260, 180);
    return window;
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
    {"a name cut sideways by a scroller whose sideways bar is off", "text",
     [] {
         QWidget* window = page();
         auto* area = new QScrollArea(window);
         area->setGeometry(10, 10, 160, 40);
         area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
         area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
         area->setFrameShape(QFrame::NoFrame);
         area->setWidget(
             bodyLabel(QStringLiteral("Claude 3.7 Sonnet (thinking), the longest name"), nullptr));
         area->widget()->adjustSize();
         return window;
     }},
    {"a name cut with an ellipsis whose tooltip is not its whole text", "text",
     [] {
         QWidget* window = page();
         FFLabel* name = bodyLabel(QStringLiteral("Claude 3.5 Haiku (2024-10-22), the longest name"), window);
         name->setSingleLine(true);
         name->setToolTip(QStringLiteral("Model"));
         name->setGeometry(10, 10, 160, 24);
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
    {"a field named by a text shown nowhere (its hint and then its text are all a sighted person reads)",
     "access",
     [] {
         QWidget* window = page();
         auto* field = new FFTextField(window);
         field->setHint(QStringLiteral("edit name..."));
         field->setAccessibleFieldName(QStringLiteral("Full Name"));
         field->setText(QStringLiteral("Layla Haddad"));
         field->setGeometry(10, 10, 220, 60);
         return window;
     }},
    {"a field named by its label that nobody can see", "access",
     [] {
         QWidget* window = page();
         auto* label = new QLabel(QStringLiteral("Full Name"), window);
         auto* line = new QLineEdit(window);
         label->setBuddy(line);
         line->setAccessibleName(label->text());
         line->setGeometry(10, 40, 200, 32);
         label->hide();
         return window;
     }},
    {"a chooser named by a text shown elsewhere on screen that does not label it", "access",
     [] {
         QWidget* window = page();
         bodyLabel(QStringLiteral("Country"), window)->setGeometry(10, 150, 200, 24);
         auto* line = new QLineEdit(window);
         line->setAccessibleName(QStringLiteral("Country"));
         line->setGeometry(10, 10, 200, 32);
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
    {"paragraphs of one line each set at the font's own spacing", "spacing",
     [] { return paragraphsField(0); }},
    {"paragraphs of one line each set three quarters of the style's line apart", "spacing",
     [] { return paragraphsField(0.75); }},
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
    auto* words = new FFTextField();
    words->setLabel(QStringLiteral("Mask words"));
    words->setLineRange(3, 6);
    words->setText(QStringLiteral("Falcon\nRome office\nLisbon\nIstanbul"));
    column->addWidget(words);
    // A name longer than its row, cut with an ellipsis (the toolkit keeps its whole text as its
    // tooltip and name), and a wide name in a scroller that shows its sideways bar.
    auto* row = new QWidget();
    row->setFixedSize(160, 24);
    FFLabel* cut = bodyLabel(QStringLiteral("Claude 3.7 Sonnet (thinking), the longest name"), row);
    cut->setSingleLine(true);
    cut->setGeometry(0, 0, 160, 24);
    column->addWidget(row);
    auto* sideways = new FFScrollArea();
    sideways->setFixedSize(200, 60);
    sideways->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideways->setWidget(
        bodyLabel(QStringLiteral("Claude 3.5 Haiku (2024-10-22), the longest name"), nullptr));
    column->addWidget(sideways);
    // A field named by the heading over it, which labels it.
    auto* heading = bodyLabel(QStringLiteral("Rename Chat"), nullptr);
    column->addWidget(heading);
    auto* renamed = new FFTextField();
    renamed->setText(QStringLiteral("Quarterly report"));
    renamed->setNamedBy(heading);
    column->addWidget(renamed);
    column->addStretch(1);
    const std::vector<LayoutFault> faults = check(window.get());
    EXPECT_TRUE(faults.empty()) << lines(faults).toStdString();
}

// The same window in English and in Arabic: a margin that stays on the left is found, one put on
// the start side is not; a one-line name starts on the reading side whatever its script, so a
// Latin name set left to right in an Arabic row is found.
TEST(LayoutCheck, FindsWhatArabicDoesNotMirror) {
    struct MirrorCase {
        const char* name;
        bool fault;
        std::function<QWidget*(bool arabic)> build;
    };
    const MirrorCase cases[] = {
        {"a margin kept on the left", true,
         [](bool arabic) {
             QWidget* window = page(300, 80);
             bodyLabel(arabic ? QStringLiteral("الرصيد") : QStringLiteral("Balance"), window)
                 ->setGeometry(24, 10, 120, 24);
             return window;
         }},
        {"a margin on the start side", false,
         [](bool arabic) {
             QWidget* window = page(300, 80);
             bodyLabel(arabic ? QStringLiteral("الرصيد") : QStringLiteral("Balance"), window)
                 ->setGeometry(arabic ? 300 - 24 - 120 : 24, 10, 120, 24);
             return window;
         }},
        {"a Latin name set left to right in an Arabic row", true,
         [](bool) {
             QWidget* window = page(300, 80);
             auto* row = new QWidget(window);
             row->setGeometry(0, 10, 300, 24);
             row->setLayoutDirection(Qt::LeftToRight);
             bodyLabel(QStringLiteral("Claude Sonnet"), row)->setGeometry(24, 0, 252, 24);
             return window;
         }},
        {"a Latin name on the reading side of an Arabic row", false,
         [](bool) {
             QWidget* window = page(300, 80);
             auto* row = new QWidget(window);
             row->setGeometry(0, 10, 300, 24);
             bodyLabel(QStringLiteral("Claude Sonnet"), row)->setGeometry(24, 0, 252, 24);
             return window;
         }},
    };
    for (const MirrorCase& c : cases) {
        PictureRecord english;
        std::unique_ptr<QWidget> en(c.build(false));
        check(en.get(), QStringLiteral("en"), nullptr, &english);
        std::unique_ptr<QWidget> ar(c.build(true));
        const std::vector<LayoutFault> faults = check(ar.get(), QStringLiteral("ar"), &english);
        EXPECT_EQ(kindsOf(faults).contains(QStringLiteral("mirror")), c.fault) << c.name << ":\n"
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

// A Latin word on an Arabic screen, in any case and whether or not the whole text is English, is
// found unless it is the user's data or a text the screens' rules keep in English, which the
// table of exceptions names by its text id or widget (the faulty widget or an ancestor).
TEST(LayoutCheck, FindsEnglishWordsOnArabicScreens) {
    struct WordsCase {
        const char* text;
        const char* objectName; // the label's, or its parent's with `inParent`
        bool inParent;
        bool fault;      // a words fault is reported
        bool prescribed; // ... and covered by an exception
    };
    const WordsCase cases[] = {
        {"Open Chat", "a8eudo4w", false, true, false},
        {"open chat", "", false, true, false},
        {"Export To PDF", "", false, true, false}, // the English of a text the table translates
        {"افتح Chat", "", false, true, false},
        {"تصدير إلى PDF", "", false, true, true},          // named by its text id: its Arabic text
        {"مفتاح إدارة OpenRouter", "", false, true, true}, // the same text under two ids
        {"فتح المحادثة", "", false, false, false},
        {"$1,204.66 · 2026-12-14 10:30", "", false, false, false},
        {"Layla Haddad", "", false, false, false}, // the user's name: data
        {"محادثة Layla Haddad", "", false, false, false},
        {"Raised", "galleryCaption", false, true, true},
        {"Last prompt", "UsageTable", true, true, true},
        {"Last prompt", "usageTable", true, true, false}, // names are exact
    };
    for (const WordsCase& c : cases) {
        const auto build = [&](bool arabic) {
            QWidget* window = page(300, 80);
            auto* holder = new QWidget(window);
            holder->setGeometry(0, 0, 300, 80);
            FFLabel* label = bodyLabel(arabic ? QString::fromUtf8(c.text) : QStringLiteral("Open"), holder);
            label->setGeometry(24, 10, 252, 24);
            (c.inParent ? static_cast<QWidget*>(holder) : label)
                ->setObjectName(QString::fromLatin1(c.objectName));
            return window;
        };
        PictureRecord english;
        std::unique_ptr<QWidget> en(build(false));
        check(en.get(), QStringLiteral("en"), nullptr, &english);
        // The Arabic picture is checked in Arabic, where a text id reads its Arabic text.
        solvane::applyLanguage(createLocale(QStringLiteral("ar")));
        std::unique_ptr<QWidget> ar(build(true));
        loadFonts();
        ar->setLayoutDirection(Qt::RightToLeft);
        ar->show();
        QCoreApplication::processEvents();
        CheckInput input;
        input.picture = QStringLiteral("test");
        input.language = QStringLiteral("ar");
        input.english = &english;
        input.dataTexts = {QStringLiteral("Layla Haddad"), QStringLiteral("layla.haddad@example.com")};
        PictureRecord record;
        const std::vector<LayoutFault> faults =
            solvane::gallery::checkPicture(ar.get(), ar->grab().toImage(), input, &record);
        solvane::applyLanguage(createLocale(QStringLiteral("en")));
        const auto words = std::find_if(faults.begin(), faults.end(), [](const LayoutFault& f) {
            return f.kind == QLatin1String("words");
        });
        EXPECT_EQ(words != faults.end(), c.fault) << c.text << ":\n" << lines(faults).toStdString();
        if (words != faults.end()) {
            EXPECT_EQ(!words->exceptions.empty(), c.prescribed) << c.text;
            for (const int exception : words->exceptions) {
                EXPECT_STRNE(solvane::gallery::exceptions().at(size_t(exception)).reason, "") << c.text;
            }
        }
    }
}

// A widget that draws its own lines, as the answer view does, and tells assistive technology
// where each character stands; a line may have a fill behind some of its characters.
class DrawnText : public QWidget {
public:
    struct Line {
        QString text;
        int x;                          // its start edge's distance from the widget's left
        int top;                        // of its line band
        std::pair<int, int> fill{0, 0}; // characters [first, last) with a fill behind them
        int fillInset = 4;              // the fill's distance from the band's top and bottom
    };
    static constexpr int kPitch = 24;

    DrawnText(std::vector<Line> lines, QWidget* parent)
        : QWidget(parent)
        , lines_(std::move(lines)) {
        static const bool installed = [] {
            QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
                auto* drawn = dynamic_cast<DrawnText*>(object);
                return drawn ? new Accessible(drawn) : nullptr;
            });
            return true;
        }();
        (void)installed;
        QFont face = font();
        face.setPixelSize(15);
        setFont(face);
        for (const Line& line : lines_) {
            auto layout = std::make_unique<QTextLayout>(line.text, font());
            QTextOption option;
            option.setTextDirection(line.text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
            layout->setTextOption(option);
            layout->beginLayout();
            QTextLine l = layout->createLine();
            l.setLineWidth(1000);
            layout->endLayout();
            l.setPosition(QPointF(0, (kPitch - l.height()) / 2));
            layouts_.push_back(std::move(layout));
            // A line ending in a blank wraps into the next: one paragraph.
            if (!whole_.isEmpty() && !whole_.endsWith(QLatin1Char(' '))) {
                whole_ += QLatin1Char('\n');
            }
            whole_ += line.text;
        }
    }

    // The box of a character in the widget.
    QRect box(int offset) const {
        int at = 0;
        for (size_t i = 0; i < lines_.size(); ++i) {
            const int length = int(lines_[i].text.size());
            const int separator = lines_[i].text.endsWith(QLatin1Char(' ')) ? 0 : 1;
            if (offset < at + length + separator) {
                const QTextLine line = layouts_[i]->lineAt(0);
                const int local = offset - at;
                const double a = line.cursorToX(local);
                const double b = line.cursorToX(std::min(local + 1, length));
                return QRect(lines_[i].x + int(std::min(a, b)), lines_[i].top,
                             std::max(1, int(std::abs(b - a))), kPitch);
            }
            at += length + separator;
        }
        return {};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        for (size_t i = 0; i < lines_.size(); ++i) {
            const Line& line = lines_[i];
            const QTextLine l = layouts_[i]->lineAt(0);
            if (line.fill.second > line.fill.first) {
                const double a = l.cursorToX(line.fill.first);
                const double b = l.cursorToX(line.fill.second);
                painter.fillRect(QRectF(line.x + std::min(a, b), line.top + line.fillInset, std::abs(b - a),
                                        kPitch - 2 * line.fillInset),
                                 QColor(0xE0, 0xE3, 0xE7));
            }
            painter.setPen(Qt::black);
            layouts_[i]->draw(&painter, QPointF(line.x, line.top));
        }
    }

private:
    class Accessible : public QAccessibleWidget, public QAccessibleTextInterface {
    public:
        explicit Accessible(DrawnText* view)
            : QAccessibleWidget(view, QAccessible::EditableText) {}
        DrawnText* view() const { return static_cast<DrawnText*>(widget()); }
        void* interface_cast(QAccessible::InterfaceType type) override {
            return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface*>(this)
                                                      : QAccessibleWidget::interface_cast(type);
        }
        void selection(int, int* start, int* end) const override { *start = *end = 0; }
        int selectionCount() const override { return 0; }
        void addSelection(int, int) override {}
        void removeSelection(int) override {}
        void setSelection(int, int, int) override {}
        int cursorPosition() const override { return 0; }
        void setCursorPosition(int) override {}
        QString text(QAccessible::Text t) const override {
            return t == QAccessible::Value ? view()->whole_ : QAccessibleWidget::text(t);
        }
        QString text(int start, int end) const override { return view()->whole_.mid(start, end - start); }
        int characterCount() const override { return int(view()->whole_.size()); }
        QRect characterRect(int offset) const override {
            const QRect local = view()->box(offset);
            return QRect(view()->mapToGlobal(local.topLeft()), local.size());
        }
        int offsetAtPoint(const QPoint&) const override { return 0; }
        void scrollToSubstring(int, int) override {}
        QString attributes(int offset, int* start, int* end) const override {
            *start = *end = offset;
            return {};
        }
    };

    std::vector<Line> lines_;
    std::vector<std::unique_ptr<QTextLayout>> layouts_;
    QString whole_;
};

// Text a widget draws itself is read through its accessible text interface, so the kinds that
// read texts reach it: fills behind neighbouring lines touching, lines over each other or past
// the widget's edge, a paragraph's lines unevenly apart, an Arabic line not mirrored, English
// words on an Arabic screen. Each fault has a sound twin.
TEST(LayoutCheck, ReadsTextAWidgetDrawsItself) {
    using Line = DrawnText::Line;
    const QString code = QStringLiteral("run ctest and cmake now");
    const QString arabic = QStringLiteral("ابدأ بالمدينة الأقرب");
    struct DrawnCase {
        const char* name;
        const char* kind; // the kind of fault, or nullptr: none
        std::vector<Line> english;
        std::vector<Line> arabic; // empty: the English picture alone is checked
    };
    const DrawnCase cases[] = {
        {"fills behind words on neighbouring lines touching",
         "overlap",
         {{code, 10, 10, {4, 9}, 0}, {code, 10, 34, {4, 9}, 0}},
         {}},
        {"fills behind words on neighbouring lines apart",
         nullptr,
         {{code, 10, 10, {4, 9}, 4}, {code, 10, 34, {4, 9}, 4}},
         {}},
        {"two lines drawn over each other", "overlap", {{code, 10, 10}, {code, 30, 20}}, {}},
        {"a line reaching past the widget's edge",
         "text",
         {{QStringLiteral("a line much longer than the widget that draws it"), 10, 10}},
         {}},
        {"a paragraph's lines unevenly apart",
         "spacing",
         {{code + QLatin1Char(' '), 10, 10}, {code + QLatin1Char(' '), 10, 34}, {code, 10, 52}},
         {}},
        {"a paragraph's lines evenly apart",
         nullptr,
         {{code + QLatin1Char(' '), 10, 10}, {code + QLatin1Char(' '), 10, 34}, {code, 10, 58}},
         {}},
        {"an Arabic line kept at the left",
         "mirror",
         {{QStringLiteral("Start with the nearest"), 24, 10}},
         {{arabic, 24, 10}}},
        {"an Arabic line at the mirror of its English",
         nullptr,
         {{QStringLiteral("Start with the nearest"), 24, 10}},
         {{arabic, -1, 10}}},
        {"English words on an Arabic line",
         "words",
         {{QStringLiteral("Start with the nearest"), 24, 10}},
         {{arabic + QStringLiteral(" Open Chat"), -1, 10}}},
    };
    for (const DrawnCase& c : cases) {
        const auto build = [](std::vector<Line> lines) {
            QWidget* window = page(300, 120);
            // A line at x = -1 stands at its start edge's mirror: its right 24 px from the right.
            auto* drawn = new DrawnText({}, nullptr);
            for (Line& line : lines) {
                if (line.x < 0) {
                    QTextLayout measure(line.text, drawn->font());
                    measure.beginLayout();
                    measure.createLine().setLineWidth(1000);
                    measure.endLayout();
                    line.x = 260 - 24 - int(std::ceil(measure.lineAt(0).naturalTextWidth()));
                }
            }
            delete drawn;
            drawn = new DrawnText(std::move(lines), window);
            drawn->setGeometry(20, 10, 260, 100);
            return window;
        };
        PictureRecord english;
        std::unique_ptr<QWidget> en(build(c.english));
        std::vector<LayoutFault> faults = check(en.get(), QStringLiteral("en"), nullptr, &english);
        if (!c.arabic.empty()) {
            std::unique_ptr<QWidget> ar(build(c.arabic));
            faults = check(ar.get(), QStringLiteral("ar"), &english);
        }
        if (c.kind) {
            EXPECT_TRUE(kindsOf(faults).contains(QString::fromLatin1(c.kind))) << c.name << " gave:\n"
                                                                               << lines(faults).toStdString();
        } else {
            EXPECT_TRUE(faults.empty()) << c.name << " gave:\n" << lines(faults).toStdString();
        }
    }
}

// The answer view itself: inline code wrapped onto neighbouring lines keeps a gap between the
// fills behind it, in both scripts.
TEST(LayoutCheck, FindsNothingInAnAnswerOfInlineCode) {
    // Lines set in the Arabic faces are taller than the pitch.
    const QString english = QStringLiteral(
        "In the set-up use `release` with `--config` and `--target install` and `--parallel 4` and "
        "`--verbose` to see each command, then `cpack` and `sha256sum` and `gpg --sign` before the upload.");
    const QString arabic = QStringLiteral(
        "في الإعداد استخدم `release` مع `--config` و`--target install` و`--parallel 4` و`--verbose` "
        "حتى ترى كل أمر، ثم `cpack` و`sha256sum` و`gpg --sign` قبل الرفع.");
    for (const QString& markdown : {english, arabic}) {
        std::unique_ptr<QWidget> window(page(420, 200));
        auto* view = new AnswerMarkdownView(window.get());
        view->setGeometry(10, 10, 388, 180);
        view->setMarkdownText(markdown);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isBuilding(); }, 10000));
        const bool rtl = markdown == arabic;
        CheckInput input;
        std::vector<LayoutFault> faults =
            check(window.get(), rtl ? QStringLiteral("ar") : QStringLiteral("en"));
        faults.erase(std::remove_if(faults.begin(), faults.end(),
                                    [](const LayoutFault& f) { return f.kind != QLatin1String("overlap"); }),
                     faults.end());
        EXPECT_TRUE(faults.empty()) << lines(faults).toStdString();
    }
}

} // namespace
