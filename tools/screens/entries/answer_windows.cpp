// Gallery entries for the answer windows of the workspace: a window waiting for its first
// answer, a finished markdown answer with a table and code, a failed request, and a strip of
// three windows side by side; windows with a generated image and a generated audio file; answers
// showing every kind of block (lists numbered, nested and of task boxes, inline code wrapping over
// neighbouring lines, quotes, emoji; a code line longer than the window, a table) in both scripts.
#include "gallery.h"

#include "components/prompt_window/prompt_window_widget.h"
#include "custom_code/widgets/prompt_workspace_strip.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/nav/animation_timing.h"
#include "flutter_flow/ui/ff_image_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QVBoxLayout>

using namespace solvane;

namespace {

// Only the exact code "ar" selects the Arabic texts; every other language gets the English ones.
bool isArabic(const gallery::Context& context) {
    return context.language() == QLatin1String("ar");
}

// The line shown under each question: the model id, then a fixed time, date and marker, so every
// picture shows the same text whatever day it is taken.
QString stamp(const QString& model) {
    return model + QStringLiteral(" - 14:32 - 14-12-2026 - ZDR ✓");
}

// The question in bold, the stamp, a heading, a three-row table, a two-item list, a fenced code
// block and a link; both scripts have the same structure.
QString markdownAnswer(const gallery::Context& context, const QString& model) {
    if (isArabic(context)) {
        return QStringLiteral("**قارن بين ثلاث مدن للعطلة**\n\n") + stamp(model) +
               QStringLiteral("\n\n## المقارنة\n\nهذه **مقارنة قصيرة** بين المدن الثلاث:\n\n"
                              "| المدينة | الأيام | الميزانية |\n|---|---|---|\n| روما | 3 | $1,200 |\n"
                              "| لشبونة | 4 | $950 |\n| إسطنبول | 5 | $800 |\n\n"
                              "- ابدأ بالمدينة الأقرب.\n- احجز مبكرًا.\n\n"
                              "```python\ntotal = sum([1200, 950, 800])\nprint(total)\n```\n\n"
                              "المزيد في [الدليل](https://example.com/guide).");
    }
    return QStringLiteral("**Compare three cities for a holiday**\n\n") + stamp(model) +
           QStringLiteral("\n\n## Comparison\n\nA **short comparison** of the three cities:\n\n"
                          "| City | Days | Budget |\n|---|---|---|\n| Rome | 3 | $1,200 |\n"
                          "| Lisbon | 4 | $950 |\n| Istanbul | 5 | $800 |\n\n"
                          "- Start with the nearest city.\n- Book early.\n\n"
                          "```python\ntotal = sum([1200, 950, 800])\nprint(total)\n```\n\n"
                          "More in the [guide](https://example.com/guide).");
}

// exchangeMedia and exchangeTypes get one entry per exchange, so the three lists line up index by
// index. Each type is "error" when the record's type is "error" and "text" otherwise. docName is
// the text after the last backslash, so "C:\a\b.xlsx" gives "b.xlsx", an empty path gives an empty
// name, and a path without a backslash is kept whole.
WorkspaceWindow windowRecord(const QString& model, const QString& name, const QString& status,
                             const QString& type, const QString& question, const QStringList& exchanges,
                             const QString& docPath = {}) {
    return WorkspaceWindow{
        {"model", model},
        {"name", name},
        {"status", status},
        {"responseType", type},
        {"question", question},
        {"exchanges", exchanges},
        {"exchangeMedia", QStringList(exchanges.size(), QString())},
        {"exchangeTypes", QStringList(exchanges.size(), type == "error" ? "error" : "text")},
        {"docPath", docPath},
        {"docName", docPath.section('\\', -1)}};
}

// The page's background behind the windows, as in the workspace.
class Backdrop : public QWidget {
public:
    // The child gets a 12-pixel margin on every side; the strip entry later sets the left and
    // right margins to zero.
    explicit Backdrop(QWidget* child) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(child);
    }

protected:
    // The whole widget is filled with the theme's primary background, which is read again at each
    // paint.
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), FlutterFlowTheme::of()->primaryBackground());
    }
};

// A still picture shows the settled look (bar fully drawn, title faded in): animations are
// off while the entry is built and shown, and the page, not the first arrow, holds the focus.
QWidget* still(gallery::Context& context, const std::function<QWidget*()>& build) {
    // The current scale is saved so the callback can restore it; zero keeps animations off while
    // build() runs and until the entry is shown.
    const double scale = animationTimeScale();
    setAnimationTimeScale(0);
    auto* page = new Backdrop(build());
    page->setFocusPolicy(Qt::StrongFocus);
    // scale is captured by value because the local variable no longer exists when the callback
    // runs. The scale is restored last, so animations stay off through the building and rendering
    // above.
    context.afterShown([page, scale] {
        page->setFocus();
        // Windows are made across turns and answers off the UI thread: the picture shows them all.
        for (PromptWorkspaceStrip* strip : page->findChildren<PromptWorkspaceStrip*>()) {
            // A strip builds its waiting windows a turn at a time; looping until waitingCount()
            // reaches zero builds them all now, so the strip entry shows all three windows.
            while (strip->waitingCount() > 0) {
                strip->buildWaitingWithinTurn();
            }
        }
        // Renders that were scheduled for later run now, so the answers are drawn before the
        // picture is taken.
        PromptWindowWidget::flushScheduledRenders();
        setAnimationTimeScale(scale);
    });
    return page;
}

// 456 plus the backdrop's two 12-pixel margins makes 480, the width given by every single-window
// entry below.
QWidget* single(gallery::Context& context, const WorkspaceWindow& record) {
    // An answer is what the model wrote: data, whatever its script.
    context.addAnswers({record});
    // The builder captures by reference; this is sound because still() calls it before returning,
    // while record is still alive.
    return still(context, [&] { return new PromptWindowWidget(promptWindowInputsFrom(record, 456)); });
}

// Used as the text of a failed exchange and, in the markdown entry, as the second exchange after a
// finished answer.
QString errorText(const gallery::Context& context, const QString& model) {
    return isArabic(context) ? QStringLiteral("**لخّص هذا التقرير**\n\n") + stamp(model) +
                                   QStringLiteral("\n\nتعذّر الحصول على إجابة: انتهت مهلة الطلب.")
                             : QStringLiteral("**Summarise this report**\n\n") + stamp(model) +
                                   QStringLiteral("\n\nNo answer could be had: the request timed out.");
}

// A generated picture of the run's own (a landscape of shapes), written once into the work folder.
QString generatedImage(const gallery::Fixture& fixture) {
    // The name is fixed, so the file is written once per work folder and reused afterwards as it
    // is; a change to the drawing below shows only in a fresh work folder.
    const QString path = QDir(fixture.workDir).filePath(QStringLiteral("gen_7_google_gemini-image.png"));
    if (!QFileInfo::exists(path)) {
        // A 768 by 512 image: a vertical sky gradient, a sun of radius 70, and a hill polygon
        // closed along the bottom edge.
        QImage image(768, 512, QImage::Format_ARGB32);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 0, 512);
        sky.setColorAt(0, QColor(0x2B, 0x4C, 0x8C));
        sky.setColorAt(1, QColor(0xF2, 0xA6, 0x5A));
        painter.fillRect(image.rect(), sky);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xFF, 0xD9, 0x7A));
        painter.drawEllipse(QPointF(540, 300), 70, 70);
        painter.setBrush(QColor(0x1E, 0x3A, 0x2F));
        painter.drawPolygon(
            QPolygonF{{0, 512}, {0, 360}, {180, 250}, {360, 380}, {520, 300}, {768, 420}, {768, 512}});
        painter.end();
        // A failed save is not reported; the path is returned either way.
        image.save(path);
    }
    return path;
}

// A short silent WAV file (PCM, 16 bit, mono), written once into the work folder.
QString generatedAudio(const gallery::Fixture& fixture) {
    const QString path = QDir(fixture.workDir).filePath(QStringLiteral("gen_9_openai_gpt-audio.wav"));
    if (!QFileInfo::exists(path)) {
        // 8000 samples at the 8000 samples a second written below make one second of silence, or
        // 16000 bytes of 16-bit data.
        const quint32 samples = 8000;
        QByteArray data;
        // WAV header numbers are little-endian, lowest byte first, which is the order put32 and
        // put16 append.
        auto put32 = [&data](quint32 v) {
            for (int i = 0; i < 4; ++i) {
                data.append(static_cast<char>((v >> (8 * i)) & 0xFF));
            }
        };
        auto put16 = [&data](quint16 v) {
            data.append(static_cast<char>(v & 0xFF));
            data.append(static_cast<char>(v >> 8));
        };
        data.append("RIFF");
        // The RIFF size counts everything after this field: 36 header bytes plus the data, so 36 +
        // 8000 * 2 = 16036.
        put32(36 + samples * 2);
        data.append("WAVEfmt ");
        // The fmt chunk: 16 bytes long, format 1 (PCM), 1 channel, 8000 samples a second, 16000
        // bytes a second (8000 × 2), 2-byte blocks and 16 bits a sample.
        put32(16);
        put16(1);
        put16(1);
        put32(8000);
        put32(16000);
        put16(2);
        put16(16);
        data.append("data");
        put32(samples * 2);
        // The data is 16000 zero bytes, which is silence in 16-bit PCM.
        data.append(QByteArray(static_cast<int>(samples * 2), '\0'));
        QFile file(path);
        // If the file cannot be opened, nothing is written and the path is still returned.
        if (file.open(QIODevice::WriteOnly)) {
            file.write(data);
        }
    }
    return path;
}

// A finished window whose newest exchange is a generated image or audio file.
WorkspaceWindow mediaRecord(const gallery::Context& context, const QString& model, const QString& name,
                            const QString& type, const QString& media) {
    // The record has one exchange, laid out as markdownAnswer lays its text out: the bold
    // question, the stamp, then the answer. The question field stays empty because the window is
    // done.
    const bool ar = isArabic(context);
    const QString question =
        type == QLatin1String("image")
            ? (ar ? QStringLiteral("ارسم غروبًا فوق الجبال") : QStringLiteral("Draw a sunset over the hills"))
            : (ar ? QStringLiteral("اقرأ هذه الفقرة بصوت هادئ")
                  : QStringLiteral("Read this paragraph in a calm voice"));
    const QString answer = type == QLatin1String("image")
                               ? (ar ? QStringLiteral("هذه الصورة التي طلبتها.")
                                     : QStringLiteral("Here is the picture you asked for."))
                               : (ar ? QStringLiteral("أهلًا، هذه قراءة الفقرة بصوت هادئ.")
                                     : QStringLiteral("Hello, here is the paragraph read in a calm voice."));
    WorkspaceWindow record = windowRecord(model, name, "done", type, {},
                                          {QStringLiteral("**") + question + QStringLiteral("**\n\n") +
                                           stamp(model) + QStringLiteral("\n\n") + answer});
    // windowRecord typed the exchange "text"; both lists are replaced with the media type and the
    // file path, and each stays one entry long, like exchanges.
    record["exchangeTypes"] = QStringList{type};
    record["exchangeMedia"] = QStringList{media};
    return record;
}

// Every kind of block an answer shows, in the picture's script: lists numbered and nested, task
// boxes, inline code in a paragraph that wraps it onto neighbouring lines, a quote, emoji.
QString blocksAnswer(const gallery::Context& context, const QString& model) {
    // The nested items are indented three spaces so that they sit under the text of "2. " and
    // belong to that item.
    if (isArabic(context)) {
        return QStringLiteral("**رتّب خطوات نشر التطبيق**\n\n") + stamp(model) +
               QStringLiteral("\n\n## الخطوات 🚀\n\n"
                              "1. ابنِ النسخة بالأمر `cmake --build` ثم شغّل `ctest` للتأكد.\n"
                              "2. راجع الملف `CHANGELOG.md` قبل الإصدار:\n"
                              "   - أضف رقم النسخة.\n"
                              "   - اذكر الإصلاحات المهمة.\n"
                              "3. انشر الحزمة.\n\n"
                              "- [x] الاختبارات ناجحة ✅\n- [ ] التوقيع جاهز\n\n"
                              "في الإعداد استخدم `release` مع `--config` و`--target install` "
                              "و`--parallel 4` و`--verbose` حتى ترى كل أمر، ثم `cpack` و`sha256sum` "
                              "و`gpg --sign` قبل الرفع.\n\n"
                              "> تنبيه: لا تنشر يوم الجمعة 😅\n\n---\n\nبالتوفيق! 🎉");
    }
    return QStringLiteral("**Order the steps of releasing the app**\n\n") + stamp(model) +
           QStringLiteral("\n\n## Steps 🚀\n\n"
                          "1. Build with `cmake --build`, then run `ctest` to be sure.\n"
                          "2. Read `CHANGELOG.md` before the release:\n"
                          "   - Add the version number.\n"
                          "   - Name the fixes that matter.\n"
                          "3. Publish the package.\n\n"
                          "- [x] Tests pass ✅\n- [ ] Signature ready\n\n"
                          "In the set-up use `release` with `--config` and `--target install` "
                          "and `--parallel 4` and `--verbose` to see each command, then `cpack` and "
                          "`sha256sum` and `gpg --sign` before the upload.\n\n"
                          "> Note: never release on a Friday 😅\n\n---\n\nGood luck! 🎉");
}

// A code line longer than the window and a table, in the picture's script.
QString codeTableAnswer(const gallery::Context& context, const QString& model) {
    // The same code block is used in both scripts; only the prose and the table around it change.
    const QString code =
        QStringLiteral("```cpp\nconst auto total = std::accumulate(prices.begin(), prices.end(), 0.0) * "
                       "exchangeRate(Currency::euro, Currency::dollar, today);\nreturn total;\n```");
    if (isArabic(context)) {
        return QStringLiteral("**احسب المجموع بالدولار**\n\n") + stamp(model) +
               QStringLiteral("\n\nهذا السطر يجمع الأسعار ويحوّلها:\n\n") + code +
               QStringLiteral("\n\n| البند | الكمية | السعر |\n|---|:---:|---:|\n"
                              "| تذاكر الطيران | 2 | $640 |\n| الفندق لأربع ليالٍ | 1 | $520 |\n"
                              "| جولة في المدينة القديمة مع مرشد | 3 | $90 |\n\n"
                              "المجموع **$1,250** تقريبًا.");
    }
    // In the separator row, ":---:" centres the quantity column and "---:" right-aligns the price
    // column.
    return QStringLiteral("**Work out the total in dollars**\n\n") + stamp(model) +
           QStringLiteral("\n\nThis line adds the prices up and converts them:\n\n") + code +
           QStringLiteral("\n\n| Item | Quantity | Price |\n|---|:---:|---:|\n"
                          "| Flights | 2 | $640 |\n| Hotel for four nights | 1 | $520 |\n"
                          "| A guided walk through the old town | 3 | $90 |\n\n"
                          "About **$1,250** in all.");
}

} // namespace

// The question field is empty here; the question appears only in bold at the top of the single
// exchange.
SOLVANE_GALLERY_ENTRY("answer-window-blocks", 480, 900, [](gallery::Context& context) -> QWidget* {
    const QString model = QStringLiteral("anthropic/claude-sonnet-4.5");
    return single(context, windowRecord(model, "Claude Sonnet 4.5", "done", "text", {},
                                        {blocksAnswer(context, model)}));
});

SOLVANE_GALLERY_ENTRY("answer-window-code-table", 480, 760, [](gallery::Context& context) -> QWidget* {
    const QString model = QStringLiteral("google/gemini-2.5-pro");
    return single(context, windowRecord(model, "Gemini 2.5 Pro", "done", "text", {},
                                        {codeTableAnswer(context, model)}));
});

// A "thinking" window with no exchanges, so the question field carries the text; the strip's
// waiting window is built the same way.
SOLVANE_GALLERY_ENTRY("answer-window-thinking", 480, 560, [](gallery::Context& context) -> QWidget* {
    const QString question =
        isArabic(context) ? QStringLiteral("لماذا السماء زرقاء؟") : QStringLiteral("Why is the sky blue?");
    return single(context, windowRecord("anthropic/claude-sonnet-4.5", "Claude Sonnet 4.5", "thinking",
                                        "text", question, {}));
});

// Two exchanges in one window: the full answer, then the error text. The error text is typed
// "text" because the record's type is "text". The document path gives the window a document name.
SOLVANE_GALLERY_ENTRY("answer-window-markdown", 480, 900, [](gallery::Context& context) -> QWidget* {
    const QString model = QStringLiteral("openai/gpt-5");
    const QStringList exchanges{markdownAnswer(context, model), errorText(context, model)};
    return single(
        context,
        windowRecord(model, "GPT-5", "done", "text", {}, exchanges,
                     QStringLiteral("C:\\Users\\layla\\Documents\\SOLVANE files\\cities_table.xlsx")));
});

// With type "error", windowRecord also types the single exchange "error".
SOLVANE_GALLERY_ENTRY("answer-window-error", 480, 560, [](gallery::Context& context) -> QWidget* {
    const QString model = QStringLiteral("x-ai/grok-4");
    return single(context, windowRecord(model, "Grok 4", "done", "error", {}, {errorText(context, model)}));
});

// Three windows side by side: one done, one waiting and one failed.
SOLVANE_GALLERY_ENTRY("answer-strip-three", 1280, 640, [](gallery::Context& context) -> QWidget* {
    const QString question = isArabic(context) ? QStringLiteral("قارن بين ثلاث مدن للعطلة")
                                               : QStringLiteral("Compare three cities for a holiday");
    const QList<WorkspaceWindow> list{
        windowRecord("openai/gpt-5", "GPT-5", "done", "text", {}, {markdownAnswer(context, "openai/gpt-5")}),
        windowRecord("anthropic/claude-sonnet-4.5", "Claude Sonnet 4.5", "thinking", "text", question, {}),
        windowRecord("x-ai/grok-4", "Grok 4", "done", "error", {}, {errorText(context, "x-ai/grok-4")}),
    };
    // All three records are registered before the strip is built from the same list.
    context.addAnswers(list);
    QWidget* page = still(context, [&] { return new PromptWorkspaceStrip(list); });
    // The strip uses the full width: the backdrop's side margins drop to zero, while the top and
    // bottom margins keep 12.
    page->layout()->setContentsMargins(0, 12, 0, 12);
    return page;
});

// generatedImage runs before mediaRecord, so the file is already on disk when the window is built
// from the record.
SOLVANE_GALLERY_ENTRY("answer-window-image", 480, 720, [](gallery::Context& context) -> QWidget* {
    QWidget* page =
        single(context, mediaRecord(context, "google/gemini-2.5-flash-image", "Gemini 2.5 Flash Image",
                                    "image", generatedImage(context.fixture())));
    // The decode runs off the interface thread; wait for it so the picture shows.
    context.afterShown([page] {
        // If the page has no image view, the loop below ends at once.
        auto* image = page->findChild<FFImageView*>();
        QElapsedTimer waited;
        waited.start();
        // Events are processed in slices of up to 20 ms until the view is loaded or broken, or
        // until 5 seconds pass; then the callback returns, whatever the state.
        while (image && image->state() != FFImageView::State::loaded &&
               image->state() != FFImageView::State::broken && waited.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    });
    return page;
});

SOLVANE_GALLERY_ENTRY("answer-window-audio", 480, 560, [](gallery::Context& context) -> QWidget* {
    // The file is written before its name is registered and before the record refers to it.
    const QString file = generatedAudio(context.fixture());
    context.addData({QFileInfo(file).fileName()}); // the engine's name for the file
    return single(context, mediaRecord(context, "openai/gpt-audio", "GPT Audio", "audio", file));
});
