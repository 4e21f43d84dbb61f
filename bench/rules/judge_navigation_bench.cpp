// judge_navigation runs on every navigation of the content webview and every 0.7 seconds in the
// address watcher, scanning the list and parsing each saved single page afresh. The goal is well
// under 100 microseconds per call with a full list of 200 sites, half of them single pages.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "rules/navigation.hpp"

namespace {

using namespace nestlane;

std::vector<Site> full_list()
{
    std::vector<Site> sites;
    for (int i = 0; i < 100; ++i) {
        std::string domain = "site" + std::to_string(i) + ".example";
        sites.push_back(Site { "Site", "https://" + domain + "/", domain });
        std::string page = "page" + std::to_string(i) + ".example";
        std::string address = i % 10 == 0 ? "https://www.youtube.com/watch?v=film" + std::to_string(1000000 + i)
                                          : "https://www." + page + "/stories/" + std::to_string(i) + "?id=" + std::to_string(i) + "&lang=en";
        sites.push_back(Site { "Page", address, i % 10 == 0 ? "youtube.com" : page, std::nullopt, true });
    }
    return sites;
}

std::vector<Url> mix()
{
    const char* addresses[] = {
        "https://www.site57.example/games/index.html", // allowed, whole site (found half way)
        "https://deep.sub.site99.example/", // allowed, last whole site
        "https://page98.example/stories/98?lang=en&id=98&x=1", // allowed, single page near the end
        "https://unknown.example/path?q=1", // blocked after the whole list
        "https://evil.example/page98.example", // blocked
        "https://m.youtube.com/watch?v=film1000090&t=3", // saved film: load the player instead
        "https://www.youtube.com/watch?v=notsaved123", // film not saved: blocked
        "nestlane://localhost/player.html?v=film1000050", // the player with a saved film
        "https://duckduckgo.com/l/?uddg=https%3A%2F%2Fsite3.example%2Fa", // redirect into the list
        "https://duckduckgo.com/l/?uddg=https%3A%2F%2Fother.example%2F", // redirect outside: request
        "https://html.duckduckgo.com/html/?q=cats&kp=1", // search results
        "data:text/html,hello", // not web
    };
    std::vector<Url> parsed;
    for (const char* address : addresses)
        parsed.push_back(*url::parse(address));
    return parsed;
}

void BM_JudgeNavigation(benchmark::State& state)
{
    const auto sites = full_list();
    const auto addresses = mix();
    size_t next = 0;
    for (auto _ : state) {
        auto verdict = judge_navigation(addresses[next], sites, SearchSwitch::On);
        benchmark::DoNotOptimize(verdict);
        next = (next + 1) % addresses.size();
    }
    state.SetLabel("200 sites, 100 single pages, mixed addresses");
}
BENCHMARK(BM_JudgeNavigation)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
