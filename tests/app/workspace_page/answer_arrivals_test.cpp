// What a screen reader is told while a send runs: the models that answered or failed since the
// last change, and how many answers are in, in the language of the screens.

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

struct Step {
    QList<WorkspaceWindow> windows;
    const char* english;
    const char* arabic;
};

} // namespace

TEST(AnswerArrivalsTest, NamesWhatArrivedAndCountsWhatIsIn) {
    const QString claude = QStringLiteral("anthropic/claude-3.5-haiku");
    const QString gpt = QStringLiteral("openai/gpt-4o");
    const QString gemini = QStringLiteral("google/gemini-flash");
    const Step steps[] = {
        // A reloaded chat comes answered: no news.
        {{window(claude, QStringLiteral("Claude 3.5 Haiku"), kDone)}, "", ""},
        // A send starts: three windows thinking.
        {{window(claude, QStringLiteral("Claude 3.5 Haiku"), kThinking),
          window(gpt, QStringLiteral("GPT-4o"), kThinking),
          window(gemini, QStringLiteral("Gemini Flash"), kThinking)},
         "",
         ""},
        // Streamed text changes nothing that is said.
        {{window(claude, QStringLiteral("Claude 3.5 Haiku"), kThinking),
          window(gpt, QStringLiteral("GPT-4o"), kThinking),
          window(gemini, QStringLiteral("Gemini Flash"), kThinking)},
         "",
         ""},
        {{window(claude, QStringLiteral("Claude 3.5 Haiku"), kDone),
          window(gpt, QStringLiteral("GPT-4o"), kThinking),
          window(gemini, QStringLiteral("Gemini Flash"), kThinking)},
         "Answer from Claude 3.5 Haiku arrived. 1 of 3 answers are in.",
         "وصلت إجابة Claude 3.5 Haiku. وصلت 1 من 3 إجابات."},
        // Two at once, one of them failed; a window without a name is called by its model.
        {{window(claude, QStringLiteral("Claude 3.5 Haiku"), kDone), window(gpt, QString(), kDone),
          window(gemini, QStringLiteral("Gemini Flash"), kDone, QStringLiteral("error"))},
         "Answer from openai/gpt-4o arrived. No answer from Gemini Flash: the request failed. All 3 answers "
         "are "
         "in.",
         "وصلت إجابة openai/gpt-4o. تعذّرت إجابة Gemini Flash. وصلت كل الإجابات (3)."},
        // New Session empties the strip; nothing is said.
        {{}, "", ""},
    };
    for (const char* language : {"en", "ar"}) {
        solvane::applyLanguage(createLocale(QString::fromLatin1(language)));
        AnswerArrivals arrivals;
        int at = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(language) + ", step " + std::to_string(at++));
            const QString expected =
                QString::fromUtf8(QByteArrayView(language) == "ar" ? step.arabic : step.english);
            EXPECT_EQ(arrivals.update(step.windows).toStdString(), expected.toStdString());
        }
    }
    solvane::applyLanguage(createLocale(QStringLiteral("en")));
}
