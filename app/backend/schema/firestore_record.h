#pragma once
// The base of the typed Firestore records: a document's data (in the application's form) and
// its reference. Records compare by type and document path only, so equality never tells
// whether the data changed.

#include "backend/schema/firestore_util.h"

#include <QDateTime>
#include <QString>
#include <qcoro/qcorotask.h>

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

// The static side every typed record has the same way: reading a record from a snapshot, from
// data or from the database once, and streaming one. R is the record type; it lets this class
// use its constructor from a reference and data in the application's form.
template <typename R> class TypedFirestoreRecord : public FirestoreRecord {
public:
    // Throws RecordError when the snapshot has no document or a field has the wrong type.
    static R fromSnapshot(const solvane::plugins::FirestoreSnapshot& snapshot) {
        if (!snapshot.exists) {
            throw RecordError(QStringLiteral("The document %1 does not exist").arg(snapshot.path));
        }
        return R(DocumentReference(snapshot.path), mapFromFirestore(snapshot.data));
    }
    // `data` in the client's form.
    static R getDocumentFromData(const FirestoreData& data, const DocumentReference& reference) {
        return R(reference, mapFromFirestore(data));
    }
    static QCoro::Task<R> getDocumentOnce(DocumentReference reference) {
        const auto snapshot = co_await solvane::plugins::FirestoreClient::get(reference.path());
        co_return fromSnapshot(snapshot);
    }
    static std::unique_ptr<RecordStream<R>> getDocument(const DocumentReference& reference,
                                                        typename RecordStream<R>::OnRecord onRecord,
                                                        typename RecordStream<R>::OnError onError) {
        return std::make_unique<RecordStream<R>>(reference, std::move(onRecord), std::move(onError));
    }

protected:
    using FirestoreRecord::FirestoreRecord;
};

// For a record's write data: sets `key` only when `value` is given.
template <typename T> void putIfSet(FirestoreData& data, const char* key, const std::optional<T>& value) {
    if (value) {
        data[QString::fromLatin1(key)] = FirestoreValue(*value);
    }
}
