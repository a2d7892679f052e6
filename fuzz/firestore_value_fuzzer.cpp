// The Firestore value codec on JSON from the wire: a value either reads or is refused with
// ValueFormatError; what reads writes back to a REST form that reads to the same value and
// writes to the same REST form (timestamps included, so nothing out of range is accepted).
#include "firebase/firestore_value.h"
#include "fuzz_check.h"
#include "json/bounded_json.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace solvane::firebase;
using nlohmann::json;

namespace {
const QString kRoot = QStringLiteral("projects/p/databases/(default)/documents");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Timestamps on their own, as the text of a timestampValue.
    const auto stamp = Timestamp::fromRfc3339(QString::fromUtf8(text.data(), qsizetype(text.size())));
    if (stamp) {
        FUZZ_CHECK(stamp->nanos >= 0 && stamp->nanos <= 999'999'999);
        const auto again = Timestamp::fromRfc3339(stamp->toRfc3339());
        FUZZ_CHECK(again && *again == *stamp);
    }

    const json rest = solvane::json_limits::parse(text);
    if (rest.is_discarded()) {
        return 0;
    }
    for (const bool asFields : {false, true}) {
        try {
            json written;
            if (asFields) {
                written = fieldsToRest(fieldsFromRest(rest, kRoot), kRoot);
                FUZZ_CHECK(fieldsToRest(fieldsFromRest(written, kRoot), kRoot) == written);
            } else {
                written = valueToRest(valueFromRest(rest, kRoot), kRoot);
                FUZZ_CHECK(valueToRest(valueFromRest(written, kRoot), kRoot) == written);
            }
        } catch (const ValueFormatError&) {
        }
    }
    return 0;
}
