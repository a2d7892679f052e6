#pragma once
// What one navigation carries: its location, path and query parameters and extra value, and
// the conversion of route parameters between values and the texts of a location.

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

// The kinds a route parameter is read as. Every parameter of the application is a text.
enum class ParamType { String };

enum class PageTransitionType { fade };

// How a page enters. A navigation asks for one under kTransitionInfoKey in its extra map.
struct TransitionInfo {
    bool hasTransition = false;
    PageTransitionType transitionType = PageTransitionType::fade;
    std::chrono::milliseconds duration{300};

    static TransitionInfo appDefault() {
        return {false, PageTransitionType::fade, std::chrono::milliseconds(300)};
    }
    bool operator==(const TransitionInfo&) const = default;
};
Q_DECLARE_METATYPE(TransitionInfo)

inline const QString kTransitionInfoKey = QStringLiteral("__transition_info__");

// The extra map that asks for a transition.
QVariantMap transitionExtra(const TransitionInfo& info);

// One navigation as the router resolved it.
struct FFRouterState {
    QString location; // path and query as navigated to
    QString name;     // the matched route's name (empty when none matched)
    QString path;     // the matched route's path pattern
    QMap<QString, QString> pathParameters;
    QMap<QString, QString> queryParameters;
    QVariant extra;
    QString pageKey; // unique per page of the stack
};

// The extra value when it is a map of texts to values, else an empty map.
QVariantMap extraMap(const FFRouterState& state);
// Path parameters, then query parameters, then the extra map; later ones win.
QVariantMap allParams(const FFRouterState& state);
// The TransitionInfo under kTransitionInfoKey of the extra map, else TransitionInfo::appDefault().
TransitionInfo transitionInfo(const FFRouterState& state);

// A value as the text of a location: a text is itself, none stays none; anything else cannot
// be put into a location and logs "Error serializing parameter: <error>" and gives none.
std::optional<QString> serializeParam(const QVariant& value);
// A location text read as the kind; none stays none; a failure logs "Error deserializing
// parameter: <error>" and gives none (an invalid QVariant).
QVariant deserializeParam(const std::optional<QString>& text, ParamType kind);

// The entries that have a value, as the query parameters of a navigation.
QMap<QString, QString> withoutNulls(const QMap<QString, std::optional<QString>>& params);

// A loader that turns a parameter's text into its value (none or an error: not loaded).
using FFAsyncParam = std::function<QCoro::Task<QVariant>(QString)>;
using FFAsyncParams = QMap<QString, FFAsyncParam>;

// The parameters of one navigation.
class FFParameters {
public:
    explicit FFParameters(FFRouterState state, FFAsyncParams asyncParams = {});

    const FFRouterState& state() const { return state_; }
    const QVariantMap& futureParamValues() const { return futureParamValues_; }

    // A parameter that arrived as text and still has to go through its loader.
    bool hasFutures() const;
    // Runs the loaders of such parameters; true when every one gave a value.
    QCoro::Task<bool> completeFutures();

    // The loaded value, else the parameter converted to the kind (texts) or as it is (other
    // values of the extra map); an invalid QVariant when absent.
    QVariant getParam(const QString& name, ParamType kind) const;

private:
    FFRouterState state_;
    FFAsyncParams asyncParams_;
    QVariantMap futureParamValues_;
};
