/*
 * Serves a fixed catalogue of language models in the JSON shape of the OpenRouter model list at
 * GET /api/v1/models. Each row of kModels goes through modelEntry, which uses modalities to split
 * the "+"-joined modality texts into lists and fills the remaining fields with constants.
 * openRouterCatalogue builds the entries in table order, gives each a creation time one step older
 * than the last, and wraps them as {"data": [...]}. The route rebuilds that body on every request
 * and ignores the shared backend state.
 */
#include <string>
#include <vector>

#include "routes.h"
#include "server.h"
#include "state.h"

namespace solvane::local_backend {

namespace {

// One catalogue row; each field is copied into the matching JSON field of modelEntry. The prices
// stay decimal text and are written to "pricing" as strings, not numbers, and contextLength fills
// both context_length and top_provider.context_length.
struct ModelSpec {
    const char* id;
    const char* name;
    const char* input;  // "text" or "text+image"
    const char* output; // "text", "text+image" or "text+audio"
    int contextLength;
    const char* promptPrice;
    const char* completionPrice;
};

// At least every default model of the sixteen slots, a second model for several providers, and
// models with image and audio output.
const ModelSpec kModels[] = {
    {"anthropic/claude-3.5-sonnet", "Anthropic: Claude 3.5 Sonnet", "text+image", "text", 200000, "0.000003",
     "0.000015"},
    {"anthropic/claude-3.5-haiku", "Anthropic: Claude 3.5 Haiku", "text+image", "text", 200000, "0.0000008",
     "0.000004"},
    {"google/gemini-2.0-flash-001", "Google: Gemini 2.0 Flash", "text+image", "text", 1048576, "0.0000001",
     "0.0000004"},
    {"google/gemini-2.5-flash-image-preview", "Google: Gemini 2.5 Flash Image Preview", "text+image",
     "text+image", 32768, "0.0000003", "0.0000025"},
    {"openai/gpt-4o", "OpenAI: GPT-4o", "text+image", "text", 128000, "0.0000025", "0.00001"},
    {"openai/gpt-4o-mini", "OpenAI: GPT-4o-mini", "text+image", "text", 128000, "0.00000015", "0.0000006"},
    {"openai/gpt-4o-audio-preview", "OpenAI: GPT-4o Audio", "text", "text+audio", 128000, "0.0000025",
     "0.00001"},
    {"openai/gpt-5-image-mini", "OpenAI: GPT-5 Image Mini", "text+image", "text+image", 400000, "0.0000025",
     "0.000002"},
    {"x-ai/grok-2", "xAI: Grok 2", "text", "text", 131072, "0.000002", "0.00001"},
    {"perplexity/sonar", "Perplexity: Sonar", "text", "text", 127072, "0.000001", "0.000001"},
    {"meta-llama/llama-3.3-70b-instruct", "Meta: Llama 3.3 70B Instruct", "text", "text", 131072,
     "0.00000013", "0.0000004"},
    {"deepseek/deepseek-chat", "DeepSeek: DeepSeek V3", "text", "text", 163840, "0.0000003", "0.00000085"},
    {"deepseek/deepseek-r1", "DeepSeek: R1", "text", "text", 163840, "0.0000004", "0.000002"},
    {"qwen/qwen-2.5-72b-instruct", "Qwen2.5 72B Instruct", "text", "text", 32768, "0.00000007", "0.00000026"},
    {"moonshotai/kimi-k1.5", "MoonshotAI: Kimi k1.5", "text+image", "text", 131072, "0.0000006", "0.0000025"},
    {"mistralai/mistral-large-2411", "Mistral Large 2411", "text", "text", 131072, "0.000002", "0.000006"},
    {"minimax/minimax-01", "MiniMax: MiniMax-01", "text+image", "text", 1000192, "0.0000002", "0.0000011"},
    {"xiaomi/mimo-v2.5-pro", "Xiaomi: MiMo V2.5 Pro", "text", "text", 131072, "0.0000004", "0.0000016"},
    {"microsoft/phi-4", "Microsoft: Phi 4", "text", "text", 16384, "0.00000006", "0.00000014"},
    {"z-ai/glm-4.5-air", "Z.AI: GLM 4.5 Air", "text", "text", 131072, "0.0000002", "0.0000011"},
    {"nvidia/llama-3.1-nemotron-70b-instruct", "NVIDIA: Llama 3.1 Nemotron 70B Instruct", "text", "text",
     131072, "0.00000012", "0.0000003"},
    {"cohere/command-r-plus", "Cohere: Command R+", "text", "text", 128000, "0.0000025", "0.00001"},
    {"google/lyria-2", "Google: Lyria 2", "text", "text+audio", 8192, "0.000001", "0.000002"},
};

// Splits on '+' into a JSON array of the pieces in order. For "text+image", the first find gives
// 4, so "text" is pushed and start becomes 5; the next find fails, so "image" is pushed and the
// loop ends. The `<=` bound lets an empty text give [""] and a trailing '+' give a last empty
// piece.
nlohmann::ordered_json modalities(const std::string& text) {
    auto list = nlohmann::ordered_json::array();
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto plus = text.find('+', start);
        list.push_back(text.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
        if (plus == std::string::npos) {
            break;
        }
        start = plus + 1;
    }
    return list;
}

// The id also serves as canonical_slug, and the description is the name plus a fixed suffix. The
// modality joins input and output, so "text+image" and "text" give "text+image->text". All other
// prices are "0", and max_completion_tokens is always 8192, whatever the context length.
nlohmann::ordered_json modelEntry(const ModelSpec& spec, std::int64_t created) {
    const std::string id = spec.id;
    nlohmann::ordered_json entry;
    entry["id"] = id;
    entry["canonical_slug"] = id;
    entry["hugging_face_id"] = "";
    entry["name"] = spec.name;
    entry["created"] = created;
    entry["description"] = std::string(spec.name) + ", served by the local backend.";
    entry["context_length"] = spec.contextLength;
    entry["architecture"] = {{"modality", std::string(spec.input) + "->" + spec.output},
                             {"input_modalities", modalities(spec.input)},
                             {"output_modalities", modalities(spec.output)},
                             {"tokenizer", "Other"},
                             {"instruct_type", nullptr}};
    entry["pricing"] = {
        {"prompt", spec.promptPrice}, {"completion", spec.completionPrice}, {"request", "0"}, {"image", "0"},
        {"web_search", "0"},          {"internal_reasoning", "0"}};
    entry["top_provider"] = {
        {"context_length", spec.contextLength}, {"max_completion_tokens", 8192}, {"is_moderated", false}};
    entry["per_request_limits"] = nullptr;
    entry["supported_parameters"] = {"max_tokens", "temperature", "top_p", "stop", "stream"};
    return entry;
}

} // namespace

// Entries keep the order of kModels, and each created value is 86400 less than the one before. The
// first model gets 1735689600 and the second gets 1735603200, so later rows always look older.
nlohmann::ordered_json openRouterCatalogue() {
    auto data = nlohmann::ordered_json::array();
    std::int64_t created = 1735689600;
    for (const auto& spec : kModels) {
        data.push_back(modelEntry(spec, created));
        created -= 86400;
    }
    return {{"data", data}};
}

// The state parameter is unnamed because the catalogue depends only on the compiled-in table. The
// route is registered as bodiless and answers 200 with a freshly built catalogue on each call.
void registerOpenRouterRoutes(Server& server, BackendState&) {
    server.route(
        "GET", "/api/v1/models", [](const Request&) { return Response::json(200, openRouterCatalogue()); },
        RouteOptions::bodiless());
}

} // namespace solvane::local_backend
