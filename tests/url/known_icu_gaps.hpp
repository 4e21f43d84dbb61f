#pragma once

// The only conformance cases excused, all in this one table: each fails only because Debian 12's
// ICU (72.1) carries the UTS #46 data of Unicode 15.0, and the test data expects the data of a
// later Unicode version. UTS #46 for Unicode 15.1 mapped the Georgian capitals (U+10A0..U+10C5),
// U+1E9E (to ß instead of "ss"), U+04C0, U+2183 and some CJK compatibility ideographs, and made
// default-ignorable code points such as U+180E, U+206B and the Hangul fillers "ignored"; later
// versions added characters that ICU 72 does not know at all.
//
// How each entry was checked: the input holds a code point whose UTS #46 result under the URL
// Standard's options differs between ICU 72 and the reference implementation's tables (tr46,
// Unicode 18); with those code points replaced by their newer mapping the case passes, or the
// code point is one Unicode 15.0 does not assign. `change` says what the newer data does.
//
// The tests skip a listed case only while it fails, and only on ICU 72: if a listed case passes on
// ICU 72, the test fails so that a wrong entry cannot hide a real fault. Nothing else is excused.

#include <string_view>

namespace nestlane::url::test {

struct KnownIcuGap {
    std::string_view file; // the data file: toascii.json or IdnaTestV2.json
    std::string_view input; // the case's input (the host), UTF-8
    std::string_view change; // what the newer Unicode data does with the code points at issue
};

inline constexpr std::string_view kIcuGapReason
    = "needs UTS #46 data newer than Unicode 15.0, which Debian 12's ICU 72 carries";

inline constexpr KnownIcuGap kKnownIcuGaps[] = {
    { "toascii.json", "look\u180Eout.net", "U+180E now ignored" },
    { "toascii.json", "look\u206Bout.net", "U+206B now ignored" },
    { "toascii.json", "\u04C0.com", "U+04C0 now mapped to U+04CF" },
    { "toascii.json", "\U0002F868.com", "U+2F868 now mapped to U+36FC" },
    { "toascii.json", "\u2183.com", "U+2183 now mapped to U+2184" },
    { "toascii.json", "\u1E9E.com", "U+1E9E now mapped to U+00DF" },
    { "toascii.json", "\u1E9E.foo.com", "U+1E9E now mapped to U+00DF" },
    { "IdnaTestV2.json", "FA\u1E9E.de", "U+1E9E now mapped to U+00DF" },
    { "IdnaTestV2.json", "FA\u1E9E.DE", "U+1E9E now mapped to U+00DF" },
    { "IdnaTestV2.json", "\uF951\U0002F868\U0002F874\U0002F91F\U0002F95F\U0002F9BF",
        "U+2F868 now mapped to U+36FC; U+2F874 now mapped to U+5F53; U+2F91F now mapped to U+243AB; U+2F95F "
        "now mapped to U+7AEE; U+2F9BF now mapped to U+45D7" },
    { "IdnaTestV2.json", "=\u0338\u1899>\u0338.\u1109\u1169\u11BE-\u1874\u10A0",
        "U+10A0 now mapped to U+2D00" },
    { "IdnaTestV2.json", "\u2260\u1899\u226F.\uC1A3-\u1874\u10A0", "U+10A0 now mapped to U+2D00" },
    { "IdnaTestV2.json", "\U0001E925\U000E016E\uFF0E\u1844\u10AE", "U+10AE now mapped to U+2D0E" },
    { "IdnaTestV2.json", "\U0001E925\U000E016E.\u1844\u10AE", "U+10AE now mapped to U+2D0E" },
    { "IdnaTestV2.json", "\U0001E903\U000E016E.\u1844\u10AE", "U+10AE now mapped to U+2D0E" },
    { "IdnaTestV2.json", "\U0001E903.\u1844\u10AE", "U+10AE now mapped to U+2D0E" },
    { "IdnaTestV2.json", "\U0001E903\U000E016E\uFF0E\u1844\u10AE", "U+10AE now mapped to U+2D0E" },
    { "IdnaTestV2.json", "\U0001E925.\u1844\u10AE", "U+10AE now mapped to U+2D0E" },
    { "IdnaTestV2.json", "\u00DF\uFF61\U000102F3\u10AC\u0FB8", "U+10AC now mapped to U+2D0C" },
    { "IdnaTestV2.json", "\u00DF\u3002\U000102F3\u10AC\u0FB8", "U+10AC now mapped to U+2D0C" },
    { "IdnaTestV2.json", "SS\u3002\U000102F3\u10AC\u0FB8", "U+10AC now mapped to U+2D0C" },
    { "IdnaTestV2.json", "Ss\u3002\U000102F3\u10AC\u0FB8", "U+10AC now mapped to U+2D0C" },
    { "IdnaTestV2.json", "SS.\U000102F3\u10AC\u0FB8", "U+10AC now mapped to U+2D0C" },
    { "IdnaTestV2.json", "Ss.\U000102F3\u10AC\u0FB8", "U+10AC now mapped to U+2D0C" },
    { "IdnaTestV2.json", "SS\uFF61\U000102F3\u10AC\u0FB8", "U+10AC now mapped to U+2D0C" },
    { "IdnaTestV2.json", "Ss\uFF61\U000102F3\u10AC\u0FB8", "U+10AC now mapped to U+2D0C" },
    { "IdnaTestV2.json", "\u10BA\U000102F8\U000E0104\u3002\U0001D7DD\uD7F6\u103A",
        "U+10BA now mapped to U+2D1A" },
    { "IdnaTestV2.json", "\u10BA\U000102F8\U000E0104\u30025\uD7F6\u103A", "U+10BA now mapped to U+2D1A" },
    { "IdnaTestV2.json", "\u10BA\U000102F8.5\uD7F6\u103A", "U+10BA now mapped to U+2D1A" },
    { "IdnaTestV2.json", "\uA846\u3002\u2183\u0FB5\uB1AE-", "U+2183 now mapped to U+2184" },
    { "IdnaTestV2.json", "\uA846\u3002\u2183\u0FB5\u1102\u116A\u11C1-", "U+2183 now mapped to U+2184" },
    { "IdnaTestV2.json", "\u2132\u17D2.=\u0338", "U+2132 now mapped to U+214E" },
    { "IdnaTestV2.json", "\u2132\u17D2.\u2260", "U+2132 now mapped to U+214E" },
    { "IdnaTestV2.json", "\uA9D0\u04C0\u1BAA\u08F6\uFF0E\uB235", "U+04C0 now mapped to U+04CF" },
    { "IdnaTestV2.json", "\uA9D0\u04C0\u1BAA\u08F6\uFF0E\u1102\u116F\u11BC", "U+04C0 now mapped to U+04CF" },
    { "IdnaTestV2.json", "\uA9D0\u04C0\u1BAA\u08F6.\uB235", "U+04C0 now mapped to U+04CF" },
    { "IdnaTestV2.json", "\uA9D0\u04C0\u1BAA\u08F6.\u1102\u116F\u11BC", "U+04C0 now mapped to U+04CF" },
    { "IdnaTestV2.json", "\u3002\u3002\u10A3\u226F", "U+10A3 now mapped to U+2D03" },
    { "IdnaTestV2.json", "\u3002\u3002\u10A3>\u0338", "U+10A3 now mapped to U+2D03" },
    { "IdnaTestV2.json", "\u06B9\uFF0E\u1873\u115F", "U+115F now ignored" },
    { "IdnaTestV2.json", "\u06B9.\u1873\u115F", "U+115F now ignored" },
    { "IdnaTestV2.json", "SS\uAAF6\u18A5.\u22B6\u10C1\u10B6",
        "U+10C1 now mapped to U+2D21; U+10B6 now mapped to U+2D16" },
    { "IdnaTestV2.json", "Ss\uAAF6\u18A5.\u22B6\u10C1\u2D16", "U+10C1 now mapped to U+2D21" },
    { "IdnaTestV2.json", "\u10BA.\u03A3", "U+10BA now mapped to U+2D1A" },
    { "IdnaTestV2.json", "\u10BA.\u03C2", "U+10BA now mapped to U+2D1A" },
    { "IdnaTestV2.json", "\u10BA.\u03C3", "U+10BA now mapped to U+2D1A" },
    { "IdnaTestV2.json", "\u10A1\u755D.<\u0338", "U+10A1 now mapped to U+2D01" },
    { "IdnaTestV2.json", "\u10A1\u755D.\u226E", "U+10A1 now mapped to U+2D01" },
    { "IdnaTestV2.json", "\U0001F57C\uFF0E\uFFA0", "U+FFA0 now ignored" },
    { "IdnaTestV2.json", "\U0001F57C.\u1160", "U+1160 now ignored" },
    { "IdnaTestV2.json", "\u03C2\u10C5\u3002\u075A", "U+10C5 now mapped to U+2D25" },
    { "IdnaTestV2.json", "\u03A3\u10C5\u3002\u075A", "U+10C5 now mapped to U+2D25" },
    { "IdnaTestV2.json", "\u03A3\u10C5.\u075A", "U+10C5 now mapped to U+2D25" },
    { "IdnaTestV2.json", "\U00010A57.\u10A9\u10B5",
        "U+10A9 now mapped to U+2D09; U+10B5 now mapped to U+2D15" },
    { "IdnaTestV2.json", "\U00010A57.\u10A9\u2D15", "U+10A9 now mapped to U+2D09" },
    { "IdnaTestV2.json", "\U0003293120.\u97F3.\uA8661.", "U+32931 new in Unicode 15.1+, valid" },
    { "IdnaTestV2.json", "\u10B5\u3002\u06F0\u226E\u00DF\u0745", "U+10B5 now mapped to U+2D15" },
    { "IdnaTestV2.json", "\u10B5\u3002\u06F0<\u0338\u00DF\u0745", "U+10B5 now mapped to U+2D15" },
    { "IdnaTestV2.json", "\u10B5\u3002\u06F0\u226ESS\u0745", "U+10B5 now mapped to U+2D15" },
    { "IdnaTestV2.json", "\u10B5\u3002\u06F0<\u0338SS\u0745", "U+10B5 now mapped to U+2D15" },
    { "IdnaTestV2.json", "\u10B5\u3002\u06F0\u226ESs\u0745", "U+10B5 now mapped to U+2D15" },
    { "IdnaTestV2.json", "\u10B5\u3002\u06F0<\u0338Ss\u0745", "U+10B5 now mapped to U+2D15" },
    { "IdnaTestV2.json", "\u10B5.\u06F0<\u0338SS\u0745", "U+10B5 now mapped to U+2D15" },
    { "IdnaTestV2.json", "\u10B5.\u06F0\u226ESS\u0745", "U+10B5 now mapped to U+2D15" },
    { "IdnaTestV2.json", "\u10B5.\u06F0\u226ESs\u0745", "U+10B5 now mapped to U+2D15" },
    { "IdnaTestV2.json", "\u10B5.\u06F0<\u0338Ss\u0745", "U+10B5 now mapped to U+2D15" },
    { "IdnaTestV2.json", "\U00032B9A9\uA369\u17D3.ss", "U+32B9A new in Unicode 15.1+, valid" },
    { "IdnaTestV2.json", "\U00032B9A9\uA369\u17D3.SS", "U+32B9A new in Unicode 15.1+, valid" },
    { "IdnaTestV2.json", "\u10B6\u0366.", "U+10B6 now mapped to U+2D16" },
    { "IdnaTestV2.json", "\u08BB.\u10A3\U0001E012", "U+10A3 now mapped to U+2D03" },
    { "IdnaTestV2.json", "\u650C\uABED.\u1896-\u10B8", "U+10B8 now mapped to U+2D18" },
    { "IdnaTestV2.json", "\U0001F0B4\u10AB.\u226E", "U+10AB now mapped to U+2D0B" },
    { "IdnaTestV2.json", "\U0001F0B4\u10AB.<\u0338", "U+10AB now mapped to U+2D0B" },
    { "IdnaTestV2.json", "\U0001D175\u30029\U0001E008\u4B3A1.", "U+1D175 now ignored" },
    { "IdnaTestV2.json", "\u17B4.\uCB87-", "U+17B4 now ignored" },
    { "IdnaTestV2.json", "\u17B4.\u110D\u1170\u11AE-", "U+17B4 now ignored" },
    { "IdnaTestV2.json", "\u10C1\u10B16\u0318\u3002\u00DF\u1B03",
        "U+10C1 now mapped to U+2D21; U+10B1 now mapped to U+2D11" },
    { "IdnaTestV2.json", "\u10C1\u10B16\u0318\u3002SS\u1B03",
        "U+10C1 now mapped to U+2D21; U+10B1 now mapped to U+2D11" },
    { "IdnaTestV2.json", "\u10C1\u2D116\u0318\u3002Ss\u1B03", "U+10C1 now mapped to U+2D21" },
    { "IdnaTestV2.json", "\u10C1\u10B16\u0318.SS\u1B03",
        "U+10C1 now mapped to U+2D21; U+10B1 now mapped to U+2D11" },
    { "IdnaTestV2.json", "\u10C1\u2D116\u0318.Ss\u1B03", "U+10C1 now mapped to U+2D21" },
};

inline const KnownIcuGap* find_known_icu_gap(std::string_view file, std::string_view input)
{
    for (const KnownIcuGap& gap : kKnownIcuGaps) {
        if (gap.file == file && gap.input == input)
            return &gap;
    }
    return nullptr;
}

} // namespace nestlane::url::test
