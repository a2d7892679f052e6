#pragma once
// The standard message codec and the standard method codec of the message channels.
//
// Binary layout (little endian, offsets relative to the start of the message):
//   type byte: 0 null, 1 true, 2 false, 3 int32, 4 int64, 6 double, 7 string, 8 bytes,
//              9 int32 list, 10 int64 list, 11 double list, 12 list, 13 map
//   sizes (string bytes, element and entry counts): < 254 in one byte; up to 0xffff as 254 + uint16;
//              larger as 255 + uint32
//   a double, and the data of int32/int64/double lists, start at an offset that is a multiple of
//   their element size (zero padding before them).
// Method call: the method name (a string value) followed by the arguments (one value).
// Reply envelope: 0 + result, or 1 + code (string) + message (string or null) + details; an empty
// reply means the method is not implemented (or nobody listens on the channel).

#include "engine/encodable_value.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace solvane::engine {

using MessageBytes = std::vector<uint8_t>;

// Thrown by the decoders for bytes that are not a well-formed message.
class CodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MethodCall {
    std::string method;
    EncodableValue arguments;
};

struct MethodError {
    std::string code;
    std::string message;
    EncodableValue details;
};

// The outcome of one method call as the caller sees it.
struct MethodReply {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    EncodableValue result;  // Success
    std::string code;       // Error
    std::string message;    // Error (a null message reads as empty)
    EncodableValue details; // Error

    bool ok() const { return kind == Kind::Success; }
    static MethodReply success(EncodableValue value = {}) {
        return {Kind::Success, std::move(value), {}, {}, {}};
    }
    static MethodReply error(std::string code, std::string message = {}, EncodableValue details = {}) {
        return {Kind::Error, {}, std::move(code), std::move(message), std::move(details)};
    }
    static MethodReply notImplemented() { return {}; }
};

class StandardMessageCodec {
public:
    static MessageBytes encode(const EncodableValue& value);
    // The whole buffer must be exactly one value; throws CodecError otherwise.
    static EncodableValue decode(const uint8_t* data, size_t size);
    static EncodableValue decode(const MessageBytes& bytes) { return decode(bytes.data(), bytes.size()); }
};

class StandardMethodCodec {
public:
    static MessageBytes encodeMethodCall(const MethodCall& call);
    // Throws CodecError when the bytes are not a method name followed by one value.
    static MethodCall decodeMethodCall(const MessageBytes& bytes);

    static MessageBytes encodeSuccessEnvelope(const EncodableValue& result);
    static MessageBytes encodeErrorEnvelope(const std::string& code, const std::string& message,
                                            const EncodableValue& details);
    // An empty buffer decodes to NotImplemented; throws CodecError for a malformed envelope.
    static MethodReply decodeEnvelope(const MessageBytes& bytes);
};

} // namespace solvane::engine
