/*
 * Turns successive snapshots of the workspace windows into screen-reader announcements. update
 * compares each window's status with the one kept from the previous call and records every model
 * that stopped thinking, as answered or failed. It also keeps the set of windows in the current
 * send and how many of them are done. take turns what was recorded into one sentence in the
 * current language and empties the lists, so update must run before take for anything to be said.
 */
#include "pages/multi_prompt_workspace/answer_arrivals.h"

#include "flutter_flow/internationalization.h"

namespace {

// The only status treated as waiting; any other status, including an empty one, counts as
// finished.
const QString kThinking = QStringLiteral("thinking");

// Uses the trimmed "name" when it has text, else the raw "model" value; a name of only spaces
// falls back to the model key.
QString windowName(const WorkspaceWindow& window) {
    const QString name = window.value(QStringLiteral("name")).toString().trimmed();
    return name.isEmpty() ? window.value(QStringLiteral("model")).toString() : name;
}

} // namespace

bool AnswerArrivals::update(const QList<WorkspaceWindow>& windows) {
    // A window that starts thinking once the last send's answers are all in starts a new send.
    bool sendOver = true;
    // Judged on the previous snapshot's statuses before this one is read; an empty send_ gives
    // true, so the first thinking window ever seen starts a send.
    for (const QString& key : std::as_const(send_)) {
        sendOver = sendOver && statuses_.value(key) != kThinking;
    }
    // Windows are keyed by their "model" value; two windows with the same model share one entry,
    // and the later one in the list wins.
    QHash<QString, QString> now;
    bool arrived = false;
    for (const WorkspaceWindow& window : windows) {
        const QString key = window.value(QStringLiteral("model")).toString();
        const QString status = window.value(QStringLiteral("status")).toString();
        now.insert(key, status);
        if (status == kThinking) {
            // The first thinking window after a finished send clears the old set, and sendOver
            // turns false so later thinking windows in this snapshot join it instead of clearing
            // it again. Example: send_ {a, b} both answered, snapshot has a and c thinking: send_
            // becomes {a}, then {a, c}.
            if (sendOver) {
                send_.clear();
                sendOver = false;
            }
            send_.insert(key);
        }
        // Only a change from thinking at the last update to any other status counts, so a window
        // first seen already answered has no previous status and says nothing. It fails when
        // either its status or its responseType is "error".
        if (statuses_.value(key) == kThinking && status != kThinking) {
            const bool error =
                status == QLatin1String("error") ||
                window.value(QStringLiteral("responseType")).toString() == QLatin1String("error");
            (error ? failed_ : answered_) << windowName(window);
            arrived = true;
        }
    }
    // Windows that left the strip (a new session, another chat) are no longer waited for.
    for (auto it = send_.begin(); it != send_.end();) {
        // erase returns the next element, so the loop goes on without skipping or reusing a
        // removed iterator.
        it = now.contains(*it) ? std::next(it) : send_.erase(it);
    }
    statuses_ = std::move(now);
    // Counted after pruning, against the new statuses. Example: send_ {a, b, c} with a and b no
    // longer thinking gives total_ 3 and done_ 2.
    total_ = int(send_.size());
    done_ = 0;
    for (const QString& key : std::as_const(send_)) {
        done_ += statuses_.value(key) != kThinking ? 1 : 0;
    }
    return arrived;
}

QString AnswerArrivals::take() {
    // With nothing gathered, nothing is said, and the counts stay for the next call.
    if (answered_.isEmpty() && failed_.isEmpty()) {
        return QString();
    }
    // The language is read when the text is made, not when the answers arrived.
    const bool arabic = FFLocalizations::currentLocale().languageCode == QLatin1String("ar");
    QStringList parts;
    if (arabic) {
        const QString comma = QStringLiteral("، ");
        // One answered model gets the singular sentence; several are joined with the language's
        // comma into one.
        if (answered_.size() == 1) {
            parts << QStringLiteral("وصلت إجابة %1.").arg(answered_.first());
        } else if (!answered_.isEmpty()) {
            parts << QStringLiteral("وصلت إجابات %1.").arg(answered_.join(comma));
        }
        if (!failed_.isEmpty()) {
            parts << QStringLiteral("تعذّرت إجابة %1.").arg(failed_.join(comma));
        }
        // The progress sentence is added only for a send of more than one window. Example: total_
        // 3, done_ 2 gives "2 of 3 answers are in."; done_ 3 gives "All 3 answers are in."
        if (total_ > 1) {
            parts << (done_ == total_ ? QStringLiteral("وصلت كل الإجابات (%1).").arg(total_)
                                      : QStringLiteral("وصلت %1 من %2 إجابات.").arg(done_).arg(total_));
        }
    } else {
        const QString comma = QStringLiteral(", ");
        if (answered_.size() == 1) {
            parts << QStringLiteral("Answer from %1 arrived.").arg(answered_.first());
        } else if (!answered_.isEmpty()) {
            parts << QStringLiteral("Answers from %1 arrived.").arg(answered_.join(comma));
        }
        if (!failed_.isEmpty()) {
            parts << QStringLiteral("No answer from %1: the request failed.").arg(failed_.join(comma));
        }
        if (total_ > 1) {
            parts << (done_ == total_ ? QStringLiteral("All %1 answers are in.").arg(total_)
                                      : QStringLiteral("%1 of %2 answers are in.").arg(done_).arg(total_));
        }
    }
    // Emptied so each arrival is named once; done_ and total_ stay until the next update
    // recomputes them.
    answered_.clear();
    failed_.clear();
    return parts.join(QLatin1Char(' '));
}
