// The web-platform-tests URL conformance data, run against the parser the way the tests' own
// runners use the URL API: urltestdata.json (url-constructor and url-origin), toascii.json,
// the UTF-8 cases of percent-encoding.json, and IdnaTestV2.json.
//
// Cases are registered by index over the counts the data is documented to hold (CTest lists the
// tests when the binary is built, before the data folder is known); WptData.CaseCounts fails if a
// file holds a different number, so no case goes untested unnoticed.

#include "known_icu_gaps.hpp"
#include "wpt_data.hpp"

#include "url/form_urlencoded.hpp"
#include "url/url.hpp"

#include <gtest/gtest.h>
#include <unicode/uversion.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace nestlane::url::test {
namespace {

    constexpr std::size_t kUrlTestDataCases = 891;
    constexpr std::size_t kToAsciiCases = 87;
    constexpr std::size_t kPercentEncodingCases = 7;

    // A case's index in its data file. Printed zero-padded, which gives the CTest names
    // url.Wpt/UrlTestData.Case/0042 and so on.
    struct CaseIndex {
        std::size_t index;
    };

    void PrintTo(const CaseIndex& c, std::ostream* os) { *os << index_name(c.index); }

    auto case_indices(std::size_t count)
    {
        std::vector<CaseIndex> indices;
        for (std::size_t i = 0; i < count; ++i)
            indices.push_back(CaseIndex { i });
        return ::testing::ValuesIn(indices);
    }

    // The API URL parser: the base is parsed first, and its failure is the input's failure.
    std::optional<Url> api_parse(const nlohmann::json& c)
    {
        const std::string input = c.at("input").get<std::string>();
        if (c.at("base").is_null())
            return parse(input);
        return parse_with_base(input, c.at("base").get<std::string>());
    }

    std::string describe(std::size_t index, const nlohmann::json& c)
    {
        std::string text
            = "case " + std::to_string(index) + ": input " + quoted(c.at("input").get<std::string>());
        if (c.contains("base") && !c.at("base").is_null())
            text += ", base " + quoted(c.at("base").get<std::string>());
        return text;
    }

    // ---------------------------------------------------------------------------------------------
    // urltestdata.json

    class UrlTestData : public ::testing::TestWithParam<CaseIndex> { };

    TEST_P(UrlTestData, Case)
    {
        const nlohmann::json* c = nullptr;
        load_wpt_case("urltestdata.json", GetParam().index, c);
        if (c == nullptr)
            return;
        SCOPED_TRACE(describe(GetParam().index, *c));
        const auto url = api_parse(*c);
        if (c->value("failure", false)) {
            EXPECT_FALSE(url.has_value()) << "expected failure, got " << url->href();
            return;
        }
        ASSERT_TRUE(url.has_value()) << "expected " << c->at("href").get<std::string>() << ", got failure";
        EXPECT_EQ(url->href(), c->at("href").get<std::string>());
        EXPECT_EQ(url->protocol(), c->at("protocol").get<std::string>());
        EXPECT_EQ(url->username(), c->at("username").get<std::string>());
        EXPECT_EQ(url->password(), c->at("password").get<std::string>());
        EXPECT_EQ(url->host(), c->at("host").get<std::string>());
        EXPECT_EQ(url->hostname(), c->at("hostname").get<std::string>());
        EXPECT_EQ(url->port(), c->at("port").get<std::string>());
        EXPECT_EQ(url->pathname(), c->at("pathname").get<std::string>());
        EXPECT_EQ(url->search(), c->at("search").get<std::string>());
        EXPECT_EQ(url->hash(), c->at("hash").get<std::string>());
        if (c->contains("origin")) {
            EXPECT_EQ(url->origin(), c->at("origin").get<std::string>());
        }
        if (c->contains("searchParams")) {
            EXPECT_EQ(
                serialize_form_urlencoded(url->query_pairs()), c->at("searchParams").get<std::string>());
        }
        // The URL serializer's promise: its output parses back to the same URL.
        const auto again = parse(url->href());
        ASSERT_TRUE(again.has_value()) << "the href does not parse again: " << url->href();
        EXPECT_EQ(again->href(), url->href());
    }

    INSTANTIATE_TEST_SUITE_P(Wpt, UrlTestData, case_indices(kUrlTestDataCases));

    // ---------------------------------------------------------------------------------------------
    // toascii.json and IdnaTestV2.json: a host parsed as "https://" + input + "/x".

    // Checks one host case; returns an empty string when it matches, otherwise what went wrong.
    std::string check_host_case(const nlohmann::json& c)
    {
        const std::string input = c.at("input").get<std::string>();
        const auto url = parse("https://" + input + "/x");
        const nlohmann::json& output = c.at("output");
        if (output.is_null())
            return url ? "expected failure, got host " + std::string(url->host()) : std::string();
        const std::string expected = output.get<std::string>();
        if (!url)
            return "expected host " + expected + ", got failure";
        if (url->host() != expected || url->hostname() != expected || url->pathname() != "/x"
            || url->href() != "https://" + expected + "/x")
            return "expected host " + expected + ", got href " + std::string(url->href());
        return {};
    }

    // Runs a host case that may be a listed ICU gap: such a case is skipped while it fails on ICU 72,
    // and a listed case that passes there fails the test, because its entry is then wrong.
    void check_host_case_with_gaps(std::string_view file, std::size_t index, const nlohmann::json& c)
    {
        const std::string problem = check_host_case(c);
        const KnownIcuGap* gap = find_known_icu_gap(file, c.at("input").get<std::string>());
        if (gap == nullptr) {
            EXPECT_EQ(problem, "") << describe(index, c);
            return;
        }
        if (!problem.empty())
            GTEST_SKIP() << describe(index, c) << ": known ICU gap (" << kIcuGapReason << "; " << gap->change
                         << "): " << problem;
        if (U_ICU_VERSION_MAJOR_NUM == 72)
            ADD_FAILURE() << describe(index, c)
                          << " is listed in known_icu_gaps.hpp but passes on ICU 72: remove the entry";
    }

    class ToAscii : public ::testing::TestWithParam<CaseIndex> { };

    TEST_P(ToAscii, Case)
    {
        const nlohmann::json* c = nullptr;
        load_wpt_case("toascii.json", GetParam().index, c);
        if (c == nullptr)
            return;
        check_host_case_with_gaps("toascii.json", GetParam().index, *c);
    }

    INSTANTIATE_TEST_SUITE_P(Wpt, ToAscii, case_indices(kToAsciiCases));

    // IdnaTestV2.json holds 2671 cases of UTS #46 conformance data, filtered for the URL host parser.
    // They run as one test, which names every failing case by index and input, so that the suite
    // does not start the binary 2671 more times.
    TEST(IdnaTestV2, AllCases)
    {
        const WptFile& file = wpt_file("IdnaTestV2.json");
        if (!file.configured)
            GTEST_SKIP() << "NESTLANE_WPT_URL_DIR is not set: IdnaTestV2.json is skipped";
        ASSERT_TRUE(file.error.empty()) << file.error;
        ASSERT_FALSE(file.cases.empty());
        std::size_t passed = 0;
        std::size_t excused = 0;
        for (std::size_t index = 0; index < file.cases.size(); ++index) {
            const nlohmann::json& c = file.cases[index];
            // The empty input cannot be written as a URL's host (the runner of the data skips it too).
            if (c.at("input").get<std::string>().empty())
                continue;
            const std::string problem = check_host_case(c);
            const KnownIcuGap* gap = find_known_icu_gap("IdnaTestV2.json", c.at("input").get<std::string>());
            if (problem.empty()) {
                ++passed;
                if (gap != nullptr && U_ICU_VERSION_MAJOR_NUM == 72)
                    ADD_FAILURE() << describe(index, c)
                                  << " is listed in known_icu_gaps.hpp but passes on ICU 72";
            } else if (gap != nullptr) {
                ++excused;
            } else {
                ADD_FAILURE() << describe(index, c) << ": " << problem;
            }
        }
        std::printf("IdnaTestV2.json: %zu passed, %zu excused as known ICU gaps\n", passed, excused);
    }

    // ---------------------------------------------------------------------------------------------
    // percent-encoding.json: the UTF-8 expectations, in both the query and the fragment (the data's
    // runner writes the input into both of an https URL).

    class PercentEncoding : public ::testing::TestWithParam<CaseIndex> { };

    TEST_P(PercentEncoding, Utf8)
    {
        const nlohmann::json* c = nullptr;
        load_wpt_case("percent-encoding.json", GetParam().index, c);
        if (c == nullptr)
            return;
        SCOPED_TRACE(describe(GetParam().index, *c));
        const std::string input = c->at("input").get<std::string>();
        const std::string expected = c->at("output").at("utf-8").get<std::string>();
        const auto url = parse("https://doesnotmatter.invalid/?" + input + "#" + input);
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->search(), "?" + expected);
        EXPECT_EQ(url->hash(), "#" + expected);
    }

    INSTANTIATE_TEST_SUITE_P(Wpt, PercentEncoding, case_indices(kPercentEncodingCases));

    // ---------------------------------------------------------------------------------------------
    // The data itself.

    TEST(WptData, CaseCounts)
    {
        const struct {
            std::string_view file;
            std::size_t count;
        } expected[] = {
            { "urltestdata.json", kUrlTestDataCases },
            { "toascii.json", kToAsciiCases },
            { "percent-encoding.json", kPercentEncodingCases },
        };
        for (const auto& [name, count] : expected) {
            const WptFile& file = wpt_file(name);
            if (!file.configured)
                GTEST_SKIP() << "NESTLANE_WPT_URL_DIR is not set";
            ASSERT_TRUE(file.error.empty()) << file.error;
            EXPECT_EQ(file.cases.size(), count)
                << name << " changed: update the registered case count in wpt_test.cpp so every case runs";
        }
    }

    // Every entry of the ICU gap table names a case that exists, so the table cannot excuse anything
    // beyond the data it was written for.
    TEST(WptData, KnownIcuGapsNameRealCases)
    {
        if (!wpt_file("toascii.json").configured)
            GTEST_SKIP() << "NESTLANE_WPT_URL_DIR is not set";
        for (const KnownIcuGap& gap : kKnownIcuGaps) {
            const WptFile& file = wpt_file(gap.file);
            ASSERT_TRUE(file.error.empty()) << file.error;
            const bool found = std::any_of(file.cases.begin(), file.cases.end(),
                [&](const nlohmann::json& c) { return c.at("input").get<std::string>() == gap.input; });
            EXPECT_TRUE(found) << gap.file << " has no case with input " << quoted(std::string(gap.input));
        }
    }

} // namespace
} // namespace nestlane::url::test
