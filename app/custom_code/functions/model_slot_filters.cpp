/*
 * Filters and orders model lists. It holds a fixed table of sixteen slots (a platform name, an id
 * prefix and a model id each) and matches catalogue entries to a platform by id prefix, optionally
 * limited to zero-retention ids. It also moves a selected model to the front, guesses a reply's
 * media kind from its text, and pulls the entries out of a catalogue body. Entries are JSON values
 * read only through their "id" or "name".
 */
#include "custom_code/functions/model_slot_filters.h"

#include "custom_code/functions/openrouter_stream_parser.h"
#include "flutter_flow/text_util.h"

namespace solvane {

namespace {

// Gives nothing for an entry that is not an object or whose "id" is missing or null. Any other id
// value is turned into text by jsonTextOf.
std::optional<QString> idOf(const nlohmann::json& entry) {
    if (!entry.is_object()) {
        return std::nullopt;
    }
    auto it = entry.find("id");
    if (it == entry.end() || it->is_null()) {
        return std::nullopt;
    }
    return jsonTextOf(*it);
}

} // namespace

const std::array<ModelSlot, 16>& modelSlots() {
    // The table is built once, on the first call. Its order matters, because filterEnabledModels
    // pairs the i-th model with the i-th slot.
    static const std::array<ModelSlot, 16> table = {{
        {"Claude", "anthropic/", "anthropic/claude-3.5-sonnet"},
        {"Gemini", "google/", "google/gemini-2.0-flash-001"},
        {"ChatGpt", "openai/", "openai/gpt-4o"},
        {"Grok", "x-ai/", "x-ai/grok-2"},
        {"Perplexity", "perplexity/", "perplexity/sonar"},
        {"Meta", "meta-llama/", "meta-llama/llama-3.3-70b-instruct"},
        {"DeepSeek", "deepseek/", "deepseek/deepseek-chat"},
        {"Qwen", "qwen/", "qwen/qwen-2.5-72b-instruct"},
        {"Kimi", "moonshotai/", "moonshotai/kimi-k1.5"},
        {"Mistral", "mistralai/", "mistralai/mistral-large-2411"},
        {"MiniMax", "minimax/", "minimax/minimax-01"},
        {"MiMo", "xiaomi/", "xiaomi/mimo-v2.5-pro"},
        {"Copilot", "microsoft/", "microsoft/phi-4"},
        {"GLM", "z-ai/", "z-ai/glm-4.5-air"},
        {"Nemotron", "nvidia/", "nvidia/llama-3.1-nemotron-70b-instruct"},
        {"Cohere", "cohere/", "cohere/command-r-plus"},
    }};
    return table;
}

bool catalogueOffers(const std::vector<nlohmann::json>& catalogue, const QString& modelId) {
    for (const auto& entry : catalogue) {
        // The comparison is exact and case-sensitive. Entries without an id never match, and an
        // empty catalogue answers false.
        if (auto id = idOf(entry); id && *id == modelId) {
            return true;
        }
    }
    return false;
}

QStringList filterEnabledModels(const QStringList& models, const QStringList& enabledPlatforms) {
    QStringList result;
    const auto& table = modelSlots();
    // Models and slots are paired by position, and models past the sixteenth are ignored. For
    // example, models [a, b] with the enabled platforms ["Gemini"] give [b].
    for (qsizetype i = 0; i < models.size() && i < qsizetype(table.size()); ++i) {
        if (enabledPlatforms.contains(QLatin1String(table[size_t(i)].platform), Qt::CaseSensitive)) {
            result.append(models.at(i));
        }
    }
    return result;
}

QString curatedPrefixFor(const QString& platform) {
    struct Row {
        std::initializer_list<const char*> keywords;
        const char* prefix;
    };
    static const Row rows[] = {
        {{"claude", "anthropic"}, "anthropic/"},
        {{"gemini", "google"}, "google/"},
        {{"chatgpt", "openai", "gpt"}, "openai/"},
        {{"grok", "x-ai"}, "x-ai/"},
        {{"perplexity", "sonar"}, "perplexity/"},
        {{"meta", "llama"}, "meta-llama/"},
        {{"deepseek"}, "deepseek/"},
        {{"qwen", "alibaba"}, "qwen/"},
        {{"kimi", "moonshot"}, "moonshotai/"},
        {{"mistral"}, "mistralai/"},
        {{"minimax"}, "minimax/"},
        {{"mimo", "xiaomi"}, "xiaomi/"},
        {{"copilot", "microsoft"}, "microsoft/"},
        {{"glm", "zhipu", "z-ai"}, "z-ai/"},
        {{"nemotron", "nvidia"}, "nvidia/"},
        {{"cohere"}, "cohere/"},
    };
    // The platform is trimmed and lower-cased, then tested by substring against each row's
    // keywords in table order, and the first hit wins: "Meta AI" gives "meta-llama/". An unknown
    // platform such as "Acme" gives "acme/".
    const QString key = trimWs(platform).toLower();
    for (const Row& row : rows) {
        for (const char* keyword : row.keywords) {
            if (key.contains(QLatin1String(keyword))) {
                return QLatin1String(row.prefix);
            }
        }
    }
    return key + QLatin1Char('/');
}

std::vector<nlohmann::json> filterCuratedModels(const std::vector<nlohmann::json>& models,
                                                const QString& platform,
                                                const std::optional<QString>& selectedId,
                                                const QStringList& zeroRetentionIds, bool zeroRetentionOnly) {
    std::vector<nlohmann::json> kept;
    if (platform.isEmpty()) {
        return kept;
    }
    // Ids are lower-cased before the prefix test, so "Anthropic/x" counts for Claude. The
    // zero-retention check below, by contrast, needs the id exactly as listed.
    const QString prefix = curatedPrefixFor(platform).toLower();
    for (const auto& entry : models) {
        auto id = idOf(entry);
        if (!id || !id->toLower().startsWith(prefix)) {
            continue;
        }
        if (zeroRetentionOnly && !zeroRetentionIds.contains(*id)) {
            continue;
        }
        kept.push_back(entry);
    }
    // The selected entry moves to the front and the others keep their order. An id that was
    // filtered out, or no selection, leaves the list as filtered.
    if (selectedId && !selectedId->isEmpty()) {
        for (size_t i = 0; i < kept.size(); ++i) {
            if (auto id = idOf(kept[i]); id && *id == *selectedId) {
                if (i > 0) {
                    nlohmann::json chosen = std::move(kept[i]);
                    kept.erase(kept.begin() + qsizetype(i));
                    kept.insert(kept.begin(), std::move(chosen));
                }
                break;
            }
        }
    }
    return kept;
}

std::vector<nlohmann::json> pinSelectedModelToTop(const std::vector<nlohmann::json>& list,
                                                  const std::optional<QString>& selectedId) {
    std::vector<nlohmann::json> copy = list;
    // Unlike filterCuratedModels, this matches on trimmed, lower-cased text, and falls back to
    // "name" when an object has no usable "id". Non-objects are compared by their own text, and
    // null entries are skipped.
    if (copy.empty() || !selectedId || trimWs(*selectedId).isEmpty()) {
        return copy;
    }
    const QString target = trimWs(*selectedId).toLower();
    for (size_t i = 0; i < copy.size(); ++i) {
        const nlohmann::json& entry = copy[i];
        if (entry.is_null()) {
            continue;
        }
        QString key;
        if (entry.is_object()) {
            auto id = entry.find("id");
            auto name = entry.find("name");
            if (id != entry.end() && !id->is_null()) {
                key = jsonTextOf(*id);
            } else if (name != entry.end() && !name->is_null()) {
                key = jsonTextOf(*name);
            }
        } else {
            key = jsonTextOf(entry);
        }
        // Only the first match moves: [a, b, c] with c selected becomes [c, a, b].
        if (trimWs(key).toLower() == target) {
            if (i > 0) {
                nlohmann::json chosen = std::move(copy[i]);
                copy.erase(copy.begin() + qsizetype(i));
                copy.insert(copy.begin(), std::move(chosen));
            }
            break;
        }
    }
    return copy;
}

QString inspectOpenRouterResponse(const QString& text) {
    // The guess uses the text alone. "![" and "](" appearing anywhere mean image. Otherwise a
    // video or audio file ending on the trimmed, lower-cased text decides, so "see clip.MP4" gives
    // "video". Everything else, empty text included, is "text".
    if (text.isEmpty()) {
        return QStringLiteral("text");
    }
    const QString trimmed = trimWs(text);
    if (trimmed.contains(QLatin1String("![")) && trimmed.contains(QLatin1String("]("))) {
        return QStringLiteral("image");
    }
    const QString lower = trimmed.toLower();
    for (const char* ending : {".mp4", ".mov", ".webm", ".m4v"}) {
        if (lower.endsWith(QLatin1String(ending))) {
            return QStringLiteral("video");
        }
    }
    for (const char* ending : {".mp3", ".wav", ".m4a", ".ogg"}) {
        if (lower.endsWith(QLatin1String(ending))) {
            return QStringLiteral("audio");
        }
    }
    return QStringLiteral("text");
}

std::optional<std::vector<nlohmann::json>> catalogueEntries(const nlohmann::ordered_json& body) {
    // Gives none for a body that is not an object or has no array under "data". An empty array
    // gives an empty list, which stays distinct from none.
    if (!body.is_object()) {
        return std::nullopt;
    }
    const auto it = body.find("data");
    if (it == body.end() || !it->is_array()) {
        return std::nullopt;
    }
    std::vector<nlohmann::json> entries;
    entries.reserve(it->size());
    for (const nlohmann::ordered_json& entry : *it) {
        entries.emplace_back(entry); // nlohmann converts between its object orders
    }
    return entries;
}

} // namespace solvane
