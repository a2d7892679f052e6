/*
 * Checks the standard message codec at three levels. Every value kind must survive encode, decode
 * and re-encode with the same variant alternative and the same bytes. Selected values must produce
 * exact byte layouts, including padding and size prefixes. Malformed input must raise CodecError
 * rather than return a value. A final test drives the method codec, which wraps a method name with
 * its arguments, or a success or error reply, in envelopes built from the same value encoding. The
 * two helpers build byte vectors from int literals and a nested map whose keys include an int32, a
 * list and null, so map keys go through the same paths as values.
 */
#include "engine/standard_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace solvane::engine;

namespace {

// Each int is narrowed to a byte, so literals such as 0xfe or 255 land as the bytes written;
// values outside 0..255 would wrap.
MessageBytes bytes(std::initializer_list<int> values) {
    MessageBytes out;
    for (int v : values) {
        out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

// The keys cover a string, an int32, a list and null, and the values reach three levels of nesting
// with typed arrays at the bottom. Decoding this must rebuild equal keys of every kind, not only
// strings.
EncodableMap nestedMap() {
    EncodableMap inner{{"k", EncodableList{1, int64_t{2}, 3.5, "x", EncodableValue()}}};
    return EncodableMap{
        {"name", "SOLVANE"},
        {int32_t{7}, inner},
        {EncodableList{true, false},
         EncodableMap{{"deep", EncodableMap{{"deeper", std::vector<double>{1.0}}}}}},
        {EncodableValue(), std::vector<uint8_t>{0, 255}},
    };
}

} // namespace

TEST(StandardMessageCodec, RoundTripsEveryKindExactly) {
    // A mixed multi-byte UTF-8 string with 2- and 4-byte sequences, used to check that the length
    // prefix counts bytes and not characters.
    const std::string utf8 = "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 \xf0\x9f\x98\x80 caf\xc3\xa9";
    EXPECT_TRUE(EncodableValue(nullptr).isNull());
    // An unsigned 32-bit value above INT32_MAX has to be widened to int64; stored as int32 it
    // would come back negative.
    EXPECT_TRUE(EncodableValue(uint32_t{1} << 31).is<int64_t>()); // kept whole, not wrapped negative
    // The string lengths 253, 254, 0xffff and 0x10000 sit on each side of the size-prefix
    // boundaries checked in the layout test.
    const std::vector<EncodableValue> cases = {
        EncodableValue(),
        true,
        false,
        int32_t{0},
        std::numeric_limits<int32_t>::min(),
        std::numeric_limits<int32_t>::max(),
        int64_t{0},
        std::numeric_limits<int64_t>::min(),
        std::numeric_limits<int64_t>::max(),
        int64_t{1} << 53 | 1, // not representable as a double
        0.0,
        -0.0,
        1.5,
        -1e308,
        std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::infinity(),
        "",
        utf8,
        std::string(253, 'a'),
        std::string(254, 'b'),
        std::string(0xffff, 'c'),
        std::string(0x10000, 'd'),
        std::vector<uint8_t>{},
        std::vector<uint8_t>{0, 1, 254, 255},
        std::vector<int32_t>{std::numeric_limits<int32_t>::min(), 0, std::numeric_limits<int32_t>::max()},
        std::vector<int64_t>{std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()},
        std::vector<double>{-0.5, 3.25, 1e-300},
        EncodableList{},
        EncodableList{EncodableValue(), "a", 2.5, EncodableList{int64_t{-1}}, std::vector<int32_t>{4}},
        EncodableMap{},
        nestedMap(),
        EncodableList{nestedMap(), nestedMap()},
    };
    // Three checks per case: value equality, the same variant index, and byte-identical
    // re-encoding.
    for (size_t i = 0; i < cases.size(); ++i) {
        const MessageBytes encoded = StandardMessageCodec::encode(cases[i]);
        const EncodableValue decoded = StandardMessageCodec::decode(encoded);
        EXPECT_EQ(decoded, cases[i]) << "case " << i;
        // Value equality alone could let int32 0 and int64 0 compare equal; the index check keeps
        // the width that was sent.
        EXPECT_EQ(decoded.index(), cases[i].index()) << "case " << i;
        // Re-encoding gives the same bytes: nothing was normalised on the way.
        EXPECT_EQ(StandardMessageCodec::encode(decoded), encoded) << "case " << i;
    }
    // NaN never equals itself, so it cannot go in the table above and is checked with isnan
    // instead.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(StandardMessageCodec::decode(StandardMessageCodec::encode(nan)).as<double>()));
    // -0.0 compares equal to 0.0, so only signbit proves the sign bit survived.
    EXPECT_TRUE(std::signbit(StandardMessageCodec::decode(StandardMessageCodec::encode(-0.0)).as<double>()));
}

// Expected bytes are little-endian. The int32 case shows -2 as fe ff ff ff.
TEST(StandardMessageCodec, WritesTheStandardLayout) {
    struct Case {
        const char* name;
        EncodableValue value;
        MessageBytes expected;
    };
    // Padding counts from the start of the whole message. A lone double has one tag byte and seven
    // zero bytes before its eight value bytes. Inside a one-element list, the list tag, count and
    // element tag take offsets 0 to 2, so five zeros bring the value to offset 8.
    const Case cases[] = {
        {"null", EncodableValue(), bytes({0})},
        {"true/false", EncodableList{true, false}, bytes({12, 2, 1, 2})},
        {"int32", int32_t{-2}, bytes({3, 0xfe, 0xff, 0xff, 0xff})},
        {"int64", int64_t{1}, bytes({4, 1, 0, 0, 0, 0, 0, 0, 0})},
        {"double aligned to 8", 1.0, bytes({6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f})},
        {"string", "hi", bytes({7, 2, 'h', 'i'})},
        {"bytes", std::vector<uint8_t>{9}, bytes({8, 1, 9})},
        {"int32 list aligned to 4", std::vector<int32_t>{1}, bytes({9, 1, 0, 0, 1, 0, 0, 0})},
        {"int64 list aligned to 8", std::vector<int64_t>{1},
         bytes({10, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0})},
        {"double list aligned to 8", std::vector<double>{1.0},
         bytes({11, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f})},
        {"double inside a list aligned to the message start", EncodableList{1.0},
         bytes({12, 1, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f})},
        {"map", EncodableMap{{"a", EncodableValue()}}, bytes({13, 1, 7, 1, 'a', 0})},
    };
    // The case name goes into the failure output, so a mismatch names its layout.
    for (const auto& c : cases) {
        EXPECT_EQ(StandardMessageCodec::encode(c.value), c.expected) << c.name;
    }
    // Sizes: one byte below 254, 254 + uint16 up to 0xffff, 255 + uint32 beyond.
    const auto prefix = [](size_t n) {
        // The payload is n zero bytes, so anything after the size prefix reads as zero. min()
        // keeps the slice within the buffer for short messages.
        const MessageBytes e = StandardMessageCodec::encode(std::vector<uint8_t>(n));
        return MessageBytes(e.begin() + 1, e.begin() + std::min<size_t>(e.size(), 6));
    };
    // 253 fits in the single size byte; the four bytes after it are payload zeros.
    EXPECT_EQ(prefix(253), bytes({253, 0, 0, 0, 0}));
    // 254 needs the 254 marker followed by a uint16 254, written as 254, 0.
    EXPECT_EQ(prefix(254), bytes({254, 254, 0, 0, 0}));
    EXPECT_EQ(prefix(0xffff), bytes({254, 0xff, 0xff, 0, 0}));
    // 0x10000 exceeds a uint16, so the 255 marker is followed by a uint32 written little-endian as
    // 0, 0, 1, 0.
    EXPECT_EQ(prefix(0x10000), bytes({255, 0, 0, 1, 0}));
}

TEST(StandardMessageCodec, RejectsMalformedInput) {
    // 100000 nested one-element lists ending in a null. A decoder that recursed without a depth
    // limit could exhaust the stack, so decode must refuse this with CodecError.
    MessageBytes deep;
    for (int i = 0; i < 100000; ++i) {
        deep.push_back(12);
        deep.push_back(1);
    }
    deep.push_back(0);
    struct Case {
        const char* name;
        MessageBytes input;
    };
    // The two huge-count cases declare about four billion elements in a few bytes. Decoding must
    // reject the count against the remaining input instead of trying to allocate or read that
    // many.
    const Case cases[] = {
        {"empty", {}},
        {"unknown type", bytes({99})},
        {"large-int type is not supported", bytes({5, 1, '1'})},
        {"truncated int32", bytes({3, 1, 0})},
        {"truncated double padding", bytes({6, 0, 0})},
        {"string longer than the message", bytes({7, 5, 'a'})},
        {"huge list count", bytes({12, 255, 0xff, 0xff, 0xff, 0xff})},
        {"huge int64 list count", bytes({10, 255, 0xff, 0xff, 0xff, 0xff, 0, 0})},
        {"map missing its value", bytes({13, 1, 0})},
        {"trailing bytes", bytes({0, 0})},
        {"nested too deeply", deep},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(StandardMessageCodec::decode(c.input), CodecError) << c.name;
    }
}

// The envelope checks rely on the value layout from the tests above. An error envelope carries a
// code string, a message and details after its leading byte.
TEST(StandardMethodCodec, CallsAndEnvelopes) {
    const MethodCall call{"Auth#signIn", EncodableMap{{"email", "a@b.c"}, {"n", int64_t{1} << 40}}};
    const MethodCall decoded =
        StandardMethodCodec::decodeMethodCall(StandardMethodCodec::encodeMethodCall(call));
    EXPECT_EQ(decoded.method, call.method);
    EXPECT_EQ(decoded.arguments, call.arguments);

    // A success envelope carries only the result value; the reply's kind says which branch
    // decoding took.
    const MethodReply ok = StandardMethodCodec::decodeEnvelope(
        StandardMethodCodec::encodeSuccessEnvelope(EncodableList{1, "x"}));
    EXPECT_EQ(ok.kind, MethodReply::Kind::Success);
    EXPECT_EQ(ok.result, (EncodableValue(EncodableList{1, "x"})));

    const MethodReply err = StandardMethodCodec::decodeEnvelope(StandardMethodCodec::encodeErrorEnvelope(
        "permission-denied", "no access", EncodableMap{{"path", "a/b"}}));
    EXPECT_EQ(err.kind, MethodReply::Kind::Error);
    EXPECT_EQ(err.code, "permission-denied");
    EXPECT_EQ(err.message, "no access");
    EXPECT_EQ(err.details, (EncodableValue(EncodableMap{{"path", "a/b"}})));

    // Peers may send a null message.
    const MethodReply nullMessage = StandardMethodCodec::decodeEnvelope(bytes({1, 7, 1, 'e', 0, 0}));
    EXPECT_EQ(nullMessage.kind, MethodReply::Kind::Error);
    EXPECT_EQ(nullMessage.code, "e");
    EXPECT_EQ(nullMessage.message, "");

    // An empty reply is not malformed. It decodes to NotImplemented, the result of a call no
    // handler answered.
    EXPECT_EQ(StandardMethodCodec::decodeEnvelope({}).kind, MethodReply::Kind::NotImplemented);

    const MessageBytes badEnvelopes[] = {bytes({2, 0}), bytes({0}), bytes({1, 3, 0, 0, 0, 0, 0, 0}),
                                         bytes({1, 7, 1, 'e', 3, 0, 0, 0, 0, 0})};
    for (const auto& bad : badEnvelopes) {
        EXPECT_THROW(StandardMethodCodec::decodeEnvelope(bad), CodecError);
    }
    // A method call needs a string name first. An int32 in that place, or a name with no arguments
    // value after it, is rejected.
    EXPECT_THROW(StandardMethodCodec::decodeMethodCall(bytes({3, 0, 0, 0, 0, 0})), CodecError);
    EXPECT_THROW(StandardMethodCodec::decodeMethodCall(bytes({7, 1, 'm'})), CodecError);
}
