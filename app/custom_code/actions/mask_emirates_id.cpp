#include "custom_code/actions/mask_numbers.h"
#include "custom_code/actions/mask_values.h"

// Emirates ID numbers: 784, the year of birth, seven digits and a check digit, written with
// separators between those groups or none.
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
        // Written in its own shape, 784-YYYY-NNNNNNN-C: separators only between those groups
        // (any of them left out), and a wrapped line anywhere. Fifteen digits grouped
        // otherwise ("784-2026-0042-1187", "784 685 513 255 648") are some other number.
        bool ok = !run.gluedAfter(v, 14);
        for (int k = 1; k < 15 && ok; ++k) {
            const Gap g = run.gapBefore[size_t(k)];
            const bool between = k == 3 || k == 7 || k == 14;
            ok = g == Gap::None || g == Gap::Break || (between && (g == Gap::Light || heavy(g)));
        }
        if (ok) {
            out.push_back(Found{p, run.pos[14] + 1, Kind::EmiratesId, 2});
            resume = run.pos[14] + 1;
        }
    }
}

} // namespace solvane::masking
