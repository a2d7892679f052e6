// Finding the tables of a 1 MB answer and building their CSV texts.
#include "custom_code/actions/table_files.h"

#include <benchmark/benchmark.h>

namespace {

// Builds the answer once, as a function-local static on the first call, and hands the same text to
// every iteration, so building it stays out of the timed loop.
const QString& answer() {
    static const QString a = [] {
        QString s;
        int t = 0;
        // Adds whole blocks until the UTF-8 size reaches 1,000,000 bytes, so the text ends
        // somewhat past 1 MB. Each block holds prose, a numbered heading, a four-column header
        // with its alignment row, and 200 rows.
        while (s.toUtf8().size() < 1'000'000) {
            s += QString(
                     "Some prose before the table, with a [link](https://example.com) and **bold** text.\n\n"
                     "## Table %1 results\n| Region | Customer | Amount | Note |\n|:---|---|---:|---|\n")
                     .arg(++t);
            for (int r = 0; r < 200; ++r) {
                // Cells mix bold, italics, inline code, a link and an escaped pipe. For example, r
                // = 3 gives an amount of 39.50.
                s += QString("| East %1 | **Acme** _Trading_ | %2.50 | `code` [ref](u) \\| kept |\n")
                         .arg(r)
                         .arg(r * 13);
            }
            s += QString::fromUtf8("\nملاحظات ختامية حول الجدول.\n\n");
        }
        return s;
    }();
    return a;
}

void BM_ExtractTables(benchmark::State& state) {
    // UTF-8 size taken once, outside the loop, so the reported throughput is in bytes of that
    // encoding.
    const qsizetype bytes = answer().toUtf8().size();
    qsizetype files = 0;
    for (auto _ : state) {
        const QList<PendingFile> pending = pendingTableFiles(answer());
        files = pending.size();
        benchmark::DoNotOptimize(pending);
    }
    // Count of pending files from the last iteration only.
    state.counters["tables"] = double(files);
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ExtractTables)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
