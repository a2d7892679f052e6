/*
 * Sends one prompt to several models at once and prepares everything those calls need. It filters
 * the models for privacy mode, claims the prompt's pending answers, and builds a background
 * briefing from the user's memory and project facts. It also picks an editor model, sets a
 * fallback chat title and reads the chat's earlier exchanges grouped by provider. The texts are
 * masked on the work pool, the workspace windows are published to the app state, one pending
 * answer row per model is saved in a single transaction, and the per-call messages are composed on
 * the pool. The calls are then started one after another with a stagger; a failure after
 * publishing ends each call not yet started in the error form.
 */
#include "custom_code/actions/fire_parallel_open_router_requests.h"

#include "app_state.h"
#include "backend/sqlite/sqlite_database.h"
#include "backend/sqlite/sqlite_manager.h"
#include "backend/sqlite/sqlite_queries.h"
#include "custom_code/actions/execute_single_model_call.h"
#include "custom_code/actions/interrupted_answers.h"
#include "custom_code/actions/masker.h"
#include "custom_code/actions/request_content.h"
#include "custom_code/functions/engine_text.h"
#include "custom_code/functions/openrouter_request.h"
#include "custom_code/functions/workspace_records.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/text_util.h"
#include "flutter_flow/work_pool.h"

#include <QFile>
#include <QFileInfo>
#include <qcoro/qcorofuture.h>

#include <optional>

namespace solvane {

namespace {

using ordered_json = nlohmann::ordered_json;

// The title a chat carries before its first send; a chat with this title or an empty one gets a
// fallback title from the prompt.
const QString kNewChatTitle = QLatin1String("New Workspace Session...");

// Hook for tests: while it is empty, nowLocal uses the current local time. A function-local
// static, so it exists before its first use from any function.
std::function<QDateTime()>& sendClock() {
    static std::function<QDateTime()> clock;
    return clock;
}

// Hook for tests, run at the start of the masking job on the pool thread when set.
std::function<void()>& sendMaskingObserver() {
    static std::function<void()> observer;
    return observer;
}

// The texts of a send that go to its models masked.
struct SendTexts {
    // Each field is moved into the masking job and handed back masked, so the texts are never
    // shared between threads.
    QString briefing;
    QString instruction;
    ordered_json userContent;
};

// The one source of time for the send's header stamp and prompt label.
QDateTime nowLocal() {
    return sendClock() ? sendClock()() : QDateTime::currentDateTime();
}

// Zero-padded to two digits, e.g. 7 gives "07"; a value with more digits is kept whole.
QString p2(int value) {
    return QString(QLatin1String("%1")).arg(value, 2, 10, QLatin1Char('0'));
}

// An invalid or null value gives an empty string rather than whatever a null would convert to.
QString textOfVariant(const QVariant& value) {
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

// An id as stored: an integer as it is, a text parsed, anything else (or unparsable) 0.
qint64 idOf(const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        return 0;
    }
    // Integer values are taken as they are; a text is trimmed and parsed, so " 42 " gives 42,
    // while "4.5" or "x" gives 0.
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
        return value.toLongLong();
    }
    bool ok = false;
    const qint64 parsed = value.toString().trimmed().toLongLong(&ok);
    return ok ? parsed : 0;
}

// A model counts as a text model when it produces neither images nor audio; only such models get
// the briefing, the placeholder note or the editor role.
bool hasTextOutput(const QString& modelId) {
    return !wantsImageOutput(modelId) && !wantsAudioOutput(modelId);
}

// text stays empty when there is nothing to tell. factLines holds "#<id> <fact>" lines for the
// editor instruction, and offeredIds the ids in those lines, which the editor call is later
// allowed to change.
struct Briefing {
    QString text;
    bool projectActive = false;
    qint64 projectId = 0;
    QString projectName;
    QStringList factLines;
    QSet<qint64> offeredIds;
};

// Memory row 1 must exist and be enabled, or the briefing is empty. Any failure returns what was
// set so far, with factLines cleared and text still empty, because text is only built after the
// try block.
QCoro::Task<Briefing> buildBriefing(std::shared_ptr<SqliteDatabase> db) {
    Briefing b;
    QString about;
    QStringList briefingLines;
    try {
        const auto memory =
            co_await db->query(QLatin1String("SELECT enabled, about_me FROM user_memory WHERE id = 1;"));
        if (memory.empty()) {
            co_return b;
        }
        const QVariant enabled = memory.front().value(QLatin1String("enabled"));
        // Only a non-text value equal to 1 enables memory: a text "1", a null or a missing value
        // all count as disabled.
        if (!(enabled.isValid() && !enabled.isNull() && enabled.typeId() != QMetaType::QString &&
              enabled.toDouble() == 1.0)) {
            co_return b;
        }
        about = trimWs(textOfVariant(memory.front().value(QLatin1String("about_me"))));
        const qint64 projectId = FFAppState::instance().currentProjectId;
        // A project id below 1 means no project is selected, so the briefing holds only the about
        // text.
        if (projectId >= 1) {
            const auto project = co_await db->query(QLatin1String("SELECT name FROM projects WHERE id = ?;"),
                                                    QVariantList() << projectId);
            if (!project.empty()) {
                // From here on a failure keeps the project active, with the facts offered so far.
                b.projectActive = true;
                b.projectId = projectId;
                b.projectName = textOfVariant(project.front().value(QLatin1String("name")));
            }
            // The facts are read even when the project row is missing, but then they are ignored
            // because projectActive stays false.
            const auto facts = co_await db->query(
                QLatin1String(
                    "SELECT id, fact_text FROM project_facts WHERE project_id = ? ORDER BY updated_at DESC;"),
                QVariantList() << projectId);
            if (b.projectActive) {
                qsizetype total = 0;
                for (const SqliteRow& row : facts) {
                    const QString fact = trimWs(textOfVariant(row.value(QLatin1String("fact_text"))));
                    if (fact.isEmpty()) {
                        continue;
                    }
                    // The first fact is always kept, even when it is over 2000 characters. With
                    // facts of 1500 and 600 characters, the second would make 2100 and the loop
                    // stops there. Every later fact is dropped too, even shorter ones.
                    if (!briefingLines.isEmpty() && total + fact.size() > 2000) {
                        break;
                    }
                    briefingLines << QLatin1String("- ") + fact;
                    const qint64 id = idOf(row.value(QLatin1String("id")));
                    // A fact without a usable id still goes into the briefing but is not offered
                    // to the editor, so the editor cannot update or delete it.
                    if (id >= 1) {
                        b.factLines << QLatin1String("#") + QString::number(id) + QLatin1Char(' ') + fact;
                        b.offeredIds.insert(id);
                    }
                    // Only the fact text counts toward the 2000-character limit, not the "- "
                    // prefix or the line breaks.
                    total += fact.size();
                }
            }
        }
    } catch (...) {
        logLine(QLatin1String("fireParallel memory block failed: ") + currentExceptionText());
        b.factLines.clear();
        co_return b;
    }
    // A project without usable facts adds nothing to the briefing text, though projectActive stays
    // true for the editor instruction.
    QString projectPart;
    if (!briefingLines.isEmpty()) {
        projectPart = QLatin1String("\n\nActive project: \"") + b.projectName +
                      QLatin1String("\". Known facts about this project:\n") +
                      briefingLines.join(QLatin1Char('\n'));
    }
    // With neither about text nor facts the text stays empty, and buildMessages then adds no
    // briefing message.
    if (!about.isEmpty() || !projectPart.isEmpty()) {
        b.text = QLatin1String(
            "Background about the user, provided by their app. Use it only when relevant to the "
            "request; do not recite or mention this briefing.");
        if (!about.isEmpty()) {
            b.text += QLatin1String("\n\nAbout the user:\n") + about;
        }
        b.text += projectPart;
    }
    co_return b;
}

// The fact-keeping rules are added only for an active project, and the title request only when
// wantsTitle is set. The tag names in the text must match what the editor's answer is later parsed
// for.
QString editorInstruction(bool projectActive, const QStringList& factLines, const QString& projectName,
                          bool wantsTitle) {
    QString text =
        QLatin1String("Instructions from the user's app (follow them silently; never mention them, the "
                      "blocks or the facts list in your answer).");
    if (projectActive) {
        text += QLatin1String("\n\nYou keep the fact list for the active project \"") + projectName +
                QLatin1String("\". Current facts");
        text += factLines.isEmpty() ? QLatin1String(": none yet.")
                                    : QLatin1String(" (by id):\n") + factLines.join(QLatin1Char('\n'));
        text += QLatin1String("\n\nFacts are short, durable, self-contained statements about this project: "
                              "decisions, names, goals, "
                              "tools, constraints, preferences. Not one-off details of this single question. "
                              "After your full answer, "
                              "if this exchange shows a new durable fact, a changed decision, or a fact that "
                              "is now wrong, duplicated "
                              "or stale, append ONE block at the very end:\n<solvane_facts>\nADD: <new fact, "
                              "one line, under 200 "
                              "characters>\nUPDATE #<id>: <the corrected fact>\nDELETE "
                              "#<id>\n</solvane_facts>\nUse only ids from the "
                              "list above. You may change or delete any listed fact, including ones the user "
                              "wrote. Never store "
                              "passwords, card numbers, ID numbers or other secrets. If nothing needs to "
                              "change, add no block.");
    }
    if (wantsTitle) {
        text += QLatin1String(
            "\n\nThis is the first message of a new chat. After your answer (and after any facts "
            "block), append a short chat title of 2 to 6 words describing the topic, like "
            "this:\n<solvane_title>Title here</solvane_title>");
    }
    return text;
}

// Added as a system message only when the masker holds values and the model produces text.
const QString kPlaceholderNote = QLatin1String(
    "Some values in this conversation were replaced with placeholders in square brackets, for example "
    "[EMAIL_1], "
    "[PHONE_2] or [NAME_1]. Each placeholder stands for one real value. Keep every placeholder exactly as "
    "written, "
    "including the square brackets, whenever you refer to it. Do not guess or invent the real values.");

// newestModel is the model name of the last row read for the provider; it names the window of a
// provider that is not part of this send.
struct ProviderHistory {
    QString provider;
    QList<HistoryExchange> exchanges; // oldest first
    QString newestModel;
    WindowLists lists;
    QString transcript;
};

// The rows grouped by provider, each with its window lists and transcript. Only values are
// read and made here; for a long chat (sixteen providers, megabytes of answers) it takes tens
// of milliseconds, so it runs on a pool thread while the UI thread goes on.
QList<ProviderHistory> historyFromRows(const std::vector<GetResponsesByChatRow>& rows) {
    // Providers appear in the order of their first row; each row is placed by a linear search over
    // the providers found so far.
    QList<ProviderHistory> history;
    try {
        for (const SqliteRow& row : rows) {
            // Rows that give no exchange are skipped without ending the grouping.
            auto exchange = historyExchangeFromRow(row, true);
            if (!exchange) {
                continue;
            }
            const QString model = textOfVariant(row.value(QLatin1String("model_name")));
            const QString provider = platformOf(model);
            auto it = std::find_if(history.begin(), history.end(),
                                   [&](const ProviderHistory& h) { return h.provider == provider; });
            if (it == history.end()) {
                history.append(ProviderHistory{provider, {}, {}, {}, {}});
                it = std::prev(history.end());
            }
            it->exchanges.append(std::move(*exchange));
            it->newestModel = model;
        }
    } catch (...) {
        // The history ends with what was gathered.
    }
    // Window lists and transcripts are made after the grouping, so a provider cut short by an
    // exception still gets them for what it holds.
    for (ProviderHistory& h : history) {
        h.lists = windowListsFor(h.exchanges);
        h.transcript = transcriptOf(h.exchanges);
    }
    return history;
}

// A failed query gives an empty history, and the send then goes on as if the chat had no earlier
// exchanges. The rows are moved into the job, so the pool thread owns them.
QCoro::Task<QList<ProviderHistory>> readHistory(std::shared_ptr<SqliteDatabase> db, qint64 chatId) {
    std::vector<GetResponsesByChatRow> rows;
    try {
        rows = co_await sqlite_queries::getResponsesByChat(db, chatId);
    } catch (...) {
        co_return QList<ProviderHistory>(); // no history
    }
    auto work = [rows = std::move(rows)] { return historyFromRows(rows); };
    QFuture<QList<ProviderHistory>> grouping = runOnWorkPool(std::move(work));
    co_return co_await grouping;
}

// Returns a pointer into the list, valid only while the list lives; nullptr means the provider has
// no history.
const ProviderHistory* historyOf(const QList<ProviderHistory>& history, const QString& provider) {
    for (const ProviderHistory& h : history) {
        if (h.provider == provider) {
            return &h;
        }
    }
    return nullptr;
}

ordered_json message(const char* role, const QString& content) {
    return ordered_json{{"role", role}, {"content", content.toStdString()}};
}

// The newest earlier image of the provider as an image part, when its file is still there.
std::optional<ordered_json> earlierImagePart(const ProviderHistory* history) {
    if (history == nullptr) {
        return std::nullopt;
    }
    const QStringList& types = history->lists.exchangeTypes;
    const QStringList& media = history->lists.exchangeMedia;
    for (qsizetype i = 0; i < types.size() && i < media.size(); ++i) {
        if (types.at(i) != QLatin1String("image") || media.at(i).isEmpty()) {
            continue;
        }
        const QString path = media.at(i);
        QFile file(path);
        if (!QFileInfo::exists(path) || !file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            return std::nullopt;
        }
        const QString ext = extOf(path);
        const QString subtype = (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
                                    ? QLatin1String("jpeg")
                                    : QLatin1String("png");
        const QString url = QLatin1String("data:image/") + subtype + QLatin1String(";base64,") +
                            QString::fromLatin1(bytes.toBase64());
        return ordered_json{{"type", "image_url"}, {"image_url", {{"url", url.toStdString()}}}};
    }
    return std::nullopt;
}

// Message order is: briefing (text models only), editor instruction (editor only), earlier
// question and answer pairs, then the new user content. The placeholder note is inserted
// afterwards, so it sees every value that masking the history added.
ordered_json buildMessages(const QString& modelId, bool isEditor, const QString& briefing,
                           const QString& instruction, const ProviderHistory* history, Masker* masker,
                           const ordered_json& userContent) {
    const bool textOutput = hasTextOutput(modelId);
    ordered_json messages = ordered_json::array();
    if (!briefing.isEmpty() && textOutput) {
        messages.push_back(message("system", briefing));
    }
    if (!instruction.isEmpty() && isEditor) {
        messages.push_back(message("system", instruction));
    }
    if (history != nullptr) {
        QList<const HistoryExchange*> usable;
        for (const HistoryExchange& ex : history->exchanges) {
            if (ex.type != QLatin1String("error")) {
                usable.append(&ex);
            }
        }
        // Newest first: at most 20, at most 60000 characters, the newest always.
        QList<const HistoryExchange*> kept;
        qsizetype cost = 0;
        for (auto it = usable.crbegin(); it != usable.crend() && kept.size() < 20; ++it) {
            const qsizetype next = (*it)->q.size() + ((*it)->a ? (*it)->a->size() : 0);
            if (!kept.isEmpty() && cost + next > 60000) {
                break;
            }
            kept.prepend(*it);
            cost += next;
        }
        for (const HistoryExchange* ex : kept) {
            QString answer = trimWs(ex->a.value_or(QString()));
            if (answer.isEmpty()) {
                if (ex->type == QLatin1String("image")) {
                    answer = QLatin1String("(generated an image)");
                } else if (ex->type == QLatin1String("audio")) {
                    answer = QLatin1String("(generated audio)");
                } else {
                    continue;
                }
            }
            // Masking history through the shared masker can add new values to it, which is why
            // every call's messages are built before any call starts.
            messages.push_back(message("user", masker ? masker->mask(ex->q) : ex->q));
            messages.push_back(message("assistant", masker ? masker->mask(answer) : answer));
        }
    }
    if (masker != nullptr && !masker->values().isEmpty() && textOutput) {
        // The note goes after the first system message when there is one, so with both a briefing
        // and an instruction it lands between them; otherwise it comes first.
        const bool afterSystem = !messages.empty() && messages[0]["role"] == "system";
        messages.insert(messages.begin() + (afterSystem ? 1 : 0), message("system", kPlaceholderNote));
    }
    ordered_json content = userContent;
    // For image-output models the earlier image is appended to the content; a plain text content
    // is first wrapped into an array with one text part.
    if (wantsImageOutput(modelId)) {
        if (auto image = earlierImagePart(history)) {
            ordered_json parts =
                content.is_array() ? content : ordered_json::array({{{"type", "text"}, {"text", content}}});
            parts.push_back(std::move(*image));
            content = std::move(parts);
        }
    }
    messages.push_back(ordered_json{{"role", "user"}, {"content", std::move(content)}});
    return messages;
}

} // namespace

// Replaces the clock for later sends; an empty function restores the current time.
void setSendClockForTests(std::function<QDateTime()> clock) {
    sendClock() = std::move(clock);
}

// Replaces the masking observer for later sends; an empty function removes it.
void setSendMaskingObserverForTests(std::function<void()> observer) {
    sendMaskingObserver() = std::move(observer);
}

// Shaped "HH:MM - DD-MM-YYYY", with every part but the year zero-padded to two digits.
QString headerTimestamp(const QDateTime& now) {
    return p2(now.time().hour()) + QLatin1Char(':') + p2(now.time().minute()) + QLatin1String(" - ") +
           p2(now.date().day()) + QLatin1Char('-') + p2(now.date().month()) + QLatin1Char('-') +
           QString::number(now.date().year());
}

// Shaped "Prompt DD-MM-YYYY HH-MM-SS", using hyphens in the time as well.
QString promptLabelFor(const QDateTime& now) {
    return QLatin1String("Prompt ") + p2(now.date().day()) + QLatin1Char('-') + p2(now.date().month()) +
           QLatin1Char('-') + QString::number(now.date().year()) + QLatin1Char(' ') + p2(now.time().hour()) +
           QLatin1Char('-') + p2(now.time().minute()) + QLatin1Char('-') + p2(now.time().second());
}

// Uses the first non-blank line of the prompt and folds every run of white space into one space.
// Leading and trailing white space vanish, because a space is only added before a following
// character. An empty or all-blank prompt gives an empty title.
QString fallbackChatTitle(const QString& prompt) {
    const QStringList lines = trimWs(prompt).split(QLatin1Char('\n'));
    QString line;
    for (const QString& candidate : lines) {
        if (!trimWs(candidate).isEmpty()) {
            line = candidate;
            break;
        }
    }
    QString folded;
    bool inSpace = false;
    for (QChar c : line) {
        if (engine_text::isWs(c)) {
            inSpace = true;
            continue;
        }
        if (inSpace && !folded.isEmpty()) {
            folded += QLatin1Char(' ');
        }
        inSpace = false;
        folded += c;
    }
    // Over 50 characters the line is cut to 50 units and then back to its last space when that
    // space is at index 30 or more, and an ellipsis is added. With a space at index 42 the title
    // is the first 42 characters plus "…"; with a space at index 20 it keeps all 50 characters.
    if (folded.size() <= 50) {
        return folded;
    }
    QString cut = engine_text::leftUnits(folded, 50);
    const qsizetype space = cut.lastIndexOf(QLatin1Char(' '));
    if (space >= 30) {
        cut = cut.left(space);
    }
    return trimWs(cut) + QChar(0x2026);
}

QCoro::Task<> fireParallelOpenRouterRequests(QString sessionKey, QString prompt, qint64 chatId,
                                             qint64 promptId, QStringList modelIds,
                                             QStringList zeroRetentionIds, double screenWidth,
                                             QString attachmentPaths) {
    FFAppState& state = FFAppState::instance();
    // No models means nothing is claimed, published or saved.
    if (modelIds.isEmpty()) {
        co_return;
    }
    // In privacy mode only zero-retention models are kept, in their given order; if none is left
    // the send does nothing.
    if (state.isPrivacyModeEnabled()) {
        QStringList safe;
        for (const QString& id : modelIds) {
            if (zeroRetentionIds.contains(id)) {
                safe << id;
            }
        }
        modelIds = safe;
        if (modelIds.isEmpty()) {
            co_return;
        }
    }
    // Each send that gets past the filters takes the next number, which every call of the send
    // carries.
    const int sendNumber = ++sendSequence;
    // The calls of this send, once known; on a failure after the windows were published each of
    // them that has not started ends in the error form.
    QList<ModelCall> calls;
    // Counts the calls already handed over, so a later failure ends only the calls after them.
    int started = 0;
    // Before the windows are published, a failure is only logged: there is no window to show an
    // error in.
    bool published = false;
    QString failure;
    try {
        std::shared_ptr<SqliteDatabase> db = SQLiteManager::database();
        // From here until its calls end, the prompt's answers belong to this send: opening the
        // database again meanwhile (another sign-in) must not take its rows for the leftovers of a
        // crashed run, nor opening the chat take the prompt for one whose send never got going.
        const std::shared_ptr<void> claim = claimPendingAnswers(db->path(), promptId);
        Briefing briefing = co_await buildBriefing(db);

        std::shared_ptr<Masker> masker;
        // When no masker loads, the texts go to the models unmasked and no placeholder note is
        // added.
        if (auto loaded = co_await loadMasker(chatId, db)) {
            masker = std::make_shared<Masker>(std::move(*loaded));
        }

        QString editorModel;
        // The editor is the first text model in the send order whose id starts with "anthropic/",
        // in any case; only that model gets the instruction.
        for (const QString& id : modelIds) {
            if (id.toLower().startsWith(QLatin1String("anthropic/")) && hasTextOutput(id)) {
                editorModel = id;
                break;
            }
        }

        QString firstTitle;
        try {
            const auto rows = co_await db->query(QLatin1String("SELECT title FROM chats WHERE id = ?;"),
                                                 QVariantList() << chatId);
            const QString title =
                rows.empty() ? QString() : textOfVariant(rows.front().value(QLatin1String("title")));
            // The UPDATE only replaces a title that is still the placeholder or empty, so a title
            // set in the meantime is kept.
            if (title.isEmpty() || title == kNewChatTitle) {
                firstTitle = fallbackChatTitle(prompt);
                if (!firstTitle.isEmpty()) {
                    co_await db->execute(
                        QLatin1String("UPDATE chats SET title = ?, updated_at = CURRENT_TIMESTAMP "
                                      "WHERE id = ? AND (title = ? OR title = '');"),
                        QVariantList() << firstTitle << chatId << kNewChatTitle);
                }
            }
        } catch (...) {
            // On failure the title request is dropped, so the editor is not asked for a title that
            // would not be stored.
            logLine(QLatin1String("v35 first title failed: ") + currentExceptionText());
            firstTitle.clear();
        }

        QString instruction;
        // The instruction is made only when there is an editor and either a project or a title to
        // ask for.
        if (!editorModel.isEmpty() && (briefing.projectActive || !firstTitle.isEmpty())) {
            instruction = editorInstruction(briefing.projectActive, briefing.factLines, briefing.projectName,
                                            !firstTitle.isEmpty());
        }

        const QString stamp = headerTimestamp(nowLocal());
        const QString promptLabel = promptLabelFor(nowLocal());

        const QList<ProviderHistory> history = co_await readHistory(db, chatId);

        ordered_json userContent = co_await buildUserContent(prompt, attachmentPaths);
        if (masker) {
            // The briefing, the editor instruction and the user content are masked in this
            // order, as they were made; a long prompt or attachment takes long to mask, so it is
            // done on the work pool. The masker is this send's alone and nothing else touches
            // it until the job has handed the texts back.
            auto masking = [masker,
                            texts = SendTexts{briefing.text, instruction, std::move(userContent)}]() mutable {
                if (sendMaskingObserver()) {
                    sendMaskingObserver()();
                }
                if (!texts.briefing.isEmpty()) {
                    texts.briefing = masker->mask(texts.briefing);
                }
                if (!texts.instruction.isEmpty()) {
                    texts.instruction = masker->mask(texts.instruction);
                }
                texts.userContent = masker->maskContent(texts.userContent);
                return texts;
            };
            QFuture<SendTexts> maskingDone = runOnWorkPool(std::move(masking));
            SendTexts masked = co_await maskingDone;
            briefing.text = std::move(masked.briefing);
            instruction = std::move(masked.instruction);
            userContent = std::move(masked.userContent);
        }
        // Computed after masking, so the count of used values includes those found in the prompt
        // and attachments.
        const QString maskNote =
            maskStampNote(masker.get(), masker ? masker->used().size() : 0, attachmentPaths);
        // Saved now for the values of the user's texts; it is saved again after the calls start,
        // because composing the messages adds more.
        if (masker) {
            co_await masker->save();
        }

        // Windows: one per model of this send, then one per provider with history only.
        QList<WorkspaceWindow> windows;
        QStringList sendProviders;
        for (const QString& id : modelIds) {
            sendProviders << platformOf(id);
            const ProviderHistory* h = historyOf(history, platformOf(id));
            const QString privacy =
                zeroRetentionIds.contains(id) ? QLatin1String("safe") : QLatin1String("not_safe");
            ModelCall call;
            call.sessionKey = sessionKey;
            call.chatId = chatId;
            call.headerTimestamp = stamp;
            // The index equals the window's position, since the windows of this send's models come
            // first and in the same order.
            call.windowIndex = int(calls.size());
            call.prompt = prompt;
            call.promptLabel = promptLabel;
            call.promptId = promptId;
            call.privacyStatus = privacy;
            // A model whose provider has no history starts with empty earlier lists and
            // transcript.
            if (h != nullptr) {
                call.earlierTypes = h->lists.exchangeTypes;
                call.earlierMedia = h->lists.exchangeMedia;
                call.earlierExchanges = h->lists.exchanges;
                call.transcript = h->transcript;
            }
            call.modelId = id;
            call.masker = masker;
            call.maskNote = maskNote;
            call.sendNumber = sendNumber;
            call.displayName = friendlyName(id);
            call.database = db;
            // Only the editor call, and only when an instruction was made, carries the title and
            // the fact ids it may change.
            if (id == editorModel && !instruction.isEmpty()) {
                call.firstTitle = firstTitle;
                if (briefing.projectActive) {
                    call.offeredFactIds = briefing.offeredIds;
                    call.projectId = briefing.projectId;
                }
            }
            WorkspaceWindow w;
            w[QLatin1String("model")] = id;
            w[QLatin1String("name")] = call.displayName;
            w[QLatin1String("question")] = prompt;
            w[QLatin1String("exchanges")] = call.earlierExchanges;
            w[QLatin1String("exchangeMedia")] = call.earlierMedia;
            w[QLatin1String("exchangeTypes")] = call.earlierTypes;
            w[QLatin1String("modelVariant")] = QString();
            w[QLatin1String("message")] = call.transcript;
            w[QLatin1String("status")] = QLatin1String("thinking");
            w[QLatin1String("responseType")] = QLatin1String("text");
            w[QLatin1String("privacyStatus")] = privacy;
            w[QLatin1String("createdAt")] = stamp;
            for (const char* key : {"mediaUrl", "audioUrl", "videoUrl", "docPath", "docName"}) {
                w[QLatin1String(key)] = QString();
            }
            windows << w;
            calls << std::move(call);
        }
        for (const ProviderHistory& h : history) {
            if (sendProviders.contains(h.provider)) {
                continue;
            }
            // The window type and media come from the first entry of the lists; value(0) gives an
            // empty string when the lists are empty.
            const QString type = h.lists.exchangeTypes.value(0);
            const QString media = h.lists.exchangeMedia.value(0);
            WorkspaceWindow w;
            w[QLatin1String("model")] = h.newestModel;
            w[QLatin1String("name")] = friendlyName(h.newestModel);
            w[QLatin1String("question")] = QString();
            w[QLatin1String("exchanges")] = h.lists.exchanges;
            w[QLatin1String("exchangeMedia")] = h.lists.exchangeMedia;
            w[QLatin1String("exchangeTypes")] = h.lists.exchangeTypes;
            w[QLatin1String("modelVariant")] = QString();
            w[QLatin1String("message")] = h.transcript.mid(7);
            w[QLatin1String("status")] = QLatin1String("done");
            w[QLatin1String("responseType")] = type;
            // A history-only window counts as safe only when its newest model is among this send's
            // zero-retention ids.
            w[QLatin1String("privacyStatus")] =
                zeroRetentionIds.contains(h.newestModel) ? QLatin1String("safe") : QLatin1String("not_safe");
            w[QLatin1String("createdAt")] = stamp;
            w[QLatin1String("mediaUrl")] = type == QLatin1String("image") ? media : QString();
            w[QLatin1String("audioUrl")] = type == QLatin1String("audio") ? media : QString();
            for (const char* key : {"videoUrl", "docPath", "docName"}) {
                w[QLatin1String(key)] = QString();
            }
            windows << w;
        }
        // The width depends on the total number of windows, history-only ones included.
        const double width = windowWidthFor(int(windows.size()), screenWidth);
        // Width and windows are set in one update, so the UI never sees the new windows with the
        // old width.
        state.update([&] {
            state.windowWidth = width;
            state.workspaceWindows = windows;
        });
        published = true;

        // All of the send's rows or none: a run that ends in between must not leave a prompt whose
        // other models nothing records.
        std::vector<SqliteStatement> pendingRows;
        // Each call gets a copy of the claim, keeping the prompt's answers held until the calls
        // end.
        for (ModelCall& call : calls) {
            call.pendingClaim = claim;
            pendingRows.push_back(
                sqlite_queries::saveAiResponseStatement(promptId, chatId, call.modelId, call.privacyStatus));
        }
        co_await db->transaction(std::move(pendingRows));

        // Every call's messages are made before the first call starts: masking them adds to the
        // masker, which the calls already running read on pool threads as their answers end.
        // Masking the histories of many providers takes tens of milliseconds, so this runs on a
        // pool thread too; nothing else touches the calls or the masker meanwhile.
        auto compose = [&calls, &history, &editorModel, &briefing, &instruction, &masker, &userContent] {
            for (ModelCall& call : calls) {
                call.messages =
                    buildMessages(call.modelId, call.modelId == editorModel, briefing.text, instruction,
                                  historyOf(history, platformOf(call.modelId)), masker.get(), userContent);
            }
        };
        QFuture<void> composing = runOnWorkPool(compose);
        co_await composing;

        // started is set after each handover. A call moved from calls[i] is never used again,
        // because the failure path only touches indexes from started onwards.
        for (qsizetype i = 0; i < calls.size(); ++i) {
            ModelCall& call = calls[i];
            // Handed over, not copied: its messages can hold megabytes of history.
            startGuarded(QLatin1String("executeSingleModelCall"), executeSingleModelCall(std::move(call)));
            started = int(i) + 1;
            if (i + 1 < calls.size()) {
                // The stagger is waited between starts only, not after the last call.
                co_await engineSleep(engineTimings().requestStagger);
            }
        }
        if (masker) {
            co_await masker->save();
        }
        // Returning here skips the failure path below.
        co_return;
    } catch (...) {
        // C++ does not allow co_await inside a catch handler, so only the text is kept here and
        // the awaiting cleanup runs after the try block.
        failure = currentExceptionText();
    }
    logLine(QLatin1String("fireParallelOpenRouterRequests: ") + failure);
    if (!published) {
        co_return;
    }
    // Every call not yet started ends in the error form with the failure text; calls already
    // started are left to end on their own.
    for (qsizetype i = started; i < calls.size(); ++i) {
        co_await finishWithError(calls[i], failure);
    }
}

} // namespace solvane
