#pragma once
// The base of the typed Firestore records: a document's data (in the application's form) and
// its reference. Records compare by type and document path only, so equality never tells
// whether the data changed.

#include "backend/schema/firestore_util.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>

class FirestoreRecord {
public:
    virtual ~FirestoreRecord() = default;

    const DocumentReference& reference() const { return m_reference; }
    const FirestoreData& snapshotData() const { return m_data; }
    virtual QString recordTypeName() const = 0;

    // "<Type>(reference: <path>, data: {…})"
    QString toString() const;
    size_t hashCode() const;

    friend bool operator==(const FirestoreRecord& a, const FirestoreRecord& b) {
        return typeid(a) == typeid(b) && a.m_reference.path() == b.m_reference.path();
    }

protected:
    FirestoreRecord(DocumentReference reference, FirestoreData data);

    // Field readers with the type rules; an absent field (or a null value) gives none, a value
    // of the wrong type throws RecordError.
    std::optional<QString> readText(const QString& key) const;
    std::optional<double> readDouble(const QString& key) const; // any number
    std::optional<qint64> readInt(const QString& key) const;    // an integer, or a double without fraction
    std::optional<bool> readBool(const QString& key) const;
    std::optional<QDateTime> readDateTime(const QString& key) const;

private:
    const FirestoreValue* field(const QString& key) const;

    DocumentReference m_reference;
    FirestoreData m_data;
};

QString describeValue(const FirestoreValue& value);

// The snapshot stream of one document as records of type R: a missing document or a record
// that cannot be read arrives at onError instead (as do the client's errors). Destroying the
// stream ends it.
template <typename R> class RecordStream {
public:
    using OnRecord = std::function<void(const R&)>;
    using OnError = std::function<void(const QString& code, const QString& message)>;

    RecordStream(const DocumentReference& reference, OnRecord onRecord, OnError onError)
        : m_stream(
              reference.path(),
              [onRecord, onError](const solvane::plugins::FirestoreSnapshot& snapshot) {
                  std::optional<R> record;
                  try {
                      record.emplace(R::fromSnapshot(snapshot));
                  } catch (const RecordError& e) {
                      if (onError) {
                          onError(QStringLiteral("invalid-record"), QString::fromUtf8(e.what()));
                      }
                      return;
                  }
                  if (onRecord) {
                      onRecord(*record);
                  }
              },
              [onError](const solvane::plugins::FirestoreException& e) {
                  if (onError) {
                      onError(e.code(), e.message());
                  }
              }) {}

private:
    solvane::plugins::DocumentStream m_stream;
};
