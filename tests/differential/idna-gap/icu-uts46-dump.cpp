// Prints what the platform's ICU does with every code point under the URL Standard's
// domain-to-ASCII options, so that build-gap.mjs can find the code points where Debian's ICU and
// the reference implementation's tr46 package disagree because they carry different Unicode data.
// It is run by hand when either side changes (see tests/differential/README.md); it is not part
// of the build.
//
//   g++ -std=c++20 -O2 icu-uts46-dump.cpp -licuuc -o /tmp/icu-uts46-dump
//   /tmp/icu-uts46-dump | node build-gap.mjs > ../idna-gap.json
#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/utypes.h>
#include <unicode/uversion.h>

#include <cstdio>
#include <string>

namespace {

// The URL Standard's domain to ASCII (beStrict false): CheckHyphens, UseSTD3ASCIIRules and
// VerifyDnsLength are off. ICU cannot turn the hyphen and length checks off, so their error bits
// are ignored instead, as a conforming parser built on ICU has to do.
constexpr uint32_t ignored_errors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG
    | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN
    | UIDNA_ERROR_HYPHEN_3_4;

void dump(const UIDNA* idna, const std::u16string& input, unsigned code_point, char variant)
{
    char16_t output[256];
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uidna_nameToASCII(idna, input.data(), static_cast<int32_t>(input.size()),
        output, 256, &info, &status);
    if (U_FAILURE(status) || (info.errors & ~ignored_errors) != 0) {
        std::printf("%X %c !\n", code_point, variant);
        return;
    }
    // Control characters and anything left outside ASCII are written as \uXXXX so that every
    // result stays on one line and can be compared exactly.
    std::string ascii;
    for (int32_t i = 0; i < length; ++i) {
        const char16_t unit = output[i];
        if (unit > 0x20 && unit < 0x7F && unit != '\\') {
            ascii.push_back(static_cast<char>(unit));
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(unit));
            ascii += escaped;
        }
    }
    std::printf("%X %c %s\n", code_point, variant, ascii.c_str());
}

} // namespace

int main()
{
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII
            | UIDNA_NONTRANSITIONAL_TO_UNICODE,
        &status);
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "uidna_openUTS46: %s\n", u_errorName(status));
        return 1;
    }
    UVersionInfo unicode;
    u_getUnicodeVersion(unicode);
    std::printf("# ICU %s Unicode %u.%u\n", U_ICU_VERSION, unicode[0], unicode[1]);
    for (unsigned cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        std::u16string alone;
        if (cp < 0x10000) {
            alone.push_back(static_cast<char16_t>(cp));
        } else {
            alone.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            alone.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
        // Alone, and after a Latin letter (so a combining mark is not at the start of a label).
        dump(idna, alone, cp, 'a');
        dump(idna, u"a" + alone, cp, 'b');
    }
    uidna_close(idna);
    return 0;
}
