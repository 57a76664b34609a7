#pragma once
// Failed logins within the current window, for the login limits, and the addresses each account has
// logged in from (its homes).
//
// Limits, each over a window (5 minutes by default):
// - an address guessing at one account is refused for it after `perAccountFromSource` failures;
// - an address is refused for every name after `perSource` failures, whatever names they were for;
// - an account is refused to addresses that are not its homes after `perAccount` failures from such
//   addresses together, so that guesses at any one account stay capped however many addresses guess;
// - an account is refused to its homes after `perAccount` failures from its homes together: a login
//   carries nothing that tells a replay from a new one, so whoever replays a captured login makes his
//   address a home of the account, and the guesses from homes are capped as well.
// A home (an address the account logged in from within `knownSeconds`) is looked up first and judged
// by its own records alone (its failures at the account, the homes' failures together, the address's
// failures): the account's user gets in from where she logged in before, whoever else is guessing.
// One address spends at most 2 * perAccountFromSource - 1 of an account's `perAccount` in one of the
// account's windows (its own windows start at its first failure, so one of them may end inside the
// account's window and the next begin there: 4 + 5 by default); so five addresses by default can never
// lock an account, not even against a user at an address it has never seen, and failures from one
// address only ever lock that address out.
//
// Each account keeps its own records: failures counted against one account never refuse another
// account's users. Its homes are at most kHomesPerAccount, the latest logins kept, so no other account's
// logins push one out. A home pushed out or grown old keeps its failures as an address of the account
// that is not a home, so making homes anew gains a guesser nothing. The addresses that failed at an
// account are kept while their windows run; the account's limits bound how many can (a few times
// perAccount). Accounts are kept under a SHA-256 digest of the user name (a name may be long).
//
// A name that is no account is counted as an account's name is (it has no homes, as an account nobody
// logged in to has none), so that the answers to failed logins never tell whether a name is an account.
// No user logs in under such a name, and clients make up as many as they like, so their records are
// bounded instead: at most kNoAccountRecordsPerAddressRecord * `recordsKept` records (a name, or an
// address that failed at it). When a new one would pass that, the names failed at longest ago go with
// their addresses: a name is forgotten (its failures counted afresh) only once that many records of
// other names have failed after its last failure.
//
// Addresses (the per-address limit) are at most `recordsKept`. A record whose window still runs is never
// dropped to make room: were it, a flood of failures from elsewhere would reset a locked-out address.
// When a new one would pass the cap, the records of ended windows go; when every one is still live, the
// further address is not counted against: it is limited by the names it tries alone, accounts or not.
// (A record shared by addresses would lock out everyone who falls into it.)
//
// Not locked: the login server calls it under its own lock.
#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace tarnserver {

constexpr size_t kFailureRecordsKept = 4096;
constexpr size_t kHomesPerAccount = 16;
// Records of names that are no account (a name, or an address that failed at it) kept for each address
// record: 32,768 by default, about 5 MB at most.
constexpr size_t kNoAccountRecordsPerAddressRecord = 8;

// Failed logins allowed within a window.
struct LoginLimits {
    uint32_t perAccountFromSource = 5;  // at one account from one address
    uint32_t perAccount = 50;           // at one account from the addresses that are not its homes, and from its homes
    uint32_t perSource = 20;            // from one address, for any names
    int64_t windowSeconds = 300;
    int64_t knownSeconds = 30 * 24 * 3600;  // how long an address an account logged in from counts as its home
    size_t recordsKept = kFailureRecordsKept;  // addresses whose failures are kept (tests of a full table)
};

class LoginFailures {
public:
    explicit LoginFailures(const LoginLimits& limits, size_t recordsKept = kFailureRecordsKept);

    // Whether logins for the user from the source are refused at `now` (seconds): a limit above has had
    // its failures in its current window.
    bool LockedOut(const std::u16string& user, uint32_t source, int64_t now);
    // Counts a failed login against the source, and against the user from the source (as an account,
    // or a name that is none).
    void Failed(const std::u16string& user, uint32_t source, int64_t now, bool isAccount);
    // A login of the account from the source succeeded: the source is one of the account's homes.
    void LoggedIn(const std::u16string& user, uint32_t source, int64_t now);

    size_t AccountRecords() const { return accounts_.size(); }
    // Addresses that failed at an account (not as its home), over every account.
    size_t AccountSourceRecords() const;
    size_t SourceRecords() const { return sources_.size(); }
    // Homes, over every account.
    size_t KnownSources() const;
    // Records of names that are no account: the names and the addresses that failed at them.
    size_t NoAccountRecords() const { return noAccountRecords_; }

private:
    using Digest = std::array<uint8_t, 32>;
    struct Failures {
        uint32_t count = 0;
        int64_t windowStart = 0;
    };
    struct Home {
        uint32_t source;
        int64_t loggedIn;
        Failures failures;  // at the account from this home
    };
    struct Account {
        Failures fromElsewhere;  // from addresses that are not its homes, together
        Failures fromHomes;      // from its homes, together
        std::map<uint32_t, Failures> elsewhere;  // each address that is not a home
        std::vector<Home> homes;                 // at most kHomesPerAccount
    };
    // A name that is no account: its records as an account's, and its place among the others.
    struct NoAccount {
        Account failures;
        std::list<Digest>::iterator place;
    };
    static Digest DigestOf(const std::u16string& user);
    // The records of the name, an account or none; null when it has none.
    Account* RecordsOf(const Digest& digest);
    // Counts a failed login at the account (or name) from the source.
    void CountAgainst(Account& account, uint32_t source, int64_t now) const;
    // Counts a failed login at a name that is no account; the names failed at longest ago go when the
    // records would pass their cap.
    void CountNoAccount(const Digest& digest, uint32_t source, int64_t now);
    bool Ended(const Failures& failures, int64_t now) const;
    // Starts a new window when the record's last one ended (or the clock went back past its start).
    void NewWindowIfEnded(Failures& failures, int64_t now) const;
    bool Reached(Failures& failures, uint32_t limit, int64_t now) const;
    void Count(Failures& failures, int64_t now) const;
    // The account's home at the source that counts as one at `now`, or null; homes grown old go first.
    Home* HomeAt(Account& account, uint32_t source, int64_t now) const;
    // The home goes; its failures, while their window runs, stay the address's at the account.
    void Unhome(Account& account, std::vector<Home>::iterator home, int64_t now) const;
    // The record of the address's failures at the account (not as its home), or null when none fits.
    Failures* ElsewhereRecord(Account& account, uint32_t source, int64_t now) const;

    const LoginLimits limits_;
    const size_t recordsKept_;
    const size_t elsewhereKept_;  // per account
    const size_t noAccountKept_;
    std::map<Digest, Account> accounts_;
    std::map<uint32_t, Failures> sources_;
    std::map<Digest, NoAccount> noAccounts_;
    std::list<Digest> noAccountOrder_;  // the name failed at longest ago first
    size_t noAccountRecords_ = 0;  // names and the addresses under them
};

}  // namespace tarnserver
