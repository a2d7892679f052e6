#include "custom_code/actions/execute_single_model_call.h"
#include "json/bounded_json.h"

#include "app_state.h"
#include "backend/sqlite/sqlite_manager.h"
#include "backend/sqlite/sqlite_queries.h"
#include "custom_code/actions/masker.h"
#include "custom_code/actions/openrouter_completion.h"
#include "custom_code/actions/patch_session.h"
#include "custom_code/actions/solvane_blocks.h"
#include "custom_code/actions/solvane_media.h"
#include "custom_code/actions/table_files.h"
#include "custom_code/actions/usage_log.h"
#include "custom_code/functions/openrouter_request.h"
#include "custom_code/functions/workspace_records.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/steady_clock.h"
#include "flutter_flow/text_util.h"
#include "flutter_flow/work_pool.h"

#include <QFuture>
#include <QStringDecoder>
#include <qcoro/qcorofuture.h>

#include <stdexcept>

namespace solvane {

namespace {

int g_runningCalls = 0;

struct RunningCall {
    RunningCall() { ++g_runningCalls; }
    ~RunningCall() { --g_runningCalls; }
};

using ordered_json = nlohmann::ordered_json;

bool present(const ordered_json& object, const char* key) {
    if (!object.is_object()) {
        return false;
    }
    auto it = object.find(key);
    return it != object.end() && !it->is_null();
}

QString textOf(const ordered_json& value) {
    return value.is_null() ? QString() : jsonTextOf(nlohmann::json(value));
}

void startUsageLog(const ModelCall& call, const std::shared_ptr<const nlohmann::json>& usage) {
    ordered_json usageObject = usage ? ordered_json(*usage) : ordered_json();
    startGuarded(QLatin1String("SOLVANE usage log failed"),
                 logUsage(call.modelId, std::move(usageObject), call.promptId, call.database));
}

QString docNameOf(const QString& path) {
    const qsizetype cut = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

ShownAnswerHook& shownAnswerHook() {
    static ShownAnswerHook hook;
    return hook;
}

AnswerStepObserver& stepObserver() {
    static AnswerStepObserver observer;
    return observer;
}

void stepEnded(const ModelCall& call, const char* step, qint64 atNs = 0) {
    if (const AnswerStepObserver& observer = stepObserver()) {
        observer(call.modelId, step, atNs != 0 ? atNs : steadyClockNs());
    }
}

// What an attempt (or the plain request) produced once it is over.
struct Outcome {
    std::optional<QString> error;
    QString text;
    QString provider;
    QString transcript;
    QString imagePath;
    QString audioPath;
};

QCoro::Task<Outcome> runStreamed(ModelCall& call, const QByteArray& body) {
    const EngineTimings timings = engineTimings();
    const auto timeout = callTimeout(call.modelId);
    StreamResult result = co_await streamCompletion(call.sessionKey, body, timeout);
    for (auto delay : {timings.firstRetryDelay, timings.secondRetryDelay}) {
        if (!shouldRetryAttempt(result)) {
            break;
        }
        // A retried attempt has no answer row of its own: its usage is written at once.
        startUsageLog(call, result.usage);
        co_await engineSleep(delay);
        result = co_await streamCompletion(call.sessionKey, body, timeout);
    }
    call.answerUsage = result.usage ? ordered_json(*result.usage) : ordered_json();
    if (result.readEndedNs != 0) {
        stepEnded(call, "stream read", result.readEndedNs);
        stepEnded(call, "stream received", result.receivedNs);
    }
    Outcome out;
    if (result.error) {
        out.error = result.error;
        co_return out;
    }
    out.text = result.text;
    out.provider = result.provider;
    out.transcript = result.transcript;
    if (!result.audioBytes.isEmpty()) {
        out.audioPath =
            (co_await saveReturnedAudioBytes(result.audioBytes, call.chatId, call.promptId, call.modelId))
                .value_or(QString());
    }
    co_return out;
}

QString decodeBody(const PlainResponse& response) {
    QByteArray charset;
    const qsizetype at = response.contentType.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive);
    if (at >= 0) {
        charset = response.contentType.mid(at + 8)
                      .section(QLatin1Char(';'), 0, 0)
                      .trimmed()
                      .remove(QLatin1Char('"'))
                      .toLatin1();
    }
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid()) {
            return decoder.decode(response.body);
        }
    }
    return QString::fromUtf8(response.body);
}

QCoro::Task<Outcome> runPlain(ModelCall& call, const QByteArray& body) {
    PlainResponse response = co_await postCompletion(call.sessionKey, body, engineTimings().mediaTimeout);
    Outcome out;
    const std::string text = decodeBody(response).toStdString();
    ordered_json parsed = json_limits::parse<ordered_json>(text);
    if (response.status != 200) {
        QString error = QLatin1String("HTTP ") + QString::number(response.status);
        if (!parsed.is_discarded() && present(parsed, "error") && present(parsed["error"], "message")) {
            error = textOf(parsed["error"]["message"]);
        }
        out.error = error;
        co_return out;
    }
    if (response.body.trimmed().isEmpty()) {
        out.error = QStringLiteral("empty response");
        co_return out;
    }
    if (parsed.is_object() && present(parsed, "error") && !present(parsed, "choices")) {
        // A 200 that carries an error instead of an answer: the server's own words.
        out.error = serverErrorMessage(response.body).value_or(textOf(parsed["error"]));
        co_return out;
    }
    if (parsed.is_discarded()) {
        throw std::runtime_error("the answer is not JSON");
    }
    if (parsed.is_object() && parsed.contains("usage") && parsed["usage"].is_object()) {
        call.answerUsage = parsed["usage"];
    }
    if (!parsed.is_object() || !parsed.contains("choices") || !parsed["choices"].is_array() ||
        parsed["choices"].empty() || !parsed["choices"][0].is_object() ||
        !present(parsed["choices"][0], "message")) {
        throw std::runtime_error("the answer holds no message");
    }
    const ordered_json& message = parsed["choices"][0]["message"];
    QString audioData;
    if (message.is_object() && message.contains("content") && message["content"].is_array()) {
        QStringList parts;
        for (const ordered_json& part : message["content"]) {
            if (part.is_null()) {
                continue;
            }
            if (!part.is_object()) {
                parts << textOf(part);
                continue;
            }
            const QString type = present(part, "type") ? textOf(part["type"]).toLower() : QString();
            if (type == QLatin1String("text") && present(part, "text")) {
                parts << textOf(part["text"]);
            } else if (type.contains(QLatin1String("audio")) && audioData.isEmpty()) {
                if (present(part, "data")) {
                    audioData = textOf(part["data"]);
                } else if (present(part, "audio") && present(part["audio"], "data")) {
                    audioData = textOf(part["audio"]["data"]);
                } else if (present(part, "input_audio") && present(part["input_audio"], "data")) {
                    audioData = textOf(part["input_audio"]["data"]);
                }
            }
        }
        out.text = parts.join(QLatin1Char('\n'));
    } else if (message.is_object() && message.contains("content")) {
        out.text = textOf(message["content"]);
    }
    out.provider = present(parsed, "provider") ? textOf(parsed["provider"]) : QString();
    try {
        if (message.is_object() && message.contains("images") && message["images"].is_array() &&
            !message["images"].empty()) {
            const ordered_json& first = message["images"][0];
            QString url;
            if (first.is_object()) {
                if (present(first, "image_url") && present(first["image_url"], "url")) {
                    url = textOf(first["image_url"]["url"]);
                } else if (present(first, "url")) {
                    url = textOf(first["url"]);
                }
            } else {
                url = textOf(first);
            }
            if (url.startsWith(QLatin1String("data:"))) {
                out.imagePath = (co_await saveReturnedImage(url, call.chatId, call.promptId, call.modelId))
                                    .value_or(QString());
            }
        }
    } catch (...) {
        out.imagePath.clear();
    }
    try {
        if (message.is_object() && message.contains("audio") && message["audio"].is_object() &&
            present(message["audio"], "data")) {
            audioData = textOf(message["audio"]["data"]);
            out.transcript =
                present(message["audio"], "transcript") ? textOf(message["audio"]["transcript"]) : QString();
        }
        if (!audioData.isEmpty()) {
            out.audioPath = (co_await saveReturnedAudio(audioData, call.chatId, call.promptId, call.modelId))
                                .value_or(QString());
        }
    } catch (...) {
        out.transcript.clear();
        out.audioPath.clear();
    }
    co_return out;
}

QVariantMap answerFields(const ModelCall& call, const QString& stamped, const QString& type,
                         const QString& media) {
    QVariantMap fields;
    // Shared with the stored text unless there is a transcript to follow it: a long answer's text
    // is megabytes, and each copy of it is pages first touched, slow in a virtual machine.
    fields[QLatin1String("message")] = call.transcript.isEmpty() ? stamped : stamped + call.transcript;
    fields[QLatin1String("question")] = QString();
    fields[QLatin1String("exchanges")] =
        QStringList{QLatin1String("**") + trimWs(call.prompt) + QLatin1String("**\n\n") + stamped} +
        call.earlierExchanges;
    fields[QLatin1String("exchangeMedia")] = QStringList{media} + call.earlierMedia;
    fields[QLatin1String("exchangeTypes")] = QStringList{type} + call.earlierTypes;
    fields[QLatin1String("status")] = QLatin1String("done");
    fields[QLatin1String("responseType")] = type;
    return fields;
}

// Patches the call's window while it still waits for this call, or when this call has already
// patched it once (a failure after the answer was shown turns it into the error form).
void patchIfWaiting(ModelCall& call, const QVariantMap& fields) {
    bool mine = windowAwaitsCall(call.sendNumber, call.windowIndex, call.modelId);
    if (!mine && call.windowPatched && call.sendNumber == sendSequence) {
        const auto& windows = FFAppState::instance().workspaceWindows;
        mine = call.windowIndex >= 0 && call.windowIndex < windows.size() &&
               windows.at(call.windowIndex).value(QLatin1String("model")).toString() == call.modelId;
    }
    if (mine) {
        const auto exchanges = fields.constFind(QLatin1String("exchanges"));
        if (exchanges != fields.constEnd() && shownAnswerHook()) {
            const QStringList shown = exchanges->toStringList();
            if (!shown.isEmpty()) {
                shownAnswerHook()(shown.first());
            }
        }
        patchSession(call.sendNumber, call.windowIndex, fields);
        call.windowPatched = true;
    }
}

} // namespace

int runningModelCalls() {
    return g_runningCalls;
}

void setShownAnswerHook(ShownAnswerHook hook) {
    shownAnswerHook() = std::move(hook);
}

void setAnswerStepObserverForBench(AnswerStepObserver observer) {
    stepObserver() = std::move(observer);
}

bool windowAwaitsCall(int sendNumber, int index, const QString& modelId) {
    if (sendNumber != sendSequence) {
        return false;
    }
    const auto& windows = FFAppState::instance().workspaceWindows;
    if (index < 0 || index >= windows.size()) {
        return false;
    }
    const WorkspaceWindow& window = windows.at(index);
    return window.value(QLatin1String("status")).toString() == QLatin1String("thinking") &&
           window.value(QLatin1String("model")).toString() == modelId;
}

namespace {

// An outcome made ready to show and store.
struct Finished {
    std::optional<QString> error;
    SolvaneBlocks blocks; // the text's fact and title blocks (text taken out)
    QString stamped;      // the stored answer text (success only)
    QString type;
    QString media;
    QVariantMap fields; // the window's fields (success only)
    QString text;       // the answer as shown, whose tables are filed (success only)
};

// Restore, reply blocks, the stamped text and the window's fields: all in time proportional to
// the answer. Runs on a pool thread; reads the call (which waits meanwhile) and
// its masker, which the send no longer changes once its calls have started.
Finished finishOffThread(const ModelCall& call, Outcome out) {
    Finished done;
    done.error = out.error;
    if (call.masker) {
        out.text = call.masker->restore(out.text);
        out.transcript = call.masker->restore(out.transcript);
    }
    stepEnded(call, "restored");
    if (!out.text.isEmpty()) {
        done.blocks = extractSolvaneBlocks(out.text);
        out.text = std::move(done.blocks.text);
        done.blocks.text.clear();
    }
    stepEnded(call, "reply blocks");
    if (done.error) {
        return done;
    }
    done.stamped = messageStamp(call.displayName, call.headerTimestamp, call.privacyStatus, out.provider) +
                   call.maskNote + QLatin1String("\n\n") + (out.text.isEmpty() ? out.transcript : out.text);
    done.type = !out.imagePath.isEmpty()   ? QStringLiteral("image")
                : !out.audioPath.isEmpty() ? QStringLiteral("audio")
                                           : QStringLiteral("text");
    done.media = !out.imagePath.isEmpty() ? out.imagePath : out.audioPath;
    done.fields = answerFields(call, done.stamped, done.type, done.media);
    done.fields[QLatin1String("mediaUrl")] = out.imagePath;
    done.fields[QLatin1String("audioUrl")] = out.audioPath;
    // The answer's table file is not there yet: it is filed once the answer is shown.
    done.fields[QLatin1String("docPath")] = QString();
    done.fields[QLatin1String("docName")] = QString();
    done.text = std::move(out.text);
    stepEnded(call, "window fields");
    return done;
}

// Stores the answer row and, when the answering attempt reported usage, its usage row in one
// transaction. Should the usage row fail, the answer is still stored and the loss logged.
QCoro::Task<> storeAnswerRow(ModelCall& call, QString text, QString status, QString type, QString media) {
    std::optional<UsageLogEntry> usage;
    try {
        usage = usageRowFor(call.modelId, call.answerUsage, call.promptId);
        if (usage) {
            co_await prepareUsageTable(call.database);
        }
    } catch (...) {
        logLine(QLatin1String("SOLVANE usage log failed: ") + currentExceptionText());
        usage.reset();
    }
    call.answerUsage = ordered_json();
    const SqliteStatement answer = sqlite_queries::updateAiResponseStatement(
        call.promptId, call.modelId, text, status, call.privacyStatus, type, media);
    if (usage) {
        try {
            std::vector<SqliteStatement> both{usage->insert, answer};
            co_await call.database->transaction(std::move(both));
            logLine(usage->logText);
            co_return;
        } catch (...) {
            logLine(QLatin1String("SOLVANE usage log failed: ") + currentExceptionText());
        }
    }
    co_await call.database->execute(answer.sql, answer.params);
}

} // namespace

QString stampedErrorText(const ModelCall& call, const QString& error) {
    return messageStamp(call.displayName, call.headerTimestamp, call.privacyStatus) + call.maskNote +
           QLatin1String("\n\nError: ") + error;
}

QCoro::Task<> finishWithError(ModelCall& call, QString error) {
    const QString stamped = stampedErrorText(call, error);
    QVariantMap fields = answerFields(call, stamped, QLatin1String("error"), QString());
    fields[QLatin1String("mediaUrl")] = QString();
    fields[QLatin1String("audioUrl")] = QString();
    patchIfWaiting(call, fields);
    try {
        co_await storeAnswerRow(call, stamped, QLatin1String("error"), QLatin1String("error"), QString());
    } catch (...) {
        logLine(QLatin1String("executeSingleModelCall: answer row not stored: ") + currentExceptionText());
    }
}

QCoro::Task<> executeSingleModelCall(ModelCall call) {
    RunningCall running;
    precompileSolvaneBlockPatterns();
    QString error;
    try {
        // The body holds the history the model is sent, which can be megabytes (a long answer
        // of a provider is sent whole when it is its newest): written on the work pool.
        const bool privacyMode = FFAppState::instance().isPrivacyModeEnabled();
        const ModelCall& sending = call; // only read there while this call waits for it
        auto writing = [&sending, privacyMode] {
            return QByteArray::fromStdString(
                buildCompletionBody(sending.modelId, sending.messages, privacyMode, sending.privacyStatus)
                    .dump());
        };
        QFuture<QByteArray> written = runOnWorkPool(std::move(writing));
        const QByteArray body = co_await written;
        Outcome out;
        if (usesPlainRoute(call.modelId)) {
            out = co_await runPlain(call, body);
        } else {
            out = co_await runStreamed(call, body);
        }
        stepEnded(call, "stream ended");
        // The steps whose time grows with the answer run on a pool thread, so that finishing
        // even an answer of many megabytes never holds the UI thread.
        const ModelCall& reading = call; // only read there while this call waits for it
        auto work = [&reading, outcome = std::move(out)]() mutable {
            return finishOffThread(reading, std::move(outcome));
        };
        QFuture<Finished> future = runOnWorkPool(std::move(work));
        Finished done = co_await future;
        if (!done.error) {
            if (call.projectId > 0 && !done.blocks.facts.isEmpty()) {
                startGuarded(
                    QLatin1String("applyFactEdits"),
                    applyFactEdits(call.offeredFactIds, done.blocks.facts, call.projectId, call.database));
            }
            if (!call.firstTitle.isEmpty() && !done.blocks.title.isEmpty()) {
                startGuarded(QLatin1String("applyChatTitle"),
                             applyChatTitle(call.chatId, call.firstTitle, done.blocks.title, call.database));
            }
        }
        if (done.error) {
            const QString outcomeError = *done.error;
            co_await finishWithError(call, outcomeError);
            co_return;
        }
        const QString& stamped = done.stamped;
        const QString& type = done.type;
        const QString& media = done.media;
        QVariantMap& fields = done.fields;
        patchIfWaiting(call, fields);
        stepEnded(call, "window patched");
        // The answer's tables are filed while its row is stored, and the window shows the file's
        // line once the file is there: scanning a long answer for its tables and writing hundreds
        // of files, each made durable, held a 5 MB answer off the screen for a second or more.
        QFuture<QString> filed;
        if (!done.text.isEmpty()) {
            filed = runOnWorkPool(
                [text = std::move(done.text), model = call.displayName,
                 label = call.promptLabel]() -> QString {
                    try {
                        return saveGeneratedTableFileNow(text, model, label);
                    } catch (...) {
                        return QString();
                    }
                },
                WorkOrder::Background);
        }
        co_await storeAnswerRow(call, stamped, QLatin1String("success"), type, media);
        stepEnded(call, "row stored");
        if (filed.isValid()) {
            const QString docPath = co_await filed;
            stepEnded(call, "table files");
            if (!docPath.isEmpty()) {
                patchIfWaiting(call, QVariantMap{{QLatin1String("docPath"), docPath},
                                                 {QLatin1String("docName"), docNameOf(docPath)}});
            }
        }
        co_return;
    } catch (const CompletionTimeout&) {
        error = QLatin1String("Connection timeout");
    } catch (...) {
        error = currentExceptionText();
    }
    co_await finishWithError(call, error);
}

} // namespace solvane
