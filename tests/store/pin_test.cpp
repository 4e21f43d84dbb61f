/*
 * Checks the format, hashing and verification of PINs, and the lock-out that follows wrong
 * entries. The first tests call the hash functions alone; the later ones go through a Store in a
 * temporary directory, where set_first_pin and change_pin write the hash and verify_pin compares
 * against it while keeping the count of wrong entries. Time is passed in from a manual clock, so
 * waits of hours are tested without waiting. Results are compared as short codes such as
 * "pin_wrong", and reloading the file shows what has really been saved.
 */
#include <gtest/gtest.h>

#include <regex>
#include <utility>
#include <vector>

#include "outcome.hpp"
#include "store/pin.hpp"
#include "temp_dir.hpp"

namespace nestlane {
namespace {

using std::chrono::seconds;
using testing::outcome;
using testing::TempDir;

TEST(PinFormat, AcceptsFourToEightAsciiDigits)
{
    // The non-ASCII rows are 8 and 6 bytes long and so within the four to eight that a byte count
    // would allow; only a test of each byte for an ASCII digit refuses them.
    const std::pair<const char*, const char*> cases[] = {
        { "1234", "ok" },
        { "12345678", "ok" },
        { "0000", "ok" },
        { "123", "pin_format" },
        { "123456789", "pin_format" },
        { "", "pin_format" },
        { "12a4", "pin_format" },
        { " 1234", "pin_format" },
        { "1234 ", "pin_format" },
        { "\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4", "pin_format" }, // Arabic-Indic digits one to four
        { "\xef\xbc\x91\xef\xbc\x92", "pin_format" }, // full-width digits
        { "-123", "pin_format" },
    };
    for (const auto& [pin, expected] : cases) {
        SCOPED_TRACE(pin);
        EXPECT_EQ(outcome(check_pin_format(pin)), expected);
        EXPECT_EQ(outcome(hash_pin(pin)), expected);
    }
    // The explicit length keeps the NUL byte in the view, giving four bytes: 1, 2, NUL and 4. The
    // literal is split because "\04" would be read as a single octal escape.
    EXPECT_EQ(outcome(check_pin_format(std::string_view("12\0" "4", 4))), "pin_format");
}

TEST(PinHash, IsArgon2idInThePhcFormWithAFreshSalt)
{
    auto first = hash_pin("2468");
    auto second = hash_pin("2468");
    ASSERT_TRUE(first && second);
    // The last two groups are unpadded base64: 22 characters hold a salt of 16 bytes and 43 a hash
    // of 32 bytes. The costs before them are fixed too, so changing them in hash_pin needs a
    // change here.
    const std::regex form(R"(\$argon2id\$v=19\$m=19456,t=2,p=1\$[A-Za-z0-9+/]{22}\$[A-Za-z0-9+/]{43})");
    EXPECT_TRUE(std::regex_match(*first, form)) << *first;
    // The same PIN hashed with the same salt and costs would give equal strings, so the difference
    // shows that the salt is new each time.
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(pin_matches(*first, "2468"));
    EXPECT_TRUE(pin_matches(*second, "2468"));
    EXPECT_FALSE(pin_matches(*first, "2469"));
    EXPECT_FALSE(pin_matches(*first, "24680"));
}

TEST(PinHash, AcceptsTheOtherArgon2TypesAndCosts)
{
    // Made with the reference argon2 tool: echo -n 1357 | argon2 somesaltsomesalt -<type> -t 1 -k 64 -p 1 -l 16
    const std::pair<const char*, const char*> stored[] = {
        { "argon2i", "$argon2i$v=19$m=64,t=1,p=1$c29tZXNhbHRzb21lc2FsdA$R42jFXkJW1pEHVdNB2yzVA" },
        { "argon2d", "$argon2d$v=19$m=64,t=1,p=1$c29tZXNhbHRzb21lc2FsdA$qYF9ipfhUa/FocuTu/V2pA" },
        { "argon2id", "$argon2id$v=19$m=64,t=1,p=1$c29tZXNhbHRzb21lc2FsdA$t/YUiad1/Hui0yQr9sENsA" },
    };
    for (const auto& [type, phc] : stored) {
        SCOPED_TRACE(type);
        EXPECT_TRUE(pin_matches(phc, "1357"));
        EXPECT_FALSE(pin_matches(phc, "1358"));
    }
}

TEST(PinHash, UnparsableStoredStringsMatchNothing)
{
    // The longer strings are variations of the valid argon2id string above, each with one part
    // changed, emptied or added. A string that cannot be read must give false, not an error that
    // the caller would have to handle.
    const char* broken[] = {
        "",
        "1234",
        "$argon2id$",
        "$argon2x$v=19$m=64,t=1,p=1$c29tZXNhbHRzb21lc2FsdA$t/YUiad1/Hui0yQr9sENsA",
        "$argon2id$v=19$m=64,t=1,p=1$c29tZXNhbHRzb21lc2FsdA$",
        "$argon2id$v=19$m=64,t=1,p=1$c29tZXNhbHRzb21lc2FsdA$t/YUiad1/Hui0yQr9sENsA$extra",
        "$argon2d$v=19$m=64,t=1,p=1$c29tZXNhbHRzb21lc2FsdA$t/YUiad1/Hui0yQr9sENsA", // id hash under d
    };
    for (const char* phc : broken) {
        SCOPED_TRACE(phc);
        EXPECT_FALSE(pin_matches(phc, "1357"));
        EXPECT_FALSE(pin_matches(phc, ""));
    }
}

class PinStoreTest : public ::testing::Test {
protected:
    TempDir dir;
    Store store { dir / "nestlane.json" };
    // The exact waits in these tests rely on time moving only through advance.
    ManualClock clock;

    // Goes through the counting check, not pin_matches alone: each call can change
    // store.lockout().
    std::string verify(std::string_view pin) { return outcome(verify_pin(store, pin, clock.monotonic_now())); }
};

TEST_F(PinStoreTest, FifthWrongEntryLocksForAMinute)
{
    ASSERT_EQ(outcome(set_first_pin(store, "1234")), "ok");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(verify("0000"), "pin_wrong") << "try " << i + 1;
    EXPECT_EQ(verify("0000"), "pin_locked");
    EXPECT_EQ(locked_seconds(store.lockout(), clock.monotonic_now()), 60u);

    clock.advance(seconds(30));
    EXPECT_EQ(verify("1234"), "pin_locked") << "even the right PIN waits";
    // Whole seconds left, rounded down, plus one.
    EXPECT_EQ(locked_seconds(store.lockout(), clock.monotonic_now()), 31u);
    // 59.999 seconds have now passed and 1 ms is left: zero whole seconds plus one gives 1, so a
    // running lock-out does not show as 0. One millisecond later it is over.
    clock.advance(std::chrono::milliseconds(29999));
    EXPECT_EQ(verify("1234"), "pin_locked");
    EXPECT_EQ(locked_seconds(store.lockout(), clock.monotonic_now()), 1u);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(locked_seconds(store.lockout(), clock.monotonic_now()), 0u);
    EXPECT_EQ(verify("1234"), "ok");

    // The count starts again from 0.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(verify("9999"), "pin_wrong");
}

// The waits from the fifth wrong entry in a row on, in seconds.
const std::vector<std::pair<uint32_t, uint32_t>> rising_waits = {
    { 5, 60 }, { 6, 300 }, { 7, 900 }, { 8, 3600 }, { 9, 14400 }, { 10, 14400 }, { 11, 14400 }, { 12, 14400 },
};

TEST_F(PinStoreTest, EachWrongEntryFromTheFifthOnWaitsLonger)
{
    ASSERT_EQ(outcome(set_first_pin(store, "1234")), "ok");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(verify("0000"), "pin_wrong");
    // Each round starts just as the previous wait ends, so its wrong entry is counted: the fifth
    // waits 60 seconds, the sixth 300, and from the ninth on the wait stays at 14400.
    for (const auto& [attempt, wait] : rising_waits) {
        SCOPED_TRACE("wrong entry " + std::to_string(attempt));
        EXPECT_EQ(verify("0000"), "pin_locked");
        EXPECT_EQ(store.lockout().wrong_tries, attempt);
        EXPECT_EQ(locked_seconds(store.lockout(), clock.monotonic_now()), wait);
        // Tries during the wait are refused and count nothing, the right PIN included.
        clock.advance(seconds(wait - 1));
        // One second before the end even the right PIN is refused, and neither try raises the
        // count or lengthens the wait.
        EXPECT_EQ(verify("1234"), "pin_locked");
        EXPECT_EQ(verify("0000"), "pin_locked");
        EXPECT_EQ(store.lockout().wrong_tries, attempt);
        clock.advance(seconds(1));
    }
    // Only the right PIN starts the count again: the fifth wrong one after it waits a minute.
    EXPECT_EQ(verify("1234"), "ok");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(verify("0000"), "pin_wrong");
    EXPECT_EQ(verify("0000"), "pin_locked");
    EXPECT_EQ(locked_seconds(store.lockout(), clock.monotonic_now()), 60u);
}

TEST_F(PinStoreTest, ARightEntryResetsTheCount)
{
    ASSERT_EQ(outcome(set_first_pin(store, "1234")), "ok");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(verify("4321"), "pin_wrong");
    EXPECT_EQ(verify("1234"), "ok");
    EXPECT_EQ(verify("4321"), "pin_wrong");
    EXPECT_EQ(verify("4321"), "pin_wrong");
    // Three wrong entries before the right one and two after it: 2, not 5, shows that the count
    // was cleared and not merely held.
    EXPECT_EQ(store.lockout().wrong_tries, 2u);
}

TEST_F(PinStoreTest, WithoutAPinNothingIsCounted)
{
    EXPECT_EQ(verify("1234"), "pin_not_set");
    EXPECT_EQ(store.lockout().wrong_tries, 0u);
}

TEST_F(PinStoreTest, ABrokenStoredHashCountsEveryEntryAsWrong)
{
    // Set directly, as a damaged settings file could leave it. A hash is present, so the answer is
    // not pin_not_set, but no PIN can match it.
    store.data().pin_hash = "not a hash";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(verify("1234"), "pin_wrong");
    EXPECT_EQ(verify("1234"), "pin_locked");
    store.data().pin_hash = "";
    clock.advance(seconds(60));
    // The sixth wrong entry in a row: even an empty stored hash matches nothing.
    EXPECT_EQ(verify(""), "pin_locked");
    // pin_locked is the answer both to a refused try and to a wrong one that starts a new wait.
    // The count of 6 shows that this entry came after the first wait and was counted.
    EXPECT_EQ(store.lockout().wrong_tries, 6u);
}

TEST_F(PinStoreTest, SetFirstPin)
{
    // A malformed PIN must leave no trace, neither in memory nor as a file.
    EXPECT_EQ(outcome(set_first_pin(store, "12")), "pin_format");
    EXPECT_FALSE(store.data().pin_hash);
    EXPECT_FALSE(std::filesystem::exists(store.path()));

    ASSERT_EQ(outcome(set_first_pin(store, "5678")), "ok");
    // Loaded afresh from disk, so this checks the saved hash and not the copy in memory.
    EXPECT_TRUE(pin_matches(*Store::load(store.path()).data().pin_hash, "5678"));

    // A second first PIN is refused, also during a lock-out and whatever its format.
    for (int i = 0; i < 5; ++i)
        verify("0000");
    EXPECT_EQ(outcome(set_first_pin(store, "1111")), "pin_already_set");
    EXPECT_EQ(outcome(set_first_pin(store, "x")), "pin_already_set");
}

TEST_F(PinStoreTest, ChangePinChecksTheCurrentPinFirst)
{
    ASSERT_EQ(outcome(set_first_pin(store, "1234")), "ok");
    const std::string original = *store.data().pin_hash;

    // Both PINs are bad here. The wrong current one decides the answer and is counted, so the
    // format of the new PIN is not revealed to someone without the old one.
    EXPECT_EQ(outcome(change_pin(store, "9999", "12", clock.monotonic_now())), "pin_wrong");
    EXPECT_EQ(store.lockout().wrong_tries, 1u);
    // A right current PIN resets the count even when the new PIN is refused.
    EXPECT_EQ(outcome(change_pin(store, "1234", "12", clock.monotonic_now())), "pin_format");
    EXPECT_EQ(store.lockout().wrong_tries, 0u);
    EXPECT_EQ(*store.data().pin_hash, original);

    EXPECT_EQ(outcome(change_pin(store, "1234", "87654321", clock.monotonic_now())), "ok");
    // This wrong entry raises the count, and the right one after it clears it again.
    EXPECT_EQ(verify("1234"), "pin_wrong");
    EXPECT_EQ(verify("87654321"), "ok");
    EXPECT_TRUE(pin_matches(*Store::load(store.path()).data().pin_hash, "87654321"));
}

TEST_F(PinStoreTest, WithoutRandomBytesNothingChanges)
{
    // Stands in for a failing random generator: without a salt no hash can be made, which callers
    // see as save_failed.
    const RandomSource broken = [](std::span<unsigned char>) { return false; };
    EXPECT_EQ(outcome(set_first_pin(store, "1234", broken)), "save_failed");
    EXPECT_FALSE(store.data().pin_hash);
    EXPECT_FALSE(std::filesystem::exists(store.path()));

    ASSERT_EQ(outcome(set_first_pin(store, "1234")), "ok");
    const std::string original = *store.data().pin_hash;
    // The current PIN is right and the new one well formed, so only the missing salt stops the
    // change. The old hash must survive in memory and on disk.
    EXPECT_EQ(outcome(change_pin(store, "1234", "5678", clock.monotonic_now(), broken)), "save_failed");
    EXPECT_EQ(*store.data().pin_hash, original);
    EXPECT_EQ(*Store::load(store.path()).data().pin_hash, original);
}

TEST_F(PinStoreTest, AFailedSaveKeepsThePinInMemory)
{
    testing::write_file(dir / "blocker", "");
    // The path leads through a regular file, so its directories cannot be created and each save
    // fails.
    Store blocked(dir / "blocker" / "sub" / "nestlane.json");
    EXPECT_EQ(outcome(set_first_pin(blocked, "1234")), "save_failed");
    ASSERT_TRUE(blocked.data().pin_hash);
    // The PIN works for as long as this store lives, although no file holds it.
    EXPECT_EQ(outcome(verify_pin(blocked, "1234", clock.monotonic_now())), "ok");
}

} // namespace
} // namespace nestlane
