#pragma once
// Failed logins within the current window, for the login limits, and the addresses each account has
// logged in from.
//
// Three limits hold at once, each over a window (5 minutes by default):
// - an address guessing at one account is refused for it after `perAccountFromSource` failures;
// - an address is refused for every name after `perSource` failures, whatever names they were for;
// - an account is refused to addresses it has not logged in from after `perAccount` failures from such
//   addresses together, so that guesses at any one account stay capped however many addresses guess.
// An address the account logged in from lately (`knownSeconds`) is judged by the first two alone, and
// its failures do not count towards the third: the account's user gets in from where she logged in
// before, whoever else is guessing. One address spends at most 2 * perAccountFromSource - 1 of an
// account's `perAccount` in one of the account's windows (its own windows start at its first failure,
// so one of them may end inside the account's window and the next begin there: 4 + 5 by default);
// so five addresses by default can never lock an account, not even against a user at an address it
// has never seen, and failures from one address only ever lock that address out.
//
// Clients choose what these records are kept under, so their memory is bounded whatever they send: an
// account's records are kept under a SHA-256 digest of the user name (a name may be long), failures
// for a name that is no account count against their address only (so the account records are bounded
// by the server's accounts, not by the names clients make up), and each kind holds at most
// `recordsKept` records.
//
// A record whose window still runs is never dropped to make room: were it, a flood of failures from
// elsewhere would reset a locked-out account or address. When a new record would pass the cap, the
// records of ended windows go. When every record is still live:
// - the further failures of an account, or of an account from an address, are counted in one of a
//   fixed number of shared buckets chosen by a keyed hash of it, each limited like a record, so that
//   guesses at any one account stay capped (filling the records takes failures at more accounts, or
//   from more addresses, than the records hold);
// - an address's further failures are not counted against it: it is limited by the accounts it tries
//   alone. A bucket shared by addresses would lock out everyone who falls into it, and a flood from
//   more addresses than the records hold fills every bucket, so a user at a fresh address could not
//   log in even at the first try. An address with a record of its own is judged by that record.
// The addresses accounts logged in from are kept likewise, at most `recordsKept`; when they are full
// the one that logged in longest ago goes (only a right password adds one).
// The memory stays fixed.
//
// Not locked: the login server calls it under its own lock.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tarnserver {

constexpr size_t kFailureRecordsKept = 4096;

// Failed logins allowed within a window.
struct LoginLimits {
    uint32_t perAccountFromSource = 5;  // at one account from one address
    uint32_t perAccount = 50;           // at one account from the addresses it has not logged in from
    uint32_t perSource = 20;            // from one address, for any names
    int64_t windowSeconds = 300;
    int64_t knownSeconds = 30 * 24 * 3600;  // how long an address an account logged in from counts as its own
    size_t recordsKept = kFailureRecordsKept;  // what the login server keeps (tests of a full table)
};

class LoginFailures {
public:
    // `bucketKey` chooses the buckets; random unless a test needs them the same each run.
    explicit LoginFailures(const LoginLimits& limits, size_t recordsKept = kFailureRecordsKept,
                           uint64_t bucketKey = RandomBucketKey());
    static uint64_t RandomBucketKey();

    // Whether logins for the user from the source are refused at `now` (seconds): a limit above has had
    // its failures in its current window.
    bool LockedOut(const std::u16string& user, uint32_t source, int64_t now);
    // Counts a failed login against the source, and against the user from the source when it is an
    // account of the server.
    void Failed(const std::u16string& user, uint32_t source, int64_t now, bool isAccount);
    // A login of the account from the source succeeded: the source counts as the account's own.
    void LoggedIn(const std::u16string& user, uint32_t source, int64_t now);

    size_t AccountRecords() const { return accounts_.records.size(); }
    size_t AccountSourceRecords() const { return accountSources_.records.size(); }
    size_t SourceRecords() const { return sources_.records.size(); }
    size_t KnownSources() const { return known_.size(); }

private:
    using Digest = std::array<uint8_t, 32>;
    using AccountSource = std::pair<Digest, uint32_t>;
    struct Failures {
        uint32_t count = 0;
        int64_t windowStart = 0;
    };
    // Buckets for the failures of keys that found no room among the records.
    static constexpr size_t kOverflowBuckets = 1024;
    template <typename Key>
    struct Table {
        // Whether keys without a record are limited by a bucket they share (else by nothing of this kind).
        bool sharesBuckets;
        std::map<Key, Failures> records;
        std::vector<Failures> overflow;
    };
    static Digest DigestOf(const std::u16string& user);
    size_t BucketOf(uint64_t value) const;
    size_t BucketOf(uint32_t source) const { return BucketOf(uint64_t{source}); }
    size_t BucketOf(const Digest& digest) const;
    size_t BucketOf(const AccountSource& key) const;
    bool Ended(const Failures& failures, int64_t now) const;
    // Starts a new window when the record's last one ended (or the clock went back past its start).
    void NewWindowIfEnded(Failures& failures, int64_t now) const;
    template <typename Key>
    bool Reached(Table<Key>& table, const Key& key, uint32_t limit, int64_t now);
    template <typename Key>
    void Count(Table<Key>& table, const Key& key, int64_t now);
    // Whether a new record fits, once the records of ended windows are gone.
    template <typename Key>
    bool MakeRoom(Table<Key>& table, int64_t now);
    // Whether the account logged in from the source within knownSeconds before `now`.
    bool Known(const AccountSource& key, int64_t now) const;

    const LoginLimits limits_;
    const size_t recordsKept_;
    const uint64_t bucketKey_;  // random, so that nobody can aim failures at another's bucket
    Table<Digest> accounts_{true};
    Table<AccountSource> accountSources_{true};
    Table<uint32_t> sources_{false};
    std::map<AccountSource, int64_t> known_;  // when the account last logged in from the source
};

}  // namespace tarnserver
