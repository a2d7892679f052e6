/*
 * Backs the key-value store with one ordered JSON object kept in memory. The first access under
 * the mutex loads the file, and reads then answer from memory. Each write changes the object and
 * rewrites the whole file through QSaveFile. Ordered JSON keeps keys in insertion order, so keys()
 * and the file list them as they were first written. The mutex guards the path, the loaded flag
 * and the object together.
 */
#include "flutter_flow/preferences.h"
#include "json/bounded_json.h"

#include "flutter_flow/solvane_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace solvane {

using Json = nlohmann::ordered_json;

namespace {

// Keys and texts cross into nlohmann::json as UTF-8 and come back the same way.
std::string utf8(const QString& text) {
    return text.toStdString();
}

QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

Preferences& Preferences::instance() {
    static Preferences store;
    return store;
}

Preferences::Preferences()
    : path_(defaultFilePath())
    , values_(std::make_unique<Json>(Json::object())) {}

Preferences::~Preferences() = default;

QString Preferences::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/solvane/preferences.json");
}

void Preferences::setFilePathForTests(const QString& path) {
    QMutexLocker lock(&mutex_);
    path_ = path;
    // Clearing loaded_ makes the next access read the new file instead of keeping the old values.
    loaded_ = false;
    *values_ = Json::object();
}

QString Preferences::filePath() const {
    QMutexLocker lock(&mutex_);
    return path_;
}

void Preferences::ensureLoaded() const {
    if (loaded_) {
        return;
    }
    // Set before reading, so a missing, unreadable or corrupt file is not retried on every call;
    // the store stays empty until the path changes.
    loaded_ = true;
    *values_ = Json::object();
    QFile file(path_);
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        logLine(QStringLiteral("Preferences read failed: ") + file.errorString());
        return;
    }
    const QByteArray bytes = file.readAll();
    Json parsed =
        json_limits::parse<Json>(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // A parse failure comes back as a discarded value; valid JSON that is not an object, such as
    // an array, is rejected too.
    if (parsed.is_discarded() || !parsed.is_object()) {
        logLine(QStringLiteral("Preferences file is corrupt, starting empty: ") + path_);
        return;
    }
    *values_ = std::move(parsed);
}

// Called with the mutex held. It creates the parent folder first, and QSaveFile replaces the file
// only on commit, so a failed write leaves the previous file in place.
bool Preferences::save() const {
    const QFileInfo info(path_);
    QDir().mkpath(info.absolutePath());
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        logLine(QStringLiteral("Preferences write failed: ") + file.errorString());
        return false;
    }
    const std::string text = values_->dump(2);
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit()) {
        logLine(QStringLiteral("Preferences write failed: ") + file.errorString());
        return false;
    }
    return true;
}

bool Preferences::write(const QString& key, const Json* value) {
    QMutexLocker lock(&mutex_);
    ensureLoaded();
    // A null value means remove; erasing an absent key changes nothing but still rewrites the
    // file.
    if (value) {
        (*values_)[utf8(key)] = *value;
    } else {
        values_->erase(utf8(key));
    }
    return save();
}

std::optional<bool> Preferences::getBool(const QString& key) const {
    QMutexLocker lock(&mutex_);
    ensureLoaded();
    const auto it = values_->find(utf8(key));
    if (it == values_->end() || !it->is_boolean()) {
        return std::nullopt;
    }
    return it->get<bool>();
}

std::optional<QString> Preferences::getString(const QString& key) const {
    QMutexLocker lock(&mutex_);
    ensureLoaded();
    const auto it = values_->find(utf8(key));
    if (it == values_->end() || !it->is_string()) {
        return std::nullopt;
    }
    return fromUtf8(it->get<std::string>());
}

std::optional<qint64> Preferences::getInt(const QString& key) const {
    QMutexLocker lock(&mutex_);
    ensureLoaded();
    const auto it = values_->find(utf8(key));
    if (it == values_->end()) {
        return std::nullopt;
    }
    // An unsigned value above qint64's maximum gives none instead of wrapping. Floating-point
    // numbers are not integers here, so a stored 2.0 gives none.
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return static_cast<qint64>(v);
    }
    if (it->is_number_integer()) {
        return it->get<std::int64_t>();
    }
    return std::nullopt;
}

std::optional<double> Preferences::getDouble(const QString& key) const {
    QMutexLocker lock(&mutex_);
    ensureLoaded();
    const auto it = values_->find(utf8(key));
    if (it == values_->end() || !it->is_number()) {
        return std::nullopt;
    }
    return it->get<double>();
}

std::optional<QStringList> Preferences::getStringList(const QString& key) const {
    QMutexLocker lock(&mutex_);
    ensureLoaded();
    const auto it = values_->find(utf8(key));
    if (it == values_->end() || !it->is_array()) {
        return std::nullopt;
    }
    QStringList list;
    // A single non-text element makes the whole list none, e.g. ["a", 1].
    for (const Json& item : *it) {
        if (!item.is_string()) {
            return std::nullopt;
        }
        list.append(fromUtf8(item.get<std::string>()));
    }
    return list;
}

bool Preferences::contains(const QString& key) const {
    QMutexLocker lock(&mutex_);
    ensureLoaded();
    return values_->contains(utf8(key));
}

QStringList Preferences::keys() const {
    QMutexLocker lock(&mutex_);
    ensureLoaded();
    QStringList list;
    for (auto it = values_->begin(); it != values_->end(); ++it) {
        list.append(fromUtf8(it.key()));
    }
    return list;
}

bool Preferences::setBool(const QString& key, bool value) {
    const Json v = value;
    return write(key, &v);
}

bool Preferences::setString(const QString& key, const QString& value) {
    const Json v = utf8(value);
    return write(key, &v);
}

bool Preferences::setInt(const QString& key, qint64 value) {
    const Json v = static_cast<std::int64_t>(value);
    return write(key, &v);
}

bool Preferences::setDouble(const QString& key, double value) {
    // JSON has no NaN or infinity; such a value would make the whole file unreadable.
    if (!std::isfinite(value)) {
        return false;
    }
    const Json v = value;
    return write(key, &v);
}

bool Preferences::setStringList(const QString& key, const QStringList& value) {
    Json v = Json::array();
    for (const QString& item : value) {
        v.push_back(utf8(item));
    }
    return write(key, &v);
}

bool Preferences::remove(const QString& key) {
    return write(key, nullptr);
}

bool Preferences::clear() {
    QMutexLocker lock(&mutex_);
    // Marks the store loaded so the old file is never read back after clearing.
    loaded_ = true;
    *values_ = Json::object();
    return save();
}

} // namespace solvane
