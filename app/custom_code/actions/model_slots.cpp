/*
 * Fills the model slots of modelSlots() with ids from the catalogue in FFAppState::aiModelList,
 * and keeps the user's picks as one JSON object in Preferences, keyed by the slot index as decimal
 * text. buildDynamicSelectedModels reads that object, drops picks the catalogue no longer supports
 * and writes it back. rememberPickedModel adds or replaces one pick. Both read through readPicks,
 * so stored text that cannot be parsed counts as no picks at all.
 */
#include "custom_code/actions/model_slots.h"
#include "json/bounded_json.h"

#include "app_state.h"
#include "custom_code/functions/model_slot_filters.h"
#include "custom_code/functions/openrouter_stream_parser.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/preferences.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/text_util.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace solvane {

namespace {

using ordered_json = nlohmann::ordered_json;

// The stored picks as an object; anything else (absent, empty, not JSON, not an object) is
// an empty object. Throws only when the store itself cannot be read.
ordered_json readPicks(const Preferences& store) {
    std::optional<QString> text = store.getString(QLatin1String(kPickedModelsKey));
    if (!text || text->isEmpty()) {
        return ordered_json::object();
    }
    ordered_json decoded = json_limits::parse<ordered_json>(text->toStdString());
    // A discarded value (a failed parse) or any JSON that is not an object gives no picks. The bad
    // text stays stored until the next write replaces it.
    if (decoded.is_discarded() || !decoded.is_object()) {
        return ordered_json::object();
    }
    return decoded;
}

bool writePicks(Preferences& store, const ordered_json& picks) {
    // Replaces the whole stored string with the dump of the object and returns whether the store
    // accepted it.
    return store.setString(QLatin1String(kPickedModelsKey), QString::fromStdString(picks.dump()));
}

} // namespace

QCoro::Task<> buildDynamicSelectedModels() {
    FFAppState& state = FFAppState::instance();
    const std::vector<nlohmann::json> catalogue = state.aiModelList;
    // With no catalogue nothing is checked: no pick is dropped and selectedModels stays as it is.
    if (catalogue.empty()) {
        co_return;
    }
    // If the store cannot be reached, store stays null. The picks are then empty and no write-back
    // is tried later.
    Preferences* store = nullptr;
    ordered_json picks = ordered_json::object();
    try {
        store = &Preferences::instance();
        picks = readPicks(*store);
    } catch (...) {
        logLine(QStringLiteral("buildDynamicSelectedModels: could not read picks: ") +
                currentExceptionText());
    }
    const QStringList current = state.selectedModels;
    QStringList result;
    bool picksChanged = false;
    const auto& table = modelSlots();
    for (size_t i = 0; i < table.size(); ++i) {
        const ModelSlot& slot = table[i];
        // Both the prefix and the pick are lowered before comparing, so a pick "ABC/x" fits the
        // prefix "abc/".
        const QString prefix = QString::fromLatin1(slot.prefix).toLower();
        const std::string key = std::to_string(i);
        QString pick;
        // Slot 3 looks under key "3". A null value counts as no pick.
        if (auto it = picks.find(key); it != picks.end() && !it->is_null()) {
            pick = trimWs(jsonTextOf(*it));
        }
        if (!pick.isEmpty()) {
            if (pick.toLower().startsWith(prefix) && catalogueOffers(catalogue, pick)) {
                result.append(pick);
                continue;
            }
            // A pick of another provider, or one the catalogue no longer offers, is removed. The
            // slot then falls back to its preferred model.
            picks.erase(key);
            picksChanged = true;
        }
        const QString preferred = QString::fromLatin1(slot.preferredModel);
        if (catalogueOffers(catalogue, preferred)) {
            result.append(preferred);
            continue;
        }
        std::optional<QString> firstOfProvider;
        // Uses the first catalogue entry, in catalogue order, whose id starts with the prefix.
        // Entries that are not objects, or that have no id or a null id, are skipped.
        for (const auto& entry : catalogue) {
            if (!entry.is_object()) {
                continue;
            }
            auto id = entry.find("id");
            if (id == entry.end() || id->is_null()) {
                continue;
            }
            QString idText = jsonTextOf(*id);
            if (idText.toLower().startsWith(prefix)) {
                firstOfProvider = idText;
                break;
            }
        }
        if (firstOfProvider) {
            result.append(*firstOfProvider);
        } else if (qsizetype(i) < current.size()) {
            result.append(current.at(qsizetype(i)));
        } else if (!current.isEmpty()) {
            result.append(current.first());
        }
    }
    if (picksChanged && store != nullptr) {
        try {
            writePicks(*store, picks); // a failed write-back only means the stale pick is read again
        } catch (...) {
        }
    }
    // The state is set only when every slot got a model. If one slot got nothing, the result has
    // one entry fewer than the table and selectedModels is left unchanged.
    if (result.size() == qsizetype(table.size())) {
        state.update([&] { state.selectedModels = result; });
    }
}

QCoro::Task<> rememberPickedModel(int slot, QString modelId) {
    const QString id = trimWs(modelId);
    // A slot outside 0–15 or a blank id is ignored without logging.
    if (slot < 0 || slot > 15 || id.isEmpty()) {
        co_return;
    }
    try {
        Preferences& store = Preferences::instance();
        // The stored picks are read fresh, so other slots' picks are kept and only this slot's key
        // is overwritten.
        ordered_json picks = readPicks(store);
        picks[std::to_string(slot)] = id.toStdString();
        // A refused write is turned into an exception so that it is logged the same way as a
        // failed read.
        if (!writePicks(store, picks)) {
            throw std::runtime_error("the preferences store could not be written");
        }
    } catch (...) {
        logLine(QStringLiteral("rememberPickedModel failed: ") + currentExceptionText());
    }
}

} // namespace solvane
