#pragma once
// Failed logins within the current window, per account and per source address, for the login limits.
//
// Clients choose what these records are kept under, so their memory is bounded whatever they send: an
// account's record is kept under a SHA-256 digest of the user name (a name may hold 65,535 characters),
// failures for a name that is no account count against their address only (so the account records
// are bounded by the server's accounts, not by the names clients make up), and each kind holds at most
// `recordsKept` records.
//
// A record whose window still runs is never dropped to make room: were it, a flood of failures from
// elsewhere would reset a locked-out account or address. When a new record would pass the cap, the
// records of ended windows go. When every record is still live:
// - an account's further failures are counted in one of a fixed number of shared buckets chosen by a
//   keyed hash of it, each limited like a record, so that guesses at any one account stay capped
//   (accounts are the server's own, so this takes more failing accounts than the records hold);
// - an address's further failures are not counted against it: it is limited by the accounts it tries
//   alone. A bucket shared by addresses would lock out everyone who falls into it, and a flood from
//   more addresses than the records hold fills every bucket, so a user at a fresh address could not
//   log in even at the first try. An address with a record of its own is judged by that record.
// The memory stays fixed.
//
// Not locked: the login server calls it under its own lock.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace tarnserver {

// Failed logins allowed within a window, per account and per source address.
struct LoginLimits {
    uint32_t perAccount = 5;
    uint32_t perSource = 20;
    int64_t windowSeconds = 300;
};

constexpr size_t kFailureRecordsKept = 4096;

class LoginFailures {
public:
    // `bucketKey` chooses the buckets; random unless a test needs them the same each run.
    explicit LoginFailures(const LoginLimits& limits, size_t recordsKept = kFailureRecordsKept,
                           uint64_t bucketKey = RandomBucketKey());
    static uint64_t RandomBucketKey();

    // Whether logins for the user or from the source are refused at `now` (seconds): either has had its
    // limit of failures in its current window.
    bool LockedOut(const std::u16string& user, uint32_t source, int64_t now);
    // Counts a failed login against the source, and against the user when it is an account of the server.
    void Failed(const std::u16string& user, uint32_t source, int64_t now, bool isAccount);

    size_t AccountRecords() const { return accounts_.records.size(); }
    size_t SourceRecords() const { return sources_.records.size(); }

private:
    using Digest = std::array<uint8_t, 32>;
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
        std::array<Failures, kOverflowBuckets> overflow{};
    };
    static Digest DigestOf(const std::u16string& user);
    size_t BucketOf(uint64_t value) const;
    size_t BucketOf(uint32_t source) const { return BucketOf(uint64_t{source}); }
    size_t BucketOf(const Digest& digest) const;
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

    const LoginLimits limits_;
    const size_t recordsKept_;
    const uint64_t bucketKey_;  // random, so that nobody can aim failures at another's bucket
    Table<Digest> accounts_{true};
    Table<uint32_t> sources_{false};
};

}  // namespace tarnserver
