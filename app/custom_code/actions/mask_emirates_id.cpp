#include "custom_code/actions/mask_numbers.h"
#include "custom_code/actions/mask_values.h"

// Emirates ID numbers: 784 and twelve digits more, written with separators anywhere.
namespace solvane::masking {

void findEmiratesIds(const TextView& v, const Starts& starts, std::vector<Found>& out) {
    const char32_t* c = v.chars.data();
    const std::int32_t n = v.size();
    DigitRun run;
    std::int32_t resume = 0;
    for (const std::int32_t p : starts.numbers) {
        if (p < resume || p + 2 >= n || c[p] != '7' || (before(v, p) == '_' && !v.markBefore(p)) ||
            gluedToCode(v, p)) {
            continue;
        }
        // A wrapped line may split "784" too.
        readRun(v, p, 15, run);
        if (run.count < 15 || run.digits[1] != '8' || run.digits[2] != '4') {
            continue;
        }
        bool ok = !run.gluedAfter(v, 14);
        for (int k = 1; k < 15 && ok; ++k) {
            const Gap g = run.gapBefore[size_t(k)];
            ok = g == Gap::None || g == Gap::Light || heavy(g);
        }
        if (ok) {
            out.push_back(Found{p, run.pos[14] + 1, Kind::EmiratesId, 2});
            resume = run.pos[14] + 1;
        }
    }
}

} // namespace solvane::masking
