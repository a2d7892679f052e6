/*
 * Implements path-based references and the two-way conversion between the client's maps and the
 * application's own. Reading runs mergeNestedFields first, then strips "firestoreUtilData" and
 * converts each value. Writing strips the same key and converts nested maps. Both directions
 * recurse through maps and lists of maps, and a list is classified by its first item only.
 */
#include "backend/schema/firestore_util.h"

#include <QStringList>

#include <map>
#include <vector>

using solvane::plugins::FirestoreList;
using solvane::plugins::FirestoreTimestamp;

DocumentReference::DocumentReference(QString path)
    : m_path(std::move(path)) {}

// Takes the last segment: "users/abc" gives "abc", and a path with no slash gives the whole path.
QString DocumentReference::id() const {
    return m_path.section(QLatin1Char('/'), -1);
}

CollectionReference::CollectionReference(QString path)
    : m_path(std::move(path)) {}

// The id is not checked, so an id containing "/" yields a deeper path.
DocumentReference CollectionReference::doc(const QString& id) const {
    return DocumentReference(m_path + QLatin1Char('/') + id);
}

DocumentReference CollectionReference::doc() const {
    return doc(solvane::plugins::FirestoreClient::autoId());
}

RecordError::RecordError(const QString& message)
    : std::runtime_error(message.toStdString()) {}

namespace {

const QString kUtilKey = QStringLiteral("firestoreUtilData");

FirestoreValue toFirestoreValue(const FirestoreValue& value) {
    if (const auto* map = value.get<FirestoreData>()) {
        return FirestoreValue(mapToFirestore(*map));
    }
    // Only the first item decides. A list of a map and then a text converts the map and passes the
    // text through, but a list that starts with a text leaves any later maps unconverted.
    if (const auto* list = value.get<FirestoreList>();
        list && !list->empty() && list->front().is<FirestoreData>()) {
        FirestoreList out;
        for (const auto& item : *list) {
            out.push_back(
                item.is<FirestoreData>() ? FirestoreValue(mapToFirestore(*item.get<FirestoreData>())) : item);
        }
        return FirestoreValue(std::move(out));
    }
    return value;
}

FirestoreValue fromFirestoreValue(const FirestoreValue& value) {
    if (const auto* ts = value.get<FirestoreTimestamp>()) {
        // Timestamps become local date-times here and again in lists, so every reader sees the
        // same time zone.
        return FirestoreValue(ts->toDateTime().toLocalTime());
    }
    if (const auto* map = value.get<FirestoreData>()) {
        return FirestoreValue(mapFromFirestore(*map));
    }
    if (const auto* list = value.get<FirestoreList>(); list && !list->empty()) {
        // Lists are judged by their first item.
        if (list->front().is<FirestoreTimestamp>()) {
            FirestoreList out;
            for (const auto& item : *list) {
                const auto* ts = item.get<FirestoreTimestamp>();
                out.push_back(ts ? FirestoreValue(ts->toDateTime().toLocalTime()) : item);
            }
            return FirestoreValue(std::move(out));
        }
        if (list->front().is<FirestoreData>()) {
            FirestoreList out;
            for (const auto& item : *list) {
                out.push_back(item.is<FirestoreData>()
                                  ? FirestoreValue(mapFromFirestore(*item.get<FirestoreData>()))
                                  : item);
            }
            return FirestoreValue(std::move(out));
        }
    }
    return value;
}

} // namespace

FirestoreData mapToFirestore(FirestoreData data) {
    data.erase(kUtilKey);
    for (auto& [key, value] : data) {
        value = toFirestoreValue(value);
    }
    return data;
}

FirestoreData mapFromFirestore(FirestoreData data) {
    // Merging comes before the erase, so a dotted "firestoreUtilData.x" is first folded under
    // "firestoreUtilData" and then dropped along with it.
    mergeNestedFields(data);
    data.erase(kUtilKey);
    for (auto& [key, value] : data) {
        value = fromFirestoreValue(value);
    }
    return data;
}

FirestoreData& mergeNestedFields(FirestoreData& data) {
    std::map<QString, FirestoreData> grouped; // name before the first "." -> rest of the key -> value
    // The vector keeps names in the order they were first met, because iterating `grouped` alone
    // would give them in sorted order.
    std::vector<QString> order;
    for (auto it = data.begin(); it != data.end();) {
        const qsizetype dot = it->first.indexOf(QLatin1Char('.'));
        if (dot < 0) {
            ++it;
            continue;
        }
        const QString name = it->first.left(dot);
        if (!grouped.count(name)) {
            order.push_back(name);
        }
        grouped[name][it->first.mid(dot + 1)] = it->second;
        // erase returns the next iterator, so removing dotted keys during the walk skips nothing.
        it = data.erase(it);
    }
    for (const QString& name : order) {
        FirestoreData merged;
        // Only an existing map is merged into. A non-map value under the same name is replaced:
        // {"a": 1, "a.b": 2} becomes {"a": {"b": 2}}.
        if (const auto existing = data.find(name); existing != data.end()) {
            if (const auto* map = existing->second.get<FirestoreData>()) {
                merged = *map;
            }
        }
        FirestoreData nested = grouped[name];
        // Recursing handles deeper dots. "a.b.c" = 1 is grouped as "a" -> {"b.c": 1} and becomes
        // {"a": {"b": {"c": 1}}}.
        mergeNestedFields(nested);
        for (auto& [key, value] : nested) {
            merged[key] = value; // the dotted entries win
        }
        data[name] = FirestoreValue(std::move(merged));
    }
    // Maps already present in the data can hold dotted keys of their own, so each one is merged as
    // well.
    for (auto& [key, value] : data) {
        if (auto* map = value.get<FirestoreData>()) {
            mergeNestedFields(*map);
        }
    }
    return data;
}

// Returns a new map and leaves the input unchanged.
FirestoreData withoutNulls(const FirestoreData& data) {
    FirestoreData out;
    for (const auto& [key, value] : data) {
        if (!value.isNull()) {
            out.emplace(key, value);
        }
    }
    return out;
}
