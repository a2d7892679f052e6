#pragma once

#include "app_state.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class SqliteRow;

// The engine-wide send counter: 0 at start, raised by one for every send that has models,
// never reset. Only the newest send may patch the answer windows.
inline int sendSequence = 0;

// One stored question and answer of a chat.
struct HistoryExchange {
    QString q;                // the question, trimmed
    std::optional<QString> a; // the answer without its stamp line (the engine's history only)
    QString full;             // the answer as stored, stamp line included
    QString type;             // "text", "image", "audio" or "error"
    QString media;            // path of its picture or audio file, or ""

    // The string-keyed form: q, a (when carried), full, type, media.
    QVariantMap toMap() const;
};

// An exchange from a getResponsesByChat row; none when model, prompt or answer is empty.
std::optional<HistoryExchange> historyExchangeFromRow(const SqliteRow& row, bool withAnswer);
// Rows oldest first become exchanges grouped by provider prefix, providers in order of their
// first row, exchanges oldest first.
QList<QPair<QString, QList<HistoryExchange>>> groupExchangesByProvider(const std::vector<SqliteRow>& rows,
                                                                       bool withAnswer);

// The three aligned window lists of a provider, newest first.
struct WindowLists {
    QStringList exchanges;
    QStringList exchangeMedia;
    QStringList exchangeTypes;
};
WindowLists windowListsFor(const QList<HistoryExchange>& oldestFirst);
// "" without exchanges; else "\n\n" + each "---\n\n**q**\n\nfull" newest first, joined by "\n\n".
QString transcriptOf(const QList<HistoryExchange>& oldestFirst);

// The provider prefix of a model id: the text before its first "/", lower case.
QString platformOf(const QString& modelId);
bool wantsImageOutput(const QString& modelId);
bool isMusicModel(const QString& modelId);
bool wantsAudioOutput(const QString& modelId);
// "image", "audio" and "error" as they are; everything else (none included) "text".
QString cleanType(const QVariant& value);

// The catalogue's display name of a model id, else the id itself.
QString friendlyName(const QString& modelId);
QString friendlyName(const QString& modelId, const std::vector<nlohmann::json>& catalogue);

// "name - time - ZDR ✓|✗" and " - provider" when the provider is not blank.
QString messageStamp(const QString& name, const QString& time, const QString& privacyStatus,
                     const QString& provider = QString());

// The width of each answer window for n windows on a screen of the given width.
double windowWidthFor(int n, double screenWidth);
