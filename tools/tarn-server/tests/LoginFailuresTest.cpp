// The login server's record of failed logins: the limits at their boundaries, and its memory bounded
// whatever names the failed logins carry.
#include <malloc.h>

#include <gtest/gtest.h>

#include <string>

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
        failures.Failed(name, source, 1000);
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
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.what);
        LoginFailures failures{LoginLimits{}};
        for (int i = 0; i < c.failures; ++i)
            failures.Failed(c.oneAccount ? u"carol" : u"guess" + std::u16string(1, char16_t(u'A' + i)),
                            c.oneSource ? kFirstSource : kFirstSource + 1 + i, 0);
        const std::u16string user = c.oneAccount ? u"carol" : u"dave";
        const uint32_t source = c.oneSource ? kFirstSource : kFirstSource + 100;
        EXPECT_EQ(failures.LockedOut(user, source, c.askedAt), c.lockedOut);
    }
}

// At the cap, records of ended windows go first, so that a locked-out account stays locked through a
// flood of old failures; past that, the oldest go, and the count never passes the cap.
TEST(LoginFailures, TheRecordsStayWithinTheirCap) {
    LoginFailures failures{LoginLimits{}, 8};
    auto name = [](int i) { return u"name" + std::u16string(1, char16_t(u'A' + i)); };
    for (int i = 0; i < 7; ++i) failures.Failed(name(i), kFirstSource + i, 0);
    for (int i = 0; i < 5; ++i) failures.Failed(u"carol", kFirstSource + 20, 250);
    EXPECT_EQ(failures.AccountRecords(), 8u);
    failures.Failed(name(7), kFirstSource + 21, 310);
    EXPECT_EQ(failures.AccountRecords(), 2u);
    EXPECT_TRUE(failures.LockedOut(u"carol", kFirstSource + 30, 310));
    for (int i = 8; i < 40; ++i) {
        failures.Failed(name(i), kFirstSource + i, 320 + i);
        ASSERT_LE(failures.AccountRecords(), 8u);
        ASSERT_LE(failures.SourceRecords(), 8u);
    }
    EXPECT_EQ(failures.AccountRecords(), 8u);
}

}  // namespace
