// The masker on any text: restoring the masked text gives the text back exactly (every change
// is a placeholder standing for the characters it replaced), the UTF-8 entry point used for a
// send's content gives what the text entry point gives, and the same text masked again (as a
// past answer is, in the next send's history) gets the same placeholders. Run with -timeout:
// every scanner is linear in its input, so no input may take long.
#include "custom_code/actions/masker.h"
#include "custom_code/functions/engine_text.h"
#include "fuzz_check.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // As the engine reads a text part: malformed bytes as U+FFFD, a leading byte-order mark kept.
    const bool bom = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    const QString text = solvane::engine_text::wellFormed(
        (bom ? QString(QChar(0xFEFF)) : QString()) +
        QString::fromUtf8(bytes.data() + (bom ? 3 : 0), qsizetype(bytes.size()) - (bom ? 3 : 0)));
    const QStringList words = {QString::fromUtf8("علي"), QString::fromUtf8("المنصوري"),
                               QStringLiteral("Sara Al"), QStringLiteral("O'Brien"),
                               QString::fromUtf8("José")};
    Masker masker(1, words);
    const QString masked = masker.mask(text);
    FUZZ_CHECK(masker.restore(masked) == text);
    FUZZ_CHECK(masker.mask(masker.restore(masked)) == masked);

    Masker other(1, words);
    const nlohmann::ordered_json content = other.maskContent(nlohmann::ordered_json(bytes));
    FUZZ_CHECK(QString::fromStdString(content.get<std::string>()) == masked);
    FUZZ_CHECK(other.used() == masker.used());
    return 0;
}
