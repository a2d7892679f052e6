// The reply-block parser: any answer gives a visible text without trailing white space, fact
// lines that are trimmed and non-empty, a trimmed title, and cleaned fact texts and titles
// within their lengths.
#include "custom_code/actions/solvane_blocks.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString answer = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const SolvaneBlocks blocks = extractSolvaneBlocks(answer);
    FUZZ_CHECK(blocks.text.size() <= answer.size());
    FUZZ_CHECK(blocks.text.isEmpty() || !blocks.text.back().isSpace());
    for (const QString& line : blocks.facts) {
        FUZZ_CHECK(!line.isEmpty());
        FUZZ_CHECK(!line.front().isSpace() && !line.back().isSpace());
        FUZZ_CHECK(!line.contains(QLatin1Char('\n')));
        FUZZ_CHECK(cleanFactText(line).size() <= 300);
    }
    FUZZ_CHECK(blocks.title.isEmpty() || (!blocks.title.front().isSpace() && !blocks.title.back().isSpace()));
    const QString title = cleanChatTitle(blocks.title.isEmpty() ? answer : blocks.title);
    FUZZ_CHECK(title.size() <= 61);
    FUZZ_CHECK(!title.contains(QLatin1Char('\n')) && !title.contains(QLatin1Char('\r')));
    FUZZ_CHECK(cleanFactText(answer).size() <= 300);
    return 0;
}
