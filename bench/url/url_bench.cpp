// Benchmarks of the URL parser: the urltestdata.json inputs (the comparison figure for the
// parser's speed; nestlane-url --bench measures the same set), typical navigation addresses, an
// international host, and the form-urlencoded parser.

#include "json_input.hpp"
#include "url/form_urlencoded.hpp"
#include "url/url.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nestlane::url::parse;
using nestlane::url::Url;

struct Work {
    std::vector<std::string> inputs;
    std::vector<std::optional<Url>> bases; // parsed once; nullopt for "no base"
};

std::string data_dir()
{
    const char* from_environment = std::getenv("NESTLANE_WPT_URL_DIR");
    if (from_environment != nullptr && *from_environment != '\0')
        return from_environment;
    return NESTLANE_WPT_URL_DIR_DEFAULT;
}

// The urltestdata.json inputs with their bases parsed beforehand; cases whose base fails to
// parse are left out, as the API URL parser never reaches their input.
std::optional<Work> load_urltestdata(std::string& error)
{
    const std::string dir = data_dir();
    if (dir.empty()) {
        error = "NESTLANE_WPT_URL_DIR is not set";
        return std::nullopt;
    }
    std::ifstream stream(dir + "/urltestdata.json", std::ios::binary);
    if (!stream) {
        error = "cannot read " + dir + "/urltestdata.json";
        return std::nullopt;
    }
    std::ostringstream text;
    text << stream.rdbuf();
    const auto data = nlohmann::json::parse(nestlane::tools::sanitize_json_text(text.str()), nullptr, false);
    if (data.is_discarded() || !data.is_array()) {
        error = "urltestdata.json is not a JSON array";
        return std::nullopt;
    }
    Work work;
    for (const auto& item : data) {
        if (!item.is_object())
            continue;
        std::optional<Url> base;
        if (!item.at("base").is_null()) {
            base = parse(item.at("base").get<std::string>());
            if (!base)
                continue;
        }
        work.inputs.push_back(item.at("input").get<std::string>());
        work.bases.push_back(std::move(base));
    }
    return work;
}

void run_parse(benchmark::State& state, const Work& work)
{
    for (auto _ : state) {
        for (std::size_t i = 0; i < work.inputs.size(); ++i) {
            const Url* base = work.bases[i] ? &*work.bases[i] : nullptr;
            auto url = parse(work.inputs[i], base);
            benchmark::DoNotOptimize(url);
        }
    }
    const auto urls = static_cast<double>(state.iterations()) * static_cast<double>(work.inputs.size());
    state.SetItemsProcessed(static_cast<std::int64_t>(urls));
    // URLs per second, inverted: seconds per URL, which the report prints with an SI prefix.
    state.counters["time_per_url"]
        = benchmark::Counter(urls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_UrlTestData(benchmark::State& state)
{
    static std::string error;
    static const std::optional<Work> work = load_urltestdata(error);
    if (!work) {
        state.SkipWithError(("skipped: " + error).c_str());
        for (auto _ : state) { }
        return;
    }
    run_parse(state, *work);
}
BENCHMARK(BM_UrlTestData);

void BM_TypicalNavigations(benchmark::State& state)
{
    static const Work work = [] {
        Work w;
        for (const char* input : {
                 "https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=42s",
                 "https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ?autoplay=1&rel=0",
                 "https://html.duckduckgo.com/html/?q=how+do+bees+make+honey&kp=1",
                 "https://en.wikipedia.org/wiki/Honey_bee#Life_cycle",
                 "https://www.bbc.co.uk/cbeebies/games",
                 "nestlane://localhost/index.html",
                 "http://192.168.1.1:8080/",
                 "https://user:pass@example.com:8443/a/b/../c?x=1",
             }) {
            w.inputs.emplace_back(input);
            w.bases.emplace_back();
        }
        return w;
    }();
    run_parse(state, work);
}
BENCHMARK(BM_TypicalNavigations);

void BM_InternationalHost(benchmark::State& state)
{
    const Work work { { "https://b\xC3\xBC"
                        "cher.example/",
                          "https://\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84/" },
        { std::nullopt, std::nullopt } };
    run_parse(state, work);
}
BENCHMARK(BM_InternationalHost);

void BM_FormUrlencodedParse(benchmark::State& state)
{
    const std::string query = "q=how+do+bees+make+honey&kp=1&ia=web&t=h_%C3%A9t%C3%A9&empty=&flag";
    for (auto _ : state) {
        auto pairs = nestlane::url::parse_form_urlencoded(query);
        benchmark::DoNotOptimize(pairs);
    }
}
BENCHMARK(BM_FormUrlencodedParse);

} // namespace

BENCHMARK_MAIN();
