// The readers of outside text in linear time. The input is a reader (its first byte), the size
// of a prefix (its second byte), the prefix, and a unit: the reader reads the prefix followed by
// the unit repeated, from 64 KB on until it takes a measurable time, and then with the unit
// repeated twice and four times as often. Doubling the text may at most double the time, with an allowance
// for noise: a reader that goes back over what it has read (a quadratic one takes four times as long per
// doubling) fails when both doublings take more than kAllowed times as long, each size timed as the fastest
// of several runs, in three measurements one after the other.
//
// The masker's readers (with fixed mask words, with 500 words that are prefixes of each other,
// and with every prefix of the input's first word as a word) also have their memory checked:
// on 64 KB of the repeated unit or more, masking may hold at most kBytesPerCharacter bytes per
// character at its peak (the heap as the address sanitizer counts it).
//
// Slow by nature (milliseconds per input): run it on its own, e.g.
//   nice build/fuzz/bin/fuzz_scanner_time -max_total_time=300 /tmp/corpus fuzz/corpus/scanner_time
#include "auth/notice_sink.h"
#include "custom_code/actions/export_chat_to_pdfs.h"
#include "custom_code/actions/masker.h"
#include "custom_code/actions/solvane_blocks.h"
#include "custom_code/actions/table_files.h"
#include "custom_code/functions/markdown_html.h"
#include "custom_code/functions/openrouter_stream_parser.h"
#include "fuzz_check.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <optional>
#include <vector>

namespace {

struct Reader {
    const char* name;
    void (*read)(const QByteArray& input);
    // Masker readers: the mask words for an input, and whether the text goes in as a content
    // part. Their memory is measured too.
    QStringList (*words)(const QByteArray& input) = nullptr;
    bool content = false;
};

QString textOf(const QByteArray& input) {
    return QString::fromUtf8(input);
}

void readStream(const QByteArray& input) {
    solvane::StreamReader reader([] { return qint64(0); }, 600, 1000);
    try {
        // In pieces, as a body arrives: lines that span pieces wait in the reader.
        for (qsizetype at = 0; at < input.size(); at += 61) {
            reader.feed(input.mid(at, 61));
        }
        reader.finish();
    } catch (const solvane::StreamDecodeError&) {
    }
}

// Mask words whose matches need a look before them (Arabic clitics, the article) and after them
// (marks, the accusative alef), and a Latin name of several parts.
const QStringList& maskWords() {
    static const QStringList words = {QString::fromUtf8("علي"), QString::fromUtf8("عمر"),
                                      QString::fromUtf8("المنصوري"), QStringLiteral("Sara Al Mansouri")};
    return words;
}

// Words that are all prefixes of each other: the first character of the input once, twice, ...
// up to 500 times, so that text of that character matches all of them everywhere.
QStringList repeatedFirstCharacter(const QByteArray& input) {
    const QString text = textOf(input.left(8));
    QStringList words;
    if (text.isEmpty()) {
        return words;
    }
    const QString first = text.left(text.at(0).isHighSurrogate() ? 2 : 1);
    for (int k = 1; k <= 500; ++k) {
        words.append(first.repeated(k));
    }
    return words;
}

// Every prefix of the input's first word (up to its first space or line break, 256 characters
// at most) as a word of its own.
QStringList prefixesOfFirstWord(const QByteArray& input) {
    const QString text = textOf(input.left(1024));
    qsizetype end = 0;
    while (end < text.size() && end < 256 && text.at(end) != QLatin1Char(' ') &&
           text.at(end) != QLatin1Char('\n')) {
        ++end;
    }
    QStringList words;
    for (qsizetype k = 1; k <= end; ++k) {
        words.append(text.left(k));
    }
    return words;
}

QStringList fixedWords(const QByteArray&) {
    return maskWords();
}

void maskWith(const QStringList& words, const QByteArray& in, bool content) {
    Masker masker(1, words);
    if (content) {
        // A send's content parts: UTF-8 read directly, without a text in between.
        nlohmann::ordered_json parts = nlohmann::ordered_json::array();
        parts.push_back({{"type", "text"}, {"text", in.toStdString()}});
        (void)masker.maskContent(parts);
    } else {
        (void)masker.mask(textOf(in));
    }
}

const Reader kReaders[] = {
    {"table files", [](const QByteArray& in) { (void)pendingTableFiles(textOf(in)); }},
    {"table cell", [](const QByteArray& in) { (void)splitRow(textOf(in)); }},
    {"reply blocks", [](const QByteArray& in) { (void)extractSolvaneBlocks(textOf(in)); }},
    {"fact edit line", [](const QByteArray& in) { (void)readFactEdit(textOf(in)); }},
    {"fact text and title",
     [](const QByteArray& in) {
         (void)cleanFactText(textOf(in));
         (void)cleanChatTitle(textOf(in));
     }},
    {"stream", readStream},
    // What the program does to markdown before the library reads it. The library itself (cmark-gfm
    // 0.29.0.gfm.6) takes time in the square of a paragraph that holds links and emphasis, so a
    // reader that ends in it would fail here at once; bench/scanners times it.
    {"markdown tables", [](const QByteArray& in) { (void)solvane::boundTableWork(textOf(in)); }},
    {"pdf markdown",
     [](const QByteArray& in) {
         std::vector<solvane::pdf::Element> elements;
         solvane::pdf_export::renderMarkdown(elements, textOf(in));
     }},
    {"notice secrets", [](const QByteArray& in) { (void)solvane::redactSecrets(textOf(in)); }},
    {"masker", [](const QByteArray& in) { maskWith(maskWords(), in, false); }, fixedWords, false},
    {"masker content", [](const QByteArray& in) { maskWith(maskWords(), in, true); }, fixedWords, true},
    {"masker, 500 nested words",
     [](const QByteArray& in) { maskWith(repeatedFirstCharacter(in), in, false); }, repeatedFirstCharacter,
     false},
    {"masker, prefixes of the first word as words",
     [](const QByteArray& in) { maskWith(prefixesOfFirstWord(in), in, true); }, prefixesOfFirstWord, true},
};

constexpr double kBytesPerCharacter = 64; // the most memory masking may hold per character read

// The heap in use, counted by allocation hooks of the address sanitizer the fuzz build runs
// under (the sizes asked for, not the sanitizer's own padding).
namespace heap {
std::atomic<long long> live{0};
std::atomic<long long> peak{0};

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOLVANE_HEAP_COUNTED 1
void onMalloc(const volatile void*, size_t size) {
    const long long now = live.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
    long long seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}
void onFree(const volatile void* p) {
    live.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(const_cast<const void*>(p))));
}
#endif
#endif

bool counted() {
#ifdef SOLVANE_HEAP_COUNTED
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    return installed;
#else
    return false;
#endif
}
} // namespace heap

// The peak of the heap while a masker reader masks the input, above what was in use with its
// masker built, per character of the input; -1 when the heap is not counted.
double peakBytesPerCharacter(const Reader& reader, const QByteArray& input) {
    if (!heap::counted()) {
        return -1;
    }
    Masker masker(1, reader.words(input));
    nlohmann::ordered_json parts = nlohmann::ordered_json::array();
    parts.push_back({{"type", "text"}, {"text", input.toStdString()}});
    const QString text = textOf(input);
    const long long before = heap::live.load();
    heap::peak.store(before);
    if (reader.content) {
        (void)masker.maskContent(parts);
    } else {
        (void)masker.mask(text);
    }
    return double(heap::peak.load() - before) / double(std::max<qsizetype>(1, text.size()));
}

constexpr qint64 kMeasurableNs = 1'000'000; // below this, scheduling noise decides
constexpr qsizetype kSmallest = 64 << 10;   // the fewest bytes of repeated unit read
constexpr qsizetype kLargest = 1 << 20;     // the most bytes the smallest input grows to
constexpr double kAllowed = 3.0;            // linear: 2; quadratic: 4

// The time this thread has run, in nanoseconds: the time it waited for a core on a loaded
// machine is not counted.
qint64 threadNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The fastest of `runs` readings, in nanoseconds of the thread's own time.
qint64 fastest(const Reader& reader, const QByteArray& input, int runs) {
    qint64 best = -1;
    for (int k = 0; k < runs; ++k) {
        const qint64 start = threadNs();
        reader.read(input);
        const qint64 ns = threadNs() - start;
        best = best < 0 ? ns : std::min(best, ns);
    }
    return best;
}

// The text read for `times` repetitions of the unit.
struct Shape {
    QByteArray prefix;
    QByteArray unit;

    QByteArray text(qsizetype times) const { return prefix + unit.repeated(times); }
};

// The times at `times`, twice and four times as many repetitions (each the fastest of three),
// when both doublings take more than kAllowed times as long; none otherwise.
std::optional<std::array<qint64, 3>> growsFaster(const Reader& reader, const Shape& shape, qsizetype times) {
    const qint64 once = fastest(reader, shape.text(times), 3);
    const qint64 twice = fastest(reader, shape.text(2 * times), 3);
    if (double(twice) <= kAllowed * double(once)) {
        return std::nullopt;
    }
    const qint64 fourTimes = fastest(reader, shape.text(4 * times), 3);
    if (double(fourTimes) <= kAllowed * double(twice)) {
        return std::nullopt;
    }
    return std::array<qint64, 3>{once, twice, fourTimes};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    const Reader& reader = kReaders[data[0] % std::size(kReaders)];
    const qsizetype prefixSize = std::min<qsizetype>(data[1], qsizetype(size) - 3);
    const char* bytes = reinterpret_cast<const char*>(data + 2);
    const Shape shape{QByteArray(bytes, prefixSize),
                      QByteArray(bytes + prefixSize, qsizetype(size) - 2 - prefixSize)};

    // Large enough that what grows faster than the text outweighs the rest.
    qsizetype times = std::max<qsizetype>(1, kSmallest / shape.unit.size());
    // The masker's memory grows with the text alone, whatever its words: at 64 KB of
    // repeated unit or more, what masking holds at its peak per character of the text.
    if (reader.words != nullptr) {
        const double perCharacter = peakBytesPerCharacter(reader, shape.text(times));
        if (perCharacter > kBytesPerCharacter) {
            std::fprintf(stderr, "%s: %lld bytes held %.1f bytes per character\n", reader.name,
                         static_cast<long long>(shape.text(times).size()), perCharacter);
        }
        FUZZ_CHECK(perCharacter <= kBytesPerCharacter);
    }
    qint64 once = fastest(reader, shape.text(times), 1);
    while (once < kMeasurableNs) {
        if (shape.unit.size() * times * 2 > kLargest) {
            return 0; // too fast to tell at any size worth reading
        }
        times *= 2;
        once = fastest(reader, shape.text(times), 1);
    }
    // One reading of each size passes most inputs; a suspect one is measured again, three times
    // over, since a loaded machine can slow any measurement down: the growth must show in two.
    if (double(fastest(reader, shape.text(2 * times), 1)) <= kAllowed * double(once)) {
        return 0;
    }
    std::optional<std::array<qint64, 3>> grown;
    int grewFaster = 0;
    for (int attempt = 0; attempt < 3 && grewFaster + (3 - attempt) >= 2; ++attempt) {
        if (auto times3 = growsFaster(reader, shape, times)) {
            grown = times3;
            ++grewFaster;
        }
    }
    if (grewFaster >= 2) {
        std::fprintf(stderr, "%s: %lld bytes %lld us, twice %lld us, four times %lld us\n", reader.name,
                     static_cast<long long>(shape.text(times).size()),
                     static_cast<long long>((*grown)[0] / 1000), static_cast<long long>((*grown)[1] / 1000),
                     static_cast<long long>((*grown)[2] / 1000));
    }
    FUZZ_CHECK(grewFaster < 2);
    return 0;
}
