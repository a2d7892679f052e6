#pragma once

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "custom_code/actions/mask_values.h"
#include "custom_code/actions/mask_word_matcher.h"

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

class SqliteDatabase;

// One recognised private value inside a text: [start, end) in UTF-16 units. A lower priority
// wins an overlap: -1 for text shaped like a placeholder, then 0 (EMAIL) to 6 (NAME).
struct MaskHit {
    qsizetype start = 0;
    qsizetype end = 0;
    QString kind;
    int priority = 0;
};

// Replaces private values by numbered per-chat placeholders ("[EMAIL_1]") before anything
// leaves the computer, and puts the real values back into answers. One object per send; the
// mapping outlives it in the chat's mask_map rows.
class Masker {
public:
    using Test = bool (*)(const QString&);

    Masker(qint64 chatId, const QStringList& words, std::shared_ptr<SqliteDatabase> database = nullptr);

    QString mask(const QString& text);
    // A text, or a list of request content parts whose "text" parts are masked.
    nlohmann::ordered_json maskContent(const nlohmann::ordered_json& content);
    QString restore(const QString& text) const;
    // Stores the placeholders created since the last successful save; never throws.
    QCoro::Task<> save();

    void addExisting(const QString& placeholder, const QString& value);
    QString placeholderFor(const QString& kind, const QString& value);
    static QString keyFor(const QString& kind, const QString& value);
    void collect(const QString& text, const QRegularExpression& pattern, const QString& kind, int priority,
                 Test test, QList<MaskHit>& hits, bool shrink = false) const;

    static QString digits(const QString& text);
    static bool cardOk(const QString& text);
    static bool ibanOk(const QString& text);
    static bool intlPhoneOk(const QString& text);

    qint64 chatId() const { return chatId_; }
    const QStringList& words() const { return words_; }
    const QHash<QString, QString>& values() const { return values_; }
    const QHash<QString, QString>& keys() const { return keys_; }
    const QHash<QString, int>& counters() const { return counters_; }
    const QStringList& unsaved() const { return unsaved_; }
    const QStringList& used() const { return used_; }

private:
    QString placeholderOf(const solvane::masking::Found& hit, const solvane::masking::TextView& view,
                          const QString& value, bool escaped);
    QString placeholderForKey(const QString& kind, const QString& value, const QString& key);
    std::string maskUtf8(const std::string& text);

    qint64 chatId_ = 0;
    QStringList words_;
    QHash<QString, QString> values_;
    QHash<QString, QString> keys_;
    QHash<QString, int> counters_;
    QStringList unsaved_;
    QStringList used_;
    QSet<QString> usedSet_;
    // Built from the words, which never change after construction; shared by copies.
    std::shared_ptr<const MaskWordMatcher> wordMatcher_;
    std::vector<QString> wordKeys_; // keyFor("NAME", word) of each word
    std::shared_ptr<SqliteDatabase> database_;
};

// The send's masker, or none while masking is switched off. Reads the stored mask words and
// the chat's stored placeholders; a failing database gives a masker without either.
QCoro::Task<std::optional<Masker>> loadMasker(qint64 chatId);
QCoro::Task<std::optional<Masker>> loadMasker(qint64 chatId, std::shared_ptr<SqliteDatabase> database);

// " - Masked: N" plus how many attachments went to the models unmasked; "" without a masker.
QString maskStampNote(const Masker* masker, qsizetype count, const QString& attachmentPaths);
