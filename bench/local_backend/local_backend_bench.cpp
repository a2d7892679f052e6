// What outside input costs the local backend, before anyone is known and after.
//
// Requests of many keys and many small objects, each sent whole over a loopback connection and
// timed until its whole answer has come back: a function call without a token (answered from
// its head now, parsed first before), the same with a valid token, and Firestore writes with the
// backend's own bearer, whose bodies are always parsed. Besides, the parse alone: nlohmann's own
// DOM parser of ordered_json, the same with a callback for every event (how the backend bounded
// nesting before), and the bounded reader of json/bounded_json.h.
//
// An idle-connection flood: 256 connections that send nothing (the whole default bound), then
// the time until another client gets the catalogue (capped at 40 s).
//
// Build and run: cmake --build --preset release --target bench_local_backend &&
// build/release/bin/bench_local_backend

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "local_backend.h"
#include "process_memory.h"
#include "raw_http.h"
#include "json/bounded_json.h"

using namespace solvane::local_backend;
namespace http = solvane::local_backend::http;
using namespace std::chrono_literals;

namespace {

// Sends the request whole (until the server stops reading) and reads the answer until the
// server closes; the answer's status, 0 when none came.
int exchange(std::uint16_t port, const std::string& request, std::chrono::milliseconds quiet = 60000ms) {
    http::Wire wire(port);
    wire.send(request);
    return http::statusOf(wire.readAll(quiet));
}

// {"k0":0,"k1":1,…}: about 1 MB for 80,000 keys.
std::string manyKeys(int count) {
    std::string text = "{";
    for (int i = 0; i < count; ++i) {
        text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    }
    return text + "}";
}

// [{"a":0},{"a":1},…]
std::string manyObjects(int count) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        text += (i ? ",{\"a\":" : "{\"a\":") + std::to_string(i) + "}";
    }
    return text + "]";
}

// A document of `count` fields, or of one array of `count` small maps (typed values).
std::string documentOfKeys(int count) {
    std::string text = R"({"fields":{)";
    for (int i = 0; i < count; ++i) {
        text +=
            (i ? ",\"k" : "\"k") + std::to_string(i) + R"(":{"integerValue":")" + std::to_string(i) + "\"}";
    }
    return text + "}}";
}
std::string documentOfObjects(int count) {
    std::string text = R"({"fields":{"list":{"arrayValue":{"values":[)";
    for (int i = 0; i < count; ++i) {
        text += (i ? "," : "") + std::string(R"({"mapValue":{}})");
    }
    return text + "]}}}}";
}

std::string post(const std::string& target, const std::string& body, const std::string& bearer) {
    std::string head =
        "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    if (!bearer.empty()) {
        head += "Authorization: Bearer " + bearer + "\r\n";
    }
    return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct Backend {
    LocalBackend backend;
    std::uint16_t port = 0;
    std::string token;

    Backend() {
        {
            std::lock_guard lock(backend.state().mutex);
            Account account;
            account.uid = "member";
            account.email = "member@acme-logistics.com";
            account.emailVerified = true;
            backend.state().accounts["member"] = account;
            token = backend.state().issueIdToken("member");
        }
        backend.start();
        port = http::portOf(backend.hostPort());
    }
};

void timeRequest(benchmark::State& state, const std::string& request, std::uint16_t port) {
    int status = 0;
    for (auto _ : state) {
        status = exchange(port, request);
    }
    state.counters["status"] = status;
    state.counters["MB"] = double(request.size()) / 1e6;
}

void BM_FunctionCall(benchmark::State& state, bool objects, bool withToken) {
    Backend running;
    const std::string data = objects ? manyObjects(int(state.range(0))) : manyKeys(int(state.range(0)));
    const std::string request =
        post("/" + running.backend.state().projectId + "/us-central1/claimStarterCredit",
             R"({"data":)" + data + "}", withToken ? running.token : "");
    timeRequest(state, request, running.port);
}
BENCHMARK_CAPTURE(BM_FunctionCall, keys_without_token, false, false)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_FunctionCall, objects_without_token, true, false)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_FunctionCall, keys_with_token, false, true)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_FunctionCall, objects_with_token, true, true)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void BM_FirestoreWrite(benchmark::State& state, bool objects) {
    Backend running;
    const std::string body =
        objects ? documentOfObjects(int(state.range(0))) : documentOfKeys(int(state.range(0)));
    const std::string request = "PATCH /v1/projects/" + running.backend.state().projectId +
                                "/databases/(default)/documents/notes/n HTTP/1.1\r\nHost: "
                                "127.0.0.1\r\nAuthorization: Bearer owner\r\n"
                                "Content-Type: application/json\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    timeRequest(state, request, running.port);
}
BENCHMARK_CAPTURE(BM_FirestoreWrite, keys, false)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_FirestoreWrite, objects, true)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Arg(650000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

enum class Reader { nlohmann, nlohmannWithCallback, bounded };

// nlohmann's DOM parser alone; with a callback for every event, as the backend bounded nesting
// before (its callback builder searches the enclosing container at the end of each object); and
// the bounded reader.
void BM_Parse(benchmark::State& state, bool objects, Reader reader) {
    const std::string text = objects ? manyObjects(int(state.range(0))) : manyKeys(int(state.range(0)));
    const auto everyEvent = [](int, nlohmann::ordered_json::parse_event_t, nlohmann::ordered_json&) {
        return true;
    };
    for (auto _ : state) {
        auto value = reader == Reader::bounded    ? solvane::json_limits::parse<nlohmann::ordered_json>(text)
                     : reader == Reader::nlohmann ? nlohmann::ordered_json::parse(text, nullptr, false)
                                                  : nlohmann::ordered_json::parse(text, everyEvent, false);
        benchmark::DoNotOptimize(value);
    }
    state.counters["MB"] = double(text.size()) / 1e6;
}
BENCHMARK_CAPTURE(BM_Parse, keys_nlohmann, false, Reader::nlohmann)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Parse, keys_nlohmann_with_callback, false, Reader::nlohmannWithCallback)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Parse, keys_bounded_reader, false, Reader::bounded)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(80000)
    ->Arg(160000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Parse, objects_nlohmann, true, Reader::nlohmann)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Parse, objects_nlohmann_with_callback, true, Reader::nlohmannWithCallback)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Parse, objects_bounded_reader, true, Reader::bounded)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond);

using solvane::local_backend::residentBytes;

// Connections that send nothing (the whole default bound of 256, and four times as many), then
// the time until another client is answered; and the memory the idle ones hold (the process's
// resident size with them open, less before, per connection).
void BM_IdleFlood(benchmark::State& state) {
    Backend running;
    int status = 0;
    double bytesPerConnection = 0;
    for (auto _ : state) {
        const std::size_t before = residentBytes();
        std::vector<std::unique_ptr<http::Wire>> idle;
        for (int i = 0; i < state.range(0); ++i) {
            idle.push_back(std::make_unique<http::Wire>(running.port));
        }
        std::this_thread::sleep_for(200ms); // taken in
        bytesPerConnection = (double(residentBytes()) - double(before)) / double(state.range(0));
        const auto started = std::chrono::steady_clock::now();
        status = 0;
        while (status != 200 && std::chrono::steady_clock::now() - started < 40s) {
            status = exchange(running.port, "GET /api/v1/models HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 2000ms);
            if (status != 200) {
                std::this_thread::sleep_for(100ms);
            }
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    state.counters["status"] = status;
    state.counters["KiB_per_idle_connection"] = bytesPerConnection / 1024;
}
BENCHMARK(BM_IdleFlood)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
