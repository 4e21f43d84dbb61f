/*
 * Checks a package file against a minisign signature with libsodium. Key and signature texts are
 * base64 around a small text file that itself holds base64 lines, so both go through from_base64,
 * then lines, then from_base64 again. verify_file takes the key that parse_public_key produced,
 * checks the form and key id before it reads the package, then verifies the package's signature
 * and last the one over the trusted comment. Failures come back as error texts.
 */
#include "updates/minisign.hpp"

#include <algorithm>
#include <fstream>
#include <optional>
#include <vector>

#include <sodium.h>

namespace nestlane::updates {

namespace {

// Accepts the text only when the decoder consumed it to the end: given an `end` pointer, libsodium
// reports success even if it stopped early at a foreign character. No characters are ignored, so a
// line break in the text makes it fail. Empty text gives an empty vector, not a failure.
std::optional<std::vector<unsigned char>> from_base64(std::string_view text)
{
    // Four characters make three bytes, and the extra 3 cover an incomplete last group: 8
    // characters reserve 9 bytes for at most 6.
    std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
    size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0
        || end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

// Accepts both line endings and drops empty lines at the end only, so "a\r\nb\n\n" gives "a" and
// "b" while an empty line in the middle still counts. The results are views into the caller's
// text, which must outlive them.
std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> result;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        result.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    while (!result.empty() && result.back().empty())
        result.pop_back();
    return result;
}

bool ready()
{
    // sodium_init returns 1 when the library was already started, so only a negative result is a
    // failure.
    static const bool initialised = sodium_init() >= 0;
    return initialised;
}

constexpr std::string_view trusted_prefix = "trusted comment: ";
constexpr std::string_view untrusted_prefix = "untrusted comment: ";

} // namespace

tl::expected<PublicKey, std::string> parse_public_key(std::string_view encoded)
{
    auto file = from_base64(encoded);
    if (!file)
        return tl::unexpected(std::string("the public key is not valid base64"));
    const std::string text(file->begin(), file->end());
    auto parts = lines(text);
    if (parts.size() != 2 || !parts[0].starts_with(untrusted_prefix))
        return tl::unexpected(std::string("the public key is not a minisign public key"));
    auto bytes = from_base64(parts[1]);
    // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key, which is how the
    // copies below divide them.
    if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        return tl::unexpected(std::string("the public key is not a minisign Ed25519 key"));
    PublicKey key;
    std::copy(bytes->begin() + 2, bytes->begin() + 10, key.key_id.begin());
    std::copy(bytes->begin() + 10, bytes->end(), key.key.begin());
    return key;
}

tl::expected<std::string, std::string> verify_file(const PublicKey& key, std::string_view encoded_signature, const std::filesystem::path& file)
{
    if (!ready())
        return tl::unexpected(std::string("the signature library could not start"));
    auto decoded = from_base64(encoded_signature);
    if (!decoded)
        return tl::unexpected(std::string("the signature is not valid base64"));
    const std::string text(decoded->begin(), decoded->end());
    auto parts = lines(text);
    if (parts.size() != 4 || !parts[0].starts_with(untrusted_prefix) || !parts[2].starts_with(trusted_prefix))
        return tl::unexpected(std::string("the signature is not a minisign signature"));
    auto signature = from_base64(parts[1]);
    auto global = from_base64(parts[3]);
    // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature. The global
    // signature is a bare 64 bytes.
    if (!signature || signature->size() != 74 || !global || global->size() != crypto_sign_BYTES)
        return tl::unexpected(std::string("the signature is not a minisign signature"));
    const bool prehashed = (*signature)[0] == 'E' && (*signature)[1] == 'D';
    const bool legacy = (*signature)[0] == 'E' && (*signature)[1] == 'd';
    if (!prehashed && !legacy)
        return tl::unexpected(std::string("the signature uses an unknown algorithm"));
    // The id is only a label that allows a clearer message for a wrong key; the proof is the
    // signature check further down.
    if (!std::equal(key.key_id.begin(), key.key_id.end(), signature->begin() + 2))
        return tl::unexpected(std::string("the package was signed with another key"));
    const unsigned char* signed_bytes = signature->data() + 10;

    // The file: hashed while it is read for "ED", read whole for the legacy "Ed".
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return tl::unexpected(std::string("the package cannot be read"));
    // Holds what the signature is checked against: the 64-byte hash for "ED", or the entire file
    // for "Ed", which then needs as much memory as the file is large.
    std::vector<unsigned char> content;
    crypto_generichash_state hash;
    crypto_generichash_init(&hash, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<char> buffer(1 << 16);
    // The last read usually comes up short and sets the fail state, but its bytes are still
    // handled before the loop tests the stream. A file of 100000 bytes comes as 65536 and then
    // 34464.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<size_t>(in.gcount());
        if (prehashed)
            crypto_generichash_update(&hash, reinterpret_cast<const unsigned char*>(buffer.data()), got);
        else
            content.insert(content.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
    }
    if (in.bad())
        return tl::unexpected(std::string("the package cannot be read"));
    if (prehashed) {
        content.resize(crypto_generichash_BYTES_MAX);
        crypto_generichash_final(&hash, content.data(), content.size());
    }
    if (crypto_sign_verify_detached(signed_bytes, content.data(), content.size(), key.key.data()) != 0)
        return tl::unexpected(std::string("the package's signature does not match it"));

    // The trusted comment is signed together with the signature.
    const std::string_view comment = parts[2].substr(trusted_prefix.size());
    // The global signature covers the 64 raw signature bytes, without algorithm and key id,
    // followed by the comment without its prefix.
    std::vector<unsigned char> covered(signed_bytes, signed_bytes + crypto_sign_BYTES);
    covered.insert(covered.end(), comment.begin(), comment.end());
    if (crypto_sign_verify_detached(global->data(), covered.data(), covered.size(), key.key.data()) != 0)
        return tl::unexpected(std::string("the signature's trusted comment does not match it"));
    return std::string(comment);
}

} // namespace nestlane::updates
