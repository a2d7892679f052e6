#pragma once
// Document references and the conversions between the Firestore client's values and the
// application's own (date-times instead of timestamps, nested maps instead of dotted keys).

#include "plugins/firestore/firestore_client.h"

#include <QDateTime>
#include <QString>

#include <stdexcept>

using FirestoreData = solvane::plugins::FirestoreMap;
using FirestoreValue = solvane::plugins::FirestoreValue;

// A document of the default database by its path ("users/<uid>").
class DocumentReference {
public:
    DocumentReference() = default;
    explicit DocumentReference(QString path);
    const QString& path() const { return m_path; }
    QString id() const;
    bool isValid() const { return !m_path.isEmpty(); }
    friend bool operator==(const DocumentReference&, const DocumentReference&) = default;

private:
    QString m_path;
};

class CollectionReference {
public:
    explicit CollectionReference(QString path);
    const QString& path() const { return m_path; }
    DocumentReference doc(const QString& id) const;
    // A reference with a new automatic id; nothing is written until the caller writes.
    DocumentReference doc() const;

private:
    QString m_path;
};

// The record could not be read: a field of the wrong type, or no document at all.
class RecordError : public std::runtime_error {
public:
    explicit RecordError(const QString& message);
};

// Drops "firestoreUtilData"; maps are converted recursively, lists whose first item is a map
// become lists of converted maps; everything else (date-times included) passes unchanged.
FirestoreData mapToFirestore(FirestoreData data);
// Merges dotted keys, drops "firestoreUtilData", turns timestamps (and lists whose first item
// is one) into local date-times, converts maps and lists of maps recursively.
FirestoreData mapFromFirestore(FirestoreData data);
// Changes and returns `data`: keys with "." become nested maps, merged into an existing map
// of the same name (the dotted entries win).
FirestoreData& mergeNestedFields(FirestoreData& data);
// Entries whose value is none dropped (a null value counts as none).
FirestoreData withoutNulls(const FirestoreData& data);
