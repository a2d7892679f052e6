/*
 * Reads the parameters of one navigation. Path, query and extra-map entries are merged, and texts
 * are converted through serializeParam/deserializeParam. FFParameters runs the asynchronous
 * loaders of text parameters, and getParam then returns loaded values in preference to raw ones.
 * Conversion failures are logged and turned into none rather than thrown.
 */
#include "flutter_flow/nav/route_parameters.h"

#include "flutter_flow/guard.h"
#include "flutter_flow/solvane_log.h"

#include <stdexcept>

QVariantMap transitionExtra(const TransitionInfo& info) {
    return QVariantMap{{kTransitionInfoKey, QVariant::fromValue(info)}};
}

QVariantMap extraMap(const FFRouterState& state) {
    // Only a QVariantMap counts; any other extra, such as a single object, yields no parameters.
    if (state.extra.typeId() == QMetaType::QVariantMap) {
        return state.extra.toMap();
    }
    return {};
}

QVariantMap allParams(const FFRouterState& state) {
    QVariantMap all;
    for (auto it = state.pathParameters.cbegin(); it != state.pathParameters.cend(); ++it) {
        all.insert(it.key(), it.value());
    }
    // Insert overwrites, so with path id=1 and query id=2 the result holds id=2.
    for (auto it = state.queryParameters.cbegin(); it != state.queryParameters.cend(); ++it) {
        all.insert(it.key(), it.value());
    }
    const QVariantMap extra = extraMap(state);
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
        all.insert(it.key(), it.value());
    }
    return all;
}

TransitionInfo transitionInfo(const FFRouterState& state) {
    const QVariant value = extraMap(state).value(kTransitionInfoKey);
    // The exact metatype check keeps a stored value of a different but convertible type from being
    // taken as a TransitionInfo.
    if (value.canConvert<TransitionInfo>() && value.metaType() == QMetaType::fromType<TransitionInfo>()) {
        return value.value<TransitionInfo>();
    }
    return TransitionInfo::appDefault();
}

std::optional<QString> serializeParam(const QVariant& value) {
    try {
        if (!value.isValid() || value.isNull()) {
            return std::nullopt;
        }
        if (value.typeId() == QMetaType::QString) {
            return value.toString();
        }
        // Thrown and caught locally so the non-text case goes through the same log line as any
        // other failure.
        throw std::invalid_argument(std::string("a value of type ") + value.typeName() +
                                    " cannot be a route parameter");
    } catch (...) {
        solvane::logLine(QStringLiteral("Error serializing parameter: ") + solvane::currentExceptionText());
        return std::nullopt;
    }
}

QVariant deserializeParam(const std::optional<QString>& text, ParamType kind) {
    try {
        if (!text.has_value()) {
            return {};
        }
        switch (kind) {
        case ParamType::String:
            return *text;
        }
        // Reached only for a ParamType value outside the enumerators handled above.
        throw std::invalid_argument("unknown parameter kind");
    } catch (...) {
        solvane::logLine(QStringLiteral("Error deserializing parameter: ") + solvane::currentExceptionText());
        return {};
    }
}

// Keys whose value is none are dropped, so {a: "x", b: none} gives {a: "x"}.
QMap<QString, QString> withoutNulls(const QMap<QString, std::optional<QString>>& params) {
    QMap<QString, QString> result;
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        if (it.value().has_value()) {
            result.insert(it.key(), *it.value());
        }
    }
    return result;
}

FFParameters::FFParameters(FFRouterState state, FFAsyncParams asyncParams)
    : state_(std::move(state))
    , asyncParams_(std::move(asyncParams)) {}

bool FFParameters::hasFutures() const {
    const QVariantMap all = allParams(state_);
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        // Only text values with a registered loader count; extra-map values that are already
        // objects need no loading.
        if (asyncParams_.contains(it.key()) && it.value().typeId() == QMetaType::QString) {
            return true;
        }
    }
    return false;
}

QCoro::Task<bool> FFParameters::completeFutures() {
    const QVariantMap all = allParams(state_);
    bool allLoaded = true;
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        if (!asyncParams_.contains(it.key()) || it.value().typeId() != QMetaType::QString) {
            continue;
        }
        const QString name = it.key();
        const FFAsyncParam loader = asyncParams_.value(name);
        QVariant value;
        bool failed = false;
        try {
            // Loaders run one after another. A throw, an invalid result or a null result marks the
            // set incomplete, but the remaining loaders still run.
            value = co_await loader(it.value().toString());
        } catch (...) {
            failed = true;
        }
        if (failed || !value.isValid() || value.isNull()) {
            allLoaded = false;
        } else {
            futureParamValues_.insert(name, value);
        }
    }
    co_return allLoaded;
}

QVariant FFParameters::getParam(const QString& name, ParamType kind) const {
    // Loaded values take precedence, so a loaded parameter hides its text form.
    if (futureParamValues_.contains(name)) {
        return futureParamValues_.value(name);
    }
    const QVariantMap all = allParams(state_);
    if (!all.contains(name)) {
        return {};
    }
    const QVariant value = all.value(name);
    if (value.typeId() == QMetaType::QString) {
        return deserializeParam(value.toString(), kind);
    }
    return value;
}
