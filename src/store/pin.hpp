#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/clock.hpp"
#include "common/errors.hpp"
#include "store/settings.hpp"

namespace nestlane {

inline constexpr uint32_t pin_tries_before_lockout = 5;
// The wait after the 5th, 6th, 7th, 8th and every later wrong PIN in a row. A script that guesses
// through the bus would have all four-digit PINs in a day at one minute per five tries; at four
// hours per try after the ninth it takes years.
inline constexpr std::array<std::chrono::seconds, 5> pin_lockout_steps {
    std::chrono::minutes(1),
    std::chrono::minutes(5),
    std::chrono::minutes(15),
    std::chrono::hours(1),
    std::chrono::hours(4),
};
inline constexpr std::chrono::seconds pin_lockout_longest = pin_lockout_steps.back();

// The wait that the given count of wrong PINs in a row brings: none below five, then the steps.
std::chrono::seconds pin_lockout_after(uint32_t wrong_tries);

// The lock-out after one more wrong PIN at `now`: the count goes up (it only goes back to zero
// with a right PIN) and, from the fifth on, a wait starts.
PinLockout after_wrong_pin(PinLockout lockout, Clock::MonotonicTime now);

// Argon2id as the PIN hash: memory-hard, so a copied settings file does not give the PIN away
// to a quick search over the 111 million possible PINs.
inline constexpr uint32_t pin_hash_memory_kib = 19456;
inline constexpr uint32_t pin_hash_iterations = 2;
inline constexpr uint32_t pin_hash_parallelism = 1;
inline constexpr size_t pin_salt_bytes = 16;
inline constexpr size_t pin_hash_bytes = 32;

// Fills the buffer with random bytes; false when the source cannot deliver.
using RandomSource = std::function<bool(std::span<unsigned char>)>;

// The operating system's random source (getrandom).
bool system_random(std::span<unsigned char> buffer);

// 4 to 8 bytes, every one an ASCII digit.
Status check_pin_format(std::string_view pin);

// The PHC string of a new PIN with a fresh salt. "pin_format", or "save_failed" when no hash can
// be made (no random bytes for the salt, or the hash itself failed).
Result<std::string> hash_pin(std::string_view pin, const RandomSource& random = system_random);

// Whether the entered text matches the stored PHC string. Type (argon2d, argon2i or argon2id),
// version, costs and salt come from the stored string; a string that cannot be parsed matches
// nothing.
bool pin_matches(std::string_view stored, std::string_view entered);

// Seconds left of a PIN lock-out: 0 when none is in force, otherwise the whole seconds left
// rounded down plus one, so its last fraction of a second reads 1 and a fresh one-minute wait
// reads 60 (never more than the wait itself).
uint32_t locked_seconds(const PinLockout& lockout, Clock::MonotonicTime now);

// The check every parent command runs first: "pin_locked", "pin_not_set" or "pin_wrong". From the
// fifth wrong entry in a row on, each one locks every check for a while (pin_lockout_steps) and
// already answers "pin_locked"; a check refused during a lock-out counts nothing. A right PIN
// ends the count.
Status verify_pin(Store& store, std::string_view entered, Clock::MonotonicTime now);

// "pin_already_set", then the errors of hash_pin; then the save ("save_failed", the PIN stays set
// in memory).
Status set_first_pin(Store& store, std::string_view pin, const RandomSource& random = system_random);

// verify_pin with the current PIN, then hash_pin with the new one, then the save.
Status change_pin(Store& store, std::string_view pin, std::string_view new_pin, Clock::MonotonicTime now,
    const RandomSource& random = system_random);

} // namespace nestlane
