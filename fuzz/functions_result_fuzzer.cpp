// Cloud Functions result decoding: any status and body give a result or a Cloud Functions
// error (never a crash, whatever the nesting), and no 64-bit integer wrapper with an integer
// value is left anywhere in a result.
#include "fuzz_check.h"
#include "solvane_windows/windows_firebase_functions.h"

#include <charconv>
#include <cstddef>
#include <cstdint>

using solvane::FirebaseFunctionsException;
using solvane::WindowsHttpsCallable;
using Json = nlohmann::ordered_json;

namespace {

// True only when from_chars consumes the whole string as a long long or an unsigned long long. So
// "12x" fails, and "18446744073709551615" passes through the unsigned try.
bool isIntegerText(const std::string& text) {
    // On empty text, from_chars fails but leaves ptr at the start, which equals end, so the test
    // below would pass.
    if (text.empty()) {
        return false;
    }
    long long signedValue = 0;
    unsigned long long unsignedValue = 0;
    const char* end = text.data() + text.size();
    return std::from_chars(text.data(), end, signedValue).ptr == end ||
           std::from_chars(text.data(), end, unsignedValue).ptr == end;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The depth check fails the run when the result nests 1000 levels or more.
void checkUnwrapped(const Json& value, int depth) {
    FUZZ_CHECK(depth < 1000);
    if (value.is_array()) {
        for (const Json& item : value) {
            checkUnwrapped(item, depth + 1);
        }
        return;
    }
    if (!value.is_object()) {
        return;
    }
    const auto type = value.find("@type");
    if (type != value.end() && type->is_string() && endsWith(type->get<std::string>(), "Int64Value")) {
        const auto member = value.find("value");
        FUZZ_CHECK(member == value.end() || !member->is_string() ||
                   !isIntegerText(member->get<std::string>()));
    }
    for (const auto& item : value.items()) {
        checkUnwrapped(item.value(), depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the status, so empty input has nothing to test.
    if (size < 1) {
        return 0;
    }
    // Bytes 0-127 give 200, and bytes 128-255 give 228-355 (0x80 gives 228), so success and error
    // statuses both get fuzzed.
    const int status = data[0] < 128 ? 200 : 100 + data[0];
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    try {
        checkUnwrapped(WindowsHttpsCallable::resultFromResponse(status, body), 0);
    } catch (const FirebaseFunctionsException& error) {
        // Every thrown error must carry a non-empty code.
        FUZZ_CHECK(!error.code().isEmpty());
    }
    return 0;
}
