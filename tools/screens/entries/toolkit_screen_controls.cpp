// Gallery entries for the screen toolkit's controls: fields, switches, the percent ring, tap
// areas, local images, the flow layout and expandable cards, in the looks and states the screens
// use.
#include "gallery.h"

#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_expandable_card.h"
#include "flutter_flow/ui/ff_flow_layout.h"
#include "flutter_flow/ui/ff_image_view.h"
#include "flutter_flow/ui/ff_percent_ring.h"
#include "flutter_flow/ui/ff_switch.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/ff_text_field.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

using namespace solvane;

namespace {

// Looks a translated string up by its localization id; the id is read as Latin-1, so ids are plain
// ASCII literals.
QString text(const char* id) {
    return FFLocalizations::of().getText(QString::fromLatin1(id));
}

// Builds a text field with the given label and hint at a fixed 340-pixel width, so every field row
// on a sheet has the same width; an omitted hint passes an empty QString.
FFTextField* field(const QString& label, const QString& hint = QString()) {
    auto* f = new FFTextField();
    f->setLabel(label);
    f->setHint(hint);
    f->setFixedWidth(340);
    return f;
}

// Makes a label in the theme's body font and primary text colour, set through the palette's
// WindowText role so it follows the current FlutterFlowTheme; the link row, the flow tiles and the
// cards all reuse it.
QLabel* themedLabel(const QString& content) {
    auto* label = new QLabel(content);
    const auto theme = FlutterFlowTheme::of();
    label->setFont(theme->bodyMedium().toFont());
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, theme->primaryText());
    label->setPalette(pal);
    return label;
}

// A picture of the run's own (wide, so fit and cover differ), written once into the work folder.
QString samplePicture(const gallery::Fixture& fixture) {
    // Each prepared entry has its own work folder, so the picture is drawn at most once per folder
    // and is reused when it already exists.
    const QString path = QDir(fixture.workDir).filePath(QStringLiteral("gallery-sample.png"));
    if (!QFileInfo::exists(path)) {
        // At 320 by 160 the image is twice as wide as it is tall, so in a 140-pixel square the
        // default view shows it whole with bands while cover fills the square and crops the sides.
        QImage image(320, 160, QImage::Format_ARGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 320, 160);
        gradient.setColorAt(0, QColor::fromRgba(0xFF4791EC));
        gradient.setColorAt(1, QColor::fromRgba(0xFF1FA31C));
        painter.fillRect(image.rect(), gradient);
        painter.setBrush(QColor::fromRgba(0xFFE99542));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(160, 80), 50, 50);
        // The painter is ended before the save, so every fill and the ellipse are in the image
        // when it is written out.
        painter.end();
        image.save(path);
    }
    return path;
}

} // namespace

// Shows one text field per look and state: filled, focused and hidden, eye shown, outlined with an
// icon, ghost, ghost with typed text, counter with an error, and multi-line read-only.
SOLVANE_GALLERY_ENTRY("toolkit-text-fields", 600, 840, [](gallery::Context& context) -> QWidget* {
    auto* sheet = new gallery::ControlSheet();

    auto* email = field(text("w8wuoe0z"));
    email->setText(QStringLiteral("layla.haddad@example.com"));
    sheet->addRow(QStringLiteral("Filled, label"), email);

    auto* password = field(text("0zygedmb"));
    password->setObscured(true);
    password->setVisibilityToggle(true);
    password->setText(QStringLiteral("correct horse"));
    sheet->addRow(QStringLiteral("Focused, hidden"), password);
    // The focus callback runs only after the sheet is shown; the QPointer turns null if the field
    // has been deleted by then, so the call is skipped rather than made on a dead widget.
    QPointer<FFTextField> focusTarget = password;
    context.afterShown([focusTarget] {
        if (focusTarget) {
            // The editor's window is activated first so the focus set next shows in the picture
            // even if the window is not yet active.
            focusTarget->editor()->activateWindow();
            focusTarget->setFocus();
        }
    });

    // Same label and text as the hidden field, but with obscuring off, so the two rows show the
    // eye toggle's two states side by side.
    auto* shown = field(text("0zygedmb"));
    shown->setObscured(false);
    shown->setVisibilityToggle(true);
    shown->setText(QStringLiteral("correct horse"));
    sheet->addRow(QStringLiteral("Eye: shown"), shown);

    // Samples of what a person writes, and a screen's own error.
    context.addData({QStringLiteral("Project name"), QStringLiteral("Project Falcon"),
                     QStringLiteral("This word is already masked.")});
    // No label, only a hint, so this row shows the outlined look with its placeholder and leading
    // icon.
    auto* outlined = field(QString(), QStringLiteral("Project name"));
    outlined->setVariant(FFFieldVariant::outlined);
    outlined->setLeadingIcon(FFIcon{{0xe3c9}, 20, std::nullopt}); // "edit"
    sheet->addRow(QStringLiteral("Outlined, icon"), outlined);

    auto* ghost = field(QString(), text("gik8hdf5"));
    ghost->setVariant(FFFieldVariant::ghost);
    sheet->addRow(QStringLiteral("Ghost"), ghost);

    // The same words typed: they must sit on the hint's baseline at the hint's size.
    auto* typedText = field(QString(), text("gik8hdf5"));
    typedText->setVariant(FFFieldVariant::ghost);
    // The typed text is the same localized string as this field's hint, so the two ghost rows
    // differ only in hint versus typed text.
    typedText->setText(text("gik8hdf5"));
    sheet->addRow(QStringLiteral("Ghost, typed"), typedText);

    auto* counted = field(QString(), text("qplkzag1"));
    // Setting a maximum length turns on the counter; "Project Falcon" is 14 characters, well under
    // 60, so the error look in this row comes from the error text, not from the count.
    counted->setMaxLength(60);
    counted->setText(QStringLiteral("Project Falcon"));
    // The same message is listed in the sample data above, so it is treated as data like the typed
    // text.
    counted->setErrorText(QStringLiteral("This word is already masked."));
    sheet->addRow(QStringLiteral("Counter, error"), counted);

    auto* about = field(QString(), text("f8fovkq1"));
    // The text below has two newlines, three lines in all, which is under the range's minimum of
    // four.
    about->setLineRange(4, 8);
    about->setMaxLength(4000);
    about->setText(
        QStringLiteral("Product lead at a logistics start-up.\nI use Figma, Linear and Python.\nShort, "
                       "direct answers, please."));
    about->setReadOnly(true);
    sheet->addRow(QStringLiteral("4-8 lines, read-only"), about);
    return sheet;
});

// Shows switches on, off and disabled, a percent ring and a tap area wrapping a two-part link.
SOLVANE_GALLERY_ENTRY("toolkit-switch-ring-tap", 520, 460, [](gallery::Context&) -> QWidget* {
    auto* sheet = new gallery::ControlSheet();
    auto* on = new FFSwitch();
    on->setChecked(true);
    on->setAccessibleName(text("mq7lkbjl"));
    sheet->addRow(QStringLiteral("Switch on"), on);
    auto* off = new FFSwitch();
    off->setAccessibleName(text("t0dp5thb"));
    sheet->addRow(QStringLiteral("Switch off"), off);
    auto* disabled = new FFSwitch();
    disabled->setChecked(true);
    // Checked before it is disabled, so the picture shows the disabled look in the on position.
    disabled->setEnabled(false);
    sheet->addRow(QStringLiteral("Disabled"), disabled);

    auto* ring = new FFPercentRing();
    // With a zero duration, setPercent takes effect at once, so the still picture shows the ring
    // at 0.5 rather than part way through an animation.
    ring->setAnimationDuration(std::chrono::milliseconds(0));
    ring->setPercent(0.5);
    ring->setCenterText(text("ngc2icvn"));
    sheet->addRow(QStringLiteral("Percent ring"), ring);

    // The link is two labels in one row with no margins or spacing, so plain text and the bold
    // coloured part read as one sentence.
    auto* link = new QWidget();
    auto* linkRow = new QHBoxLayout(link);
    linkRow->setContentsMargins(0, 0, 0, 0);
    linkRow->setSpacing(0);
    linkRow->addWidget(themedLabel(text("yjczd8sq")));
    auto* strong = themedLabel(text("ef9kuqiy"));
    QFont bold = strong->font();
    bold.setWeight(QFont::DemiBold);
    strong->setFont(bold);
    QPalette blue = strong->palette();
    blue.setColor(QPalette::WindowText, QColor::fromRgba(0xFF4791EC));
    strong->setPalette(blue);
    linkRow->addWidget(strong);
    // One tap area wraps the whole row, so both labels share a single target; its name joins the
    // two texts in the order they are shown.
    auto* tap = new FFTapArea(link);
    tap->setName(text("yjczd8sq") + text("ef9kuqiy"));
    sheet->addRow(QStringLiteral("Tap area"), tap);
    return sheet;
});

// Shows the same picture with the default fit and with cover, plus a view pointed at a file that
// is never written, for the broken state.
SOLVANE_GALLERY_ENTRY("toolkit-images", 640, 240, [](gallery::Context& context) -> QWidget* {
    auto* sheet = new gallery::ControlSheet();
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    const QString picture = samplePicture(context.fixture());
    // No setFit call here, so this view keeps FFImageView's default fit, the one the row's caption
    // lists first.
    auto* fit = new FFImageView(picture);
    fit->setFixedSize(140, 140);
    auto* cover = new FFImageView(picture);
    cover->setFit(FFImageFit::cover);
    cover->setFixedSize(140, 140);
    // Nothing in this file writes "deleted.png" into the work folder, so this view fails to load
    // and shows its broken state.
    auto* broken = new FFImageView(QDir(context.fixture().workDir).filePath(QStringLiteral("deleted.png")));
    broken->setFixedSize(140, 140);
    layout->addWidget(fit);
    layout->addWidget(cover);
    layout->addWidget(broken);
    sheet->addRow(QStringLiteral("Fit, cover, broken"), row);
    // The decode runs off the interface thread; wait for it so the picture shows.
    context.afterShown([fit, cover] {
        QElapsedTimer waited;
        waited.start();
        // Pumps events in 20 ms slices until neither view is loading or five seconds have passed,
        // so the decoded pictures reach the views before capture; the broken view is not waited
        // on.
        while (
            (fit->state() == FFImageView::State::loading || cover->state() == FFImageView::State::loading) &&
            waited.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    });
    return sheet;
});

// Shows sixteen tiles wrapped by the flow layout and two expandable cards, one open and one
// closed.
SOLVANE_GALLERY_ENTRY("toolkit-flow-and-cards", 640, 620, [](gallery::Context& context) -> QWidget* {
    const auto theme = FlutterFlowTheme::of();
    auto* sheet = new gallery::ControlSheet();

    auto* tiles = new QWidget();
    // Sixteen 48-pixel tiles with 8-pixel spacing need 16*48 + 15*8 = 888 pixels, far more than
    // 440, so the flow layout must break them into several lines.
    tiles->setFixedWidth(440);
    auto* flow = new FFFlowLayout(tiles, 8, 8);
    const QStringList platforms{"Claude",   "Gemini", "ChatGpt",  "Grok",    "Perplexity", "Meta",
                                "DeepSeek", "Qwen",   "Kimi",     "Mistral", "MiniMax",    "MiMo",
                                "Copilot",  "GLM",    "Nemotron", "Cohere"};
    for (const QString& name : platforms) {
        // Each tile shows only the first two letters of its name; a shorter name would be shown
        // whole.
        auto* label = themedLabel(name.left(2));
        label->setAlignment(Qt::AlignCenter);
        label->setFixedSize(48, 48);
        label->setAutoFillBackground(true);
        QPalette pal = label->palette();
        pal.setColor(QPalette::Window, theme->secondaryBackground());
        label->setPalette(pal);
        // The tap area carries the full name while the tile shows only two letters.
        auto* tile = new FFTapArea(label);
        tile->setName(name);
        flow->addWidget(tile);
    }
    sheet->addRow(QStringLiteral("Flow, centred lines"), tiles);
    // Sample tiles and projects: the platforms' initials, a project's name, facts and their count.
    for (const QString& name : platforms) {
        context.addData({name.left(2)});
    }
    context.addData({QStringLiteral("Falcon"), QStringLiteral("Test Project"), QStringLiteral("0facts"),
                     QStringLiteral("2facts"), QStringLiteral("Ships the desktop app on Qt 6."),
                     QStringLiteral("Release notes go out on Thursdays.")});

    // Builds a card whose header has the name taking the spare width and the fact count at the
    // right, and whose body has two fixed lines and one localized line; the count is formatted
    // with no space, so 2 gives "2facts", matching the sample data above.
    auto makeCard = [&](const QString& name, int facts, bool open) {
        auto* header = new QWidget();
        auto* headerRow = new QHBoxLayout(header);
        headerRow->setContentsMargins(0, 0, 0, 0);
        headerRow->addWidget(themedLabel(name), 1);
        headerRow->addWidget(themedLabel(QStringLiteral("%1facts").arg(facts)));
        auto* body = new QWidget();
        auto* bodyColumn = new QVBoxLayout(body);
        bodyColumn->setContentsMargins(0, 0, 0, 0);
        bodyColumn->addWidget(themedLabel(QStringLiteral("Ships the desktop app on Qt 6.")));
        bodyColumn->addWidget(themedLabel(QStringLiteral("Release notes go out on Thursdays.")));
        bodyColumn->addWidget(themedLabel(text("zy323wd9")));
        auto* card = new FFExpandableCard(header, body);
        card->setName(name);
        card->setFixedWidth(440);
        card->setExpanded(open, false);
        return card;
    };
    // The open card has 2 facts and the closed one 0, the two counts listed in the sample data.
    sheet->addRow(QStringLiteral("Card open"), makeCard(QStringLiteral("Falcon"), 2, true));
    sheet->addRow(QStringLiteral("Card closed"), makeCard(QStringLiteral("Test Project"), 0, false));
    return sheet;
});
