/*
 * Gathers helpers used by the screens: value types for uploaded files and map points with
 * equality, hashing and text forms, ICU-based date and number formatting, and opening web links
 * through the URL launcher plugin. It also parses JSONPath expressions into steps and strips nulls
 * from maps. The functions keep no state of their own beyond a constant skeleton set, and each
 * formatter builds its ICU objects per call. Failures go two ways: formatting returns empty or
 * fallback text, while openURL and parseJsonPath throw.
 */
#include "flutter_flow/flutter_flow_util.h"

#include "engine/method_channel.h"
#include "flutter_flow/solvane_log.h"
#include "plugins/url_launcher/url_launcher_client.h"

#include <QSet>
#include <QUrl>

#include <unicode/datefmt.h>
#include <unicode/decimfmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <functional>
#include <memory>

namespace {

// QString and ICU both hold UTF-16, so the code units pass across without transcoding; the length
// is given explicitly rather than relying on a terminator.
icu::UnicodeString toIcu(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()),
                              static_cast<int32_t>(text.size()));
}

QString fromIcu(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// This helper and the next give the literal text null for an absent value, as the text forms below
// show it.
QString optionalText(const std::optional<QString>& value) {
    return value ? *value : QStringLiteral("null");
}

QString optionalNumber(const std::optional<double>& value) {
    return value ? QString::number(*value) : QStringLiteral("null");
}

// The named skeletons of the date formatting the screens were written against; any other
// format text is a pattern.
bool isSkeleton(const QString& format) {
    // Built once on the first call; membership is exact, so yMMMd is a skeleton but yyyy-MM-dd is
    // used as a pattern.
    static const QSet<QString> skeletons = {
        QStringLiteral("d"),      QStringLiteral("E"),          QStringLiteral("EEEE"),
        QStringLiteral("LLL"),    QStringLiteral("LLLL"),       QStringLiteral("M"),
        QStringLiteral("Md"),     QStringLiteral("MEd"),        QStringLiteral("MMM"),
        QStringLiteral("MMMd"),   QStringLiteral("MMMEd"),      QStringLiteral("MMMM"),
        QStringLiteral("MMMMd"),  QStringLiteral("MMMMEEEEd"),  QStringLiteral("QQQ"),
        QStringLiteral("QQQQ"),   QStringLiteral("y"),          QStringLiteral("yM"),
        QStringLiteral("yMd"),    QStringLiteral("yMEd"),       QStringLiteral("yMMM"),
        QStringLiteral("yMMMd"),  QStringLiteral("yMMMEd"),     QStringLiteral("yMMMM"),
        QStringLiteral("yMMMMd"), QStringLiteral("yMMMMEEEEd"), QStringLiteral("yQQQ"),
        QStringLiteral("yQQQQ"),  QStringLiteral("H"),          QStringLiteral("Hm"),
        QStringLiteral("Hms"),    QStringLiteral("j"),          QStringLiteral("jm"),
        QStringLiteral("jms"),    QStringLiteral("m"),          QStringLiteral("ms"),
        QStringLiteral("s"),
    };
    return skeletons.contains(format);
}

} // namespace

// ---- FFUploadedFile, LatLng ---------------------------------------------------------------

FFUploadedFile::FFUploadedFile(std::optional<QString> name, std::optional<QByteArray> bytes,
                               std::optional<double> height, std::optional<double> width,
                               std::optional<QString> blurHash, std::optional<QString> originalFilename)
    : name_(std::move(name))
    , bytes_(bytes ? std::make_shared<const QByteArray>(std::move(*bytes)) : nullptr)
    , height_(height)
    , width_(width)
    , blurHash_(std::move(blurHash))
    , originalFilename_(std::move(originalFilename)) {}

// Returns a QByteArray of the shared buffer's contents, or nullopt when the file was made without
// bytes.
std::optional<QByteArray> FFUploadedFile::bytes() const {
    if (!bytes_) {
        return std::nullopt;
    }
    return *bytes_;
}

bool FFUploadedFile::operator==(const FFUploadedFile& other) const {
    // Bytes compare by the shared buffer they point to, not by content: copies of one file are
    // equal, but two files built from equal byte arrays are not.
    return name_ == other.name_ && bytes_ == other.bytes_ && height_ == other.height_ &&
           width_ == other.width_ && blurHash_ == other.blurHash_ &&
           originalFilename_ == other.originalFilename_;
}

size_t FFUploadedFile::hash() const {
    // Folds each member in with h = h*31 + v, starting from 17; an absent member contributes 0.
    size_t h = 17;
    auto mix = [&h](size_t v) { h = h * 31 + v; };
    mix(name_ ? qHash(*name_) : 0);
    // Hashes the buffer's address, which matches the pointer comparison in operator==, so equal
    // files hash alike.
    mix(std::hash<const void*>()(bytes_.get()));
    mix(height_ ? std::hash<double>()(*height_) : 0);
    mix(width_ ? std::hash<double>()(*width_) : 0);
    mix(blurHash_ ? qHash(*blurHash_) : 0);
    mix(originalFilename_ ? qHash(*originalFilename_) : 0);
    return h;
}

QString FFUploadedFile::toString() const {
    return QStringLiteral("FFUploadedFile(name: %1, bytes: %2, height: %3, width: %4, blurHash: %5, "
                          "originalFilename: %6,)")
        .arg(optionalText(name_), bytes_ ? QString::number(bytes_->size()) : QStringLiteral("null"),
             optionalNumber(height_), optionalNumber(width_), optionalText(blurHash_),
             optionalText(originalFilename_));
}

// Combines the two coordinate hashes by addition.
size_t LatLng::hash() const {
    return std::hash<double>()(latitude) + std::hash<double>()(longitude);
}

QString LatLng::toString() const {
    return QStringLiteral("LatLng(lat: %1, lng: %2)").arg(latitude).arg(longitude);
}

// ---- Formatting ---------------------------------------------------------------------------

QString dateTimeFormat(const QString& format, const std::optional<QDateTime>& dateTime,
                       const QString& locale) {
    // An absent or invalid date gives empty text, as do the ICU failures below.
    if (!dateTime || !dateTime->isValid()) {
        return {};
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.toUtf8().constData());
    icu::UnicodeString pattern = toIcu(format);
    // ICU turns a skeleton such as yMMMd into the locale's best pattern, e.g. MMM d, y for en_US;
    // other text is used as a pattern directly.
    if (isSkeleton(format)) {
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(icuLocale, status));
        if (U_FAILURE(status)) {
            return {};
        }
        pattern = generator->getBestPattern(pattern, status);
    }
    icu::SimpleDateFormat formatter(pattern, icuLocale, status);
    if (U_FAILURE(status)) {
        return {};
    }
    // The date is shown as it is given: in its own offset from UTC.
    formatter.adoptTimeZone(
        new icu::SimpleTimeZone(dateTime->offsetFromUtc() * 1000, icu::UnicodeString("ff")));
    icu::UnicodeString out;
    // ICU's UDate counts milliseconds since the epoch as a double, the same count that QDateTime
    // gives.
    formatter.format(static_cast<UDate>(dateTime->toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

QString formatNumber(double value, const std::optional<QString>& currency) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale enUs("en_US");
    std::unique_ptr<icu::DecimalFormatSymbols> symbols(new icu::DecimalFormatSymbols(enUs, status));
    // With a currency, two decimals are fixed; without one, up to three are shown and trailing
    // zeros are dropped. So 1234.5678 gives 1,234.568 and 1234.5 gives 1,234.5, while with $ the
    // value 1234.5 gives $1,234.50.
    const icu::UnicodeString pattern =
        currency ? icu::UnicodeString("#,##0.00") : icu::UnicodeString("#,##0.###");
    // DecimalFormat adopts the symbols object, so the unique_ptr gives it up here.
    icu::DecimalFormat formatter(pattern, symbols.release(), status);
    QString text;
    if (U_SUCCESS(status)) {
        // Halves round away from zero: with a currency, 0.125 gives 0.13 where ICU's default
        // half-even would give 0.12.
        formatter.setRoundingMode(icu::DecimalFormat::kRoundHalfUp);
        icu::UnicodeString out;
        formatter.format(value, out);
        text = fromIcu(out);
    }
    if (currency) {
        text = *currency + text;
    }
    if (text.isEmpty()) {
        // Reached when ICU failed and no currency was given: the plain QString::number form is
        // returned.
        return QString::number(value);
    }
    return text;
}

QDateTime getCurrentTimestamp() {
    return QDateTime::currentDateTime();
}

// ---- Links --------------------------------------------------------------------------------

QCoro::Task<bool> openURL(QString url) {
    // StrictMode rejects malformed text instead of repairing it, and an invalid address throws
    // rather than returning false.
    const QUrl uri(url, QUrl::StrictMode);
    if (!uri.isValid()) {
        throw std::invalid_argument("Invalid URL: " + url.toStdString() + " (" +
                                    uri.errorString().toStdString() + ")");
    }
    // Lower-casing makes the scheme check case-insensitive.
    const QString scheme = uri.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        // Only web addresses go to the browser; anything else is declined like a platform that
        // cannot open it.
        solvane::logLine(QStringLiteral("launchURL: declined an address with the scheme \"") + scheme +
                         QStringLiteral("\""));
        co_return false;
    }
    // The plugin gets the fully percent-encoded form; the error texts below use the default
    // display form.
    const solvane::engine::MethodReply reply =
        co_await solvane::plugins::UrlLauncherClient::launch(uri.toString(QUrl::FullyEncoded).toStdString());
    using Kind = solvane::engine::MethodReply::Kind;
    // A plugin error or a missing launcher throws; only a normal reply yields true or false.
    if (reply.kind == Kind::Error) {
        throw std::runtime_error("Could not launch " + uri.toString().toStdString() + ": " + reply.code +
                                 ": " + reply.message);
    }
    if (reply.kind == Kind::NotImplemented) {
        throw std::runtime_error("Could not launch " + uri.toString().toStdString() +
                                 ": no URL launcher is registered");
    }
    // The plugin answers whether the page was opened; anything but true is not an opened page.
    const bool* opened = reply.result.getIf<bool>();
    const bool wasOpened = opened != nullptr && *opened;
    co_return wasOpened;
}

QCoro::Task<> launchURL(QString url) {
    // The opened flag is discarded, but any exception from openURL still reaches the caller.
    co_await openURL(std::move(url));
}

// ---- JSON ---------------------------------------------------------------------------------

namespace ff_detail {

// Accepts $ followed by .name, .*, [*], quoted-name and [n] steps; e.g. $.items[0]['a b'] gives
// Name items, Index 0, Name a b. Anything else throws invalid_argument quoting the whole path.
std::vector<PathStep> parseJsonPath(const QString& pathText) {
    const std::string path = pathText.toStdString();
    auto fail = [&](const std::string& why) {
        throw std::invalid_argument("Invalid JSONPath \"" + path + "\": " + why);
    };
    if (path.empty() || path[0] != '$') {
        fail("it must begin with $");
    }
    std::vector<PathStep> steps;
    size_t i = 1;
    // Bytes of 0x80 and above count as name characters, so UTF-8 encoded non-ASCII names pass byte
    // by byte.
    auto isNameStart = [](unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; };
    auto isNameChar = [](unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; };
    while (i < path.size()) {
        const char c = path[i];
        if (c == '.') {
            ++i;
            if (i < path.size() && path[i] == '*') {
                steps.push_back({PathStep::Wildcard, {}, 0});
                ++i;
                continue;
            }
            if (i >= path.size() || !isNameStart(static_cast<unsigned char>(path[i]))) {
                fail("a member name must follow '.'");
            }
            const size_t start = i;
            while (i < path.size() && isNameChar(static_cast<unsigned char>(path[i]))) {
                ++i;
            }
            steps.push_back({PathStep::Name, path.substr(start, i - start), 0});
        } else if (c == '[') {
            ++i;
            if (i >= path.size()) {
                fail("unclosed '['");
            }
            if (path[i] == '*') {
                steps.push_back({PathStep::Wildcard, {}, 0});
                ++i;
            } else if (path[i] == '\'' || path[i] == '"') {
                const char quote = path[i++];
                std::string name;
                while (i < path.size() && path[i] != quote) {
                    // A backslash keeps the next character literally, so an escaped quote does not
                    // end the name.
                    if (path[i] == '\\' && i + 1 < path.size()) {
                        ++i;
                    }
                    name += path[i++];
                }
                if (i >= path.size()) {
                    fail("unclosed quote");
                }
                ++i;
                steps.push_back({PathStep::Name, name, 0});
            } else {
                const size_t start = i;
                // A leading minus is accepted, so [-1] gives index -1.
                if (path[i] == '-') {
                    ++i;
                }
                while (i < path.size() && std::isdigit(static_cast<unsigned char>(path[i]))) {
                    ++i;
                }
                const std::string number = path.substr(start, i - start);
                // Up to 18 characters, sign included, always fit in a long long, so stoll cannot
                // overflow; an empty text or a lone minus has no digits.
                if (number.empty() || number == "-" || number.size() > 18) {
                    fail("expected an index, '*' or a quoted name");
                }
                steps.push_back({PathStep::Index, {}, std::stoll(number)});
            }
            // Every bracket form must close right after its content, so [0 ] or ['a'x] fail here.
            if (i >= path.size() || path[i] != ']') {
                fail("expected ']'");
            }
            ++i;
        } else {
            fail(std::string("unexpected '") + c + "'");
        }
    }
    return steps;
}

} // namespace ff_detail

// ---- Values -------------------------------------------------------------------------------

QVariant valueOrDefault(const QVariant& value, const QVariant& defaultValue) {
    // Invalid, null and empty-string values all count as missing, while zero or false are kept.
    if (!value.isValid() || value.isNull()) {
        return defaultValue;
    }
    if (value.typeId() == QMetaType::QString && value.toString().isEmpty()) {
        return defaultValue;
    }
    return value;
}

nlohmann::ordered_json withoutNulls(const nlohmann::ordered_json& map) {
    // A non-object input gives an empty object; the ordered type keeps the surviving members in
    // their original order.
    nlohmann::ordered_json result = nlohmann::ordered_json::object();
    if (!map.is_object()) {
        return result;
    }
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!it.value().is_null()) {
            result[it.key()] = it.value();
        }
    }
    return result;
}

QVariantMap withoutNulls(const QVariantMap& map) {
    QVariantMap result;
    for (auto it = map.begin(); it != map.end(); ++it) {
        // An invalid QVariant is dropped as well as a null one.
        if (it.value().isValid() && !it.value().isNull()) {
            result.insert(it.key(), it.value());
        }
    }
    return result;
}
