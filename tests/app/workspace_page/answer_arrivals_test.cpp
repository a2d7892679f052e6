// What a screen reader is told while a send runs: the models that answered or failed since the
// last announcement, all of them, and how many of this send's answers are in, in the language of
// the screens.

#include "pages/multi_prompt_workspace/answer_arrivals.h"

#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_live_settings.h"

#include <gtest/gtest.h>

namespace {

WorkspaceWindow window(const QString& model, const QString& name, const QString& status,
                       const QString& responseType = QStringLiteral("text")) {
    return WorkspaceWindow{{QStringLiteral("model"), model},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("status"), status},
                           {QStringLiteral("responseType"), responseType}};
}

const QString kThinking = QStringLiteral("thinking");
const QString kDone = QStringLiteral("done");
const QString kClaude = QStringLiteral("anthropic/claude-3.5-haiku");
const QString kGpt = QStringLiteral("openai/gpt-4o");
const QString kGemini = QStringLiteral("google/gemini-flash");

QList<WorkspaceWindow> three(const QString& claude, const QString& gpt, const QString& gemini,
                             const QString& geminiType = QStringLiteral("text"),
                             const QString& gptName = QStringLiteral("GPT-4o")) {
    return {window(kClaude, QStringLiteral("Claude 3.5 Haiku"), claude), window(kGpt, gptName, gpt),
            window(kGemini, QStringLiteral("Gemini Flash"), gemini, geminiType)};
}

// The windows as they change, and, when `take` is set, what is said then (English, Arabic).
struct Step {
    QList<WorkspaceWindow> windows;
    bool take;
    const char* english;
    const char* arabic;
};

} // namespace

TEST(AnswerArrivalsTest, NamesEveryAnswerThatArrivedAndCountsThisSendsAnswers) {
    const Step steps[] = {
        // A reloaded chat comes answered: no news.
        {{window(kClaude, QStringLiteral("Claude 3.5 Haiku"), kDone)}, true, "", ""},
        // A send starts: three windows thinking; streamed text changes nothing that is said.
        {three(kThinking, kThinking, kThinking), true, "", ""},
        {three(kThinking, kThinking, kThinking), true, "", ""},
        {three(kDone, kThinking, kThinking), true,
         "Answer from Claude 3.5 Haiku arrived. 1 of 3 answers are in.",
         "وصلت إجابة Claude 3.5 Haiku. وصلت 1 من 3 إجابات."},
        // Two arrive one after the other before anything is said: both are named, once.
        {three(kDone, kDone, kThinking, QStringLiteral("text"), QString()), false, "", ""},
        {three(kDone, kDone, kDone, QStringLiteral("error"), QString()), true,
         "Answer from openai/gpt-4o arrived. No answer from Gemini Flash: the request failed. All 3 answers "
         "are in.",
         "وصلت إجابة openai/gpt-4o. تعذّرت إجابة Gemini Flash. وصلت كل الإجابات (3)."},
        {three(kDone, kDone, kDone), true, "", ""},
        // A send to two of the three models shown: the third window, already answered, is not
        // counted.
        {three(kThinking, kThinking, kDone), true, "", ""},
        {three(kDone, kThinking, kDone), false, "", ""},
        {three(kDone, kDone, kDone), true,
         "Answers from Claude 3.5 Haiku, GPT-4o arrived. All 2 answers are in.",
         "وصلت إجابات Claude 3.5 Haiku، GPT-4o. وصلت كل الإجابات (2)."},
        // A send to one model: its answer is named, with no count of one.
        {three(kDone, kThinking, kDone), true, "", ""},
        {three(kDone, kDone, kDone), true, "Answer from GPT-4o arrived.", "وصلت إجابة GPT-4o."},
        // A window that leaves the strip while its answer is awaited is not waited for.
        {three(kThinking, kThinking, kDone), true, "", ""},
        {{window(kClaude, QStringLiteral("Claude 3.5 Haiku"), kDone)},
         true,
         "Answer from Claude 3.5 Haiku arrived.",
         "وصلت إجابة Claude 3.5 Haiku."},
        // New Session empties the strip; nothing is said.
        {{}, true, "", ""},
    };
    for (const char* language : {"en", "ar"}) {
        solvane::applyLanguage(createLocale(QString::fromLatin1(language)));
        AnswerArrivals arrivals;
        int at = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(language) + ", step " + std::to_string(at++));
            arrivals.update(step.windows);
            if (step.take) {
                const QString expected =
                    QString::fromUtf8(QByteArrayView(language) == "ar" ? step.arabic : step.english);
                EXPECT_EQ(arrivals.take().toStdString(), expected.toStdString());
            }
        }
    }
    solvane::applyLanguage(createLocale(QStringLiteral("en")));
}
