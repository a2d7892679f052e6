// Masking and restoring the most text one send masks: about 1 MB of mixed English and
// Arabic with about 1,000 private values, with 50 and with 500 mask words.
#include "custom_code/actions/masker.h"

#include <QStringList>
#include <benchmark/benchmark.h>

#include <map>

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

QString mixedText(const QStringList& words) {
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
    int n = 0;
    while (text.toUtf8().size() < 1'000'000) {
        for (int k = 0; k < 8; ++k, ++n) {
            text += (n % 3 == 0 ? arabic[n % arabic.size()] : english[n % english.size()]);
        }
        // about one private value and one mask word per ~1 kB
        QString value = privateValues[n % privateValues.size()];
        if (value.contains("%1")) {
            value = value.arg(1000 + n % 9000);
        }
        text += value + " " + words[n % words.size()] + ". ";
    }
    return text;
}

struct Sample {
    QStringList words;
    QString text;
};

// The text is built from the words it is masked with, so every word occurs in it.
const Sample& sample(int wordCount) {
    static std::map<int, Sample> samples;
    auto it = samples.find(wordCount);
    if (it == samples.end()) {
        Sample s;
        s.words = maskWords(wordCount);
        s.text = mixedText(s.words);
        it = samples.emplace(wordCount, std::move(s)).first;
    }
    return it->second;
}

void BM_Mask(benchmark::State& state) {
    const auto& [words, text] = sample(int(state.range(0)));
    const qsizetype bytes = text.toUtf8().size();
    for (auto _ : state) {
        Masker masker(1, words);
        const QString masked = masker.mask(text);
        benchmark::DoNotOptimize(masked);
        state.counters["placeholders"] = double(masker.used().size());
        state.counters["values_masked"] =
            double(masked.count(QLatin1Char('[')) - text.count(QLatin1Char('[')));
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_Mask)
    ->Arg(50)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

void BM_Restore(benchmark::State& state) {
    const auto& [words, text] = sample(50);
    Masker masker(1, words);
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
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
