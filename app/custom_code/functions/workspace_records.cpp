/*
 * Turns stored response rows into HistoryExchange records and shapes them for the answer windows.
 * Rows become exchanges, which are grouped by the provider prefix of their model id and then
 * listed newest first, either as aligned window lists or as one transcript. The remaining helpers
 * classify model ids by substring, look up display names in a JSON catalogue, build the stamp line
 * and size the windows.
 */
#include "custom_code/functions/workspace_records.h"

#include "backend/sqlite/sqlite_row.h"
#include "flutter_flow/text_util.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace {

// Invalid and null values both read as empty text.
QString textOf(const QVariant& v) {
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

QString jsonText(const nlohmann::json& v) {
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
}

} // namespace

QVariantMap HistoryExchange::toMap() const {
    QVariantMap m;
    m.insert(QStringLiteral("q"), q);
    if (a) {
        m.insert(QStringLiteral("a"), *a);
    }
    m.insert(QStringLiteral("full"), full);
    m.insert(QStringLiteral("type"), type);
    m.insert(QStringLiteral("media"), media);
    return m;
}

std::optional<HistoryExchange> historyExchangeFromRow(const SqliteRow& row, bool withAnswer) {
    const QString model = textOf(row.value(QStringLiteral("model_name")));
    const QString prompt = textOf(row.value(QStringLiteral("prompt_text")));
    const QString response = textOf(row.value(QStringLiteral("response_text")));
    if (model.isEmpty() || prompt.isEmpty() || response.isEmpty()) {
        return std::nullopt;
    }
    HistoryExchange ex;
    ex.q = solvane::trimWs(prompt);
    ex.full = response;
    // The stored answer begins with a stamp line, and the text after the first blank line is the
    // answer proper. Example: "Model - 10:02 - ZDR ✓\n\nHello" gives "Hello"; with no blank line
    // the whole response is kept.
    const qsizetype cut = response.indexOf(QLatin1String("\n\n"));
    const QString answer = cut < 0 ? response : response.mid(cut + 2);
    if (withAnswer) {
        ex.a = answer;
    }
    const QString type = cleanType(row.value(QStringLiteral("response_type")));
    // An answer whose text begins with "Error:" counts as an error even when its stored type says
    // otherwise.
    ex.type = (type == QLatin1String("error") || answer.startsWith(QLatin1String("Error:")))
                  ? QStringLiteral("error")
                  : type;
    const QString media = solvane::trimWs(textOf(row.value(QStringLiteral("media_url"))));
    // A literal "null" text in media_url is read as no media.
    ex.media = media == QLatin1String("null") ? QString() : media;
    return ex;
}

QList<QPair<QString, QList<HistoryExchange>>> groupExchangesByProvider(const std::vector<SqliteRow>& rows,
                                                                       bool withAnswer) {
    QList<QPair<QString, QList<HistoryExchange>>> groups;
    for (const SqliteRow& row : rows) {
        auto ex = historyExchangeFromRow(row, withAnswer);
        if (!ex) {
            continue;
        }
        const QString provider = platformOf(textOf(row.value(QStringLiteral("model_name"))));
        // A linear search over the groups keeps providers in the order they first appeared, which
        // a hash map would not.
        auto it =
            std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == provider; });
        if (it == groups.end()) {
            groups.append({provider, {}});
            it = std::prev(groups.end());
        }
        it->second.append(std::move(*ex));
    }
    return groups;
}

WindowLists windowListsFor(const QList<HistoryExchange>& oldestFirst) {
    WindowLists lists;
    // Walks the oldest-first input backwards, so the three lists come out newest first and stay
    // index-aligned; an empty type shows as "text".
    for (auto it = oldestFirst.crbegin(); it != oldestFirst.crend(); ++it) {
        lists.exchanges.append(QStringLiteral("**") + it->q + QStringLiteral("**\n\n") + it->full);
        lists.exchangeMedia.append(it->media);
        lists.exchangeTypes.append(it->type.isEmpty() ? QStringLiteral("text") : it->type);
    }
    return lists;
}

QString transcriptOf(const QList<HistoryExchange>& oldestFirst) {
    if (oldestFirst.isEmpty()) {
        return QString();
    }
    QStringList parts;
    for (auto it = oldestFirst.crbegin(); it != oldestFirst.crend(); ++it) {
        parts.append(QStringLiteral("---\n\n**") + it->q + QStringLiteral("**\n\n") + it->full);
    }
    // Example: exchanges A then B give "\n\n---\n\n**qB**\n\nfullB\n\n---\n\n**qA**\n\nfullA".
    return QStringLiteral("\n\n") + parts.join(QStringLiteral("\n\n"));
}

QString platformOf(const QString& modelId) {
    const qsizetype slash = modelId.indexOf(QLatin1Char('/'));
    // "Vendor/model-x" gives "vendor"; an id without a slash is its own prefix, lowered.
    return (slash < 0 ? modelId : modelId.left(slash)).toLower();
}

bool wantsImageOutput(const QString& modelId) {
    return modelId.toLower().contains(QLatin1String("image"));
}

bool isMusicModel(const QString& modelId) {
    return modelId.toLower().contains(QLatin1String("lyria"));
}

bool wantsAudioOutput(const QString& modelId) {
    return modelId.toLower().contains(QLatin1String("audio")) || isMusicModel(modelId);
}

QString cleanType(const QVariant& value) {
    // The value is trimmed and lowered first, so " Image " gives "image"; unknown or empty values
    // fall to "text".
    const QString t = solvane::trimWs(textOf(value)).toLower();
    if (t == QLatin1String("image") || t == QLatin1String("audio") || t == QLatin1String("error")) {
        return t;
    }
    return QStringLiteral("text");
}

QString friendlyName(const QString& modelId) {
    return friendlyName(modelId, FFAppState::instance().aiModelList);
}

QString friendlyName(const QString& modelId, const std::vector<nlohmann::json>& catalogue) {
    for (const nlohmann::json& entry : catalogue) {
        if (!entry.is_object()) {
            continue;
        }
        const auto id = entry.find("id");
        // Entries that are not objects, that lack a matching id, or whose name is null or blank
        // are passed over, and the first usable entry wins. Ids are compared as text, so a numeric
        // id 5 matches "5".
        if (id == entry.end() || id->is_null() || jsonText(*id) != modelId) {
            continue;
        }
        const auto name = entry.find("name");
        if (name == entry.end() || name->is_null()) {
            continue;
        }
        const QString text = jsonText(*name);
        if (solvane::trimWs(text).isEmpty()) {
            continue;
        }
        return text;
    }
    return modelId;
}

QString messageStamp(const QString& name, const QString& time, const QString& privacyStatus,
                     const QString& provider) {
    // A privacyStatus of "safe" gives ZDR ✓, and anything else gives ✗. Example: ("Model",
    // "10:02", "safe", "") gives "Model - 10:02 - ZDR ✓".
    QString stamp = name + QStringLiteral(" - ") + time + QStringLiteral(" - ") +
                    (privacyStatus == QLatin1String("safe") ? QStringLiteral("ZDR \u2713")
                                                            : QStringLiteral("ZDR \u2717"));
    if (!solvane::trimWs(provider).isEmpty()) {
        stamp += QStringLiteral(" - ") + provider;
    }
    return stamp;
}

double windowWidthFor(int n, double screenWidth) {
    double w = screenWidth;
    // Narrow screens are sized as if they were 1440 wide.
    if (!(w >= 600)) { // also a NaN width
        w = 1440;
    }
    // There are up to 4, 5 or 6 columns depending on screen width, and an n below 1 still counts
    // as one column. Example: n = 3 at 1440 gives (1440 − 176) / 3 − 16 ≈ 405.3, which lies inside
    // the 325–1280 clamp.
    const int columns = w >= 2200 ? 6 : (w >= 1800 ? 5 : 4);
    const int c = std::max(1, std::min(columns, n));
    double width = (w - 176) / c - 16;
    if (width > 1280) {
        width = 1280;
    }
    if (width < 325) {
        width = 325;
    }
    return width;
}
