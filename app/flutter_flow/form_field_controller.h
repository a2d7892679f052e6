#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <utility>

// The signal part of FormFieldController (templates cannot carry signals).
class FormFieldControllerBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QMetaObject::Connection addListener(std::function<void()> listener) {
        return connect(this, &FormFieldControllerBase::changed, this, std::move(listener));
    }
    void removeListener(const QMetaObject::Connection& connection) { disconnect(connection); }

signals:
    void changed();
};

// The current value of a form field (a T or none). Setting a different value notifies.
template <typename T> class FormFieldController : public FormFieldControllerBase {
public:
    explicit FormFieldController(std::optional<T> initialValue, QObject* parent = nullptr)
        : FormFieldControllerBase(parent)
        , value_(std::move(initialValue)) {}

    const std::optional<T>& value() const { return value_; }
    void setValue(std::optional<T> value) {
        if (value == value_) {
            return;
        }
        value_ = std::move(value);
        emit changed();
    }

private:
    std::optional<T> value_;
};
