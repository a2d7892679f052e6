/*
 * Keeps one process-wide pointer to the notice sink and the two entry points, showNotice and
 * showLoadingNotice, which pass every text through redactSecrets before the sink's display().
 * NoticeColors holds optional colour functions of the theme; resolved() applies them to the
 * current theme, falling back to its secondary colour for the background and its primary text
 * colour for the foreground. Redaction is a fixed, ordered list of regular expressions, each
 * replacing what it matches with "[hidden]".
 */
#include "auth/notice_sink.h"

#include "flutter_flow/flutter_flow_theme.h"

#include <QRegularExpression>

namespace solvane {

namespace {

NoticeSink*& current() {
    // Not owned; setting nullptr turns notices off, since callers check for a sink first.
    static NoticeSink* sink = nullptr;
    return sink;
}

const QString kHidden = QStringLiteral("[hidden]");

struct Redaction {
    QRegularExpression pattern;
    QString replacement;
};

const std::vector<Redaction>& redactions() {
    // Token characters: base64url, plus the dots, slashes and '=' that opaque tokens carry.
    static const std::vector<Redaction> list = [] {
        const auto re = [](const char* p) {
            return QRegularExpression(QString::fromLatin1(p), QRegularExpression::CaseInsensitiveOption);
        };
        // These guards keep a match from starting or ending inside a longer run of token
        // characters.
        const QString before = QStringLiteral("(?<![A-Za-z0-9_-])");
        const QString after = QStringLiteral("(?![A-Za-z0-9_-])");
        std::vector<Redaction> r;
        // Keeps the word in its original case: "Bearer abc.def" becomes "Bearer [hidden]".
        r.push_back({re("\\b(bearer)\\s+[A-Za-z0-9._~+/=-]+"), QStringLiteral("\\1 ") + kHidden});
        // Keeps the parameter name and '=': "?key=XYZ&x=1" becomes "?key=[hidden]&x=1", and the
        // following parameter survives.
        r.push_back(
            {re("([?&](?:key|api_key|apikey|token|access_token|id_token|refresh_token|auth)=)[^&\\s#]+"),
             QStringLiteral("\\1") + kHidden});
        r.push_back({QRegularExpression(before + QStringLiteral("sk-[A-Za-z0-9_-]{8,}")), kHidden});
        r.push_back({QRegularExpression(before + QStringLiteral("AIza[A-Za-z0-9_-]{20,}")), kHidden});
        // JWTs and other dotted tokens: three long base64url parts.
        r.push_back({QRegularExpression(
                         before + QStringLiteral("eyJ[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+(?:\\.[A-Za-z0-9_-]*)?")),
                     kHidden});
        r.push_back(
            {QRegularExpression(
                 before + QStringLiteral("[A-Za-z0-9_-]{16,}\\.[A-Za-z0-9_-]{16,}\\.[A-Za-z0-9_-]{16,}") +
                 after),
             kHidden});
        // Any long run of letters and digits mixed: opaque keys and tokens without a prefix.
        r.push_back({QRegularExpression(before +
                                        QStringLiteral("(?=[A-Za-z0-9_-]*[0-9])(?=[A-Za-z0-9_-]*[A-Za-z])"
                                                       "[A-Za-z0-9_-]{32,}") +
                                        after),
                     kHidden});
        // Applied in this order, and each pattern sees the previous results; "[hidden]" contains
        // brackets, so later patterns never match inside it.
        return r;
    }();
    return list;
}

} // namespace

NoticeColors NoticeColors::error() {
    return NoticeColors{[](const FlutterFlowTheme& theme) { return theme.error(); }, {}};
}

NoticeColors NoticeColors::fixed(const QColor& background, const QColor& foreground) {
    NoticeColors colors;
    // An invalid colour leaves that side unset, so resolved() uses the theme default for it.
    if (background.isValid()) {
        colors.background = [background](const FlutterFlowTheme&) { return background; };
    }
    if (foreground.isValid()) {
        colors.foreground = [foreground](const FlutterFlowTheme&) { return foreground; };
    }
    return colors;
}

NoticeColors::Resolved NoticeColors::resolved() const {
    const auto theme = FlutterFlowTheme::of();
    // Example: error() sets only the background, so its foreground falls back to primaryText().
    return Resolved{background ? background(*theme) : theme->secondary(),
                    foreground ? foreground(*theme) : theme->primaryText()};
}

void NoticeSink::showNotice(const QString& text, std::chrono::milliseconds duration,
                            const NoticeColors& colors) {
    display(Notice{redactSecrets(text), duration, false, QColor(), colors});
}

void NoticeSink::showLoadingNotice(const QString& text, std::chrono::milliseconds duration,
                                   const QColor& spinnerColor, const NoticeColors& colors) {
    display(Notice{redactSecrets(text), duration, true, spinnerColor, colors});
}

void setNoticeSink(NoticeSink* sink) {
    current() = sink;
}
NoticeSink* noticeSink() {
    return current();
}

QString redactSecrets(const QString& text) {
    QString out = text;
    for (const Redaction& r : redactions()) {
        out.replace(r.pattern, r.replacement);
    }
    return out;
}

} // namespace solvane
