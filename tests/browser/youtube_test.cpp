// YouTube's Restricted Mode, asked for by the content webview on every request to YouTube's hosts:
// the fixture proxy reads the header off the wire, for the page, its scripts' requests (also with
// headers of their own, and a worker's), a frame, a redirect and another YouTube host, with the mode the parent
// chose; and never on a request to another host.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <unistd.h>

#include "interface_fixture.hpp"
#include "policy_folder.hpp"

namespace nestlane::testing {
namespace {

constexpr const char* header = "YouTube-Restrict";

// The page asks for everything a site's scripts would, then says it is done in its title.
const std::string watch_page = R"(<!doctype html><title>watching</title>
<iframe src="http://www.youtube-nocookie.com/embed/framed"></iframe>
<img src="http://kids.example/picture.png" alt="">
<script>
(async () => {
  const results = {};
  const quietly = (promise) => promise.then((r) => r.status, (e) => String(e));
  results.plain = await quietly(fetch('/api/plain'));
  results.own = await quietly(fetch('/api/own', { headers: { 'YouTube-Restrict': 'Off' } }));
  results.xhr = await new Promise((done) => {
    const request = new XMLHttpRequest();
    request.open('GET', '/api/xhr');
    request.setRequestHeader('YouTube-Restrict', 'Off');
    request.onloadend = () => done(request.status);
    request.send();
  });
  results.moved = await quietly(fetch('/api/moved'));
  results.api = await quietly(fetch('http://youtubei.googleapis.com/v1/player', { method: 'POST', body: '{}' }));
  results.other = await quietly(fetch('http://kids.example/api'));
  results.worker = await new Promise((done) => {
    const worker = new Worker('/worker.js');
    worker.onmessage = (event) => done(event.data);
    worker.onerror = () => done('failed');
  });
  results.serviceWorker = typeof navigator.serviceWorker;
  try {
    new SharedWorker('/worker.js');
    results.sharedWorker = 'made';
  } catch {
    results.sharedWorker = 'refused';
  }
  window.results = results;
  document.title = 'done';
})();
</script>)";

class YoutubeRestrict : public InterfaceScreens {
protected:
    explicit YoutubeRestrict(shell::RecordsPlace records = shell::RecordsPlace::DataDirectory)
        : InterfaceScreens(true, records)
    {
    }
    void SetUp() override
    {
        // The frame's page and the scripts' answers, readable across origins as YouTube's are.
        const std::vector<std::pair<std::string, std::string>> cors {
            { "Access-Control-Allow-Origin", "http://www.youtube.com" },
            { "Access-Control-Allow-Headers", "content-type, youtube-restrict" },
            { "Access-Control-Allow-Methods", "GET, POST" },
        };
        m_server.add_redirect("http://youtube.com/", "http://www.youtube.com/watch");
        m_server.add_html("http://www.youtube.com/watch", watch_page);
        for (const char* path : { "plain", "own", "xhr", "landed", "worker" })
            m_server.add(std::string("http://www.youtube.com/api/") + path, FixturePage { 200, "application/json", "{}", cors });
        m_server.add_redirect("http://www.youtube.com/api/moved", "http://www.youtube.com/api/landed");
        m_server.add("http://www.youtube.com/worker.js", FixturePage { 200, "text/javascript",
            "fetch('/api/worker', { headers: { 'YouTube-Restrict': 'Off' } }).then((r) => postMessage(r.status), (e) => postMessage(String(e)));", {} });
        m_server.add("http://youtubei.googleapis.com/v1/player", FixturePage { 200, "application/json", "{}", cors });
        for (int round = 0; round < 40; ++round)
            m_server.add("http://www.youtube.com/api/again?" + std::to_string(round), FixturePage { 200, "application/json", "{}", {} });
        m_server.add_html("http://www.youtube-nocookie.com/embed/framed", "<!doctype html><title>frame</title>");
        m_server.add("http://kids.example/api", FixturePage { 200, "application/json", "{}", { { "Access-Control-Allow-Origin", "*" } } });
        m_server.add("http://kids.example/picture.png", FixturePage { 200, "image/png", "", {} });
        save("Kids", "http://kids.example/");
    }

    // Opens YouTube from its tile's address and waits until the page's scripts are done.
    ordered_json watch()
    {
        EXPECT_TRUE(app().dispatch("open_site", { { "url", "http://youtube.com/" } }, "ui").has_value());
        EXPECT_TRUE(run_until([&] { return m_harness.in_content("return document.title;") == "done"; }, 15s));
        run_until([&] { return m_server.header_on("GET", "http://www.youtube-nocookie.com/embed/framed", "Host").request.size(); }, 5s);
        ordered_json results = m_harness.in_content("return window.results ?? null;");
        app().dispatch("navigate", { { "action", "home" } }, "ui");
        run_until([&] { return content_shows("about:blank"); }, 5s);
        return results;
    }

    // The header on a request the page on screen makes now, once it is `expected` (a change of
    // mode reaches the page's process a moment after the command has answered) or the time is up.
    std::optional<std::string> asked_now(const std::optional<std::string>& expected)
    {
        std::optional<std::string> found;
        run_until([&] {
            const std::string address = "http://www.youtube.com/api/again?" + std::to_string(m_round++);
            m_harness.in_content("await fetch(" + ordered_json(address).dump() + "); return null;");
            found = m_server.header_on("GET", address, header).value;
            return found == expected;
        }, 8s);
        return found;
    }
    int m_round = 0;

    std::optional<std::string> seen(const std::string& method, const std::string& address)
    {
        auto found = m_server.header_on(method, address, header);
        EXPECT_FALSE(found.request.empty()) << "no " << method << " request for " << address;
        return found.value;
    }
};

TEST_F(YoutubeRestrict, EveryRequestToYoutubeCarriesTheChosenMode)
{
    const struct {
        const char* mode; // nullptr: as a new copy starts
        std::optional<std::string> value;
    } modes[] = {
        { nullptr, "Strict" },
        { "moderate", "Moderate" },
        { "off", std::nullopt },
        { "strict", "Strict" },
    };
    save("YouTube", "http://youtube.com/");
    for (const auto& row : modes) {
        SCOPED_TRACE(row.mode ? row.mode : "as it starts");
        if (row.mode) {
            ASSERT_TRUE(app().dispatch("set_youtube_restrict", { { "pin", pin }, { "mode", row.mode } }, "ui").has_value());
        }
        const ordered_json results = watch();
        // Every request of the page went through; the two kinds of worker without a page are off.
        EXPECT_EQ(results, ordered_json::parse(R"({"plain":200,"own":200,"xhr":200,"moved":200,"api":200,"other":200,"worker":200,
            "serviceWorker":"undefined","sharedWorker":"refused"})"));
        for (const auto& [method, address] : std::vector<std::pair<std::string, std::string>> {
                 { "GET", "http://youtube.com/" },
                 { "GET", "http://www.youtube.com/watch" },
                 { "GET", "http://www.youtube.com/api/plain" },
                 { "GET", "http://www.youtube.com/api/moved" },
                 { "GET", "http://www.youtube.com/api/landed" },
                 { "GET", "http://www.youtube.com/worker.js" },
                 { "POST", "http://youtubei.googleapis.com/v1/player" },
                 { "GET", "http://www.youtube-nocookie.com/embed/framed" },
             }) {
            EXPECT_EQ(seen(method, address), row.value) << address;
        }
        // The page's own value never wins while the mode is on; with it off, the page's requests
        // are as the page made them.
        for (const char* path : { "own", "xhr", "worker" })
            EXPECT_EQ(seen("GET", std::string("http://www.youtube.com/api/") + path), row.value.value_or("Off")) << path;
    }
    // The header is set below the page, so it never turns a simple request into one the engine
    // asks the server about first (which YouTube's servers might refuse).
    for (const auto& request : m_server.requests())
        EXPECT_FALSE(request.starts_with("OPTIONS ")) << request;
    // Other hosts never hear of it: the page's picture and its script's request to them.
    for (const auto& [request, value] : m_server.requests_with(header))
        EXPECT_EQ(request.find("kids.example"), std::string::npos) << request << ": " << value;
    EXPECT_FALSE(seen("GET", "http://kids.example/picture.png"));
    EXPECT_FALSE(seen("GET", "http://kids.example/api"));
}

// A change of mode reaches the page on screen: its next request already carries the new one.
TEST_F(YoutubeRestrict, AChangeCountsForThePageOnScreen)
{
    save("YouTube", "http://youtube.com/");
    ASSERT_TRUE(app().dispatch("open_site", { { "url", "http://youtube.com/" } }, "ui").has_value());
    ASSERT_TRUE(run_until([&] { return m_harness.in_content("return document.title;") == "done"; }, 15s));
    EXPECT_EQ(asked_now("Strict"), "Strict");
    for (const auto& [mode, value] : std::vector<std::pair<std::string, std::optional<std::string>>> {
             { "off", std::nullopt }, { "moderate", "Moderate" }, { "strict", "Strict" } }) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(app().dispatch("set_youtube_restrict", { { "pin", pin }, { "mode", mode } }, "ui").has_value());
        EXPECT_EQ(asked_now(value), value);
    }
}

// On an installed copy an administrator's policy fixes the mode: the parent cannot change it, and
// a change of the policy reaches the page on screen without a restart.
class YoutubeUnderPolicy : protected ServiceWithPolicy, public YoutubeRestrict {
protected:
    YoutubeUnderPolicy()
        : YoutubeRestrict(shell::RecordsPlace::Service)
    {
    }
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the policy's files must be root's, as in /etc/nestlane: run as root (CI does)";
        m_policy.write(R"({"version": 1, "youtube": "moderate"})");
        YoutubeRestrict::SetUp();
        save("YouTube", "http://youtube.com/");
        restart();
    }
};

TEST_F(YoutubeUnderPolicy, TheAdministratorsModeHoldsAndFollowsThePolicy)
{
    EXPECT_EQ(app().dispatch("get_state", nlohmann::json::object(), "ui").value()["youtubeRestrict"], "moderate");
    EXPECT_EQ(app().dispatch("set_youtube_restrict", { { "pin", pin }, { "mode", "off" } }, "ui"), Reply(tl::unexpected(std::string("setting_managed"))));
    ASSERT_TRUE(app().dispatch("open_site", { { "url", "http://youtube.com/" } }, "ui").has_value());
    ASSERT_TRUE(run_until([&] { return m_harness.in_content("return document.title;") == "done"; }, 15s));
    EXPECT_EQ(seen("GET", "http://www.youtube.com/watch"), "Moderate");
    EXPECT_EQ(asked_now("Moderate"), "Moderate");
    // The program asks for the policy again while the child browses (every two seconds at most).
    m_policy.write(R"({"version": 1, "youtube": "off"})");
    EXPECT_EQ(asked_now(std::nullopt), std::nullopt);
    m_policy.write(R"({"version": 1})");
    EXPECT_EQ(asked_now("Strict"), "Strict") << "without the policy's, the parent's own (the default)";
}

// A certificate for the embed host, made for this test, which the content webview's session trusts
// for that host alone; nullptr where openssl is missing.
GTlsCertificate* embed_certificate(const std::filesystem::path& folder)
{
    const std::string host = "www.youtube-nocookie.com";
    const auto cert = folder / "embed.crt";
    const auto key = folder / "embed.key";
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + host
        + " -addext subjectAltName=DNS:" + host + " -keyout '" + key.string() + "' -out '" + cert.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return nullptr;
    return g_tls_certificate_new_from_files(cert.c_str(), key.c_str(), nullptr);
}

TEST_F(YoutubeRestrict, ThePlayerPagesFilmAsksForItToo)
{
    GTlsCertificate* certificate = embed_certificate(m_harness.home());
    if (!certificate)
        GTEST_SKIP() << "openssl is needed to make the embed host's certificate";
    m_server.terminate_tls(certificate);
    webkit_network_session_allow_tls_certificate_for_host(
        webkit_web_view_get_network_session(m_harness.window().content_view()), certificate, "www.youtube-nocookie.com");
    g_object_unref(certificate);
    const std::string embed = "https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ?rel=0&playsinline=1&modestbranding=1";
    m_server.add_html(embed, "<!doctype html><title>film</title>");
    // A single film, not the whole service: it plays in the program's own player page.
    save("Film", "https://www.youtube.com/watch?v=dQw4w9WgXcQ", true);
    for (const auto& [mode, value] : std::vector<std::pair<std::string, std::optional<std::string>>> {
             { "strict", "Strict" }, { "off", std::nullopt }, { "moderate", "Moderate" } }) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(app().dispatch("set_youtube_restrict", { { "pin", pin }, { "mode", mode } }, "ui").has_value());
        const auto asked = [&] { return std::ranges::count(m_server.requests(), "GET " + embed); };
        const auto before = asked();
        ASSERT_TRUE(app().dispatch("open_site", { { "url", "https://www.youtube.com/watch?v=dQw4w9WgXcQ" } }, "ui").has_value());
        ASSERT_TRUE(run_until([&] { return asked() > before; }, 10s))
            << "the film was not asked for: " << ordered_json(m_server.requests()).dump();
        EXPECT_EQ(m_server.header_on("GET", embed, header).value, value);
        app().dispatch("navigate", { { "action", "home" } }, "ui");
        ASSERT_TRUE(run_until([&] { return content_shows("about:blank"); }, 5s));
    }
}

} // namespace
} // namespace nestlane::testing
