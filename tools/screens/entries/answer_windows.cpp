// Gallery entries for the answer windows of the workspace: a window waiting for its first
// answer, a finished markdown answer with a table and code, a failed request, and a strip of
// three windows side by side.
#include "gallery.h"

#include "components/prompt_window/prompt_window_widget.h"
#include "custom_code/widgets/prompt_workspace_strip.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/nav/animation_timing.h"

#include <QPainter>
#include <QVBoxLayout>

using namespace solvane;

namespace {

bool isArabic(const gallery::Context& context) {
    return context.language() == QLatin1String("ar");
}

QString stamp(const QString& model) {
    return model + QStringLiteral(" - 14:32 - 14-12-2026 - ZDR ✓");
}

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
    explicit Backdrop(QWidget* child) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), FlutterFlowTheme::of()->primaryBackground());
    }
};

// A still picture shows the settled look (bar fully drawn, title faded in): animations are
// off while the entry is built and shown, and the page, not the first arrow, holds the focus.
QWidget* still(gallery::Context& context, const std::function<QWidget*()>& build) {
    const double scale = animationTimeScale();
    setAnimationTimeScale(0);
    auto* page = new Backdrop(build());
    page->setFocusPolicy(Qt::StrongFocus);
    context.afterShown([page, scale] {
        page->setFocus();
        setAnimationTimeScale(scale);
    });
    return page;
}

QWidget* single(gallery::Context& context, const WorkspaceWindow& record) {
    return still(context, [&] { return new PromptWindowWidget(promptWindowInputsFrom(record, 456)); });
}

QString errorText(const gallery::Context& context, const QString& model) {
    return isArabic(context) ? QStringLiteral("**لخّص هذا التقرير**\n\n") + stamp(model) +
                                   QStringLiteral("\n\nتعذّر الحصول على إجابة: انتهت مهلة الطلب.")
                             : QStringLiteral("**Summarise this report**\n\n") + stamp(model) +
                                   QStringLiteral("\n\nNo answer could be had: the request timed out.");
}

} // namespace

SOLVANE_GALLERY_ENTRY("answer-window-thinking", 480, 560, [](gallery::Context& context) -> QWidget* {
    const QString question =
        isArabic(context) ? QStringLiteral("لماذا السماء زرقاء؟") : QStringLiteral("Why is the sky blue?");
    return single(context, windowRecord("anthropic/claude-sonnet-4.5", "Claude Sonnet 4.5", "thinking",
                                        "text", question, {}));
});

SOLVANE_GALLERY_ENTRY("answer-window-markdown", 480, 900, [](gallery::Context& context) -> QWidget* {
    const QString model = QStringLiteral("openai/gpt-5");
    const QStringList exchanges{markdownAnswer(context, model), errorText(context, model)};
    return single(
        context,
        windowRecord(model, "GPT-5", "done", "text", {}, exchanges,
                     QStringLiteral("C:\\Users\\layla\\Documents\\SOLVANE files\\cities_table.xlsx")));
});

SOLVANE_GALLERY_ENTRY("answer-window-error", 480, 560, [](gallery::Context& context) -> QWidget* {
    const QString model = QStringLiteral("x-ai/grok-4");
    return single(context, windowRecord(model, "Grok 4", "done", "error", {}, {errorText(context, model)}));
});

SOLVANE_GALLERY_ENTRY("answer-strip-three", 1280, 640, [](gallery::Context& context) -> QWidget* {
    const QString question = isArabic(context) ? QStringLiteral("قارن بين ثلاث مدن للعطلة")
                                               : QStringLiteral("Compare three cities for a holiday");
    const QList<WorkspaceWindow> list{
        windowRecord("openai/gpt-5", "GPT-5", "done", "text", {}, {markdownAnswer(context, "openai/gpt-5")}),
        windowRecord("anthropic/claude-sonnet-4.5", "Claude Sonnet 4.5", "thinking", "text", question, {}),
        windowRecord("x-ai/grok-4", "Grok 4", "done", "error", {}, {errorText(context, "x-ai/grok-4")}),
    };
    QWidget* page = still(context, [&] { return new PromptWorkspaceStrip(list); });
    page->layout()->setContentsMargins(0, 12, 0, 12);
    return page;
});
