#pragma once
// JSON from outside the program or the local backend (a server's answer, a request body, a
// stream event, a file, a token) is read in time linear in its length and with a bound on how
// deeply arrays and objects nest.
//
// nlohmann's parser itself does not recurse, but printing, comparing, copying and every decoder
// written as a recursive walk do: a few hundred kilobytes of "[[[[" would overflow the stack
// there. Real documents from the services the program talks to nest a dozen levels at most.
//
// nlohmann's own DOM builder adds each member of an object through the object's operator[]:
// for ordered_json (whose objects keep their members in arrival order) that is a search of every
// member before it, so an object of n members costs n²/2 comparisons (80,000 keys, about a
// megabyte, took seconds). The value is built here from nlohmann's event interface (its SAX
// parser, which keeps its own stack and reads each character once): a member is appended, and a
// repeated key is found through a hash of the members once an object has more than a few.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

namespace solvane::json_limits {

// Deepest nesting of arrays and objects accepted from outside. Kept well below the engine
// codec's own limit (256), so a value that was accepted can still cross a channel with its
// envelope around it, and far above what any route of the local backend takes (a Firestore
// document at its own limit of 20 levels of maps is about 64 deep).
inline constexpr int kMaxDepth = 128;

enum class Problem { none, malformed, tooDeep };

template <class Json> struct Parsed {
    Json value; // discarded unless `problem` is none
    Problem problem = Problem::none;
    explicit operator bool() const { return problem == Problem::none; }
};

namespace detail {

template <class Object>
concept KeepsArrivalOrder = requires {
    typename Object::Container;
};

// The members of one object under construction. An object in arrival order (ordered_map, a
// vector of pairs) is appended to; once it has more than a few members its keys are found again
// through a hash set of member positions, which reads the keys where they stand.
template <class Json> class ObjectBuilder {
public:
    using Object = typename Json::object_t;

    explicit ObjectBuilder(Object& object)
        : object_(&object) {}

    // The member `key`, added when it is new (a repeated key keeps its first place and takes
    // the last value, as nlohmann's own parser does).
    Json& member(std::string&& key) {
        if constexpr (KeepsArrivalOrder<Object>) {
            auto& members = static_cast<typename Object::Container&>(*object_);
            if (const auto found = find(key); found != kNone) {
                return members[found].second;
            }
            members.emplace_back(std::move(key), Json());
            if (index_) {
                index_->insert(members.size() - 1);
            } else if (members.size() > kLinearSearch) {
                index_ = std::make_unique<Index>(0, Hash{object_}, Equal{object_});
                for (std::size_t i = 0; i < members.size(); ++i) {
                    index_->insert(i);
                }
            }
            return members.back().second;
        } else {
            return (*object_)[std::move(key)];
        }
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    static constexpr std::size_t kLinearSearch = 8;

    static std::string_view keyAt(const Object* object, std::size_t position) {
        return static_cast<const typename Object::Container&>(*object)[position].first;
    }
    struct Hash {
        using is_transparent = void;
        const Object* object;
        std::size_t operator()(std::size_t position) const {
            return std::hash<std::string_view>{}(keyAt(object, position));
        }
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    struct Equal {
        using is_transparent = void;
        const Object* object;
        bool operator()(std::size_t a, std::size_t b) const { return a == b; }
        bool operator()(std::size_t a, std::string_view b) const { return keyAt(object, a) == b; }
        bool operator()(std::string_view a, std::size_t b) const { return a == keyAt(object, b); }
    };
    using Index = std::unordered_set<std::size_t, Hash, Equal>;

    std::size_t find(std::string_view key) const {
        if (index_) {
            const auto it = index_->find(key);
            return it == index_->end() ? kNone : *it;
        }
        const std::size_t size = object_->size();
        for (std::size_t i = 0; i < size; ++i) {
            if (keyAt(object_, i) == key) {
                return i;
            }
        }
        return kNone;
    }

    Object* object_;
    std::unique_ptr<Index> index_;
};

// nlohmann's event interface, building the value. A container is filled while it is the
// innermost open one, so the place of each open container stays where it is until it closes.
template <class Json> class Builder : public nlohmann::json_sax<Json> {
public:
    using Base = nlohmann::json_sax<Json>;
    using typename Base::binary_t;
    using typename Base::number_float_t;
    using typename Base::number_integer_t;
    using typename Base::number_unsigned_t;
    using typename Base::string_t;

    explicit Builder(int maxDepth)
        : maxDepth_(maxDepth) {}

    Json root;
    bool tooDeep = false;

    bool null() override { return add(Json(nullptr)); }
    bool boolean(bool value) override { return add(Json(value)); }
    bool number_integer(number_integer_t value) override { return add(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return add(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return add(Json(value)); }
    bool string(string_t& value) override { return add(Json(std::move(value))); }
    bool binary(binary_t& value) override { return add(Json::binary(std::move(value))); }

    bool start_object(std::size_t) override {
        if (!open()) {
            return false;
        }
        Json& object = place(Json(Json::value_t::object));
        frames_.push_back(Frame{
            &object,
            {},
            std::make_unique<ObjectBuilder<Json>>(object.template get_ref<typename Json::object_t&>())});
        return true;
    }
    bool key(string_t& name) override {
        frames_.back().key = std::move(name);
        return true;
    }
    bool end_object() override {
        frames_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        if (!open()) {
            return false;
        }
        Json& array = place(Json(Json::value_t::array));
        frames_.push_back(Frame{&array, {}, nullptr});
        return true;
    }
    bool end_array() override {
        frames_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    struct Frame {
        Json* container;
        string_t key;                                 // the member being read (objects)
        std::unique_ptr<ObjectBuilder<Json>> members; // null for arrays
    };

    // One more container inside the open ones, within the bound.
    bool open() {
        if (static_cast<int>(frames_.size()) >= maxDepth_) {
            tooDeep = true;
            return false;
        }
        return true;
    }
    // Where the next value goes: the root, the next item of an array, or the member of an
    // object whose key was just read.
    Json& place(Json&& value) {
        if (frames_.empty()) {
            root = std::move(value);
            return root;
        }
        Frame& frame = frames_.back();
        if (!frame.members) {
            auto& items = frame.container->template get_ref<typename Json::array_t&>();
            items.push_back(std::move(value));
            return items.back();
        }
        Json& member = frame.members->member(std::move(frame.key));
        member = std::move(value);
        return member;
    }
    bool add(Json&& value) {
        place(std::move(value));
        return true;
    }

    int maxDepth_;
    std::vector<Frame> frames_;
};

} // namespace detail

// Reads `text` as one JSON value, in time linear in its length. The value is discarded, and
// `problem` says why, when the text is not JSON or nests deeper than maxDepth.
template <typename Json = nlohmann::json> Parsed<Json> read(std::string_view text, int maxDepth = kMaxDepth) {
    Parsed<Json> result;
    detail::Builder<Json> builder(maxDepth);
    bool complete = false;
    try {
        complete = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json,
                                   /*strict=*/true, /*ignore_comments=*/false);
    } catch (const nlohmann::detail::exception&) {
        complete = false;
    }
    if (!complete) {
        result.value = Json(Json::value_t::discarded);
        result.problem = builder.tooDeep ? Problem::tooDeep : Problem::malformed;
        return result;
    }
    result.value = std::move(builder.root);
    return result;
}

// Parses text without exceptions. The result is discarded (is_discarded()) when the text is
// not JSON or nests deeper than maxDepth; `wasTooDeep`, when given, tells the two apart.
template <typename Json = nlohmann::json>
Json parse(std::string_view text, bool* wasTooDeep = nullptr, int maxDepth = kMaxDepth) {
    Parsed<Json> parsed = read<Json>(text, maxDepth);
    if (wasTooDeep != nullptr) {
        *wasTooDeep = parsed.problem == Problem::tooDeep;
    }
    return std::move(parsed.value);
}

} // namespace solvane::json_limits
