#pragma once
// The Ed25519 check of a downloaded update against the build's update-signature key.

#include <QByteArray>
#include <QString>

namespace solvane::plugins::updater {

// Empty when the file at `path` carries a valid detached Ed25519 signature (`signatureBase64`,
// 64 bytes) under `publicKeyBase64` (32 bytes); else why not. A key or signature that is not
// exactly Base64 of the right size is a failure, never skipped.
QString checkUpdateSignature(const QString& path, const QByteArray& signatureBase64,
                             const QByteArray& publicKeyBase64);

} // namespace solvane::plugins::updater
