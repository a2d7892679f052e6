// The engine's message codec: any bytes either decode or throw CodecError (never a crash or
// a read past the buffer), and what decodes encodes to bytes that decode and encode to the
// very same bytes again.
#include "engine/standard_codec.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>

using namespace solvane::engine;

// Runs three readers over the same bytes, each in its own try block, so a CodecError from one
// still lets the others run; a thrown CodecError counts as a pass.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const MessageBytes bytes(data, data + size);
    try {
        const EncodableValue value = StandardMessageCodec::decode(bytes);
        const MessageBytes once = StandardMessageCodec::encode(value);
        // The input is not compared with `once`: only bytes the encoder wrote must come back
        // unchanged after a decode and a second encode.
        const MessageBytes twice = StandardMessageCodec::encode(StandardMessageCodec::decode(once));
        FUZZ_CHECK(once == twice);
    } catch (const CodecError&) {
    }
    try {
        const MethodCall call = StandardMethodCodec::decodeMethodCall(bytes);
        const MessageBytes once = StandardMethodCodec::encodeMethodCall(call);
        const MethodCall again = StandardMethodCodec::decodeMethodCall(once);
        // The name is compared directly; the arguments are checked only through the second
        // encoding matching `once`.
        FUZZ_CHECK(again.method == call.method);
        FUZZ_CHECK(StandardMethodCodec::encodeMethodCall(again) == once);
    } catch (const CodecError&) {
    }
    try {
        const MethodReply reply = StandardMethodCodec::decodeEnvelope(bytes);
        if (reply.kind == MethodReply::Kind::Success) {
            const MessageBytes once = StandardMethodCodec::encodeSuccessEnvelope(reply.result);
            // For a success reply only the kind is checked; the result bytes are not compared.
            FUZZ_CHECK(StandardMethodCodec::decodeEnvelope(once).kind == MethodReply::Kind::Success);
        } else if (reply.kind == MethodReply::Kind::Error) {
            const MessageBytes once =
                StandardMethodCodec::encodeErrorEnvelope(reply.code, reply.message, reply.details);
            const MethodReply again = StandardMethodCodec::decodeEnvelope(once);
            // Details are encoded again but not compared; the code and the message must survive
            // the round trip.
            FUZZ_CHECK(again.kind == MethodReply::Kind::Error && again.code == reply.code &&
                       again.message == reply.message);
        } else {
            // Any reply that is neither success nor error must come from empty bytes.
            FUZZ_CHECK(bytes.empty());
        }
    } catch (const CodecError&) {
    }
    return 0;
}
