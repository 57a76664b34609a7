// The login server's record of failed logins: the limits at their boundaries, and its memory bounded
// whatever names the failed logins carry.
#include <malloc.h>

#include <gtest/gtest.h>

#include <functional>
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
using tarnserver::kHomesPerAccount;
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

// Tries at one name, each from an address at a time, answered as the server answers them: a try that is
// refused ('x') is not tried, so it counts for nothing; one that is tried fails ('.').
struct Try {
    uint32_t source;
    int64_t at;
};

std::string Answers(LoginFailures& failures, const std::u16string& name, bool isAccount, const std::vector<Try>& tries) {
    std::string answers;
    for (const Try& t : tries) {
        const bool refused = failures.LockedOut(name, t.source, t.at);
        if (!refused) failures.Failed(name, t.source, t.at, isAccount);
        answers += refused ? 'x' : '.';
    }
    return answers;
}

// `count` tries from `source` (0: each from an address of its own, from 0x0A000000 on) at `at`.
std::vector<Try> Tries(int count, uint32_t source, int64_t at) {
    std::vector<Try> tries;
    for (int i = 0; i < count; ++i) tries.push_back({source ? source : 0x0A000000 + static_cast<uint32_t>(i), at});
    return tries;
}

std::vector<Try> operator+(std::vector<Try> a, const std::vector<Try>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string Repeated(char answer, int count) { return std::string(static_cast<size_t>(count), answer); }

// A name that is no account is answered as an account's name is, at every count, from one address or
// many, across windows and with every address record taken: failing logins never tell whether a name
// is an account.
TEST(LoginFailures, ANameThatIsNoAccountIsAnsweredAsAnAccountsNameIs) {
    constexpr uint32_t kOne = 0x0B000001, kOther = 0x0B000002;
    const struct {
        const char* what;
        std::vector<Try> tries;
        std::string answers;  // an account's
        bool recordsFilled = false;  // 4,096 addresses failed once each at made-up names before
    } cases[] = {
        {"six tries from one address", Tries(6, kOne, 0), Repeated('.', 5) + "x"},
        {"sixty tries, each from an address of its own", Tries(60, 0, 0), Repeated('.', 50) + Repeated('x', 10)},
        {"one address across its windows", Tries(6, kOne, 0) + Tries(2, kOne, 299) + Tries(6, kOne, 300),
         Repeated('.', 5) + "xxx" + Repeated('.', 5) + "x"},
        {"one address, the clock set back", Tries(3, kOne, 100) + Tries(3, kOne, 50) + Tries(6, kOne, 60),
         Repeated('.', 8) + "xxxx"},
        {"fifty failures from 45 addresses, then another address", Tries(5, 0, 0) + Tries(45, 0, 1) + Tries(3, kOther, 2),
         Repeated('.', 50) + "xxx"},
        {"sixty addresses, then the window ends", Tries(60, 0, 0) + Tries(2, kOther, 300),
         Repeated('.', 50) + Repeated('x', 10) + ".."},
        {"six tries from one address, every address record taken", Tries(6, kOne, 0), Repeated('.', 5) + "x", true},
        {"sixty addresses, every address record taken", Tries(60, 0, 0), Repeated('.', 50) + Repeated('x', 10),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string answers[2];
        for (const bool isAccount : {true, false}) {
            LoginFailures failures{LoginLimits{}};
            if (c.recordsFilled)
                for (uint32_t i = 0; i < kFailureRecordsKept; ++i)
                    failures.Failed(u"made up " + std::u16string(1, char16_t(0x100 + i)), 0x0C000000 + i, 0, false);
            answers[isAccount] = Answers(failures, u"zed", isAccount, c.tries);
        }
        EXPECT_EQ(answers[true], c.answers) << "at an account";
        EXPECT_EQ(answers[false], answers[true]) << "at a name that is no account";
    }
}

// A flood of failed logins at made-up names, 20 from each of 2,000 addresses within one window, holds a
// bounded number of records (the names and the addresses that failed at them: 80,000 would be made) in
// bounded memory.
// A name is forgotten only once that many records of other names have failed after it: one probed
// meanwhile is answered as an account's name is.
TEST(LoginFailures, NamesThatAreNoAccountHoldBoundedMemory) {
    LoginFailures failures{LoginLimits{}};
    const uint32_t prober = 0x0B000001;
    const std::vector<Try> probe = Tries(5, prober, 0);
    ASSERT_EQ(Answers(failures, u"probed", false, probe), Repeated('.', 5));
    const long long before = HeapBytes();
    int name = 0;
    for (uint32_t a = 0; a < 2000; ++a) {
        for (int k = 0; k < 20; ++k, ++name)
            failures.Failed(u"made up " + std::u16string{char16_t(1 + name % 60000), char16_t(1 + name / 60000)},
                            0x0A000000 + a, 1, false);
        ASSERT_LE(failures.NoAccountRecords(), tarnserver::kNoAccountRecordsPerAddressRecord * kFailureRecordsKept);
        // Fewer than the records kept have failed since the probe: it is still counted.
        if (a == 500) {
            EXPECT_TRUE(failures.LockedOut(u"probed", prober, 1)) << "the probed name was forgotten";
        }
    }
    const long long held = HeapBytes() - before;
    EXPECT_LT(held, 8 << 20) << held << " bytes held for 40,000 failed logins";
}

// An account's homes: the 16 addresses it logged in from last, whoever guesses at it. When failures from
// fresh addresses have spent its 50, each of them is let in; a 17th login pushes out the oldest one only.
TEST(LoginFailures, AnAccountKeepsItsSixteenLatestHomes) {
    for (const int logins : {16, 17}) {
        SCOPED_TRACE(std::to_string(logins) + " logins from as many addresses");
        LoginFailures failures{LoginLimits{}};
        const auto home = [](int i) { return 0x0B000000 + static_cast<uint32_t>(i); };
        for (int i = 0; i < logins; ++i) failures.LoggedIn(u"alice", home(i), 10 + i);
        ASSERT_EQ(Answers(failures, u"alice", true, Tries(51, 0, 100)), Repeated('.', 50) + "x");
        for (int i = 0; i < logins; ++i)
            EXPECT_EQ(failures.LockedOut(u"alice", home(i), 100), logins == 17 && i == 0) << "home " << i;
    }
}

// How many failures an address is let make at an account, whatever its logins from there and the
// account's other addresses did before: at most 5 in its window.
TEST(LoginFailures, AnAddressKeepsItsFailuresAtAnAccount) {
    constexpr uint32_t kAddress = 0x0B000001;
    const auto others = [](int first, int count, int64_t at, LoginFailures& failures) {
        for (int i = 0; i < count; ++i) failures.Failed(u"alice", 0x0A000000 + static_cast<uint32_t>(first + i), at, true);
    };
    const struct {
        const char* what;
        std::function<void(LoginFailures&)> before;
        int64_t at;
        int failures;  // let in before refused
    } cases[] = {
        {"four failures, then a login from there", [](LoginFailures& f) {
             for (int i = 0; i < 4; ++i) f.Failed(u"alice", kAddress, 0, true);
             f.LoggedIn(u"alice", kAddress, 1);
         }, 2, 1},
        {"four failures, a login from there after their window", [](LoginFailures& f) {
             for (int i = 0; i < 4; ++i) f.Failed(u"alice", kAddress, 0, true);
             f.LoggedIn(u"alice", kAddress, 300);
         }, 301, 5},
        // The account's window ends after 50 failures from 50 addresses, most of them a second before:
        // their records still run beside the next window's 40, and the address has its own.
        {"records of addresses from two of the account's windows", [&others](LoginFailures& f) {
             others(0, 1, 0, f);
             others(1, 49, 299, f);
             others(50, 40, 300, f);
         }, 300, 5},
        // A home pushed out keeps its failures as the address's own, over those it made there while the
        // clock stood before its login.
        {"a home pushed out, its failures over fewer from before its login", [](LoginFailures& f) {
             f.LoggedIn(u"alice", kAddress, 100);
             for (int i = 0; i < 2; ++i) f.Failed(u"alice", kAddress, 50, true);
             for (int i = 0; i < 3; ++i) f.Failed(u"alice", kAddress, 100, true);
             for (uint32_t i = 1; i <= 16; ++i) f.LoggedIn(u"alice", kAddress + i, 101);
         }, 102, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoginFailures failures{LoginLimits{}};
        c.before(failures);
        EXPECT_EQ(Answers(failures, u"alice", true, Tries(10, kAddress, c.at)),
                  Repeated('.', c.failures) + Repeated('x', 10 - c.failures));
    }
}

// Small limits, so that each shows in a few failures: 3 at an account from one address, 7 at an
// account from addresses it has not logged in from, 10 from an address; an address an account logged
// in from counts as its own for 1,000 s.
constexpr LoginLimits kSmallLimits{.perAccountFromSource = 3, .perAccount = 7, .perSource = 10,
                                   .windowSeconds = 300, .knownSeconds = 1000};

enum class Asker { kFailing, kFresh, kKnown };  // the (first) failing address, another, one carol logged in from

struct LimitCase {
    const char* what;
    int failures;       // all at 0
    bool forAccount;    // every failure for carol, an account (else each for another name that is none)
    bool oneSource;     // every failure from one address (else each from its own)
    bool sourcesKnown;  // carol logged in from the failing addresses before they failed
    Asker asker;        // who then logs in as carol
    int64_t askedAt;
    bool lockedOut;
    int64_t knownSince = -100;  // when carol logged in from the known addresses
};

TEST(LoginFailures, LimitsHoldAtTheirBoundaries) {
    const LimitCase cases[] = {
        {"two failures at an account from an address", 2, true, true, false, Asker::kFailing, 0, false},
        {"three failures at an account from an address", 3, true, true, false, Asker::kFailing, 0, true},
        {"three from an address hold that address alone", 3, true, true, false, Asker::kFresh, 0, false},
        {"three from an address, a second before its window ends", 3, true, true, false, Asker::kFailing, 299, true},
        {"three from an address, as its window ends", 3, true, true, false, Asker::kFailing, 300, false},
        {"three from an address, the clock set back before its window", 3, true, true, false, Asker::kFailing, -1,
         false},
        {"six failures at an account from six addresses", 6, true, false, false, Asker::kFresh, 0, false},
        {"seven failures at an account from seven addresses", 7, true, false, false, Asker::kFresh, 0, true},
        {"seven from seven addresses, a second before the window ends", 7, true, false, false, Asker::kFresh, 299,
         true},
        {"seven from seven addresses, as the window ends", 7, true, false, false, Asker::kFresh, 300, false},
        {"seven from seven addresses hold no address the account logged in from", 7, true, false, false,
         Asker::kKnown, 0, false},
        {"seven from seven addresses, the account's login from there 1,000 s ago", 7, true, false, false,
         Asker::kKnown, 0, true, -1000},
        {"seven from addresses the account logged in from count for them alone", 7, true, false, true,
         Asker::kFresh, 0, false},
        {"nine failures from an address for names that are no account", 9, false, true, false, Asker::kFailing, 0,
         false},
        {"ten failures from an address for names that are no account", 10, false, true, false, Asker::kFailing, 0,
         true},
        {"ten from an address, as its window ends", 10, false, true, false, Asker::kFailing, 300, false},
        {"ten from an address, the clock set back before its window", 10, false, true, false, Asker::kFailing, -1,
         false},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.what);
        LoginFailures failures{kSmallLimits};
        const uint32_t known = kFirstSource + 200;
        failures.LoggedIn(u"carol", known, c.knownSince);
        for (int i = 0; i < c.failures; ++i) {
            const uint32_t source = c.oneSource ? kFirstSource : kFirstSource + 1 + i;
            if (c.sourcesKnown) failures.LoggedIn(u"carol", source, c.knownSince);
            failures.Failed(c.forAccount ? u"carol" : u"guess" + std::u16string(1, char16_t(u'A' + i)), source, 0,
                            c.forAccount);
        }
        const uint32_t asker = c.asker == Asker::kFailing ? (c.oneSource ? kFirstSource : kFirstSource + 1)
                               : c.asker == Asker::kFresh ? kFirstSource + 100
                                                          : known;
        EXPECT_EQ(failures.LockedOut(u"carol", asker, c.askedAt), c.lockedOut);
    }
}

// Addresses guessing at alice as often as they are let, once a second each for ten minutes (refused
// guesses are not counted): fewer than 10 of them never keep alice out, neither from a fresh address
// each second nor from where she logged in before. Ten spend her account's 50 guesses in each 5
// minutes: fresh addresses are then refused until the window ends, the address she logged in from is
// not. The guesses at her stay at 50 in each 5 minutes however many addresses guess.
TEST(LoginFailures, AFewAddressesGuessingNeverKeepAUserOut) {
    const struct {
        int guessers;
        bool freshRefused;
    } cases[] = {{1, false}, {5, false}, {9, false}, {10, true}, {200, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.guessers) + " guessing addresses");
        LoginFailures failures{LoginLimits{}};
        const uint32_t home = 0x0B000001;
        failures.LoggedIn(u"alice", home, -3600);
        int guesses = 0, freshRefused = 0, homeRefused = 0, guessesInFirstWindow = 0;
        for (int64_t now = 0; now < 600; ++now) {
            for (int g = 0; g < c.guessers; ++g) {
                const uint32_t guesser = 0x0A000000 + static_cast<uint32_t>(g);
                if (failures.LockedOut(u"alice", guesser, now)) continue;
                failures.Failed(u"alice", guesser, now, true);
                ++guesses;
                guessesInFirstWindow += now < 300;
            }
            const uint32_t fresh = 0x0C000000 + static_cast<uint32_t>(now);
            freshRefused += failures.LockedOut(u"alice", fresh, now);
            homeRefused += failures.LockedOut(u"alice", home, now);
        }
        EXPECT_EQ(freshRefused > 0, c.freshRefused) << freshRefused << " of 600 refused";
        EXPECT_EQ(homeRefused, 0);
        EXPECT_EQ(guessesInFirstWindow, std::min(5 * c.guessers, 50));
        EXPECT_EQ(guesses, 2 * std::min(5 * c.guessers, 50));
    }
}

// Each address's windows start at its own first failure, so one address can put the last 4 failures of
// one window and the 5 of its next into one window of the account's: 9. Five addresses that time their
// failures so spend 45 of the account's 50 and never keep alice out of a fresh address; a sixth
// address's 5 in the same window spend the rest, and fresh addresses are refused.
TEST(LoginFailures, AddressesTimingTheirWindowsAgainstTheAccountsSpendAtMostNineEach) {
    for (const bool sixthGuesses : {false, true}) {
        SCOPED_TRACE(sixthGuesses ? "six addresses" : "five addresses");
        LoginFailures failures{LoginLimits{}};
        const uint32_t sixth = 0x0A000000, fresh = 0x0C000001;
        const auto guess = [&](uint32_t source, int64_t now, int times) {
            for (int i = 0; i < times; ++i)
                if (!failures.LockedOut(u"alice", source, now)) failures.Failed(u"alice", source, now, true);
        };
        // The account's window [0, 300), opened by the sixth address; the five's windows [1, 301).
        guess(sixth, 0, 1);
        for (uint32_t a = 1; a <= 5; ++a) guess(sixth + a, 1, 1);
        // The account's next window [300, 600): the last 4 of each of the five's windows, then at 301
        // the 5 of its next.
        if (sixthGuesses) guess(sixth, 300, 5);
        for (uint32_t a = 1; a <= 5; ++a) guess(sixth + a, 300, 4);
        for (uint32_t a = 1; a <= 5; ++a) guess(sixth + a, 301, 5);
        EXPECT_EQ(failures.LockedOut(u"alice", fresh, 301), sixthGuesses);
    }
}

// A flood of failing logins from many addresses, each with another made-up name, never frees an
// account, an address, or an address at an account locked out before it: no record whose window runs
// is dropped for another.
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
        // Two addresses spend alice's 10; one spends dave's 5 from there.
        const LoginLimits limits{.perAccountFromSource = 5, .perAccount = 10};
        LoginFailures failures{limits, c.recordsKept};
        const uint32_t lockedSource = kFirstSource, daveGuesser = kFirstSource + 4;
        for (int i = 0; i < 5; ++i) failures.Failed(u"alice", kFirstSource + 1, 0, true);
        for (int i = 0; i < 5; ++i) failures.Failed(u"alice", kFirstSource + 2, 0, true);
        for (int i = 0; i < 20; ++i) failures.Failed(u"nobody", lockedSource, 0, false);
        for (int i = 0; i < 5; ++i) failures.Failed(u"dave", daveGuesser, 0, true);
        ASSERT_TRUE(failures.LockedOut(u"alice", kFirstSource + 3, 0));
        ASSERT_TRUE(failures.LockedOut(u"dave", daveGuesser, 0));
        ASSERT_FALSE(failures.LockedOut(u"dave", kFirstSource + 3, 0));

        int name = 0;
        for (int a = 0; a < c.addresses; ++a) {
            const uint32_t source = kFirstSource + 1000 + a;
            for (int k = 0; k < 20; ++k, ++name)
                failures.Failed(u"made up " + std::u16string(1, char16_t(u'A' + name % 26)) +
                                    std::u16string(1, char16_t(0x100 + name)),
                                source, 1 + a / 10, c.namesAreAccounts);
            ASSERT_LE(failures.SourceRecords(), c.recordsKept);
            // An account's records are bounded by the accounts (each name here is one), not by the cap.
            ASSERT_LE(failures.AccountRecords(), c.namesAreAccounts ? name + 2u : 2u);
            ASSERT_LE(failures.AccountSourceRecords(), c.namesAreAccounts ? name + 3u : 3u);
            ASSERT_TRUE(failures.LockedOut(u"alice", kFirstSource + 3, 1 + a / 10)) << "after address " << a;
            ASSERT_TRUE(failures.LockedOut(u"carol", lockedSource, 1 + a / 10)) << "after address " << a;
            ASSERT_TRUE(failures.LockedOut(u"dave", daveGuesser, 1 + a / 10)) << "after address " << a;
        }
        if (!c.namesAreAccounts) {
            EXPECT_EQ(failures.AccountRecords(), 2u);  // alice's and dave's
        }
        // Every flooding address that found a record is at its limit; those that came after the records
        // were full are limited by the accounts they try alone (four records went to the addresses above).
        const int withRecords = static_cast<int>(c.recordsKept) - 4;
        for (int a = 0; a < c.addresses; ++a)
            EXPECT_EQ(failures.LockedOut(u"carol", kFirstSource + 1000 + a, 299), a < withRecords) << "address " << a;
        // Addresses that never failed log in.
        for (uint32_t s = 0; s < 10; ++s) EXPECT_FALSE(failures.LockedOut(u"carol", kFirstSource + 500 + s, 299)) << s;
        // The windows end: alice logs in again, and new failures find room.
        EXPECT_FALSE(failures.LockedOut(u"alice", kFirstSource + 3, 300 + c.addresses / 10));
        EXPECT_FALSE(failures.LockedOut(u"dave", daveGuesser, 300 + c.addresses / 10));
        failures.Failed(u"alice", kFirstSource + 5, 400, true);
        EXPECT_LE(failures.SourceRecords(), c.recordsKept);
        EXPECT_FALSE(failures.LockedOut(u"alice", kFirstSource + 5, 400));
    }
}

// Every address record live and taken (by 8 accounts failing once from 8 addresses): guesses at a
// further account still stop at its limits, counted in the account's own records.
TEST(LoginFailures, GuessesAtAnAccountStayCappedOnceTheRecordsAreFull) {
    const struct {
        const char* what;
        bool oneGuesser;  // every guess from one address (else each from its own)
        int guesses;      // those let through of 100
    } cases[] = {
        {"from fresh addresses, one guess each", false, 7},
        {"from one fresh address", true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        constexpr size_t kKept = 8;
        LoginFailures failures{kSmallLimits, kKept};
        for (uint32_t i = 0; i < kKept; ++i)
            failures.Failed(u"account " + std::u16string(1, char16_t(u'A' + i)), kFirstSource + i, 0, true);
        ASSERT_EQ(failures.AccountRecords(), kKept);
        ASSERT_EQ(failures.AccountSourceRecords(), kKept);
        ASSERT_EQ(failures.SourceRecords(), kKept);
        int guesses = 0;
        for (uint32_t i = 0; i < 100; ++i) {
            const uint32_t guesser = c.oneGuesser ? 0x0C000000 : 0x0C000000 + i;
            if (failures.LockedOut(u"zed", guesser, 1)) continue;
            failures.Failed(u"zed", guesser, 1, true);
            ++guesses;
        }
        EXPECT_EQ(guesses, c.guesses);
        EXPECT_FALSE(failures.LockedOut(u"yann", 0x0D000000, 1)) << "another account was held by them";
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
    // Guesses at alice from 100 fresh addresses: 50, her account's limit, then refused.
    int guesses = 0;
    for (uint32_t guesser = 0x0C000000; guesser < 0x0C000000 + 100; ++guesser) {
        if (failures.LockedOut(u"alice", guesser, now)) continue;
        failures.Failed(u"alice", guesser, now, true);
        ++guesses;
    }
    EXPECT_EQ(guesses, 50);
}


// The attacks of a determined attacker at the server's own sizes, on a clock of the test's own: the
// failures they make count against the accounts they name, never against another account's users,
// and never against an account's user at an address she logged in from.
enum class Attack {
    kOwnAccount,     // mallory logs in from each attacking address, then fails at mallory from there
    kReplayedLogin,  // a captured login of dave's is replayed from each, then fails at dave from there
    kKnownNames,     // no account: fails at each of 220 account names (alice and bob among them)
};

// The number of an account name: 0 alice, 1 bob, 2 mallory, 3 dave, and on.
std::u16string AccountName(int i) {
    static const char16_t* const kNamed[] = {u"alice", u"bob", u"mallory", u"dave"};
    if (i < 4) return kNamed[i];
    return u"user " + std::u16string{char16_t(u'A' + i % 26), char16_t(u'a' + i / 26)};
}

TEST(LoginFailures, AnAttackFromManyAddressesLocksNoOtherAccountsUserOut) {
    const struct {
        const char* what;
        Attack attack;
        bool bobAttacked;
    } cases[] = {
        {"with the attacker's own account", Attack::kOwnAccount, false},
        {"with a replayed login of another account", Attack::kReplayedLogin, false},
        {"with 220 known account names and no account", Attack::kKnownNames, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoginFailures failures{LoginLimits{}};
        int64_t now = 1000;
        const uint32_t home = 0x0B000001;
        failures.LoggedIn(u"alice", home, now - 3600);
        const std::u16string attacked = c.attack == Attack::kOwnAccount ? u"mallory" : u"dave";
        int guesses = 0, name = 0;
        // One login (when its account lets it in), then failures until refused (at most `tries`).
        auto attackFrom = [&](uint32_t source, int tries) {
            for (int k = 0; k < tries; ++k) {
                const std::u16string user = c.attack == Attack::kKnownNames ? AccountName(name++ % 220) : attacked;
                if (k == 0 && c.attack != Attack::kKnownNames && !failures.LockedOut(user, source, now))
                    failures.LoggedIn(user, source, now);
                if (failures.LockedOut(user, source, now)) return;
                failures.Failed(user, source, now, true);
                ++guesses;
            }
        };
        uint32_t source = 0x0A000000;
        for (size_t i = 0; i < kFailureRecordsKept; ++i) attackFrom(source++, 1);
        for (int i = 0; i < 8000; ++i) {
            if (i % 1000 == 0) ++now;
            attackFrom(source++, 20);
        }
        int taken = 0;
        for (int i = 0; i < 10; ++i) taken += !failures.LockedOut(u"alice", home, now);
        EXPECT_EQ(taken, 10) << "alice at home";
        if (!c.bobAttacked) {
            taken = 0;
            for (uint32_t i = 0; i < 20; ++i) taken += !failures.LockedOut(u"bob", 0x0C000000 + i, now);
            EXPECT_EQ(taken, 20) << "bob at fresh addresses";
            taken = 0;
            for (uint32_t i = 0; i < 20; ++i) taken += !failures.LockedOut(u"alice", 0x0C000100 + i, now);
            EXPECT_EQ(taken, 20) << "alice at fresh addresses";
            // Guesses at the one account: its 50 from addresses it never logged in from, and 50 from
            // those it did, whatever it logged in from.
            EXPECT_LE(guesses, 100);
        }
        // What is kept: a record for each account tried, and for each of them the addresses that
        // failed at it within its limits and its latest logins.
        EXPECT_LE(failures.AccountRecords(), 220u);
        EXPECT_LE(failures.KnownSources(), 2 * kHomesPerAccount);
        EXPECT_LE(failures.AccountSourceRecords(), 220u * 200);
        EXPECT_LE(failures.SourceRecords(), kFailureRecordsKept);
    }
}

// Another account's logins from as many addresses as the records hold (or two fewer) keep alice's home
// address hers: when 10 addresses then spend her 50 failures, she is let in at home all the same.
TEST(LoginFailures, AnotherAccountsLoginsForgetNoHomeAddress) {
    for (const size_t logins : {kFailureRecordsKept - 2, kFailureRecordsKept, 3 * kFailureRecordsKept}) {
        SCOPED_TRACE(std::to_string(logins) + " logins of mallory's");
        LoginFailures failures{LoginLimits{}};
        const uint32_t home = 0x0B000001;
        failures.LoggedIn(u"alice", home, 0);
        for (size_t i = 0; i < logins; ++i)
            failures.LoggedIn(u"mallory", 0x0A000000 + static_cast<uint32_t>(i), 1 + static_cast<int64_t>(i / 100));
        const int64_t now = 1 + static_cast<int64_t>(logins / 100);
        for (uint32_t a = 0; a < 10; ++a)
            for (int k = 0; k < 5; ++k) failures.Failed(u"alice", 0x0C000000 + a, now, true);
        ASSERT_TRUE(failures.LockedOut(u"alice", 0x0D000000, now)) << "alice's 50 were not spent";
        int taken = 0;
        for (int i = 0; i < 10; ++i) taken += !failures.LockedOut(u"alice", home, now);
        EXPECT_EQ(taken, 10) << "alice at home";
    }
}

// Logins of alice replayed from 1,000 addresses, each then guessing at her until refused: the guesses
// stay within her limits: 50 from the addresses she logged in from, however many addresses replay
// (each is one of those as it guesses); the addresses she logged in from kept are her 16 latest.
TEST(LoginFailures, ReplayedLoginsGainNoGuessesPastAnAccountsLimits) {
    LoginFailures failures{LoginLimits{}};
    int guesses = 0;
    for (uint32_t i = 0; i < 1000; ++i) {
        const uint32_t source = 0x0A000000 + i;
        if (!failures.LockedOut(u"alice", source, 10)) failures.LoggedIn(u"alice", source, 10);
        for (int k = 0; k < 20 && !failures.LockedOut(u"alice", source, 10); ++k, ++guesses)
            failures.Failed(u"alice", source, 10, true);
    }
    EXPECT_EQ(guesses, 50);
    EXPECT_EQ(failures.KnownSources(), kHomesPerAccount);
    // The windows end: each address that logged in lately has its 5 again.
    EXPECT_FALSE(failures.LockedOut(u"alice", 0x0A000000 + 999, 310));
}

}  // namespace
