// Gallery entries for the workspace page: empty, while a send starts (thinking windows), with
// finished answers (markdown with a table and code) and attachments, with a failed answer, with
// the model popover open, and with the sidebar expanded on the projects (memory on).
#include "gallery.h"

#include "app_state.h"
#include "components/ai_platform_box/ai_platform_box_widget.h"
#include "components/prompt_window/prompt_window_widget.h"
#include "custom_code/actions/project_actions.h"
#include "custom_code/widgets/prompt_workspace_strip.h"
#include "flutter_flow/flutter_flow_util.h"
#include "flutter_flow/nav/animation_timing.h"
#include "flutter_flow/ui/ff_layer.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "pages/multi_prompt_workspace/multi_prompt_workspace_widget.h"
#include "pages/multi_prompt_workspace/workspace_prompt_bar.h"
#include "pages/multi_prompt_workspace/workspace_sidebar.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <qcoro/qcorotask.h>

using namespace solvane;

namespace {

// True only when the run's language is exactly "ar"; every English or Arabic choice in this file
// goes through it.
bool arabic(const gallery::Context& context) {
    return context.language() == QLatin1String("ar");
}

// Picks one of two UTF-8 literals by the run's language, so each entry reads as a whole in
// whichever language is being rendered.
QString tr2(const gallery::Context& context, const char* english, const char* arabicText) {
    return arabic(context) ? QString::fromUtf8(arabicText) : QString::fromUtf8(english);
}

// Builds one window record as a key-value map. The media and type lists get one item per exchange
// so that all three lists stay the same length: two exchanges with type "error" give types
// {"error", "error"}, any other type gives "text", and no exchanges give empty lists. The document
// path and name are left empty.
WorkspaceWindow record(const QString& model, const QString& name, const QString& status, const QString& type,
                       const QString& question, const QStringList& exchanges) {
    return WorkspaceWindow{
        {"model", model},
        {"name", name},
        {"status", status},
        {"responseType", type},
        {"question", question},
        {"exchanges", exchanges},
        {"exchangeMedia", QStringList(exchanges.size(), QString())},
        {"exchangeTypes", QStringList(exchanges.size(), type == "error" ? "error" : "text")},
        {"docPath", QString()},
        {"docName", QString()}};
}

// The single prompt every entry uses, so the thinking windows and the answers' bold headers all
// show the same question.
QString question(const gallery::Context& context) {
    return tr2(context, "Plan a three-day launch for our new app", "خطّط لإطلاق تطبيقنا الجديد في ثلاثة أيام");
}

// Builds an answer in markdown: the question in bold, a line with the model id, a time and a tick,
// then a heading, a three-row table, a js code block and a bullet list. A variant above 0 adds a
// second bullet, so answers built with 0 and 1 differ in length. The Arabic text has the same
// structure.
QString answer(const gallery::Context& context, const QString& model, int variant) {
    const QString head = QStringLiteral("**") + question(context) + QStringLiteral("**\n\n") + model +
                         QStringLiteral(" - 10:41 - 14-12-2026 - ZDR ✓\n\n");
    if (arabic(context)) {
        return head +
               QStringLiteral(
                   "### الخطة\n\n| اليوم | المهمة | المسؤول |\n|---|---|---|\n"
                   "| ١ | الإعلان | التسويق |\n| ٢ | العروض | المبيعات |\n| ٣ | المتابعة | الدعم |\n\n"
                   "```js\nconst days = 3;\nlaunch(days);\n```\n\n- راجع النتائج يوميًا.") +
               (variant > 0 ? QStringLiteral("\n- اجمع آراء المستخدمين.") : QString());
    }
    return head +
           QStringLiteral(
               "### Plan\n\n| Day | Task | Owner |\n|---|---|---|\n"
               "| 1 | Announce | Marketing |\n| 2 | Demos | Sales |\n| 3 | Follow-up | Support |\n\n"
               "```js\nconst days = 3;\nlaunch(days);\n```\n\n- Review the numbers daily.") +
           (variant > 0 ? QStringLiteral("\n- Collect user feedback.") : QString());
}

// Same header as an answer but with a cross in place of the tick, followed by one sentence on why
// no answer came back; it is used with the "error" type, so its record marks the exchange as an
// error.
QString failure(const gallery::Context& context, const QString& model) {
    return QStringLiteral("**") + question(context) + QStringLiteral("**\n\n") + model +
           QStringLiteral(" - 10:41 - 14-12-2026 - ZDR ✗\n\n") +
           tr2(context, "No answer could be had: the provider is overloaded.",
               "تعذّر الحصول على إجابة: المزوّد مثقل بالطلبات.");
}

// Draws a 96 by 96 picture and encodes it as PNG into memory, so the attached poster carries real
// image content without any file on disk; the buffer must be open for writing before the save.
QByteArray pictureBytes() {
    QImage image(96, 96, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(0x3b, 0x82, 0xc4));
    painter.setBrush(QColor(0xf5, 0xc2, 0x42));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRect(20, 14, 40, 40));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A catalogue of a few models, enough for the picker of the first slots.
std::vector<nlohmann::json> catalogue() {
    // A fresh list is built on each call, so every resetState assigns its own copy of the
    // catalogue.
    std::vector<nlohmann::json> list;
    for (const auto& [id, name] : std::vector<std::pair<const char*, const char*>>{
             {"anthropic/claude-sonnet-4.5", "Anthropic: Claude Sonnet 4.5"},
             {"anthropic/claude-opus-4.1", "Anthropic: Claude Opus 4.1"},
             {"anthropic/claude-3.5-haiku", "Anthropic: Claude 3.5 Haiku"},
             {"anthropic/claude-3.7-sonnet:thinking", "Anthropic: Claude 3.7 Sonnet (thinking)"},
             {"openai/gpt-5", "OpenAI: GPT-5"},
             {"google/gemini-2.5-pro", "Google: Gemini 2.5 Pro"}}) {
        list.push_back({{"id", id}, {"name", name}});
    }
    return list;
}

// The app state every entry starts from: three platforms on, no windows, no chat.
void resetState(const QList<WorkspaceWindow>& windows = {}) {
    // Sets every app-state field the page entries depend on, so each entry starts from the same
    // values whatever the entry before it left.
    FFAppState& state = FFAppState::instance();
    state.selectedPlatforms = {QStringLiteral("Claude"), QStringLiteral("ChatGpt"), QStringLiteral("Gemini")};
    state.selectedModels = FFAppState::defaultSelectedModels();
    // Only slot 0 is changed after taking the defaults, so the first tile's model is one that is
    // in the catalogue and in the ZDR list.
    state.selectedModels[0] = QStringLiteral("anthropic/claude-sonnet-4.5");
    state.aiModelList = catalogue();
    state.zdrModelIds = {QStringLiteral("anthropic/claude-sonnet-4.5"),
                         QStringLiteral("anthropic/claude-3.5-haiku")};
    state.workspaceWindows = windows;
    // Chat id 1 is the first chat of the default fixture; with no windows it is 0.
    state.currentChatId = windows.isEmpty() ? 0 : 1;
    state.memoryEnabled = false;
    state.currentProjectId = 0;
    state.activePlatformIndex = 0;
}

// The page as a still picture: animations off while it is built and shown.
MultiPromptWorkspaceWidget* stillPage(gallery::Context& context) {
    // The current time scale is saved and set to 0 here, and restored only in the after-shown
    // callback, so every transition started while building and showing jumps to its end.
    const double scale = animationTimeScale();
    setAnimationTimeScale(0);
    // An answer is what the model wrote: data, whatever its script.
    context.addAnswers(FFAppState::instance().workspaceWindows);
    auto* page = new MultiPromptWorkspaceWidget();
    // Strong focus lets the page itself take the focus after it is shown, so the page, not a child
    // control, holds the focus in the picture.
    page->setFocusPolicy(Qt::StrongFocus);
    context.afterShown([page, scale] {
        page->setFocus();
        // Windows are made across turns and answers off the UI thread: the picture shows them all.
        while (page->strip()->waitingCount() > 0) {
            // Each call builds the windows waiting for a turn; repeating until none are waiting
            // puts all of them into the picture at once.
            page->strip()->buildWaitingWithinTurn();
        }
        // Renders that prompt windows have scheduled are run now, so the answers appear drawn
        // rather than pending.
        PromptWindowWidget::flushScheduledRenders();
        // Restored last, so the building and flushing above also run with animations at zero.
        setAnimationTimeScale(scale);
    });
    return page;
}

} // namespace

// The empty page: three platforms on, no windows and chat id 0.
SOLVANE_GALLERY_ENTRY("workspace-empty", 1280, 720, [](gallery::Context& context) -> QWidget* {
    resetState();
    return stillPage(context);
});

// Three windows with status "thinking" and no exchanges. resetState must run before stillPage,
// which reads the windows from app state.
SOLVANE_GALLERY_ENTRY("workspace-thinking", 1280, 720, [](gallery::Context& context) -> QWidget* {
    const QString q = question(context);
    resetState({record("anthropic/claude-sonnet-4.5", "Claude Sonnet 4.5", "thinking", "text", q, {}),
                record("openai/gpt-5", "GPT-5", "thinking", "text", q, {}),
                record("google/gemini-2.5-pro", "Gemini 2.5 Pro", "thinking", "text", q, {})});
    MultiPromptWorkspaceWidget* page = stillPage(context);
    // The send status is set on the model after the page is built and then redrawn, so the page
    // draws as a send in progress.
    page->model()->sendStatus = MultiPromptWorkspaceModel::kThinking;
    page->redraw();
    return page;
});

// Three finished windows with one answer each; one uses variant 1 so it differs from the other
// two. The question field is left empty because the answer's header already holds it.
SOLVANE_GALLERY_ENTRY("workspace-answers", 1280, 720, [](gallery::Context& context) -> QWidget* {
    resetState({record("anthropic/claude-sonnet-4.5", "Claude Sonnet 4.5", "done", "text", {},
                       {answer(context, "anthropic/claude-sonnet-4.5", 0)}),
                record("openai/gpt-5", "GPT-5", "done", "text", {}, {answer(context, "openai/gpt-5", 1)}),
                record("google/gemini-2.5-pro", "Gemini 2.5 Pro", "done", "text", {},
                       {answer(context, "google/gemini-2.5-pro", 0)})});
    MultiPromptWorkspaceWidget* page = stillPage(context);
    // Three attachments: a PNG with real pixels from pictureBytes, and a PDF and an MP3 that carry
    // only their formats' leading bytes.
    page->model()->uploadedFilePath = {
        FFUploadedFile(QStringLiteral("launch-brief.pdf"), QByteArray("%PDF-1.4"), std::nullopt, std::nullopt,
                       std::nullopt, QStringLiteral("launch-brief.pdf")),
        FFUploadedFile(QStringLiteral("poster.png"), pictureBytes(), std::nullopt, std::nullopt, std::nullopt,
                       QStringLiteral("poster.png")),
        FFUploadedFile(QStringLiteral("jingle.mp3"), QByteArray("ID3"), std::nullopt, std::nullopt,
                       std::nullopt, QStringLiteral("jingle.mp3"))};
    // Text left in the prompt bar as a follow-up that is typed but not sent.
    page->promptBar()->field()->setText(
        tr2(context, "Now turn day 2 into a short demo script", "حوّل اليوم الثاني إلى نص عرض قصير"));
    page->redraw();
    return page;
});

SOLVANE_GALLERY_ENTRY("workspace-error", 1280, 720, [](gallery::Context& context) -> QWidget* {
    resetState({record("anthropic/claude-sonnet-4.5", "Claude Sonnet 4.5", "done", "text", {},
                       {answer(context, "anthropic/claude-sonnet-4.5", 0)}),
                record("x-ai/grok-4", "Grok 4", "done", "error", {}, {failure(context, "x-ai/grok-4")})});
    // resetState turns three platforms on; this narrows the choice to two after it, matching the
    // two windows.
    FFAppState::instance().selectedPlatforms = {QStringLiteral("Claude"), QStringLiteral("Grok")};
    return stillPage(context);
});

SOLVANE_GALLERY_ENTRY("workspace-model-popover", 1280, 720, [](gallery::Context& context) -> QWidget* {
    resetState();
    MultiPromptWorkspaceWidget* page = stillPage(context);
    // After showing, finds the platform tile with that title and clicks its badge, which opens the
    // model popover from that tile.
    context.afterShown([page] {
        for (auto* tile : page->findChildren<AIPlatformBoxWidget*>()) {
            if (tile->title() == QStringLiteral("Claude")) {
                tile->badge()->click();
            }
        }
    });
    return page;
});

SOLVANE_GALLERY_ENTRY("workspace-sidebar-projects", 1280, 720, [](gallery::Context& context) -> QWidget* {
    resetState({record("anthropic/claude-sonnet-4", "Claude Sonnet 4", "done", "text", {},
                       {answer(context, "anthropic/claude-sonnet-4", 0)})});
    // Projects in this entry's own database, the fixture's chats tagged with the first one.
    QCoro::waitFor(createProject(QStringLiteral("Product launch")));
    // A second project with a long right-to-left name, listed next to the short one.
    QCoro::waitFor(createProject(QStringLiteral("مشروع التسويق الإقليمي للربع القادم مع الشركاء")));
    // Ids come from the store, so projects are found by name after creating them, and every
    // fixture chat is moved into the short-named one.
    const QList<QVariantMap> made = QCoro::waitFor(loadProfileProjects());
    for (const QVariantMap& project : made) {
        if (project.value(QStringLiteral("name")).toString() == QStringLiteral("Product launch")) {
            for (const gallery::FixtureChat& chat : context.fixture().chats) {
                QCoro::waitFor(setChatProject(chat.id, project.value(QStringLiteral("id")).toInt()));
            }
        }
    }
    FFAppState& state = FFAppState::instance();
    state.memoryEnabled = true;
    // Loaded again after the tagging; this list gives both the current project id and the
    // sidebar's projects.
    const QList<QVariantMap> projects = QCoro::waitFor(loadProfileProjects());
    for (const QVariantMap& project : projects) {
        if (project.value(QStringLiteral("name")).toString() == QStringLiteral("Product launch")) {
            state.currentProjectId = project.value(QStringLiteral("id")).toInt();
        }
    }
    MultiPromptWorkspaceWidget* page = stillPage(context);
    // The sidebar's expanded flag and projects are set on the model after the page is built, then
    // drawn by the redraw.
    page->model()->sidebarExpanded = true;
    page->model()->sidebarProjects = projects;
    page->redraw();
    return page;
});
