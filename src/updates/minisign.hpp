#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace nestlane::updates {

// A minisign public key: the key id and the Ed25519 key.
struct PublicKey {
    std::array<unsigned char, 8> key_id {};
    std::array<unsigned char, 32> key {};
};

// Reads a public key given as one line of base64 text, which decodes to a minisign public-key
// file: an untrusted comment line, then the base64 of "Ed", the key id and the key.
tl::expected<PublicKey, std::string> parse_public_key(std::string_view encoded);

// Verifies a file against a signature given as the base64 text of a minisign signature file
// (untrusted comment, signature line, trusted comment, global signature). Both the legacy "Ed"
// (the file signed as it is) and the prehashed "ED" (its BLAKE2b-512 hash signed) are accepted;
// the key id must be the key's, and the global signature must cover the signature and the
// trusted comment. Returns the trusted comment on success, else why it failed.
tl::expected<std::string, std::string> verify_file(const PublicKey& key, std::string_view encoded_signature, const std::filesystem::path& file);

} // namespace nestlane::updates
