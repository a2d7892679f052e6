/*
 * Encodes and decodes EncodableValue trees in the standard message layout, and frames method calls
 * and reply envelopes with it. Writer appends to a byte vector, and Reader walks a buffer with a
 * bounds check before each read. Both measure alignment from the first byte of the message, so
 * padding written by one is skipped by the other. Each public codec function builds a fresh Writer
 * or Reader per message, and the decoders use readWhole so that bytes trailing the last value are
 * an error.
 */
#include "engine/standard_codec.h"

#include <bit>
#include <cstring>
#include <limits>

// Numbers are copied with memcpy in host order, so the build is allowed only where host order
// matches the little-endian wire layout.
static_assert(std::endian::native == std::endian::little, "the wire layout is written in host byte order");

namespace solvane::engine {
namespace {

enum Type : uint8_t {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kDouble = 6,
    kString = 7,
    kBytes = 8,
    kInt32List = 9,
    kInt64List = 10,
    kDoubleList = 11,
    kList = 12,
    kMap = 13,
};

// Deeply nested input would otherwise exhaust the stack of the decoder.
constexpr int kMaxDepth = 256;

class Writer {
public:
    explicit Writer(MessageBytes& out)
        : out_(out) {}

    void byte(uint8_t b) { out_.push_back(b); }
    void raw(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        out_.insert(out_.end(), p, p + size);
    }
    // Pads with zeros to a multiple of alignment counted from the start of out_, which is the
    // start of the message. Example: a double whose type byte is at offset 0 gets seven padding
    // bytes and starts at offset 8.
    void align(size_t alignment) {
        while (out_.size() % alignment != 0) {
            out_.push_back(0);
        }
    }
    // Example: 200 is the single byte 200, 300 is 254 followed by the uint16 300, and 70000 is 255
    // followed by the uint32 70000. Counts beyond the uint32 range throw rather than wrap.
    void size(size_t n) {
        if (n > std::numeric_limits<uint32_t>::max()) {
            throw CodecError("value too large for the message codec");
        }
        if (n < 254) {
            byte(static_cast<uint8_t>(n));
        } else if (n <= 0xffff) {
            byte(254);
            const auto v = static_cast<uint16_t>(n);
            raw(&v, sizeof v);
        } else {
            byte(255);
            const auto v = static_cast<uint32_t>(n);
            raw(&v, sizeof v);
        }
    }
    // The count is written before the padding, so the padding depends on where the count ended.
    // Example: an int32 list of three at offset 0 has its type at 0, count at 1, two padding
    // bytes, and data at 4 through 15.
    template <typename T> void typedList(uint8_t type, const std::vector<T>& list) {
        byte(type);
        size(list.size());
        align(sizeof(T));
        raw(list.data(), list.size() * sizeof(T));
    }

    // Recurses for lists and maps, writing each map entry as its key and then its value, in the
    // map's iteration order.
    void value(const EncodableValue& v) {
        std::visit(
            [this](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    byte(kNull);
                } else if constexpr (std::is_same_v<T, bool>) {
                    byte(x ? kTrue : kFalse);
                } else if constexpr (std::is_same_v<T, int32_t>) {
                    byte(kInt32);
                    raw(&x, sizeof x);
                } else if constexpr (std::is_same_v<T, int64_t>) {
                    byte(kInt64);
                    raw(&x, sizeof x);
                } else if constexpr (std::is_same_v<T, double>) {
                    byte(kDouble);
                    align(8);
                    raw(&x, sizeof x);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    byte(kString);
                    size(x.size());
                    raw(x.data(), x.size());
                } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
                    byte(kBytes);
                    size(x.size());
                    raw(x.data(), x.size());
                } else if constexpr (std::is_same_v<T, std::vector<int32_t>>) {
                    typedList(kInt32List, x);
                } else if constexpr (std::is_same_v<T, std::vector<int64_t>>) {
                    typedList(kInt64List, x);
                } else if constexpr (std::is_same_v<T, std::vector<double>>) {
                    typedList(kDoubleList, x);
                } else if constexpr (std::is_same_v<T, EncodableList>) {
                    byte(kList);
                    size(x.size());
                    for (const auto& item : x) {
                        value(item);
                    }
                } else if constexpr (std::is_same_v<T, EncodableMap>) {
                    byte(kMap);
                    size(x.size());
                    for (const auto& [key, item] : x) {
                        value(key);
                        value(item);
                    }
                }
            },
            v.variant());
    }

private:
    MessageBytes& out_;
};

class Reader {
public:
    Reader(const uint8_t* data, size_t size)
        : data_(data)
        , size_(size) {}

    bool atEnd() const { return pos_ == size_; }
    size_t remaining() const { return size_ - pos_; }

    // Every read goes through this check, so a short or truncated message fails with CodecError
    // instead of reading past the end.
    void need(size_t n) const {
        if (n > remaining()) {
            throw CodecError("message ends too early");
        }
    }
    uint8_t byte() {
        need(1);
        return data_[pos_++];
    }
    void raw(void* out, size_t n) {
        need(n);
        // Skipped for zero bytes, where out may be the null data pointer of an empty vector, which
        // memcpy must not be given.
        if (n != 0) {
            std::memcpy(out, data_ + pos_, n);
        }
        pos_ += n;
    }
    void align(size_t alignment) {
        // Example: at pos 5 with alignment 8 the padding is 3, landing on 8; at pos 8 the outer
        // modulo makes it 0.
        const size_t padding = (alignment - pos_ % alignment) % alignment;
        need(padding);
        pos_ += padding;
    }
    // Inverse of Writer::size; any lead byte other than 254 reaches the uint32 form, and here that
    // can only be 255.
    size_t size() {
        const uint8_t b = byte();
        if (b < 254) {
            return b;
        }
        if (b == 254) {
            uint16_t v = 0;
            raw(&v, sizeof v);
            return v;
        }
        uint32_t v = 0;
        raw(&v, sizeof v);
        return v;
    }
    template <typename T> std::vector<T> typedList() {
        const size_t count = size();
        align(sizeof(T));
        need(count * sizeof(T)); // count < 2^32, so the product cannot overflow size_t
        // Allocated only after need has confirmed the data is present, so a large count in a short
        // message throws instead of allocating.
        std::vector<T> list(count);
        raw(list.data(), count * sizeof(T));
        return list;
    }

    // depth counts the lists and maps enclosing the value, with the top level at 0.
    EncodableValue value(int depth) {
        if (depth > kMaxDepth) {
            throw CodecError("message nested too deeply");
        }
        const uint8_t type = byte();
        switch (type) {
        case kNull:
            return {};
        case kTrue:
            return true;
        case kFalse:
            return false;
        case kInt32: {
            int32_t v = 0;
            raw(&v, sizeof v);
            return v;
        }
        case kInt64: {
            int64_t v = 0;
            raw(&v, sizeof v);
            return v;
        }
        case kDouble: {
            align(8);
            double v = 0;
            raw(&v, sizeof v);
            return v;
        }
        case kString: {
            const size_t n = size();
            need(n);
            // The bytes are taken as they are, and no text encoding is checked.
            std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
            pos_ += n;
            return s;
        }
        case kBytes: {
            const size_t n = size();
            need(n);
            std::vector<uint8_t> bytes(data_ + pos_, data_ + pos_ + n);
            pos_ += n;
            return bytes;
        }
        case kInt32List:
            return typedList<int32_t>();
        case kInt64List:
            return typedList<int64_t>();
        case kDoubleList:
            return typedList<double>();
        case kList: {
            const size_t n = size();
            need(n); // every element takes at least one byte
            EncodableList list;
            // The check above bounds this reservation by the bytes that remain.
            list.reserve(n);
            for (size_t i = 0; i < n; ++i) {
                list.push_back(value(depth + 1));
            }
            return list;
        }
        case kMap: {
            const size_t n = size();
            need(n); // every entry takes at least two bytes; checked again while reading
            EncodableMap map;
            for (size_t i = 0; i < n; ++i) {
                // The key is read into a variable first because the evaluation order of
                // insert_or_assign's arguments is unspecified, and the key must be read before its
                // value. A repeated key keeps the last value.
                EncodableValue key = value(depth + 1);
                map.insert_or_assign(std::move(key), value(depth + 1));
            }
            return map;
        }
        default:
            // This covers type 5 and every type above 13.
            throw CodecError("unknown value type " + std::to_string(type));
        }
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Reads one value and rejects any bytes left after it.
EncodableValue readWhole(Reader& reader) {
    EncodableValue v = reader.value(0);
    if (!reader.atEnd()) {
        throw CodecError("unexpected bytes after the value");
    }
    return v;
}

} // namespace

MessageBytes StandardMessageCodec::encode(const EncodableValue& value) {
    MessageBytes out;
    Writer(out).value(value);
    return out;
}

EncodableValue StandardMessageCodec::decode(const uint8_t* data, size_t size) {
    Reader reader(data, size);
    return readWhole(reader);
}

MessageBytes StandardMethodCodec::encodeMethodCall(const MethodCall& call) {
    MessageBytes out;
    Writer writer(out);
    writer.value(EncodableValue(call.method));
    writer.value(call.arguments);
    return out;
}

MethodCall StandardMethodCodec::decodeMethodCall(const MessageBytes& bytes) {
    Reader reader(bytes.data(), bytes.size());
    // Read with value rather than readWhole because the arguments follow; they are then read with
    // readWhole, so nothing may trail them.
    EncodableValue method = reader.value(0);
    if (!method.is<std::string>()) {
        throw CodecError("method call without a method name");
    }
    MethodCall call{method.as<std::string>(), readWhole(reader)};
    return call;
}

MessageBytes StandardMethodCodec::encodeSuccessEnvelope(const EncodableValue& result) {
    MessageBytes out;
    Writer writer(out);
    // Tag 0 marks success; decodeEnvelope reads this byte first, and the alignment of the value
    // after it counts this byte.
    writer.byte(0);
    writer.value(result);
    return out;
}

MessageBytes StandardMethodCodec::encodeErrorEnvelope(const std::string& code, const std::string& message,
                                                      const EncodableValue& details) {
    MessageBytes out;
    Writer writer(out);
    writer.byte(1);
    // The message is always written as a string, though decodeEnvelope also accepts null there.
    writer.value(EncodableValue(code));
    writer.value(EncodableValue(message));
    writer.value(details);
    return out;
}

MethodReply StandardMethodCodec::decodeEnvelope(const MessageBytes& bytes) {
    // Empty bytes are the "not implemented" reply that MethodResult::notImplemented sends.
    if (bytes.empty()) {
        return MethodReply::notImplemented();
    }
    Reader reader(bytes.data(), bytes.size());
    const uint8_t tag = reader.byte();
    if (tag == 0) {
        return MethodReply::success(readWhole(reader));
    }
    if (tag != 1) {
        throw CodecError("unknown reply envelope " + std::to_string(tag));
    }
    // The code and message are read as single values, while details go through readWhole, so
    // nothing may follow the envelope.
    EncodableValue code = reader.value(0);
    EncodableValue message = reader.value(0);
    EncodableValue details = readWhole(reader);
    // Example: code "busy" with a null message decodes to an error with an empty message, while a
    // code that is an int32 throws.
    if (!code.is<std::string>() || !(message.is<std::string>() || message.isNull())) {
        throw CodecError("error reply without a code or with a message that is not text");
    }
    return MethodReply::error(code.as<std::string>(),
                              message.isNull() ? std::string() : message.as<std::string>(),
                              std::move(details));
}

} // namespace solvane::engine
