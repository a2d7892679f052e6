#pragma once
// A reference to an object, for a helper that watches it or works for it (an event filter, a
// follower, a slot of another object), that reads as null as soon as the object stops being
// whole. QPointer turns null only when QObject's own destructor starts: before that the
// subclasses' destructors have run, and QWidget's has deleted the children, each deletion sending
// events (Destroy, FocusOut) through every filter on them, and has signalled destroyed. A helper
// that reached the object through a QPointer there called a scroll area or a text editor whose own
// part was already gone. The dynamic type steps back one class with each destructor, so the
// object is read as a T only while its T part stands.

#include <QObject>
#include <QPointer>

#include <type_traits>

template <typename T> class FFIntact {
    static_assert(std::is_base_of_v<QObject, T>, "FFIntact watches a QObject");

public:
    FFIntact() = default;
    FFIntact(T* object)
        : object_(object) {}
    FFIntact& operator=(T* object) {
        object_ = object;
        return *this;
    }

    // The object while its T part stands; null once it is gone or going.
    T* get() const { return qobject_cast<T*>(object_.data()); }
    explicit operator bool() const { return get() != nullptr; }
    // Whether `other` is this object (a filter's `watched`), whole or not: an address is compared,
    // nothing is called on it.
    bool is(const QObject* other) const { return other && other == object_.data(); }

private:
    QPointer<QObject> object_;
};
