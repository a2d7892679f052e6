#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

// The attachment paths text split at line feeds, each trimmed, empty ones dropped.
QStringList splitPaths(const QString& attachmentPaths);
// The text after the last "." of the path in lower case; empty without a dot.
QString extOf(const QString& path);
// Extensions whose files are written into the prompt text (and so get masked).
bool isInlinedTextExtension(const QString& ext);
// The file name of a path: the text after its last "/" or "\".
QString fileNameOf(const QString& path);

// The user message content of a send: the prompt itself when nothing is attached, the prompt
// with its text files written in when only text files are attached, otherwise a list of
// content parts (the text part first, then one part per other file in path order).
// Missing files are skipped; a file that exists but cannot be read raises an error.
QCoro::Task<nlohmann::ordered_json> buildUserContent(QString prompt, QString attachmentPaths);
// The same work done on the calling thread.
nlohmann::ordered_json buildUserContentNow(const QString& prompt, const QString& attachmentPaths);
