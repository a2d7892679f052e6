// The readers of outside text (answers, stream bodies, server messages) on the shapes that make
// a scanner go back over what it has read: long runs of one delimiter, constructs opened again
// and again and never closed, deep nesting, lines without end, many tiny events, one huge line.
// Each family is timed at n, 2n and 4n (the fastest of several repetitions) and its doubling
// ratio reported: a scanner in linear time takes about twice as long for twice the input, one
// that goes back over its input about four times. The run ends with a table of the ratios and
// fails (exit status 1) when a family's time more than doubles per doubling of its input,
// beyond an allowance for noise and caches.
//
//   cmake --build --preset release --target bench_scanners
//   nice build/release/bin/bench_scanners [--benchmark_filter=tables]
#include "auth/notice_sink.h"
#include "custom_code/actions/copy_answer_to_clipboard.h"
#include "custom_code/actions/export_chat_to_pdfs.h"
#include "custom_code/actions/solvane_blocks.h"
#include "custom_code/actions/table_files.h"
#include "custom_code/functions/markdown_html.h"
#include "custom_code/functions/openrouter_stream_parser.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <map>
#include <string>
#include <vector>

namespace {

// What a family's input is built as: a text, or the bytes of a stream and how they arrive.
struct Input {
    QString text;
    QByteArray bytes;
    qsizetype chunk = 0; // stream bytes per feed; 0: all at once
};

struct Family {
    std::string name; // "<scanner>/<shape>"
    int n;            // the smallest size (units of the shape)
    std::function<Input(int n)> make;
    std::function<void(const Input&)> run;
};

QString rep(const QString& unit, int n) {
    return unit.repeated(n);
}

Input text(const QString& t) {
    return Input{t, {}, 0};
}

// An answer holding one table whose only data cell is `cell`.
Input inCell(const QString& cell) {
    return text(QStringLiteral("| h |\n|---|\n| ") + cell + QStringLiteral(" |\n"));
}

void tables(const Input& in) {
    benchmark::DoNotOptimize(pendingTableFiles(in.text));
}

void blocks(const Input& in) {
    benchmark::DoNotOptimize(extractSolvaneBlocks(in.text));
}

// The fact lines are read with nothing to change: lines that are no edit never reach the
// database, so the reading alone is timed.
void factLines(const Input& in) {
    QCoro::waitFor(applyFactEdits({}, {in.text}, 1, nullptr));
}

void stream(const Input& in) {
    solvane::StreamReader reader([] { return qint64(0); }, 600, 1000);
    try {
        if (in.chunk <= 0) {
            reader.feed(in.bytes);
        } else {
            for (qsizetype at = 0; at < in.bytes.size(); at += in.chunk) {
                reader.feed(in.bytes.mid(at, in.chunk));
            }
        }
        reader.finish();
    } catch (const solvane::StreamDecodeError&) {
    }
    benchmark::DoNotOptimize(reader.result().text);
}

Input events(const QByteArray& event, int n, qsizetype chunk) {
    return Input{{}, event.repeated(n), chunk};
}

QByteArray contentEvent(const QByteArray& content) {
    return "data: {\"choices\":[{\"delta\":{\"content\":\"" + content + "\"}}]}\n\n";
}

void markdown(const Input& in) {
    benchmark::DoNotOptimize(solvane::gfmToHtml(in.text));
}

void clipboard(const Input& in) {
    benchmark::DoNotOptimize(solvane::answerClipboardContent(in.text));
}

void pdfMarkdown(const Input& in) {
    std::vector<solvane::pdf::Element> elements;
    solvane::pdf_export::renderMarkdown(elements, in.text);
    benchmark::DoNotOptimize(elements);
}

void notices(const Input& in) {
    benchmark::DoNotOptimize(solvane::redactSecrets(in.text));
}

std::vector<Family> families() {
    using S = QString;
    std::vector<Family> f;
    const auto add = [&f](std::string name, int n, std::function<Input(int)> make,
                          std::function<void(const Input&)> run) {
        f.push_back(Family{std::move(name), n, std::move(make), std::move(run)});
    };

    // Table files: the cell clean-up steps, the table finder and the title above a table.
    add(
        "tables/link opened without target end", 25'000, [](int n) { return inCell(rep("[a](", n)); },
        tables);
    add(
        "tables/link brackets opened before one close", 25'000,
        [](int n) { return inCell(rep("[", n) + "]"); }, tables);
    add(
        "tables/link text without target", 25'000, [](int n) { return inCell(rep("[a]", n)); }, tables);
    add(
        "tables/nested links", 10'000, [](int n) { return inCell(rep("[", n) + "a](b)" + rep("]", n)); },
        tables);
    add(
        "tables/link closers then one opener", 25'000, [](int n) { return inCell("[" + rep("](", n)); },
        tables);
    add(
        "tables/italic markers unclosed", 50'000, [](int n) { return inCell(rep("_a", n)); }, tables);
    add(
        "tables/italic markers glued to words", 25'000, [](int n) { return inCell(rep("a*b_", n)); }, tables);
    add(
        "tables/bold markers", 50'000, [](int n) { return inCell(rep("**", n) + "*"); }, tables);
    add(
        "tables/escaped bars", 50'000, [](int n) { return inCell(rep("\\|", n)); }, tables);
    add(
        "tables/one header of many cells", 25'000,
        [](int n) { return text(rep("|a", n) + "\n|---|\n| 1 |\n"); }, tables);
    add(
        "tables/short rows under a wide header", 250,
        [](int n) { return text(rep("|a", n) + "\n" + rep("|-", n) + "\n" + rep("|b\n", n)); }, tables);
    add(
        "tables/many rows", 10'000,
        [](int n) { return text("| a | b |\n|---|---|\n" + rep("| 1 | 2 |\n", n)); }, tables);
    add(
        "tables/many small tables", 5'000, [](int n) { return text(rep("\n| a |\n|---|\n| 1 |\n", n)); },
        tables);
    add(
        "tables/headers each on a separator", 10'000, [](int n) { return text(rep("| a |\n|---|\n", n)); },
        tables);
    add(
        "tables/separator with a long white run", 100'000,
        [](int n) { return text("| h |\n|-" + S(n, ' ') + "x\n"); }, tables);
    add(
        "tables/blank lines above each table", 500,
        [](int n) { return text(rep(rep("\n", 200) + "| a |\n|---|\n", n)); }, tables);
    add(
        "tables/heading with a long white run", 100'000,
        [](int n) { return text("# " + S(n, ' ') + "a\rb\n| h |\n|---|\n"); }, tables);
    add(
        "tables/bold title unclosed", 100'000,
        [](int n) { return text("**" + S(n, 'a') + "*\n| h |\n|---|\n"); }, tables);
    add(
        "tables/code fences", 25'000, [](int n) { return text(rep("```\n| a |\n", n) + "|---|\n"); }, tables);
    add(
        "tables/signed number cell", 100'000, [](int n) { return inCell("-" + S(n, '1') + "x"); }, tables);
    add(
        "tables/signed grouped number cell", 25'000,
        [](int n) { return inCell("-1" + rep(",234", n) + "x"); }, tables);

    // Reply blocks: the two block patterns over the answer and the fact-edit lines.
    add(
        "reply blocks/facts block unclosed", 25'000,
        [](int n) { return text("<solvane_facts>" + rep("ADD: x\n", n)); }, blocks);
    add(
        "reply blocks/many facts blocks", 5'000,
        [](int n) { return text(rep("<solvane_facts>ADD: x</solvane_facts>", n)); }, blocks);
    add(
        "reply blocks/partial openers", 10'000, [](int n) { return text(rep("<solvane_fact", n)); }, blocks);
    add(
        "reply blocks/partial closers in a block", 10'000,
        [](int n) { return text("<solvane_facts>" + rep("</solvane_fact", n)); }, blocks);
    add(
        "reply blocks/title unclosed", 100'000, [](int n) { return text("<solvane_title>" + S(n, 'a')); },
        blocks);
    add(
        "reply blocks/title openers", 10'000, [](int n) { return text(rep("<solvane_title>", n)); }, blocks);
    add(
        "reply blocks/delete line with a white run", 5'000,
        [](int n) { return text("DELETE" + S(n, ' ') + "x"); }, factLines);
    add(
        "reply blocks/update line with a white run", 5'000,
        [](int n) { return text("UPDATE 1:" + S(n, ' ') + "a\u2028b"); }, factLines);
    add(
        "reply blocks/add line with a white run", 5'000,
        [](int n) { return text("ADD:" + S(n, ' ') + "a\u2028b"); }, factLines);
    add(
        "reply blocks/line of bullets", 25'000, [](int n) { return text(rep("- * ", n) + "x"); }, factLines);
    add(
        "reply blocks/fact text white runs", 50'000, [](int n) { return text(rep("a \t\n", n)); },
        [](const Input& in) { benchmark::DoNotOptimize(cleanFactText(in.text)); });
    add(
        "reply blocks/title of line breaks", 50'000, [](int n) { return text(rep("a\r\n", n)); },
        [](const Input& in) { benchmark::DoNotOptimize(cleanChatTitle(in.text)); });

    // The stream reader.
    add(
        "stream/tiny events at once", 10'000, [](int n) { return events(contentEvent("a"), n, 0); }, stream);
    add(
        "stream/tiny events byte by byte", 2'000, [](int n) { return events(contentEvent("a"), n, 1); },
        stream);
    add(
        "stream/line without end in small chunks", 100'000,
        [](int n) {
            return Input{{}, "data: " + QByteArray(n, 'a'), 16};
        },
        stream);
    add(
        "stream/CR LF split between chunks", 50'000, [](int n) { return events(":\r\n", n, 2); }, stream);
    add(
        "stream/lone surrogate escapes", 20'000,
        [](int n) { return events(contentEvent(QByteArray("\\ud83c").repeated(n)), 1, 0); }, stream);
    add(
        "stream/escapes", 50'000,
        [](int n) { return events(contentEvent(QByteArray("\\n").repeated(n)), 1, 0); }, stream);
    add(
        "stream/deep nesting", 100'000,
        [](int n) {
            return Input{{}, "data: " + QByteArray(n, '['), 0};
        },
        stream);
    add(
        "stream/unreadable events", 20'000, [](int n) { return events("data: {\n", n, 0); }, stream);
    add(
        "stream/comment lines", 50'000, [](int n) { return events(":\n", n, 0); }, stream);

    // Markdown to HTML (the answer view and the clipboard) and what the clipboard does first.
    const std::vector<std::pair<std::string, QString>> marks = {
        {"brackets", "["},        {"link openers", "[a]("},  {"image openers", "!["},
        {"stars", "*"},           {"star words", "*a"},      {"underscore words", "_a "},
        {"double stars", "**a "}, {"backtick runs", "`a``"}, {"tildes", "~a"},
        {"html openers", "<a "},  {"comments", "<!--"},      {"entities", "&#"},
        {"backslashes", "\\"},    {"autolinks", "www.a."},   {"mail autolinks", "a@b."},
        {"quote nesting", "> "},  {"list nesting", "- "},    {"bars", "|"}};
    for (const auto& [shape, unit] : marks) {
        add(
            "markdown/" + shape, 20'000, [unit](int n) { return text(rep(unit, n)); }, markdown);
    }
    add(
        "markdown/table row of many cells", 4'000,
        [](int n) { return text("| a | b |\n|---|---|\n" + rep("|b", n) + "\n"); }, markdown);
    add(
        "markdown/header of many cells", 4'000, [](int n) { return text(rep("|a", n) + "\n|---|\n"); },
        markdown);
    add(
        "markdown/short rows under a wide header", 250,
        [](int n) { return text(rep("|a", n) + "\n" + rep("|-", n) + "\n" + rep("|b\n", n)); }, markdown);
    // The library's own: links and emphasis in one paragraph (lines without a blank one between).
    add(
        "markdown/links and emphasis in one paragraph", 2'000,
        [](int n) { return text(rep("[c](d) **e**\n", n)); }, markdown);
    add(
        "markdown/table of one-cell rows", 5'000,
        [](int n) { return text("| a | b |\n|---|---|\n" + rep("| 1\n", n)); }, markdown);
    add(
        "markdown/link references", 5'000, [](int n) { return text(rep("[a]: b\n", n) + rep("[a] ", n)); },
        markdown);
    add(
        "markdown/clipboard paragraphs", 20'000, [](int n) { return text(rep("a\n \n", n)); }, clipboard);
    add(
        "markdown/clipboard white run after a break", 100'000,
        [](int n) { return text("a\n" + S(n, ' ') + "b"); }, clipboard);
    add(
        "markdown/clipboard stamp look-alike", 20'000, [](int n) { return text(rep("x - ", n) + "\n\nb"); },
        clipboard);

    // The PDF export's reading of answers.
    add(
        "pdf/one long line", 50'000, [](int n) { return text(rep("word ", n)); }, pdfMarkdown);
    add(
        "pdf/one long line without spaces", 200'000, [](int n) { return text(S(n, 'w')); }, pdfMarkdown);
    add(
        "pdf/bold openers", 25'000, [](int n) { return text(rep("**a ", n)); }, pdfMarkdown);
    add(
        "pdf/code openers", 25'000, [](int n) { return text(rep("`a ", n)); }, pdfMarkdown);
    add(
        "pdf/many lines", 20'000, [](int n) { return text(rep("1. a\n", n)); }, pdfMarkdown);

    // Secrets taken out of notices (server messages among them).
    add(
        "notices/long token", 100'000, [](int n) { return text(S(n, 'a') + "1"); }, notices);
    add(
        "notices/dotted parts", 20'000, [](int n) { return text(rep("aaaa.", n)); }, notices);
    add(
        "notices/token starts", 20'000, [](int n) { return text(rep("eyJa.", n)); }, notices);
    add(
        "notices/bearer words", 20'000, [](int n) { return text(rep("bearer ", n)); }, notices);
    return f;
}

const std::vector<Family>& allFamilies() {
    static const std::vector<Family> f = families();
    return f;
}

constexpr int kMultipliers[] = {1, 2, 4};
// A family counts as worse than linear when its time grows by more than kAllowedDoubling per
// doubling over both doublings and by more than kEachDoubling in each: linear is 2, quadratic 4;
// the rest is noise and larger inputs leaving the caches.
constexpr double kAllowedDoubling = 2.8;
constexpr double kEachDoubling = 2.4;

// The fastest repetition of every family and size, as the runs are reported, in the thread's
// own time (what it waited for a core on a loaded machine is left out).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min") {
                best[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> best; // CPU ms per pass
};

std::string nameOf(const Family& family, int multiplier) {
    return family.name + "/x" + std::to_string(multiplier);
}

} // namespace

int main(int argc, char** argv) {
    // Memory freed by one pass stays with the process for the next: otherwise the allocator hands
    // it back and every pass pays for faulting it in again, a cost that jumps wherever the freed
    // amount crosses the allocator's thresholds and hides the scanners' own growth.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    QCoreApplication app(argc, argv);
    for (const Family& family : allFamilies()) {
        for (int m : kMultipliers) {
            const Family* fam = &family;
            benchmark::RegisterBenchmark(nameOf(family, m).c_str(),
                                         [fam, m](benchmark::State& state) {
                                             const Input in = fam->make(fam->n * m);
                                             for (auto _ : state) {
                                                 fam->run(in);
                                             }
                                             state.SetBytesProcessed(
                                                 state.iterations() *
                                                 (in.bytes.isEmpty() ? in.text.size() * 2 : in.bytes.size()));
                                         })
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.05)
                ->Repetitions(5)
                ->ComputeStatistics(
                    "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
                ->ReportAggregatesOnly(true);
        }
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    int failures = 0;
    std::printf("\n%-52s %10s %10s %10s %7s %7s\n", "family (CPU, fastest of 5)", "n ms", "2n ms", "4n ms",
                "2n/n", "4n/2n");
    for (const Family& family : allFamilies()) {
        double t[3] = {};
        bool complete = true;
        for (int k = 0; k < 3; ++k) {
            const auto it = reporter.best.find(nameOf(family, kMultipliers[k]));
            complete = complete && it != reporter.best.end();
            t[k] = complete ? it->second : 0;
        }
        if (!complete) {
            continue;
        }
        // The two doublings together, and each of them beyond linear: one slow measurement (the
        // machine busy elsewhere) does not decide alone.
        const double first = t[1] / std::max(t[0], 1e-9);
        const double second = t[2] / std::max(t[1], 1e-9);
        const bool worse =
            std::sqrt(first * second) > kAllowedDoubling && std::min(first, second) > kEachDoubling;
        failures += worse ? 1 : 0;
        std::printf("%-52s %10.3f %10.3f %10.3f %7.2f %7.2f%s\n", family.name.c_str(), t[0], t[1], t[2],
                    t[1] / std::max(t[0], 1e-9), t[2] / std::max(t[1], 1e-9),
                    worse ? "  WORSE THAN LINEAR" : "");
    }
    std::printf("%d famil%s worse than linear (allowed: x%.1f per doubling over both, x%.1f in one)\n",
                failures, failures == 1 ? "y" : "ies", kAllowedDoubling, kEachDoubling);
    return failures == 0 ? 0 : 1;
}
