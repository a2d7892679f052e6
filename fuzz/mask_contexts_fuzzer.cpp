// The masker's promise over generated contexts, on far more cases than the tests run: every
// input draws cases from the corpus generator's values, mask words and context families (the
// input's bytes seed the draws), and each case must keep it: the value masked whole, the text
// around it left as written unless it is itself a value (see tests/app/custom_code/mask_corpus/
// mask_contexts.h).
//   nice build/fuzz/bin/fuzz_mask_contexts -max_total_time=600 /tmp/corpus_contexts
#include "custom_code/actions/masker.h"
#include "fuzz_check.h"
#include "mask_contexts.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {

constexpr int kCasesPerInput = 16;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::uint64_t seed = 0x6A09E667F3BCC908ull;
    for (size_t i = 0; i < size; ++i) {
        seed = corpus_text::mix(seed, data[i]);
    }
    corpus_text::Rng rng(seed);
    static const Masker built(7, mask_contexts::maskWords());
    for (int k = 0; k < kCasesPerInput; ++k) {
        const mask_contexts::Case c = mask_contexts::randomCase(rng);
        Masker masker = built;
        const QString text = c.text();
        const QString masked = masker.mask(text);
        const mask_contexts::Verdict verdict = mask_contexts::judge(c, masked, masker.values());
        if (!verdict.valueMasked || !verdict.contextKept) {
            std::fprintf(stderr, "%s (%s, %s before, %s after)\n  in:  %s\n  out: %s\n",
                         verdict.why.toStdString().c_str(), c.kind.toStdString().c_str(),
                         c.prefix.family.toStdString().c_str(), c.suffix.family.toStdString().c_str(),
                         corpus_text::visible(text).toStdString().c_str(),
                         corpus_text::visible(masked).toStdString().c_str());
        }
        FUZZ_CHECK(verdict.valueMasked && verdict.contextKept);
        FUZZ_CHECK(masker.restore(masked) == text);
    }
    return 0;
}
