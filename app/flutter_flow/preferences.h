#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>

namespace solvane {

// The key-value preferences store: one small JSON file whose values keep their types
// (a stored text "yes" is not a boolean, an integer is not a double). A read of a missing key,
// or of a value of another type, gives none. A corrupt file reads as empty, is reported with
// one log line and is replaced on the next write. Every write replaces the file atomically.
class Preferences {
public:
    static Preferences& instance();

    // Default location: preferences.json in the program's config folder.
    static QString defaultFilePath();
    // Points the store at another file and forgets what was read before.
    void setFilePathForTests(const QString& path);
    QString filePath() const;

    std::optional<bool> getBool(const QString& key) const;
    std::optional<QString> getString(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    // Integers read as doubles too.
    std::optional<double> getDouble(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;
    bool contains(const QString& key) const;
    QStringList keys() const;

    // Each write returns whether the file was written; the value is kept in memory either way.
    bool setBool(const QString& key, bool value);
    bool setString(const QString& key, const QString& value);
    bool setInt(const QString& key, qint64 value);
    bool setDouble(const QString& key, double value);
    bool setStringList(const QString& key, const QStringList& value);
    bool remove(const QString& key);
    // Drops every key (used when a test starts from an empty store).
    bool clear();

    ~Preferences();

private:
    Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    void ensureLoaded() const;
    bool write(const QString& key, const nlohmann::ordered_json* value);
    bool save() const;

    mutable QMutex mutex_;
    QString path_;
    mutable bool loaded_ = false;
    std::unique_ptr<nlohmann::ordered_json> values_;
};

} // namespace solvane
