/*
 * Verifies a downloaded file against a detached Ed25519 signature using libsodium. The key and the
 * signature are Base64-decoded strictly and must have libsodium's exact sizes. The file is
 * memory-mapped and checked in one call. The function returns an empty string on success and a
 * reason otherwise.
 */
#include "plugins/auto_updater/update_signature.h"

#include <QFile>

#include <sodium.h>

#include <optional>

namespace solvane::plugins::updater {

namespace {

// Only whitespace at the ends is trimmed. Any decoding error or wrong length yields nothing; for
// example, a key that decodes to 31 bytes is rejected.
std::optional<QByteArray> strictBase64(const QByteArray& text, qsizetype size) {
    const auto decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size) {
        return std::nullopt;
    }
    return decoded.decoded;
}

} // namespace

QString checkUpdateSignature(const QString& path, const QByteArray& signatureBase64,
                             const QByteArray& publicKeyBase64) {
    // sodium_init returns a negative value only on failure; repeated calls in one process return
    // 1.
    if (sodium_init() < 0) {
        return QStringLiteral("the signature library cannot start");
    }
    // The key is checked before the signature, so a broken build key is reported as such even for
    // an unsigned update.
    const auto key = strictBase64(publicKeyBase64, crypto_sign_PUBLICKEYBYTES);
    if (!key) {
        return QStringLiteral("the update key of this build is not usable");
    }
    if (signatureBase64.trimmed().isEmpty()) {
        return QStringLiteral("the update is not signed");
    }
    const auto signature = strictBase64(signatureBase64, crypto_sign_BYTES);
    if (!signature) {
        return QStringLiteral("the update's signature is unreadable");
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("the downloaded update cannot be read: ") + file.errorString();
    }
    // Ed25519 signs the whole file; mapping it avoids a second copy of a large installer.
    const qint64 size = file.size();
    // An empty file is not mapped, and verification then gets a pointer to the static byte below
    // with length 0.
    const uchar* data = size > 0 ? file.map(0, size) : nullptr;
    if (size > 0 && !data) {
        return QStringLiteral("the downloaded update cannot be read: ") + file.errorString();
    }
    static const unsigned char empty = 0;
    const int verdict = crypto_sign_verify_detached(
        reinterpret_cast<const unsigned char*>(signature->constData()), data ? data : &empty,
        static_cast<unsigned long long>(size), reinterpret_cast<const unsigned char*>(key->constData()));
    if (data) {
        file.unmap(const_cast<uchar*>(data));
    }
    // crypto_sign_verify_detached returns 0 only when the signature matches the whole content
    // under the key.
    return verdict == 0 ? QString() : QStringLiteral("the update's signature does not match");
}

} // namespace solvane::plugins::updater
