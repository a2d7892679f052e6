#pragma once
// The sixteen model slots and the pure list operations around them: which models go into a
// send, which catalogue entries a platform's model picker shows, and the kind of an answer.

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <vector>

namespace solvane {

struct ModelSlot {
    const char* platform; // as held in selectedPlatforms
    const char* prefix;   // provider prefix with its trailing "/"
    const char* preferredModel;
};

const std::array<ModelSlot, 16>& modelSlots();

// For each slot in order whose platform is enabled (exact names), that slot's model id.
QStringList filterEnabledModels(const QStringList& models, const QStringList& enabledPlatforms);

// The provider prefix a platform title stands for ("Kimi" gives "moonshotai/").
QString curatedPrefixFor(const QString& platform);

// The catalogue entries one platform's model picker offers, the selected model first.
std::vector<nlohmann::json> filterCuratedModels(const std::vector<nlohmann::json>& models,
                                                const QString& platform,
                                                const std::optional<QString>& selectedId,
                                                const QStringList& zeroRetentionIds, bool zeroRetentionOnly);

// A copy with the selected entry (matched by id, else name, trimmed, any case) moved first.
std::vector<nlohmann::json> pinSelectedModelToTop(const std::vector<nlohmann::json>& list,
                                                  const std::optional<QString>& selectedId);

// "image", "video", "audio" or "text".
QString inspectOpenRouterResponse(const QString& text);

// The entries of the catalogue's answer body (the list under "data"), each as it came; none when
// the body holds no list there.
std::optional<std::vector<nlohmann::json>> catalogueEntries(const nlohmann::ordered_json& body);

// True when a catalogue entry is an object whose "id" reads exactly as modelId.
bool catalogueOffers(const std::vector<nlohmann::json>& catalogue, const QString& modelId);

} // namespace solvane
