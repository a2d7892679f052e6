// Masking speed and the masker's time on pathological input.
//
// Speed: both entry points (mask on text, maskContent on the request's content parts) with
// 0, 50 and 500 mask words, on 5 MB of mixed English and Arabic with about one private value
// per kilobyte, and on 5 MB of digits and spaces (number tables, IDs and statements pasted
// whole), where every digit group is a place a number may start.
//
// Time property: every family of pathological text is masked at n, 2n and 4n; the ratio of
// the times per doubling must stay near 2 (each scanner reads its input in linear time). A
// family whose time grows faster is labelled as such.
//
// Word lists of nested prefixes ("a", "aa", ... up to 500 a's) over text that matches all of
// them everywhere ("a a a ..."): time per character and peak memory per character of the text
// at sizes from 12.5 thousand to 1.6 million characters (BM_NestedPrefixWords; the memory is
// the peak of the heap in use while masking, the masked text included, above what was in use
// before; target: under 64 bytes per character at every size).
#include "custom_code/actions/masker.h"

#include <QStringList>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <malloc.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <map>
#include <random>
#include <thread>

namespace {

// The first 50 words are the usual set (40 Latin names, 10 Arabic ones); larger sets add
// numbered Latin names and two-part Arabic names, as a user with a long list would have.
QStringList maskWords(int count) {
    QStringList words;
    const QStringList first = {"Sara",   "Omar",   "Layla", "Khalid", "Noura",
                               "Yousef", "Mariam", "Hamad", "Aisha",  "Rashid"};
    const QStringList last = {"Al Mansouri", "Haddad", "Al Nuaimi", "Farouk", "Qasimi"};
    for (int i = 0; i < 40; ++i) {
        words.append(first[i % first.size()] + " " + last[i % last.size()] +
                     (i >= 10 ? QString::number(i) : ""));
    }
    const QStringList arabic = {"سارة", "عمر",  "ليلى", "خالد",  "نورة",
                                "يوسف", "مريم", "حمد",  "عائشة", "راشد"};
    words.append(arabic);
    const QStringList arabicLast = {"المنصوري", "حداد",   "النعيمي", "فاروق",   "القاسمي",
                                    "الشامسي",  "الكعبي", "المهيري", "الظاهري", "السويدي"};
    for (int i = 50; i < count; ++i) {
        if (i % 5 == 0) {
            words.append(arabic[i % arabic.size()] + " " + arabicLast[(i / 10) % arabicLast.size()] +
                         QString::number(i));
        } else {
            words.append(first[i % first.size()] + " " + last[i % last.size()] + QString::number(i));
        }
    }
    return words.mid(0, count);
}

constexpr qsizetype kTextBytes = 5'000'000;

QString mixedText() {
    const QStringList words = maskWords(50);
    const QStringList english = {
        "Please review the attached contract and summarise the payment terms for the board. ",
        "The quarterly figures show growth in the Gulf region, mostly from new retail customers. ",
        "Could you draft a polite reminder about the overdue invoice and suggest a new date? ",
        "We agreed to meet next Tuesday at the Dubai office to discuss the logistics plan. "};
    const QStringList arabic = {
        QString::fromUtf8("يرجى مراجعة العقد المرفق وتلخيص شروط الدفع لمجلس الإدارة. "),
        QString::fromUtf8("تظهر الأرقام الفصلية نمواً في منطقة الخليج من العملاء الجدد. "),
        QString::fromUtf8("هل يمكنك كتابة تذكير مهذب بشأن الفاتورة المتأخرة؟ ")};
    const QStringList privateValues = {
        "sara.ali%1@example.com",      "+44 20 7946 %1",    "050 123 %1", "4111 1111 1111 1111",
        "GB82 WEST 1234 5698 7654 32", "784-1990-1234567-6"};
    QString text;
    qsizetype bytes = 0;
    int n = 0;
    while (bytes < kTextBytes) {
        QString chunk;
        for (int k = 0; k < 8; ++k, ++n) {
            chunk += (n % 3 == 0 ? arabic[n % arabic.size()] : english[n % english.size()]);
        }
        // about one private value and one mask word per ~1 kB
        QString value = privateValues[n % privateValues.size()];
        if (value.contains("%1")) {
            value = value.arg(1000 + n % 9000);
        }
        chunk += value + " " + words[n % words.size()] + ". ";
        bytes += chunk.toUtf8().size();
        text += chunk;
    }
    return text;
}

QString digitsText() {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> groupLength(1, 6);
    std::uniform_int_distribution<int> digit(0, 9);
    QString text;
    text.reserve(kTextBytes);
    while (text.size() < kTextBytes) {
        const int length = groupLength(random);
        for (int k = 0; k < length; ++k) {
            text.append(QChar(char16_t('0' + digit(random))));
        }
        text.append(QLatin1Char(' '));
    }
    return text;
}

const QString& sampleText(int which) {
    static const QString mixed = mixedText();
    static const QString digits = digitsText();
    return which == 0 ? mixed : digits;
}

const QStringList& sampleWords(int count) {
    static std::map<int, QStringList> lists;
    auto it = lists.find(count);
    if (it == lists.end()) {
        it = lists.emplace(count, maskWords(count)).first;
    }
    return it->second;
}

// range(0): text (0 mixed, 1 digits and spaces); range(1): number of mask words.
void BM_Mask(benchmark::State& state) {
    const QString& text = sampleText(int(state.range(0)));
    const QStringList& words = sampleWords(int(state.range(1)));
    const qsizetype bytes = text.toUtf8().size();
    for (auto _ : state) {
        Masker masker(1, words);
        const QString masked = masker.mask(text);
        benchmark::DoNotOptimize(masked);
        state.counters["placeholders"] = double(masker.used().size());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_MaskContent(benchmark::State& state) {
    const QString& text = sampleText(int(state.range(0)));
    const QStringList& words = sampleWords(int(state.range(1)));
    nlohmann::ordered_json content = nlohmann::ordered_json::array();
    content.push_back({{"type", "text"}, {"text", text.toStdString()}});
    const qsizetype bytes = qsizetype(content[0]["text"].get_ref<const std::string&>().size());
    for (auto _ : state) {
        Masker masker(1, words);
        const nlohmann::ordered_json masked = masker.maskContent(content);
        benchmark::DoNotOptimize(masked);
        state.counters["placeholders"] = double(masker.used().size());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void speedArgs(benchmark::internal::Benchmark* b) {
    for (int text : {0, 1}) {
        for (int words : {0, 50, 500}) {
            b->Args({text, words});
        }
    }
    b->ArgNames({"digits", "words"})
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}
BENCHMARK(BM_Mask)->Apply(speedArgs);
BENCHMARK(BM_MaskContent)->Apply(speedArgs);

void BM_Restore(benchmark::State& state) {
    const QString& text = sampleText(0);
    Masker masker(1, sampleWords(50));
    const QString masked = masker.mask(text);
    const qsizetype bytes = masked.toUtf8().size();
    for (auto _ : state) {
        benchmark::DoNotOptimize(masker.restore(masked));
    }
    if (masker.restore(masked) != text) {
        state.SkipWithError("restore did not give the text back");
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// ---------------------------------------------------------------------------------------
// Pathological families

struct Family {
    const char* name;
    QStringList words;
    std::function<QString(int)> text; // about n characters
};

QString repeated(const QString& unit, int n) {
    return unit.repeated(qMax(1, n / int(unit.size())));
}

const std::vector<Family>& families() {
    static const std::vector<Family> list = {
        // A mask word glued behind letters and followed by a mark, again and again.
        {"glued_arabic_word",
         {QString::fromUtf8("علي")},
         [](int n) {
             return repeated(QString::fromUtf8("علي") + QChar(0x0615) + QString::fromUtf8("و"), n);
         }},
        {"letters_then_word", {"Sara"}, [](int n) { return repeated("x", n) + "Sara"; }},
        {"arabic_letters_then_word",
         {QString::fromUtf8("علي")},
         [](int n) { return repeated(QString::fromUtf8("ب"), n) + QString::fromUtf8("علي"); }},
        {"word_prefixes", {"Sara Al Mansouri", "Sara Al"}, [](int n) { return repeated("Sara Al Man ", n); }},
        // A listed word after the article again and again: each looks at its neighbours for a
        // set expression.
        {"article_words",
         {QString::fromUtf8("حمد"), QString::fromUtf8("سعيد")},
         [](int n) { return repeated(QString::fromUtf8("الحمد السعيد "), n); }},
        // Split letters of a listed word: gaps the word does not have.
        {"split_letters",
         {"Sara", "Sara Al Mansouri"},
         [](int n) { return repeated("S ara Al Man sour i ", n); }},
        {"bars_then_at", {}, [](int n) { return repeated("a|", n) + "@x.com"; }},
        {"digit_run", {}, [](int n) { return repeated("4111", n); }},
        {"digits_and_spaces", {}, [](int n) { return repeated("1 ", n); }},
        {"digit_groups", {}, [](int n) { return repeated("4111 1111 ", n); }},
        {"plus_groups", {}, [](int n) { return repeated("+1 (2 ", n); }},
        {"zeros", {}, [](int n) { return repeated("00", n); }},
        {"at_signs", {}, [](int n) { return repeated("@", n); }},
        {"dots_then_at", {}, [](int n) { return repeated("a.", n) + "@"; }},
        {"at_and_dots", {}, [](int n) { return repeated("a@b.", n); }},
        {"domain_without_end", {}, [](int n) { return "a@" + repeated("b.1", n); }},
        {"near_ibans", {}, [](int n) { return repeated("GB82 WEST 1234 5698 7654 33 ", n); }},
        {"iban_starts", {}, [](int n) { return repeated("AB12", n); }},
        {"placeholder_starts", {}, [](int n) { return repeated("[A_", n); }},
        {"escapes", {}, [](int n) { return repeated("%D8&#\\u=4", n); }},
        {"quote_prefixes", {}, [](int n) { return repeated("\n> ", n); }},
        {"spelled_out", {}, [](int n) { return repeated("a [at] ", n); }},
    };
    return list;
}

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The best of five runs in this thread's CPU time, which other processes on the machine do
// not inflate.
double secondsToMask(const Family& family, const QString& text) {
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        Masker masker(1, family.words);
        const double start = threadSeconds();
        benchmark::DoNotOptimize(masker.mask(text));
        best = std::min(best, threadSeconds() - start);
    }
    return best;
}

// Linear is 2 per doubling, quadratic 4: a family is flagged when its time grows by more than
// kAllowedDoubling per doubling over both doublings and by more than kEachDoubling in each (one
// slow measurement on a loaded machine cannot flag it; a walk back over the text before each
// match, which grows by less than 4 at first, still does).
constexpr double kAllowedDoubling = 2.8;
constexpr double kEachDoubling = 2.4;

// range(0): family; range(1): n. Reports the time at n and the ratios of 2n to n and 4n to 2n.
void BM_Pathological(benchmark::State& state) {
    const Family& family = families()[size_t(state.range(0))];
    const int n = int(state.range(1));
    const QString texts[3] = {family.text(n), family.text(2 * n), family.text(4 * n)};
    double t[3] = {};
    for (auto _ : state) {
        for (int k = 0; k < 3; ++k) {
            t[k] = secondsToMask(family, texts[k]);
        }
        state.SetIterationTime(t[0]);
    }
    const double first = t[1] / std::max(t[0], 1e-9);
    const double second = t[2] / std::max(t[1], 1e-9);
    state.SetLabel(family.name);
    state.counters["ratio_2n_to_n"] = first;
    state.counters["ratio_4n_to_2n"] = second;
    state.counters["ms_at_4n"] = t[2] * 1000;
    if (first * second > kAllowedDoubling * kAllowedDoubling && first > kEachDoubling &&
        second > kEachDoubling) {
        state.SetLabel(std::string(family.name) + ": doubling the input more than doubled the time");
    }
}

void pathologicalArgs(benchmark::internal::Benchmark* b) {
    for (int f = 0; f < int(families().size()); ++f) {
        for (int n : {25'000, 200'000}) {
            b->Args({f, n});
        }
    }
    b->ArgNames({"family", "n"})->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Pathological)->Apply(pathologicalArgs);

// ---------------------------------------------------------------------------------------
// Nested-prefix word lists

// The heap in use, counted at every allocation of the process: this program's malloc and free
// stand in front of the C library's, so what masking holds at its peak is known exactly.
namespace heap {
std::atomic<long long> live{0};
std::atomic<long long> peak{0};

void added(void* p) {
    if (p == nullptr) {
        return;
    }
    const long long now = live.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                          static_cast<long long>(malloc_usable_size(p));
    long long seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

void removed(void* p) {
    if (p != nullptr) {
        live.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
    }
}

// Starts a new peak at what is in use now; returns it.
long long restart() {
    const long long now = live.load();
    peak.store(now);
    return now;
}
} // namespace heap

struct Measured {
    QString masked;
    double seconds = 0;
    double bytesPerChar = 0;
};

// Masks text on a thread of its own, so that the buffers the masker keeps per thread are new
// and counted: the peak of the heap above what was in use before, per character of the text.
Measured measureMask(const Masker& built, const QString& text) {
    Measured m;
    Masker masker = built;
    const long long before = heap::restart();
    std::thread worker([&] {
        const double start = threadSeconds();
        m.masked = masker.mask(text);
        m.seconds = threadSeconds() - start;
    });
    worker.join();
    m.bytesPerChar = double(heap::peak.load() - before) / double(text.size());
    return m;
}

struct NestedFamily {
    const char* name;
    QString letter;    // the words are this, twice, ..., `count` times
    QString separator; // between the letters of the text
};

const NestedFamily kNested[] = {
    {"a a a", "a", " "},
    {"aaaa", "a", ""},
    {"ب ب ب", QString::fromUtf8("ب"), " "},
    {"a-a-a", "a", "-"},
};

QStringList nestedWords(const NestedFamily& family, int count) {
    QStringList words;
    for (int k = 1; k <= count; ++k) {
        words.append(family.letter.repeated(k));
    }
    return words;
}

// range(0): family; range(1): words; range(2): characters of text.
void BM_NestedPrefixWords(benchmark::State& state) {
    const NestedFamily& family = kNested[state.range(0)];
    const int chars = int(state.range(2));
    QString text;
    text.reserve(chars);
    while (text.size() < chars) {
        text += family.letter;
        text += family.separator;
    }
    text.truncate(chars);
    const Masker built(1, nestedWords(family, int(state.range(1))));
    double seconds = 0;
    double bytesPerChar = 0;
    qsizetype placeholders = 0;
    for (auto _ : state) {
        const Measured m = measureMask(built, text);
        seconds = m.seconds;
        bytesPerChar = m.bytesPerChar;
        placeholders = m.masked.count(QLatin1Char('['));
        state.SetIterationTime(seconds);
    }
    state.SetLabel(family.name);
    state.counters["ns_per_char"] = seconds * 1e9 / chars;
    state.counters["peak_bytes_per_char"] = bytesPerChar;
    state.counters["placeholders"] = double(placeholders);
}

// Peak heap per character on texts that make the most values: every few characters a new
// address, a new phone number, a name; and the usual mixed text and digit tables.
// range(0): family; range(1): characters of text.
void BM_MaskMemory(benchmark::State& state) {
    const int chars = int(state.range(1));
    QString text;
    QStringList words = sampleWords(50);
    const char* label = "";
    switch (state.range(0)) {
    case 0:
        label = "new address every 10 characters";
        for (int k = 0; text.size() < chars; ++k) {
            text += "u" + QString::number(k, 36) + "@x.ae ";
        }
        break;
    case 1:
        label = "new phone every 12 characters";
        for (int k = 0; text.size() < chars; ++k) {
            text += "+4420" + QString::number(10000000 + k) + " ";
        }
        break;
    case 2:
        label = "one of 500 names after another";
        words = maskWords(500);
        for (int k = 0; text.size() < chars; ++k) {
            text += words[k % 500] + ", ";
        }
        break;
    case 3:
        label = "mixed text";
        text = sampleText(0).left(chars);
        break;
    default:
        label = "digits and spaces";
        text = sampleText(1).left(chars);
        break;
    }
    text.truncate(chars);
    const Masker built(1, words);
    double bytesPerChar = 0;
    for (auto _ : state) {
        const Measured m = measureMask(built, text);
        state.SetIterationTime(m.seconds);
        bytesPerChar = m.bytesPerChar;
    }
    state.SetLabel(label);
    state.counters["peak_bytes_per_char"] = bytesPerChar;
}
BENCHMARK(BM_MaskMemory)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {100'000, 400'000, 1'600'000}})
    ->ArgNames({"family", "chars"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void nestedArgs(benchmark::internal::Benchmark* b) {
    for (int f = 0; f < int(std::size(kNested)); ++f) {
        for (int words : {1, 50, 500}) {
            for (int chars : {12'500, 25'000, 50'000, 100'000, 200'000, 400'000, 800'000, 1'600'000}) {
                b->Args({f, words, chars});
            }
        }
    }
    b->ArgNames({"family", "words", "chars"})
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_NestedPrefixWords)->Apply(nestedArgs);

} // namespace

BENCHMARK_MAIN();

// The C library's allocator, which the functions below stand in front of to count the heap.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);

void* malloc(size_t size) {
    void* p = __libc_malloc(size);
    heap::added(p);
    return p;
}

void* calloc(size_t count, size_t size) {
    void* p = __libc_calloc(count, size);
    heap::added(p);
    return p;
}

void* realloc(void* p, size_t size) {
    heap::removed(p);
    void* q = __libc_realloc(p, size);
    heap::added(q != nullptr || size == 0 ? q : p);
    return q;
}

void* memalign(size_t alignment, size_t size) {
    void* p = __libc_memalign(alignment, size);
    heap::added(p);
    return p;
}

void* aligned_alloc(size_t alignment, size_t size) {
    return memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    void* p = memalign(alignment, size);
    if (p == nullptr) {
        return ENOMEM;
    }
    *out = p;
    return 0;
}

void free(void* p) {
    heap::removed(p);
    __libc_free(p);
}
}
