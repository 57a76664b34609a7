// The login server's record of failed logins: the limits at their boundaries, and its memory bounded
// whatever names the failed logins carry.
#include <malloc.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/tarn-server/LoginFailures.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's runtime has it; the compiler ships no header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Bytes the program holds on the heap; the sanitizer's allocator keeps its own books.
long long HeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    return static_cast<long long>(mallinfo2().uordblks);
#endif
}

using tarnserver::kFailureRecordsKept;
using tarnserver::LoginFailures;
using tarnserver::LoginLimits;

constexpr uint32_t kFirstSource = 0x7F000001;  // 127.0.0.1, and on

// 2,000 failed logins for unknown users with names of 60,000 characters, from 100 addresses (20 each,
// their limit): the records hold a few hundred bytes each, not the names; a real user from elsewhere
// still logs in, and every one of the addresses is at its limit.
TEST(LoginFailures, LongUnknownNamesFromManyAddressesHoldLittleMemory) {
    LoginFailures failures{LoginLimits{}};
    std::u16string name(60000, u'x');
    const long long before = HeapBytes();
    for (int i = 0; i < 2000; ++i) {
        for (int k = 0; k < 4; ++k) name[k] = static_cast<char16_t>(u'a' + (i >> (4 * k)) % 16);
        const uint32_t source = kFirstSource + i % 100;
        ASSERT_FALSE(failures.LockedOut(name, source, 1000)) << "failure " << i;
        failures.Failed(name, source, 1000, true);
    }
    const long long held = HeapBytes() - before;
    EXPECT_EQ(failures.AccountRecords(), 2000u);
    EXPECT_EQ(failures.SourceRecords(), 100u);
    EXPECT_LT(held, 1 << 20) << held << " bytes held for 2,000 failed logins";

    EXPECT_FALSE(failures.LockedOut(u"carol", kFirstSource + 100, 1001));
    for (uint32_t s = 0; s < 100; ++s) EXPECT_TRUE(failures.LockedOut(u"carol", kFirstSource + s, 1001)) << s;
}

struct LimitCase {
    const char* what;
    int failures;
    bool oneAccount;  // every failure for carol (else each for another name)
    bool oneSource;   // every failure from one address (else each from another)
    int64_t askedAt;  // the failures are at 0; the window is 300 s
    bool lockedOut;
};

TEST(LoginFailures, LimitsHoldAtTheirBoundaries) {
    const LimitCase cases[] = {
        {"four failures of an account", 4, true, false, 0, false},
        {"five failures of an account", 5, true, false, 0, true},
        {"nineteen failures from an address", 19, false, true, 0, false},
        {"twenty failures from an address", 20, false, true, 0, true},
        {"an account's five, a second before its window ends", 5, true, false, 299, true},
        {"an account's five, as its window ends", 5, true, false, 300, false},
        {"an address's twenty, as its window ends", 20, false, true, 300, false},
        {"an account's five, the clock set back before its window", 5, true, false, -1, false},
        {"an address's twenty, the clock set back before its window", 20, false, true, -1, false},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.what);
        LoginFailures failures{LoginLimits{}};
        for (int i = 0; i < c.failures; ++i)
            failures.Failed(c.oneAccount ? u"carol" : u"guess" + std::u16string(1, char16_t(u'A' + i)),
                            c.oneSource ? kFirstSource : kFirstSource + 1 + i, 0, true);
        const std::u16string user = c.oneAccount ? u"carol" : u"dave";
        const uint32_t source = c.oneSource ? kFirstSource : kFirstSource + 100;
        EXPECT_EQ(failures.LockedOut(user, source, c.askedAt), c.lockedOut);
    }
}

// A flood of failing logins from many addresses, each with another made-up name, never frees an
// account or an address locked out before it: no record whose window runs is dropped for another.
// With the records at their cap and all live, an address without a record of its own is not held by
// the others' failures; once the windows end, records of the ended ones make room.
struct FloodCase {
    const char* what;
    size_t recordsKept;
    int addresses;  // each sends 20 failing logins, its limit, for names that are no account
    bool namesAreAccounts;
};

TEST(LoginFailures, AFloodOfFailuresFreesNoLockedAccountOrAddress) {
    const FloodCase cases[] = {
        {"4,200 made-up names from 210 addresses", kFailureRecordsKept, 210, false},
        {"the same twice over", kFailureRecordsKept, 420, false},
        {"4,200 accounts' names from 210 addresses", kFailureRecordsKept, 210, true},
        {"more addresses than records", 8, 24, false},
        {"more accounts than records", 8, 24, true},
    };
    for (const FloodCase& c : cases) {
        SCOPED_TRACE(c.what);
        LoginFailures failures{LoginLimits{}, c.recordsKept, 1};  // the same buckets each run
        const uint32_t lockedSource = kFirstSource;
        for (int i = 0; i < 5; ++i) failures.Failed(u"alice", kFirstSource + 1, 0, true);
        for (int i = 0; i < 20; ++i) failures.Failed(u"nobody", lockedSource, 0, false);
        ASSERT_TRUE(failures.LockedOut(u"alice", kFirstSource + 2, 0));

        int name = 0;
        for (int a = 0; a < c.addresses; ++a) {
            const uint32_t source = kFirstSource + 1000 + a;
            for (int k = 0; k < 20; ++k, ++name)
                failures.Failed(u"made up " + std::u16string(1, char16_t(u'A' + name % 26)) +
                                    std::u16string(1, char16_t(0x100 + name)),
                                source, 1 + a / 10, c.namesAreAccounts);
            ASSERT_LE(failures.SourceRecords(), c.recordsKept);
            ASSERT_LE(failures.AccountRecords(), c.recordsKept);
            ASSERT_TRUE(failures.LockedOut(u"alice", kFirstSource + 2, 1 + a / 10)) << "after address " << a;
            ASSERT_TRUE(failures.LockedOut(u"carol", lockedSource, 1 + a / 10)) << "after address " << a;
        }
        if (!c.namesAreAccounts) {
            EXPECT_EQ(failures.AccountRecords(), 1u);
        }
        // Every flooding address that found a record is at its limit; those that came after the records
        // were full are limited by the accounts they try alone (two records went to the addresses above).
        const int withRecords = static_cast<int>(c.recordsKept) - 2;
        for (int a = 0; a < c.addresses; ++a)
            EXPECT_EQ(failures.LockedOut(u"carol", kFirstSource + 1000 + a, 299), a < withRecords) << "address " << a;
        // Addresses that never failed log in.
        for (uint32_t s = 0; s < 10; ++s) EXPECT_FALSE(failures.LockedOut(u"carol", kFirstSource + 500 + s, 299)) << s;
        // The windows end: alice logs in again, and new failures find room.
        EXPECT_FALSE(failures.LockedOut(u"alice", kFirstSource + 2, 300 + c.addresses / 10));
        failures.Failed(u"alice", kFirstSource + 3, 400, true);
        EXPECT_LE(failures.SourceRecords(), c.recordsKept);
        EXPECT_FALSE(failures.LockedOut(u"alice", kFirstSource + 3, 400));
    }
}

// More addresses fail than the records hold: 4,096 fail once each with made-up names, then 8,000 more
// fail until refused (or 20 times, as a client that is never refused stops at some point). A user
// typing the right name and password at the first try is not refused, whether from a fresh address or
// from one with a failure of its own; guesses at an account still stop at its limit.
TEST(LoginFailures, AFloodFromMoreAddressesThanRecordsLocksNoUserOut) {
    LoginFailures failures{LoginLimits{}};
    int64_t now = 1000;
    uint32_t source = 0x0A000000;
    int name = 0;
    auto madeUp = [&] {
        ++name;
        return u"made up " + std::u16string{char16_t(1 + name % 60000), char16_t(1 + name / 60000)};
    };
    std::vector<uint32_t> onceFailed;
    for (size_t i = 0; i < kFailureRecordsKept; ++i, ++source) {
        ASSERT_FALSE(failures.LockedOut(madeUp(), source, now));
        failures.Failed(madeUp(), source, now, false);
        onceFailed.push_back(source);
    }
    for (int i = 0; i < 8000; ++i, ++source) {
        if (i % 1000 == 0) ++now;
        for (int k = 0; k < 20 && !failures.LockedOut(madeUp(), source, now); ++k)
            failures.Failed(madeUp(), source, now, false);
    }
    EXPECT_LE(failures.SourceRecords(), kFailureRecordsKept);
    // The users.
    for (int i = 0; i < 50; ++i)
        EXPECT_FALSE(failures.LockedOut(u"alice", 0x0B000000 + i, now)) << "fresh address " << i;
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(failures.LockedOut(u"alice", onceFailed[i * 200], now)) << "address with a record " << i;
    // Guesses at alice from fresh addresses: five, then refused.
    int guesses = 0;
    for (uint32_t guesser = 0x0C000000; guesser < 0x0C000000 + 50; ++guesser) {
        if (failures.LockedOut(u"alice", guesser, now)) continue;
        failures.Failed(u"alice", guesser, now, true);
        ++guesses;
    }
    EXPECT_EQ(guesses, 5);
}

}  // namespace
