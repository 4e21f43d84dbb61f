// Unit tests of the URL module's interface where the conformance data does not reach: the
// percent-encode sets, form-urlencoded, host parsing and serialisation on its own, origins, the
// accessors that tell null from empty, ill-formed input, and the hosts an allow-list relies on.

#include "url/form_urlencoded.hpp"
#include "url/host.hpp"
#include "url/percent_encoding.hpp"
#include "url/url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace nestlane::url {
namespace {

    using namespace std::string_literals;

    // ---------------------------------------------------------------------------------------------
    // Percent-encode sets: every printable ASCII byte, against the Standard's definitions written out
    // independently of the tables in the library.

    struct EncodeSetCase {
        const char* name;
        EncodeSet set;
        std::string_view encoded; // the printable ASCII code points in the set
    };

    // Reading down the rows helps when changing one: special_query adds only the apostrophe to
    // query, component adds $ % & + and the comma to userinfo, and form_urlencoded adds ! ' ( )
    // and ~ to component. c0_control is empty here because it has no printable members.
    const EncodeSetCase kEncodeSets[] = {
        { "c0_control", EncodeSet::c0_control, "" },
        { "fragment", EncodeSet::fragment, " \"<>`" },
        { "query", EncodeSet::query, " \"#<>" },
        { "special_query", EncodeSet::special_query, " \"#'<>" },
        { "path", EncodeSet::path, " \"#<>?^`{}" },
        { "userinfo", EncodeSet::userinfo, " \"#/:;<=>?@[\\]^`{|}" },
        { "component", EncodeSet::component, " \"#$%&+,/:;<=>?@[\\]^`{|}" },
        // Everything but ASCII alphanumerics and * - . _
        { "form_urlencoded", EncodeSet::form_urlencoded, " !\"#$%&'()+,/:;<=>?@[\\]^`{|}~" },
    };

    // Prints the case name, which CTest uses to name the test.
    void PrintTo(const EncodeSetCase& c, std::ostream* os) { *os << c.name; }

    // Each row becomes a test instance of its own for both tests below, so a failure names the set
    // at fault.
    class EncodeSets : public ::testing::TestWithParam<EncodeSetCase> { };

    TEST_P(EncodeSets, PrintableAsciiMembershipMatchesTheDefinition)
    {
        const EncodeSetCase& c = GetParam();
        for (unsigned byte = 0x20; byte <= 0x7E; ++byte) {
            const char ch = static_cast<char>(byte);
            // Comparing two booleans checks both directions: a listed character must be in the
            // set, and one that is not listed must be out of it.
            EXPECT_EQ(in_encode_set(static_cast<unsigned char>(byte), c.set),
                c.encoded.find(ch) != std::string_view::npos)
                << "code point '" << ch << "'";
        }
    }

    TEST_P(EncodeSets, ControlsDeleteAndNonAsciiAreAlwaysEncoded)
    {
        const EncodeSetCase& c = GetParam();
        // The samples sit at the edges: the first and last control codes with tab between them,
        // delete, and the lowest and highest bytes above ASCII.
        for (unsigned byte : { 0x00U, 0x09U, 0x1FU, 0x7FU, 0x80U, 0xFFU })
            EXPECT_TRUE(in_encode_set(static_cast<unsigned char>(byte), c.set)) << "byte " << byte;
        // The three bytes after delete are one character, U+203D. Encoding works byte by byte with
        // upper-case digits, so it becomes three escapes.
        EXPECT_EQ(percent_encode("\x7F\xE2\x80\xBD", c.set), "%7F%E2%80%BD");
    }

    INSTANTIATE_TEST_SUITE_P(Url, EncodeSets, ::testing::ValuesIn(kEncodeSets));

    struct IllFormedCase {
        const char* name;
        // An owning string, as it is joined into a longer address below.
        std::string input;
        std::string encoded;
    };

    // Ill-formed UTF-8 is one U+FFFD per maximal subpart, as the Encoding Standard's decoder reads it.
    const IllFormedCase kIllFormed[] = {
        { "lone_continuation", "a\x80z", "a%EF%BF%BDz" },
        { "truncated_three_byte", "\xE2\x82z", "%EF%BF%BDz" },
        { "overlong_two_byte", "\xC0\xAF", "%EF%BF%BD%EF%BF%BD" },
        { "overlong_four_byte", "\xF0\x80\x80\x80", "%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD" },
        { "surrogate", "\xED\xA0\x80", "%EF%BF%BD%EF%BF%BD%EF%BF%BD" },
        { "above_u10ffff", "\xF4\x90\x80\x80", "%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD" },
        { "truncated_at_end", "a\xF0\x9F\x98", "a%EF%BF%BD" },
        { "invalid_lead", "\xFF", "%EF%BF%BD" },
        { "valid_four_byte", "\xF0\x9F\x98\x80", "%F0%9F%98%80" },
    };

    // Prints the case name, which CTest uses to name the test.
    void PrintTo(const IllFormedCase& c, std::ostream* os) { *os << c.name; }

    // Each %EF%BF%BD in the rows is one U+FFFD. E2 82 is a good start that breaks off, so the two
    // bytes share one replacement. C0 can never start a character, and 80 may not follow F0, so in
    // the overlong rows each byte gets its own. The last row is well formed and must keep its own
    // bytes.
    class IllFormedUtf8 : public ::testing::TestWithParam<IllFormedCase> { };

    TEST_P(IllFormedUtf8, EncodesAsReplacementCharacters)
    {
        EXPECT_EQ(percent_encode(GetParam().input, EncodeSet::path), GetParam().encoded);
        // The same text in a URL path, query and fragment.
        const auto url
            = parse("https://h/" + GetParam().input + "?" + GetParam().input + "#" + GetParam().input);
        // Bad bytes are replaced, not refused, so the address must still parse.
        ASSERT_TRUE(url);
        // One expected text serves all three parts because the rows hold only letters and
        // non-ASCII bytes, which the path, query and fragment sets treat alike.
        EXPECT_EQ(url->pathname(), "/" + GetParam().encoded);
        EXPECT_EQ(url->search(), "?" + GetParam().encoded);
        EXPECT_EQ(url->hash(), "#" + GetParam().encoded);
    }

    INSTANTIATE_TEST_SUITE_P(Url, IllFormedUtf8, ::testing::ValuesIn(kIllFormed));

    TEST(PercentDecode, DecodesOnlyCompleteHexPairs)
    {
        // Decoding is a single pass: %25 becomes a percent sign that is not read again together
        // with what follows. %s and %1G lack two hex digits and stay as written.
        EXPECT_EQ(percent_decode("%25%s%1G"), "%%s%1G");
        EXPECT_EQ(percent_decode("%41%4a%4A"), "AJJ");
        // A percent sign with fewer than two characters after it must be kept without reading past
        // the end.
        EXPECT_EQ(percent_decode("%"), "%");
        EXPECT_EQ(percent_decode("%4"), "%4");
        // The s suffix gives the expected text its full three bytes, where a plain literal would
        // end at the zero byte.
        EXPECT_EQ(percent_decode("a%00b"), "a\0b"s);
        // The result is raw bytes, and joining them into characters is left to the caller.
        EXPECT_EQ(percent_decode("%E2%80%BD"), "\xE2\x80\xBD");
    }

    // ---------------------------------------------------------------------------------------------
    // application/x-www-form-urlencoded.

    TEST(FormUrlencoded, ParsesPairs)
    {
        const std::vector<QueryPair> expected = {
            { "a", "b" },
            { "c", "" },
            { "", "d" },
            { "e", "f=g" },
            { "sp ace", "plus+" },
            { "\xE2\x80\xBD", "%zz" },
            { "bad", "\xEF\xBF\xBD" },
        };
        // Empty pieces, as between && and after the last &, give no pair. A piece splits at its
        // first equals sign, so e=f=g has the value f=g. Plus turns into a space before the
        // percent signs are decoded, which is why %2B survives as a plus. %zz is kept, and the
        // lone byte FF becomes U+FFFD.
        EXPECT_EQ(parse_form_urlencoded("a=b&c&=d&&e=f=g&sp+ace=plus%2B&%E2%80%BD=%zz&bad=%FF&"), expected);
    }

    TEST(FormUrlencoded, KeepsALeadingQuestionMark)
    {
        // Callers pass the query, not the search string: a "?" is part of the first name.
        EXPECT_EQ(parse_form_urlencoded("?a=1"), (std::vector<QueryPair> { { "?a", "1" } }));
        EXPECT_TRUE(parse_form_urlencoded("").empty());
        // Separators alone hold no pairs, unlike a single equals sign, which would be a pair of
        // two empty strings.
        EXPECT_TRUE(parse_form_urlencoded("&&").empty());
    }

    TEST(FormUrlencoded, SerialisesWithSpacesAsPlus)
    {
        const std::vector<QueryPair> pairs = {
            { "q", "cats & dogs" },
            { "safe", "*-._" },
            { "unsafe", "~!'()+=/?" },
            { "emoji", "\xF0\x9F\x90\xB1" },
            { "", "" },
        };
        // Spaces become plus, so a real plus has to be written as %2B. Only * - . and _ stay bare
        // among the punctuation shown. The last pair is empty on both sides and still leaves its
        // equals sign, so it is not lost.
        EXPECT_EQ(serialize_form_urlencoded(pairs),
            "q=cats+%26+dogs&safe=*-._&unsafe=%7E%21%27%28%29%2B%3D%2F%3F&emoji=%F0%9F%90%B1&=");
        EXPECT_EQ(serialize_form_urlencoded({}), "");
    }

    TEST(FormUrlencoded, RoundTripsThroughAUrl)
    {
        // The second value holds a space, an ampersand and an equals sign. Unless they were
        // escaped, it would come back as two pairs.
        const std::vector<QueryPair> pairs
            = { { "v", "dQw4w9WgXcQ" }, { "list", "a b&c=d" }, { "t", "\xC3\xA9t\xC3\xA9" } };
        const auto url = parse("https://www.youtube.com/watch?" + serialize_form_urlencoded(pairs));
        ASSERT_TRUE(url);
        // This passes only if the URL parser leaves the escapes in the query alone, so that they
        // are decoded once, here.
        EXPECT_EQ(url->query_pairs(), pairs);
    }

    // ---------------------------------------------------------------------------------------------
    // Hosts.

    struct HostCase {
        const char* name;
        std::string input;
        HostParseMode mode;
        std::optional<HostType> type; // nullopt: failure
        // Left empty in the rows that must fail, where it is not looked at.
        std::string serialized;
    };

    // In a short IPv4 form the last number fills all the bytes that remain: in 10.1.258 it covers
    // two, and 258 is 1 * 256 + 2, giving 10.1.1.2. A leading 0x means hexadecimal and a leading
    // zero octal, so 0300 is 192 and 09 is an error. 4294967295 is the largest value of 32 bits,
    // and one more fails. If the last part is a number the host must be IPv4, so example.1 fails
    // while 1.2.3.x is a domain.
    const HostCase kHosts[] = {
        // Domains: lower-cased, percent-decoded, IDNA for non-ASCII, forbidden code points refused.
        { "domain_lowercased", "ExAmPlE.CoM", HostParseMode::special, HostType::domain, "example.com" },
        { "domain_percent_decoded", "ex%41mple.com", HostParseMode::special, HostType::domain,
            "example.com" },
        { "domain_idna", "fa\xC3\x9F.example", HostParseMode::special, HostType::domain,
            "xn--fa-hia.example" },
        { "domain_fullwidth", "\xEF\xBC\xA5\xEF\xBC\xB8.com", HostParseMode::special, HostType::domain,
            "ex.com" },
        { "domain_trailing_dot_kept", "example.com.", HostParseMode::special, HostType::domain,
            "example.com." },
        { "domain_invalid_punycode_ascii", "xn--a", HostParseMode::special, HostType::domain, "xn--a" },
        { "domain_invalid_punycode_unicode", "xn--a.\xC3\x9F", HostParseMode::special, std::nullopt, "" },
        // UTS #46 since Unicode 15.1: a label that decodes to text starting with "xn--" fails (ICU 72
        // predates the rule); without IDNA (all ASCII) it passes as it is.
        { "domain_ace_decoding_to_ace", "xn--xn---3ra.\xC3\xA4", HostParseMode::special, std::nullopt, "" },
        { "domain_ace_decoding_to_ace_ascii", "xn--xn---3ra", HostParseMode::special, HostType::domain,
            "xn--xn---3ra" },
        { "domain_encoded_slash", "a%2Fb", HostParseMode::special, std::nullopt, "" },
        { "domain_encoded_nul", "a%00b", HostParseMode::special, std::nullopt, "" },
        { "domain_raw_nul", "a\0b"s, HostParseMode::special, std::nullopt, "" },
        { "domain_percent_left", "a%zz", HostParseMode::special, std::nullopt, "" },
        { "domain_fullwidth_percent",
            "a\xEF\xBC\x85"
            "41",
            HostParseMode::special, std::nullopt, "" },
        { "domain_ill_formed_utf8", "a\xFF.com", HostParseMode::special, std::nullopt, "" },
        { "domain_encoded_ill_formed_utf8", "a%FF.com", HostParseMode::special, std::nullopt, "" },
        { "domain_soft_hyphen_only", "\xC2\xAD", HostParseMode::special, std::nullopt, "" },
        // IPv4: every number form, and the "ends in a number" rule.
        { "ipv4_dotted", "192.0.2.1", HostParseMode::special, HostType::ipv4, "192.0.2.1" },
        { "ipv4_hex_and_short", "0x7f.1", HostParseMode::special, HostType::ipv4, "127.0.0.1" },
        { "ipv4_octal", "0300.0250.0.01", HostParseMode::special, HostType::ipv4, "192.168.0.1" },
        { "ipv4_single_number", "4294967295", HostParseMode::special, HostType::ipv4, "255.255.255.255" },
        { "ipv4_single_too_big", "4294967296", HostParseMode::special, std::nullopt, "" },
        { "ipv4_huge_hex", "0x100000000000000000000001", HostParseMode::special, std::nullopt, "" },
        { "ipv4_bare_0x", "0x", HostParseMode::special, HostType::ipv4, "0.0.0.0" },
        { "ipv4_trailing_dot", "1.2.3.4.", HostParseMode::special, HostType::ipv4, "1.2.3.4" },
        { "ipv4_three_parts", "10.1.258", HostParseMode::special, HostType::ipv4, "10.1.1.2" },
        { "ipv4_five_parts", "1.2.3.4.5", HostParseMode::special, std::nullopt, "" },
        { "ipv4_part_above_255", "1.256.3.4", HostParseMode::special, std::nullopt, "" },
        { "ipv4_bad_octal", "1.2.3.09", HostParseMode::special, std::nullopt, "" },
        { "ipv4_empty_part", "1..3.4", HostParseMode::special, std::nullopt, "" },
        { "ends_in_number_not_ipv4", "example.1", HostParseMode::special, std::nullopt, "" },
        { "ends_in_hex_not_ipv4", "example.0x1f", HostParseMode::special, std::nullopt, "" },
        { "ipv4_like_but_domain", "1.2.3.x", HostParseMode::special, HostType::domain, "1.2.3.x" },
        { "ipv4_fullwidth_digits", "\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97.1", HostParseMode::special,
            HostType::ipv4, "127.0.0.1" },
        { "ipv4_percent_encoded", "%31%32%37.1", HostParseMode::special, HostType::ipv4, "127.0.0.1" },
        // IPv6, in both modes.
        { "ipv6_loopback", "[0:0:0:0:0:0:0:1]", HostParseMode::special, HostType::ipv6, "[::1]" },
        { "ipv6_opaque_mode", "[0:0::1]", HostParseMode::opaque, HostType::ipv6, "[::1]" },
        { "ipv6_ipv4_suffix", "[::ffff:192.0.2.1]", HostParseMode::special, HostType::ipv6,
            "[::ffff:c000:201]" },
        { "ipv6_unclosed", "[::1", HostParseMode::special, std::nullopt, "" },
        { "ipv6_percent", "[::%31]", HostParseMode::special, std::nullopt, "" },
        { "ipv6_zone_id", "[fe80::1%25eth0]", HostParseMode::special, std::nullopt, "" },
        { "ipv6_two_compressions", "[1::2::3]", HostParseMode::special, std::nullopt, "" },
        { "ipv6_too_many_pieces", "[1:2:3:4:5:6:7:8:9]", HostParseMode::special, std::nullopt, "" },
        { "ipv6_ipv4_leading_zero", "[::1.2.3.04]", HostParseMode::special, std::nullopt, "" },
        // Opaque hosts: kept as written apart from encoding controls and non-ASCII.
        { "opaque_case_kept", "EXAMPLE.COM", HostParseMode::opaque, HostType::opaque, "EXAMPLE.COM" },
        { "opaque_percent_kept", "ex%41", HostParseMode::opaque, HostType::opaque, "ex%41" },
        { "opaque_non_ascii", "fa\xC3\x9F", HostParseMode::opaque, HostType::opaque, "fa%C3%9F" },
        { "opaque_control", "a\x01", HostParseMode::opaque, HostType::opaque, "a%01" },
        { "opaque_number", "0x7f.1", HostParseMode::opaque, HostType::opaque, "0x7f.1" },
        { "opaque_forbidden", "a<b", HostParseMode::opaque, std::nullopt, "" },
        { "opaque_empty", "", HostParseMode::opaque, HostType::empty, "" },
    };

    // Prints the case name, which CTest uses to name the test.
    void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

    // The rows cover both modes. A number such as 0x7f.1 becomes an address in special mode but
    // stays plain text in opaque mode, so the mode has to match the scheme of the URL the host
    // came from.
    class HostParsing : public ::testing::TestWithParam<HostCase> { };

    TEST_P(HostParsing, ParsesAndSerialises)
    {
        const HostCase& c = GetParam();
        const auto host = parse_host(c.input, c.mode);
        // The streamed text is evaluated only when the expectation fails, which is when a host
        // exists to read from. The return keeps failing rows away from the type they do not have.
        if (!c.type) {
            EXPECT_FALSE(host) << "got " << host->serialized;
            return;
        }
        ASSERT_TRUE(host);
        EXPECT_EQ(host->type, *c.type);
        EXPECT_EQ(host->serialized, c.serialized);
        // A serialised host parses back to the same host.
        EXPECT_EQ(parse_host(host->serialized, c.mode), host);
    }

    INSTANTIATE_TEST_SUITE_P(Url, HostParsing, ::testing::ValuesIn(kHosts));

    TEST(HostValues, ExposeAddresses)
    {
        EXPECT_EQ(parse_host("0x7f.1")->ipv4, 0x7F000001U);
        // The array holds eight pieces in the order they are written, so the one of ::1 comes
        // last.
        const Ipv6Address loopback { 0, 0, 0, 0, 0, 0, 0, 1 };
        EXPECT_EQ(parse_host("[::1]")->ipv6, loopback);
    }

    struct Ipv6Case {
        const char* name;
        Ipv6Address address;
        // Without the square brackets, which belong to the host form and not to the address.
        std::string_view serialized;
    };

    // The IPv6 serializer compresses the first longest run of two or more zero pieces.
    const Ipv6Case kIpv6[] = {
        { "all_zero", { 0, 0, 0, 0, 0, 0, 0, 0 }, "::" },
        { "loopback", { 0, 0, 0, 0, 0, 0, 0, 1 }, "::1" },
        { "trailing_run", { 1, 0, 0, 0, 0, 0, 0, 0 }, "1::" },
        { "no_zero", { 1, 2, 3, 4, 5, 6, 7, 8 }, "1:2:3:4:5:6:7:8" },
        { "single_zero_not_compressed", { 1, 0, 3, 4, 5, 6, 7, 8 }, "1:0:3:4:5:6:7:8" },
        { "longer_run_wins", { 1, 0, 0, 2, 0, 0, 0, 3 }, "1:0:0:2::3" },
        { "first_of_equal_runs", { 1, 0, 0, 2, 3, 0, 0, 4 }, "1::2:3:0:0:4" },
        { "standard_example", { 0, 0xF, 0, 0, 0xF, 0xF, 0, 0 }, "0:f::f:f:0:0" },
        { "lowercase_no_leading_zeros", { 0x2001, 0xDB8, 0, 0, 0, 0, 0xABCD, 0x12 }, "2001:db8::abcd:12" },
    };

    // Prints the case name, which CTest uses to name the test.
    void PrintTo(const Ipv6Case& c, std::ostream* os) { *os << c.name; }

    // In the row 0:f::f:f:0:0 the first zero stands alone and is written out. The two runs after
    // it are both two pieces long, so the earlier one is shortened and the later one stays. Only
    // one run may be shortened, as a second :: would make the address ambiguous.
    class Ipv6Serialisation : public ::testing::TestWithParam<Ipv6Case> { };

    TEST_P(Ipv6Serialisation, CompressesAsTheStandardSays)
    {
        EXPECT_EQ(serialize_ipv6(GetParam().address), GetParam().serialized);
        // Reading the text back shows that the shortened run expands to the right number of zeros,
        // wherever it stood.
        EXPECT_EQ(parse_ipv6(GetParam().serialized), GetParam().address);
    }

    INSTANTIATE_TEST_SUITE_P(Url, Ipv6Serialisation, ::testing::ValuesIn(kIpv6));

    TEST(DomainToAscii, StrictModeEnforcesWhatLenientModeAllows)
    {
        // Rows with a lenient result and no strict one mark the difference between the modes. The
        // first row and the umlaut row show that strict mode still takes ordinary names, and an
        // empty name fails in both. The umlaut literal is split because a hex escape takes in
        // every hex digit after it, and the c that follows is one.
        struct {
            std::string_view input;
            std::optional<std::string> lenient;
            std::optional<std::string> strict;
        } const cases[] = {
            { "Example.COM", "example.com", "example.com" },
            { "a_b.example", "a_b.example", std::nullopt }, // STD3 rules
            { "-x.example", "-x.example", std::nullopt }, // hyphens
            { "ab--c.example", "ab--c.example", std::nullopt },
            { "xn--a", "xn--a", std::nullopt }, // invalid Punycode only matters through IDNA
            { "a..b", "a..b", std::nullopt }, // empty label: DNS length
            { "b\xC3\xBC"
              "cher.de",
                "xn--bcher-kva.de", "xn--bcher-kva.de" },
            { "", std::nullopt, std::nullopt },
        };
        for (const auto& c : cases) {
            EXPECT_EQ(domain_to_ascii(c.input), c.lenient) << c.input;
            // The call above it passes no strictness, so it also pins down that lenient is the
            // default.
            EXPECT_EQ(domain_to_ascii(c.input, DomainStrictness::strict), c.strict) << c.input;
        }
    }

    TEST(DomainToAscii, EncodesLabelsLongerThanIcuAllows)
    {
        // ICU's Punycode encoder stops at 1000 code points per label; the URL Standard has no limit,
        // so longer labels take the parser's own encoder. ICU's decoder (which has no such limit)
        // must read its output back to the mapped input.
        const std::string umlauts = [] {
            std::string s;
            // One more than the 1000 code points ICU's encoder takes. The count is in code points,
            // and each of these is two bytes.
            for (int i = 0; i < 1001; ++i)
                s += "\xC3\xBC";
            return s;
        }();
        const std::string mixed = [] {
            std::string s;
            // Five code points a round make 1300 in all. Mixing ASCII with characters of very
            // different values makes the encoder copy the plain letters first and then take large
            // and small steps between the others, unlike the run of one letter above.
            for (int i = 0; i < 260; ++i)
                s += "a\xC3\xBC\xE2\x98\x95"
                     "b\xC3\x9F"; // a ü ☕ b ß
            return s;
        }();
        // The third name puts the long label between two short ASCII ones, so labels must be split
        // and encoded one by one.
        for (const std::string& label : { umlauts, mixed, "x." + mixed + ".y" }) {
            const auto ascii = domain_to_ascii(label);
            // Prints the length only, since the label itself runs to thousands of bytes.
            ASSERT_TRUE(ascii) << label.size();
            EXPECT_NE(ascii->find("xn--"), std::string::npos);
            // Comparing with the input works because these labels are already in mapped form:
            // lower case and composed, with the sharp s kept as it is.
            EXPECT_EQ(domain_to_unicode(*ascii), label);
        }
        // Fullwidth letters map to ASCII before the label is encoded.
        const auto mapped = domain_to_ascii("\xEF\xBC\xA1" + umlauts);
        ASSERT_TRUE(mapped);
        // The leading letter comes back as a plain lower-case a, so mapping took place before this
        // encoder ran, just as it does for shorter labels.
        EXPECT_EQ(domain_to_unicode(*mapped), "a" + umlauts);
    }

    TEST(DomainToUnicode, DecodesPunycodeAndKeepsWhatFails)
    {
        // The sharp s comes back as itself and not as ss, matching the domain_idna row above.
        EXPECT_EQ(domain_to_unicode("xn--fa-hia.example"), "fa\xC3\x9F.example");
        EXPECT_EQ(domain_to_unicode("example.com"), "example.com");
        // Decodes to fullwidth "www", which is not valid: returned unchanged, so the two round-trip.
        EXPECT_EQ(domain_to_unicode("xn--8i7caa"), "xn--8i7caa");
    }

    // ---------------------------------------------------------------------------------------------
    // Origins.

    TEST(Origin, SerialisesAndCompares)
    {
        // A default port is left out, so :443 goes from https but :444 stays on wss. A blob
        // address takes the origin of the address inside it when that is http or https, while ftp
        // or file inside gives null. File addresses and schemes outside the web's own also
        // serialise as null.
        struct {
            std::string_view url;
            std::string_view origin;
        } const cases[] = {
            { "https://Example.com:443/a", "https://example.com" },
            { "http://example.com:8080/", "http://example.com:8080" },
            { "wss://[::1]:444/", "wss://[::1]:444" },
            { "ftp://h/", "ftp://h" },
            { "file:///etc/passwd", "null" },
            { "blob:https://example.com:443/uuid", "https://example.com" },
            { "blob:ftp://example.com/", "null" },
            { "blob:file:///x", "null" },
            { "data:text/html,hi", "null" },
            { "javascript:alert(1)", "null" },
            { "nestlane://localhost/index.html", "null" },
        };
        for (const auto& c : cases) {
            const auto url = parse(c.url);
            ASSERT_TRUE(url) << c.url;
            // Because unrelated addresses all give the text null, two equal strings do not prove a
            // shared origin. The record below is what compares origins.
            EXPECT_EQ(url->origin(), c.origin) << c.url;
        }
        const Origin a = parse("https://example.com/a")->origin_record();
        // Host case, a written default port, the path and the query make no difference. The next
        // three lines change the scheme, the port and the host in turn, and each change alone is
        // enough to separate the origins.
        EXPECT_TRUE(a.same_origin(parse("https://EXAMPLE.com:443/b?c")->origin_record()));
        EXPECT_FALSE(a.same_origin(parse("http://example.com/")->origin_record()));
        EXPECT_FALSE(a.same_origin(parse("https://example.com:444/")->origin_record()));
        EXPECT_FALSE(a.same_origin(parse("https://www.example.com/")->origin_record()));
        const Origin opaque = parse("data:,x")->origin_record();
        EXPECT_TRUE(opaque.opaque);
        // An opaque origin does not match even itself here, so same_origin must not be used as a
        // plain equality test, for example to look up a stored record.
        EXPECT_FALSE(opaque.same_origin(opaque));
    }

    // ---------------------------------------------------------------------------------------------
    // Accessors beyond the URL API's getters.

    TEST(UrlAccessors, TellNullFromEmpty)
    {
        // Three forms of one address: no markers, markers with nothing after them, and markers
        // with text.
        const auto none = parse("https://h/p");
        const auto empty = parse("https://h/p?#");
        const auto full = parse("https://h/p?q#f");
        EXPECT_EQ(none->query(), std::nullopt);
        EXPECT_EQ(none->fragment(), std::nullopt);
        EXPECT_EQ(empty->query(), "");
        EXPECT_EQ(empty->fragment(), "");
        // search() and hash() give an empty string here, so they cannot show that the markers were
        // written. Code that needs to know must ask query() and fragment(), which are null only
        // when the marker is missing.
        EXPECT_EQ(empty->search(), "");
        EXPECT_EQ(empty->hash(), "");
        // The bare markers stay in the text, so this address and the one without them are
        // different strings.
        EXPECT_EQ(empty->href(), "https://h/p?#");
        EXPECT_EQ(full->query(), "q");
        EXPECT_EQ(full->fragment(), "f");
        // Only the fragment and its marker go, and the query stays.
        EXPECT_EQ(full->href_without_fragment(), "https://h/p?q");
        // A missing query reads as no pairs, so callers need no null test before they go through
        // them.
        EXPECT_TRUE(none->query_pairs().empty());
    }

    TEST(UrlAccessors, DescribeSchemeHostAndPort)
    {
        struct {
            std::string_view url;
            SchemeType scheme;
            std::optional<HostType> host;
            std::optional<std::uint16_t> port;
            // Falls back to the scheme's default, such as 80 for ws, and stays null for file and
            // for schemes that have none.
            std::optional<std::uint16_t> port_or_default;
            // True for mailto:a@b, whose path is one piece of text without segments.
            bool opaque_path;
        } const cases[] = {
            { "https://example.com/", SchemeType::https, HostType::domain, std::nullopt, 443, false },
            { "http://10.0.0.1:8080/", SchemeType::http, HostType::ipv4, 8080, 8080, false },
            { "ws://[::1]/", SchemeType::ws, HostType::ipv6, std::nullopt, 80, false },
            { "ftp://h:21/", SchemeType::ftp, HostType::domain, std::nullopt, 21, false },
            { "file:///x", SchemeType::file, HostType::empty, std::nullopt, std::nullopt, false },
            { "file://localhost/x", SchemeType::file, HostType::empty, std::nullopt, std::nullopt, false },
            { "git://github.com/x", SchemeType::not_special, HostType::opaque, std::nullopt, std::nullopt,
                false },
            { "sc:///x", SchemeType::not_special, HostType::empty, std::nullopt, std::nullopt, false },
            { "sc:/x", SchemeType::not_special, std::nullopt, std::nullopt, std::nullopt, false },
            { "mailto:a@b", SchemeType::not_special, std::nullopt, std::nullopt, std::nullopt, true },
        };
        for (const auto& c : cases) {
            const auto url = parse(c.url);
            ASSERT_TRUE(url) << c.url;
            EXPECT_EQ(url->scheme_type(), c.scheme) << c.url;
            EXPECT_EQ(url->host_type(), c.host) << c.url;
            EXPECT_EQ(url->port_number(), c.port) << c.url;
            EXPECT_EQ(url->port_or_default(), c.port_or_default) << c.url;
            EXPECT_EQ(url->has_opaque_path(), c.opaque_path) << c.url;
        }
    }

    TEST(UrlAccessors, PathOfAUrlWithoutHostExcludesTheDotPrefix)
    {
        // The serializer writes "/." before a path starting with an empty segment when there is no
        // host; it is not part of the path, and it is not copied when the URL is a base.
        const auto url = parse("web+demo:/.//not-a-host/");
        ASSERT_TRUE(url);
        // The prefix keeps the text readable as the same address. Without it the path would begin
        // with two slashes, and not-a-host would be taken for a host on the next parse.
        EXPECT_EQ(url->href(), "web+demo:/.//not-a-host/");
        EXPECT_EQ(url->pathname(), "//not-a-host/");
        EXPECT_EQ(url->host_type(), std::nullopt);
        const auto relative = parse("x?q", *url);
        ASSERT_TRUE(relative);
        // The base path ends in a slash, so its last segment is empty and x takes that place. The
        // prefix appears again because the new path still starts with an empty segment.
        EXPECT_EQ(relative->href(), "web+demo:/.//not-a-host/x?q");
        EXPECT_EQ(relative->pathname(), "//not-a-host/x");
        // The base path has three segments: an empty one, not-a-host and another empty one.
        // Resolving drops the last, and the two .. steps drop the others. The path then ends in a
        // single empty segment, written as one slash, which needs no prefix.
        const auto up = parse("../..", *url);
        ASSERT_TRUE(up);
        EXPECT_EQ(up->href(), "web+demo:/");
    }

    TEST(UrlAccessors, Credentials)
    {
        // The last at-sign ends the credentials and the first colon splits them, so the password
        // is p@ss:w.
        const auto url = parse("https://us%20er:p@ss:w@example.com/");
        ASSERT_TRUE(url);
        // An escape that is already there is kept and not escaped again, while the raw at-sign and
        // colon in the password are encoded. Callers get the encoded text and have to decode it
        // themselves.
        EXPECT_EQ(url->username(), "us%20er");
        EXPECT_EQ(url->password(), "p%40ss%3Aw");
        EXPECT_TRUE(url->includes_credentials());
        EXPECT_EQ(url->hostname(), "example.com");
        const auto password_only = parse("https://:secret@example.com/");
        EXPECT_EQ(password_only->username(), "");
        EXPECT_EQ(password_only->password(), "secret");
        // The colon is kept, as it marks the text after it as a password and not a user name.
        EXPECT_EQ(password_only->href(), "https://:secret@example.com/");
        // The separators alone do not count: with both parts empty there are no credentials.
        EXPECT_FALSE(parse("https://:@example.com/")->includes_credentials());
    }

    // ---------------------------------------------------------------------------------------------
    // What the allow-list relies on: the host a navigation really goes to, however the address is
    // dressed up. Each case is one trick a child (or a page) could try.

    struct BoundaryCase {
        const char* name;
        std::string input;
        std::optional<std::string> hostname; // nullopt: the address does not parse
    };

    // The expected host is what an allow-list has to compare. In https a backslash works as a
    // slash, so in the first row the at-sign belongs to the path, while in the second all before
    // the last at-sign is a user name. Numbers are turned into addresses: 2130706433 is 127 *
    // 16777216 + 1, so it is 127.0.0.1. Two results stay distinct from their look-alikes:
    // example.com. keeps its dot, and an IPv4 address inside IPv6 stays IPv6.
    const BoundaryCase kBoundary[] = {
        { "backslash_ends_authority", "https://example.com\\@evil.test/", "example.com" },
        { "last_at_sign_wins", "https://example.com@evil.test/", "evil.test" },
        { "at_sign_in_password", "https://a:b@example.com@evil.test/", "evil.test" },
        { "encoded_at_sign_in_host", "https://example.com%40evil.test/", std::nullopt },
        { "question_mark_ends_host", "https://evil.test?@example.com/", "evil.test" },
        { "hash_ends_host", "https://evil.test#@example.com/", "evil.test" },
        { "tab_and_newline_removed", "https://exa\tmp\nle.com/", "example.com" },
        { "carriage_return_removed", "ht\rtps://example.com/", "example.com" },
        { "leading_controls_trimmed", "\x01\x1F https://example.com/ \x00"s, "example.com" },
        { "nul_in_host", "https://exa\0mple.com/"s, std::nullopt },
        { "space_in_host", "https://exa mple.com/", std::nullopt },
        { "encoded_dot", "https://example%2Ecom/", "example.com" },
        { "encoded_slash", "https://example.com%2F.evil.test/", std::nullopt },
        { "fullwidth_letters", "https://\xEF\xBD\x85xample.com/", "example.com" },
        { "ideographic_full_stop",
            "https://example\xE3\x80\x82"
            "com/",
            "example.com" },
        { "uppercase_scheme_and_host", "HTTPS://WWW.EXAMPLE.COM/", "www.example.com" },
        { "trailing_dot_is_distinct", "https://example.com./", "example.com." },
        { "many_slashes", "https:////example.com/", "example.com" },
        { "missing_slashes", "https:example.com/", "example.com" },
        { "backslashes_as_slashes", "https:\\\\example.com\\path", "example.com" },
        { "decimal_ip", "http://2130706433/", "127.0.0.1" },
        { "octal_ip", "http://0177.0.0.1/", "127.0.0.1" },
        { "hex_ip", "http://0x7f000001/", "127.0.0.1" },
        { "ipv4_mapped_ipv6", "http://[::ffff:127.0.0.1]/", "[::ffff:7f00:1]" },
        { "homograph_cyrillic", "https://\xD0\xB0pple.com/", "xn--pple-43d.com" },
        { "zero_width_joiner", "https://exa\xE2\x80\x8Dmple.com/", std::nullopt },
        { "soft_hyphen_ignored", "https://exa\xC2\xADmple.com/", "example.com" },
        { "port_with_leading_zeros", "https://example.com:0443/", "example.com" },
        { "port_out_of_range", "https://example.com:65536/", std::nullopt },
        { "port_not_digits", "https://example.com:443x/", std::nullopt },
        { "no_host", "https:///", std::nullopt },
        { "userinfo_without_host", "https://user@/", std::nullopt },
    };

    // Prints the case name, which CTest uses to name the test.
    void PrintTo(const BoundaryCase& c, std::ostream* os) { *os << c.name; }

    class AllowListBoundary : public ::testing::TestWithParam<BoundaryCase> { };

    TEST_P(AllowListBoundary, HostIsReadAsTheEngineReadsIt)
    {
        const BoundaryCase& c = GetParam();
        const auto url = parse(c.input);
        // Refusing the address is the right result for these rows, so there is no host to compare.
        // As above, href() is read only if the address parsed against expectation.
        if (!c.hostname) {
            EXPECT_FALSE(url) << "parsed as " << url->href();
            return;
        }
        ASSERT_TRUE(url);
        // The whole address goes into the message, since it shows where the parser put the text
        // that is not in the host.
        EXPECT_EQ(url->hostname(), *c.hostname) << url->href();
    }

    INSTANTIATE_TEST_SUITE_P(Url, AllowListBoundary, ::testing::ValuesIn(kBoundary));

    TEST(OpaqueHosts, JavascriptUrlHostIsNotASite)
    {
        // A non-special scheme's host is opaque: never treat it as the site a page belongs to.
        const auto url = parse("javascript://example.com/%0Aalert(1)");
        ASSERT_TRUE(url);
        // The address has a host part that reads example.com, yet the type marks it as opaque and
        // the origin is null. Check these before using the host to decide which site an address
        // belongs to.
        EXPECT_EQ(url->host_type(), HostType::opaque);
        EXPECT_EQ(url->origin(), "null");
    }

    TEST(Parse, HugeAndHostileInputsDoNotCrash)
    {
        // Long runs that would overflow a naive number parser, deep dot segments, many at-signs.
        EXPECT_FALSE(parse("http://" + std::string(100000, '9') + "/"));
        // Leading zeros add nothing to the port, so it is the x at the end that makes it fail.
        EXPECT_FALSE(parse("http://a:" + std::string(100000, '0') + "1x/"));
        // The same zeros in front of a real port are accepted, so the range check must go by the
        // value and not by the number of digits.
        EXPECT_EQ(parse("http://a:" + std::string(100000, '0') + "81/")->port(), "81");
        std::string dots = "http://a/";
        // Each round adds a segment and removes it again, so ten thousand rounds come back to the
        // root path.
        for (int i = 0; i < 10000; ++i)
            dots += "b/../";
        EXPECT_EQ(parse(dots)->href(), "http://a/");
        std::string encoded_at_signs;
        // One fewer than the at-signs in the address, because the last of the 5000 ends the user
        // name and the 4999 before it become part of it in encoded form.
        for (int i = 0; i < 4999; ++i)
            encoded_at_signs += "%40";
        EXPECT_EQ(parse("http://" + std::string(5000, '@') + "h/")->username(), encoded_at_signs);
    }

    TEST(Parse, WithBaseStringFailsWhenTheBaseFails)
    {
        EXPECT_FALSE(parse_with_base("/x", "not a url"));
        // A path that starts with a slash replaces the base's whole path and keeps only its scheme
        // and host.
        EXPECT_EQ(parse_with_base("/x", "https://example.com/a/b")->href(), "https://example.com/x");
        // The input is complete and would parse without a base, but a base that does not parse
        // makes the call fail all the same. Callers with an optional base should leave it out
        // instead of passing bad text.
        EXPECT_EQ(parse_with_base("https://other.test/", "not a url"), std::nullopt);
    }

} // namespace
} // namespace nestlane::url
