#pragma once
// OpenRouter's chat completions on the local backend: streamed answers as server-sent events
// (comment lines, the provider, usage in the last chunk before "[DONE]"), image answers as one
// JSON response with a PNG data URL, audio answers as pcm16 deltas with a transcript, and
// mid-stream errors. Only keys the backend issued and has not revoked are taken
// (BackendState::issueOpenRouterKey); any other bearer is 401. Tests build scripted replies with
// the same helpers.

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server.h"

namespace solvane::local_backend {

class BackendState;

inline constexpr char kChatCompletionsPath[] = "/api/v1/chat/completions";

// POST /api/v1/chat/completions.
void registerOpenRouterCompletionsRoutes(Server& server, BackendState& state);

// One streamed event ("data: {...}\n\n") of a chat.completion.chunk.
struct StreamEvent {
    std::string content;          // delta content (may be empty)
    std::string provider;         // empty: not sent
    std::string audioBase64;      // delta audio data (empty: none)
    std::string transcript;       // delta audio transcript (empty: none)
    bool finish = false;          // finish_reason "stop"
    nlohmann::ordered_json usage; // null: not sent
};

// The SSE text of a whole stream: a ": OPENROUTER PROCESSING" comment, the events, and
// "data: [DONE]" when `done` is true.
std::string sseStream(const std::string& model, const std::vector<StreamEvent>& events, bool done = true);

// Cuts bytes into HTTP chunks of varying sizes (so that chunk boundaries fall inside lines and
// inside UTF-8 characters, as they do on real networks), each sent after `gap`.
std::vector<Chunk> cutIntoChunks(const std::string& bytes, std::chrono::milliseconds gap = {});

// A usage object as OpenRouter sends it in the last chunk.
nlohmann::ordered_json completionUsage(int promptTokens, int completionTokens, double cost,
                                       int cachedTokens = 0);

// A streamed text answer: `text` split into word-sized deltas, the provider on every event,
// the usage on the last one.
ScriptedReply streamedTextReply(const std::string& model, const std::string& text,
                                const std::string& provider = "LocalProvider",
                                const nlohmann::ordered_json& usage = completionUsage(12, 34, 0.00042),
                                std::chrono::milliseconds gap = {});

// A stream that sends some text and then an error event.
ScriptedReply midStreamErrorReply(const std::string& model, const std::string& partialText,
                                  const std::string& message);

// An OpenRouter error answer: {"error": {"message": ..., "code": status}}.
ScriptedReply errorReply(int status, const std::string& message);

// A one-pixel PNG as a data URL.
std::string pngDataUrl();

} // namespace solvane::local_backend
