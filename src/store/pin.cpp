/*
 * Hashes, checks and changes the PIN, and slows down guessing with growing waits. A new PIN passes
 * the format check, is salted and hashed, and goes into the store, which is then saved. verify_pin
 * ties the rest together: it asks for a running lock-out first, then compares hashes, then clears
 * or extends the lock-out kept in the store.
 */
#include "store/pin.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <sys/random.h>

#include <argon2.h>

namespace nestlane {

bool system_random(std::span<unsigned char> buffer)
{
    size_t filled = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from where it stopped. An empty buffer succeeds at once.
    while (filled < buffer.size()) {
        ssize_t got = getrandom(buffer.data() + filled, buffer.size() - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        filled += static_cast<size_t>(got);
    }
    return true;
}

Status check_pin_format(std::string_view pin)
{
    if (pin.size() < 4 || pin.size() > 8)
        return fail(Error::PinFormat);
    if (!std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return fail(Error::PinFormat);
    return {};
}

Result<std::string> hash_pin(std::string_view pin, const RandomSource& random)
{
    if (auto format = check_pin_format(pin); !format)
        return fail(format.error());
    std::array<unsigned char, pin_salt_bytes> salt {};
    if (!random(salt))
        return fail(Error::SaveFailed);
    // The length counts the closing zero byte that the library writes; the resize below cuts the
    // string there.
    std::string encoded(argon2_encodedlen(pin_hash_iterations, pin_hash_memory_kib, pin_hash_parallelism,
                            static_cast<uint32_t>(salt.size()), static_cast<uint32_t>(pin_hash_bytes), Argon2_id),
        '\0');
    int status = argon2id_hash_encoded(pin_hash_iterations, pin_hash_memory_kib, pin_hash_parallelism, pin.data(),
        pin.size(), salt.data(), salt.size(), pin_hash_bytes, encoded.data(), encoded.size());
    if (status != ARGON2_OK)
        return fail(Error::SaveFailed);
    encoded.resize(encoded.find('\0'));
    return encoded;
}

bool pin_matches(std::string_view stored, std::string_view entered)
{
    argon2_type type;
    if (stored.starts_with("$argon2id$"))
        type = Argon2_id;
    else if (stored.starts_with("$argon2i$"))
        type = Argon2_i;
    else if (stored.starts_with("$argon2d$"))
        type = Argon2_d;
    else
        return false;
    // The library reads the version, costs, salt and hash from the string and compares the
    // hashes in constant time; any error in the string is a mismatch.
    const std::string encoded(stored);
    return argon2_verify(encoded.c_str(), entered.data(), entered.size(), type) == ARGON2_OK;
}

std::chrono::seconds pin_lockout_after(uint32_t wrong_tries)
{
    if (wrong_tries < pin_tries_before_lockout)
        return std::chrono::seconds(0);
    // The count picks the step and stays on the last one: 5 wrong tries give index 0 (one minute),
    // 7 give 2 (15 minutes), 9 and 30 both give 4 (four hours).
    const size_t step = std::min<size_t>(wrong_tries - pin_tries_before_lockout, pin_lockout_steps.size() - 1);
    return pin_lockout_steps[step];
}

PinLockout after_wrong_pin(PinLockout lockout, Clock::MonotonicTime now)
{
    // Stops at the maximum, since wrapping to 0 would lift the lock-out.
    if (lockout.wrong_tries < UINT32_MAX)
        lockout.wrong_tries += 1;
    const auto wait = pin_lockout_after(lockout.wrong_tries);
    if (wait.count() > 0)
        lockout.locked_until = now + wait;
    return lockout;
}

uint32_t locked_seconds(const PinLockout& lockout, Clock::MonotonicTime now)
{
    if (!lockout.locked_until || *lockout.locked_until <= now)
        return 0;
    // With 59.4 s left the result is 59 + 1 = 60, with 0.3 s it is 1. A lock in force must not
    // read 0, which verify_pin takes for unlocked.
    auto left = std::chrono::duration_cast<std::chrono::seconds>(*lockout.locked_until - now);
    // At the very instant of the lock-out the rule would read one more than the wait; a fresh
    // one-minute lock-out reads 60.
    auto full = static_cast<uint32_t>(std::max(pin_lockout_after(lockout.wrong_tries), pin_lockout_steps.front()).count());
    return std::min(static_cast<uint32_t>(left.count()) + 1, full);
}

Status verify_pin(Store& store, std::string_view entered, Clock::MonotonicTime now)
{
    PinLockout& lockout = store.lockout();
    // Comes before the comparison, so even a right PIN is refused during a lock-out.
    if (locked_seconds(lockout, now) > 0)
        return fail(Error::PinLocked);
    const auto& stored = store.data().pin_hash;
    if (!stored)
        return fail(Error::PinNotSet);
    if (pin_matches(*stored, entered)) {
        lockout = PinLockout {};
        return {};
    }
    lockout = after_wrong_pin(lockout, now);
    // Reads the lock-out just updated: the fourth wrong try in a row answers PinWrong, the fifth
    // PinLocked.
    return fail(locked_seconds(lockout, now) > 0 ? Error::PinLocked : Error::PinWrong);
}

namespace {

Status store_new_pin(Store& store, std::string_view pin, const RandomSource& random)
{
    auto hash = hash_pin(pin, random);
    if (!hash)
        return fail(hash.error());
    store.data().pin_hash = std::move(*hash);
    return store.save();
}

} // namespace

Status set_first_pin(Store& store, std::string_view pin, const RandomSource& random)
{
    if (store.data().pin_hash)
        return fail(Error::PinAlreadySet);
    return store_new_pin(store, pin, random);
}

Status change_pin(Store& store, std::string_view pin, std::string_view new_pin, Clock::MonotonicTime now,
    const RandomSource& random)
{
    // A wrong current PIN counts towards the lock-out here too. The new PIN's format is checked
    // only after this passes.
    if (auto verified = verify_pin(store, pin, now); !verified)
        return verified;
    return store_new_pin(store, new_pin, random);
}

} // namespace nestlane
