/*
 * Serves the chat completions route from locally composed answers, and builds the scripted replies
 * that tests use. A request passes two key checks: one in the route's admit hook on the headers,
 * and one in handleCompletion under the state's lock. After that, the JSON body is parsed, an
 * answer is composed from its messages, and the estimated cost is charged to the key's holder. The
 * reply is then shaped as image JSON, streamed audio, streamed text or plain JSON. Streams are
 * built as StreamEvent lists, rendered by sseStream and eventJson, then split by cutIntoChunks.
 * Spending lives in the shared document map plus spendMonths, which this file touches only with
 * the state's mutex held.
 */
#include "openrouter_completions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <mutex>

#include <sodium.h>

#include "routes.h"
#include "state.h"
#include "json/bounded_json.h"

namespace solvane::local_backend {

namespace {

using ordered_json = nlohmann::ordered_json;

std::string base64(const std::string& bytes) {
    // The length libsodium reports counts a terminating NUL, and the resize below cuts the string
    // at that NUL.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.find('\0'));
    return out;
}

// Cuts at most `limit` bytes without splitting a UTF-8 character.
std::string utf8Prefix(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = limit;
    // Steps back over continuation bytes (10xxxxxx) so the cut falls before a character's lead
    // byte. For "é" (C3 A9) with limit 1, text[1] is A9, end drops to 0 and the result is empty.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

std::string lower(std::string text) {
    // The lambda takes unsigned char because std::tolower needs values representable as unsigned
    // char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string trimAscii(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    // Both ends are stripped of spaces, tabs and line breaks: "  a b \n" gives "a b", and an
    // all-blank text gives an empty string.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The text of a message's content: a string, or the first "text" part of a list.
std::string contentText(const ordered_json& content) {
    if (content.is_string()) {
        return content.get<std::string>();
    }
    if (content.is_array()) {
        // Non-text parts such as images are skipped; content that is neither a string nor such a
        // list yields an empty string.
        for (const auto& part : content) {
            if (part.is_object() && part.value("type", "") == "text" && part.contains("text") &&
                part["text"].is_string()) {
                return part["text"].get<std::string>();
            }
        }
    }
    return {};
}

std::string firstLineOf(const std::string& text) {
    std::size_t start = 0;
    // start may equal size after a trailing newline, making the last piece empty. The result is
    // the first line that is not blank once trimmed, e.g. "\n  hi \nthere" gives "hi".
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        std::string line =
            trimAscii(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!line.empty()) {
            return line;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return {};
}

std::string providerName(const ordered_json& body) {
    static const std::pair<const char*, const char*> names[] = {{"openai", "OpenAI"},
                                                                {"azure", "Azure"},
                                                                {"anthropic", "Anthropic"},
                                                                {"google-vertex", "Google"},
                                                                {"google-ai-studio", "Google AI Studio"},
                                                                {"mistral", "Mistral"},
                                                                {"xai", "xAI"},
                                                                {"perplexity", "Perplexity"},
                                                                {"cohere", "Cohere"},
                                                                {"deepinfra", "DeepInfra"},
                                                                {"together", "Together"}};
    // Without a string at provider.only[0], the answer names OpenAI.
    std::string slug = "openai";
    if (body.contains("provider") && body["provider"].is_object() && body["provider"].contains("only") &&
        body["provider"]["only"].is_array() && !body["provider"]["only"].empty() &&
        body["provider"]["only"][0].is_string()) {
        slug = body["provider"]["only"][0].get<std::string>();
    }
    for (const auto& [key, name] : names) {
        if (slug == key) {
            return name;
        }
    }
    // Unknown slugs only get their first letter raised, so "fireworks" becomes "Fireworks"; an
    // empty slug stays empty.
    if (!slug.empty()) {
        slug[0] = char(std::toupper(static_cast<unsigned char>(slug[0])));
    }
    return slug;
}

// The words of a text with their following spaces, as a model streams them.
std::vector<std::string> wordPieces(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // Each piece is a word plus the run of spaces and newlines after it, so joining the pieces
    // rebuilds the text exactly: "a  b\nc" gives "a  ", "b\n", "c". Leading whitespace becomes a
    // piece of its own.
    while (start < text.size()) {
        auto space = text.find_first_of(" \n", start);
        if (space == std::string::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        auto end = text.find_first_not_of(" \n", space);
        if (end == std::string::npos) {
            end = text.size();
        }
        pieces.push_back(text.substr(start, end - start));
        start = end;
    }
    return pieces;
}

// 0.2 s of a 440 Hz tone as 24 kHz mono pcm16, little-endian.
std::string pcmTone() {
    std::string bytes;
    // 4800 samples at 24000 per second make 0.2 s, or 9600 bytes; the amplitude of 8000 stays
    // within int16.
    const int samples = 4800;
    bytes.reserve(samples * 2);
    for (int i = 0; i < samples; ++i) {
        auto value =
            static_cast<std::int16_t>(8000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * i / 24000.0));
        // The cast to uint16 keeps a negative sample's two's-complement bits, which are then
        // written low byte first.
        auto u = static_cast<std::uint16_t>(value);
        bytes.push_back(char(u & 0xFF));
        bytes.push_back(char(u >> 8));
    }
    return bytes;
}

struct Composed {
    std::string text;
    std::string firstLine;
};

// A plausible answer: it quotes the prompt's first line (so masked placeholders come back), adds
// a table when the prompt asks for one, and the fact and title blocks when the system
// instructions ask for them.
Composed composeAnswer(const ordered_json& body, const std::string& model) {
    std::string prompt;
    std::string system;
    if (body.contains("messages") && body["messages"].is_array()) {
        // Each user message overwrites prompt, so the last one is answered; system messages are
        // joined line by line for the tag checks below.
        for (const auto& message : body["messages"]) {
            if (!message.is_object()) {
                continue;
            }
            const std::string role = message.value("role", "");
            if (role == "user" && message.contains("content")) {
                prompt = contentText(message["content"]);
            } else if (role == "system" && message.contains("content")) {
                system += contentText(message["content"]) + "\n";
            }
        }
    }
    Composed out;
    // The quoted line is capped at 160 bytes without splitting a character; the facts block takes
    // at most 80 of those.
    out.firstLine = utf8Prefix(firstLineOf(prompt), 160);
    out.text = "Answer from " + model + " to: " + out.firstLine +
               "\n\nThis reply comes from the local backend. It streams in small pieces, the way a model "
               "writes, so the program can be tried without an account.";
    // The test is case-insensitive and covers the whole prompt, not just its first line.
    if (lower(prompt).find("table") != std::string::npos) {
        out.text += "\n\n| Item | Value |\n| --- | --- |\n| alpha | 1 |\n| beta | 2 |";
    }
    if (system.find("<solvane_facts>") != std::string::npos) {
        out.text += "\n\n<solvane_facts>\nADD: The user asked about " + utf8Prefix(out.firstLine, 80) +
                    "\n</solvane_facts>";
    }
    if (system.find("<solvane_title>") != std::string::npos) {
        std::vector<std::string> words = wordPieces(out.firstLine);
        std::string title;
        // The title is the first four word pieces with their spaces, trimmed; a blank first line
        // gives "Local chat".
        for (std::size_t i = 0; i < words.size() && i < 4; ++i) {
            title += words[i];
        }
        out.text += "\n<solvane_title>" + trimAscii(title.empty() ? std::string("Local chat") : title) +
                    "</solvane_title>";
    }
    return out;
}

ordered_json defaultUsage(const std::string& requestBody, const std::string& answer) {
    // Tokens are guessed as one per four bytes, at least one. A 400-byte body and a 200-byte
    // answer give 100 and 50 tokens and a cost of 100*0.000001 + 50*0.000002 = 0.0002.
    const int prompt = std::max<int>(1, int(requestBody.size() / 4));
    const int completion = std::max<int>(1, int(answer.size() / 4));
    return completionUsage(prompt, completion, prompt * 0.000001 + completion * 0.000002);
}

ordered_json eventJson(const std::string& model, const StreamEvent& event, int index) {
    ordered_json delta = ordered_json::object();
    // Only the first event carries the assistant role; content is always present, and is empty for
    // audio-only and finish events.
    if (index == 0) {
        delta["role"] = "assistant";
    }
    delta["content"] = event.content;
    if (!event.audioBase64.empty() || !event.transcript.empty()) {
        ordered_json audio = ordered_json::object();
        if (!event.audioBase64.empty()) {
            audio["data"] = event.audioBase64;
        }
        if (!event.transcript.empty()) {
            audio["transcript"] = event.transcript;
        }
        delta["audio"] = audio;
    }
    ordered_json out;
    // The id depends only on the model's hash, so every chunk of a stream, and every stream for
    // that model in this process, shares it.
    out["id"] = "gen-local-" + std::to_string(std::hash<std::string>{}(model) % 100000);
    if (!event.provider.empty()) {
        out["provider"] = event.provider;
    }
    out["model"] = model;
    out["object"] = "chat.completion.chunk";
    out["created"] = 1735689600;
    // finish_reason is null on every chunk except a finishing one.
    out["choices"] =
        ordered_json::array({{{"index", 0},
                              {"delta", delta},
                              {"finish_reason", event.finish ? ordered_json("stop") : ordered_json()}}});
    if (!event.usage.is_null()) {
        out["usage"] = event.usage;
    }
    return out;
}

// The stream's last event: finish_reason "stop" with the usage.
StreamEvent finishEvent(const std::string& provider, const ordered_json& usage) {
    StreamEvent last;
    last.provider = provider;
    last.finish = true;
    last.usage = usage;
    return last;
}

ScriptedReply streamedAudioReply(const std::string& model, const std::string& transcript,
                                 const std::string& provider, const ordered_json& usage) {
    const std::string pcm = pcmTone();
    std::vector<std::string> words = wordPieces(transcript);
    // At least four audio parts are sent even for short transcripts; parts beyond the words carry
    // audio without a transcript.
    const std::size_t parts = std::max<std::size_t>(words.size(), 4);
    // The step is rounded to an even count so no 16-bit sample is split. 9600 bytes over 4 parts
    // gives (2400+1) & ~1 = 2400; over 7 parts it gives 1372, leaving 1368 for the last part.
    const std::size_t step = (pcm.size() / parts + 1) & ~std::size_t(1);
    std::vector<StreamEvent> events;
    for (std::size_t i = 0; i < parts; ++i) {
        StreamEvent event;
        event.provider = provider;
        // start is clamped to the tone's end, so a part past it gets empty audio instead of
        // reading beyond the bytes.
        const std::size_t start = std::min(pcm.size(), i * step);
        event.audioBase64 = base64(pcm.substr(start, std::min(step, pcm.size() - start)));
        if (i < words.size()) {
            event.transcript = words[i];
        }
        events.push_back(event);
    }
    // The finish event closes the stream with the usage, after all audio.
    events.push_back(finishEvent(provider, usage));
    return ScriptedReply::chunked(200, cutIntoChunks(sseStream(model, events)));
}

// OpenRouter's error answer: {"error": {"message": ..., "code": status}}.
Response openRouterError(int status, const std::string& message) {
    return Response::json(status, {{"error", {{"message", message}, {"code", status}}}});
}

// The document a key's spending is charged to: the user's own for a key of their own, the
// company's for a team key. The caller holds the state's lock.
std::string chargedDocument(const std::string& holder) {
    // A "user:" holder maps to users/<id>; any other holder maps to companies/ followed by the
    // text after its first colon.
    if (holder.rfind("user:", 0) == 0) {
        return "users/" + holder.substr(5);
    }
    return "companies/" + holder.substr(holder.find(':') + 1);
}

// Why the key may not be used now, as OpenRouter answers it: no key, a key it does not know
// (never issued, replaced, withdrawn, rotated at a member's removal), or a key of one's own
// whose credit is spent. A team key draws on the company's own OpenRouter account, which this
// backend does not see, so it is never refused for credit here. The caller holds the lock.
std::optional<Response> keyRefusal(const BackendState& state, const std::string& key) {
    // Checks run in order: missing key, unknown key (both 401), then credit for a key of one's own
    // (402); nullopt admits the request.
    if (key.empty()) {
        return openRouterError(401, "No auth credentials found");
    }
    const auto holder = state.openRouterKeyHolder(key);
    if (!holder) {
        return openRouterError(401, "User not found.");
    }
    if (holder->rfind("user:", 0) == 0) {
        // A missing user document counts as a zero balance and is refused with 402.
        const auto doc = state.documents.find(chargedDocument(*holder));
        const double balance =
            doc == state.documents.end() ? 0 : fs::getNumber(doc->second, "balance").value_or(0);
        if (balance <= 0) {
            return openRouterError(402, "Insufficient credits. This account never purchased credits or has "
                                        "used them up. Add more credits and retry the request.");
        }
    }
    return std::nullopt;
}

// A completion's reported cost, charged to the key's holder as the service charges it: off the
// balance of a key of one's own, and into the month's spending of whoever holds it. The caller
// holds the state's lock.
void charge(BackendState& state, const std::string& key, double cost) {
    const auto holder = state.openRouterKeyHolder(key);
    // Unknown keys, and zero, negative or NaN costs, charge nothing.
    if (!holder || !(cost > 0)) {
        return;
    }
    // operator[] creates the document if it is absent.
    Document& doc = state.documents[chargedDocument(*holder)];
    // The first seven characters of the RFC 3339 time are the year and month.
    const std::string month = state.nowRfc3339().substr(0, 7);
    std::string& counted = state.spendMonths[*holder];
    // spendMonths records which month the stored monthly_spend belongs to, and the count restarts
    // from zero once the month differs. With 0.5 recorded this month, a cost of 0.0002 gives
    // 0.5002; with 0.5 from an earlier month it gives 0.0002.
    const double spent = counted == month ? fs::getNumber(doc, "monthly_spend").value_or(0) : 0;
    counted = month;
    fs::set(doc, "monthly_spend", fs::number(spent + cost));
    // Only a key of one's own lowers balance. It is not held at zero, and a balance at or below
    // zero makes keyRefusal answer 402 on the next request.
    if (holder->rfind("user:", 0) == 0) {
        fs::set(doc, "balance", fs::number(fs::getNumber(doc, "balance").value_or(0) - cost));
    }
    doc.updateTime = state.nowRfc3339();
}

ScriptedReply handleCompletion(BackendState& state, const Request& request) {
    // The lock is not held between the admit hook and this handler, so the key is checked again
    // here with the full request.
    const std::string key = request.bearerToken();
    {
        std::lock_guard lock(state.mutex);
        if (auto refused = keyRefusal(state, key)) {
            return ScriptedReply::from(std::move(*refused));
        }
    }
    // A body that fails to parse comes back discarded and is answered with 400 in OpenRouter's
    // error shape.
    ordered_json body = json_limits::parse<ordered_json>(request.body);
    if (body.is_discarded() || !body.is_object()) {
        return errorReply(400, "Invalid JSON body");
    }
    if (!body.contains("model") || !body["model"].is_string() || body["model"].get<std::string>().empty()) {
        return errorReply(400, "No model provided");
    }
    const std::string model = body["model"].get<std::string>();
    const std::string provider = providerName(body);
    bool wantsImage = false;
    bool wantsAudio = false;
    // Modalities other than image and audio are ignored, and a missing or non-array value leaves
    // both flags false.
    if (body.contains("modalities") && body["modalities"].is_array()) {
        for (const auto& m : body["modalities"]) {
            wantsImage = wantsImage || m == "image";
            wantsAudio = wantsAudio || m == "audio";
        }
    }
    const bool stream = body.value("stream", false);
    Composed answer = composeAnswer(body, model);
    // Usage is estimated from the raw request bytes and the composed text, even when audio or an
    // image is sent instead.
    const ordered_json usage = defaultUsage(request.body, answer.text);

    // Models whose name contains "fail-midstream" get a scripted partial stream and an error,
    // returned before charging, so they cost nothing.
    if (model.find("fail-midstream") != std::string::npos) {
        return midStreamErrorReply(model, "Starting the answer ", "Provider disconnected unexpectedly");
    }
    {
        // The lock is taken again for charging because parsing and composing ran without it.
        std::lock_guard lock(state.mutex);
        charge(state, key, usage.value("cost", 0.0));
    }
    // An image request gets one JSON response even when stream is true, and it takes precedence
    // over audio.
    if (wantsImage) {
        ordered_json message = {{"role", "assistant"},
                                {"content", "Here is the picture for: " + answer.firstLine},
                                {"images", ordered_json::array({{{"type", "image_url"},
                                                                 {"image_url", {{"url", pngDataUrl()}}}}})}};
        ordered_json response = {
            {"id", "gen-local-image"},
            {"provider", provider},
            {"model", model},
            {"object", "chat.completion"},
            {"created", 1735689600},
            {"choices",
             ordered_json::array({{{"index", 0}, {"finish_reason", "stop"}, {"message", message}}})},
            {"usage", usage}};
        return ScriptedReply::json(200, response);
    }
    // Audio is only streamed; a non-streamed audio request falls through to the text JSON answer.
    if (wantsAudio && stream) {
        return streamedAudioReply(model, "Spoken answer: " + answer.firstLine, provider, usage);
    }
    if (stream) {
        return streamedTextReply(model, answer.text, provider, usage);
    }
    ordered_json response = {
        {"id", "gen-local-text"},
        {"provider", provider},
        {"model", model},
        {"object", "chat.completion"},
        {"created", 1735689600},
        {"choices", ordered_json::array({{{"index", 0},
                                          {"finish_reason", "stop"},
                                          {"message", {{"role", "assistant"}, {"content", answer.text}}}}})},
        {"usage", usage}};
    return ScriptedReply::json(200, response);
}

} // namespace

std::string sseStream(const std::string& model, const std::vector<StreamEvent>& events, bool done) {
    // The processing comment comes first and again after the event at index size/2: with five
    // events, after the third. With no events the stream is only the comment and, when done,
    // [DONE].
    std::string out = ": OPENROUTER PROCESSING\n\n";
    for (std::size_t i = 0; i < events.size(); ++i) {
        out += "data: " + eventJson(model, events[i], int(i)).dump() + "\n\n";
        if (i == events.size() / 2) {
            out += ": OPENROUTER PROCESSING\n\n";
        }
    }
    if (done) {
        out += "data: [DONE]\n\n";
    }
    return out;
}

std::vector<Chunk> cutIntoChunks(const std::string& bytes, std::chrono::milliseconds gap) {
    // The eight sizes repeat in turn, and the last chunk takes whatever remains: 100 bytes become
    // chunks of 23, 61, 7 and 9. Empty input gives no chunks.
    static const std::size_t sizes[] = {23, 61, 7, 113, 2, 41, 89, 5};
    std::vector<Chunk> chunks;
    std::size_t start = 0;
    for (std::size_t i = 0; start < bytes.size(); ++i) {
        const std::size_t size = std::min(sizes[i % std::size(sizes)], bytes.size() - start);
        chunks.push_back(Chunk{bytes.substr(start, size), gap});
        start += size;
    }
    return chunks;
}

ordered_json completionUsage(int promptTokens, int completionTokens, double cost, int cachedTokens) {
    // total_tokens is the sum of both counts, and is_byok is always false here.
    return {{"prompt_tokens", promptTokens},
            {"completion_tokens", completionTokens},
            {"total_tokens", promptTokens + completionTokens},
            {"cost", cost},
            {"is_byok", false},
            {"prompt_tokens_details", {{"cached_tokens", cachedTokens}, {"audio_tokens", 0}}},
            {"completion_tokens_details", {{"reasoning_tokens", 0}, {"image_tokens", 0}}}};
}

ScriptedReply streamedTextReply(const std::string& model, const std::string& text,
                                const std::string& provider, const ordered_json& usage,
                                std::chrono::milliseconds gap) {
    std::vector<StreamEvent> events;
    // One event is made per word piece, then the finish event. Empty text yields only the finish
    // event, which, being index 0, then also carries the role.
    for (const std::string& piece : wordPieces(text)) {
        StreamEvent event;
        event.content = piece;
        event.provider = provider;
        events.push_back(event);
    }
    events.push_back(finishEvent(provider, usage));
    return ScriptedReply::chunked(200, cutIntoChunks(sseStream(model, events), gap));
}

ScriptedReply midStreamErrorReply(const std::string& model, const std::string& partialText,
                                  const std::string& message) {
    std::vector<StreamEvent> events;
    for (const std::string& piece : wordPieces(partialText)) {
        StreamEvent event;
        event.content = piece;
        event.provider = "LocalProvider";
        events.push_back(event);
    }
    // done is false, so no [DONE] follows. The error arrives as a last data event with
    // finish_reason "error", while the HTTP status stays the 200 already given.
    std::string bytes = sseStream(model, events, false);
    ordered_json error = {
        {"error", {{"code", 502}, {"message", message}}},
        {"choices",
         ordered_json::array({{{"index", 0}, {"delta", {{"content", ""}}}, {"finish_reason", "error"}}})}};
    bytes += "data: " + error.dump() + "\n\n";
    return ScriptedReply::chunked(200, cutIntoChunks(bytes));
}

ScriptedReply errorReply(int status, const std::string& message) {
    return ScriptedReply::from(openRouterError(status, message));
}

std::string pngDataUrl() {
    return "data:image/png;base64,"
           "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
}

void registerOpenRouterCompletionsRoutes(Server& server, BackendState& state) {
    // The key is looked at before the body (a prompt with its attachments) is read.
    RouteOptions options;
    // A prompt with its history and attachments (each up to the program's attachment limit, in
    // base64).
    options.maxBodyBytes = 64 * 1024 * 1024;
    // admit runs on the request head before a body of up to 64 MiB is read; a returned Response
    // refuses the request there, and nullopt lets it through. The lambdas capture state by
    // reference, so the state must outlive the server.
    options.admit = [&state](const Request& head) {
        std::lock_guard lock(state.mutex);
        return keyRefusal(state, head.bearerToken());
    };
    // Each request is answered with handleCompletion's ScriptedReply, which is either chunked or a
    // single JSON response.
    server.streamRoute(
        "POST", kChatCompletionsPath,
        [&state](const Request& request) { return handleCompletion(state, request); }, options);
}

} // namespace solvane::local_backend
