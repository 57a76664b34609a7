#pragma once
// Failed logins within the current window, per account and per source address, for the login limits.
//
// Clients choose what these records are kept under, so their memory is bounded whatever they send: an
// account's record is kept under a SHA-256 digest of the user name (a name may hold 65,535 characters,
// and most names that fail belong to no account), and each kind holds at most `recordsKept` records.
// When a new record would pass that, the records of ended windows go, and if none has ended, the one
// whose window began first. Pushing a locked-out account's record out that way takes that many failed
// logins within one window, which the per-source limit spreads over hundreds of addresses.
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
    explicit LoginFailures(const LoginLimits& limits, size_t recordsKept = kFailureRecordsKept);

    // Whether logins for the user or from the source are refused at `now` (seconds): either has had its
    // limit of failures in its current window.
    bool LockedOut(const std::u16string& user, uint32_t source, int64_t now);
    // Counts a failed login against the user and the source.
    void Failed(const std::u16string& user, uint32_t source, int64_t now);

    size_t AccountRecords() const { return accounts_.size(); }
    size_t SourceRecords() const { return sources_.size(); }

private:
    using Digest = std::array<uint8_t, 32>;
    struct Failures {
        uint32_t count = 0;
        int64_t windowStart = 0;
    };
    static Digest DigestOf(const std::u16string& user);
    // Starts a new window when the record's last one ended (or the clock went back past its start).
    void NewWindowIfEnded(Failures& failures, int64_t now) const;
    template <typename Key>
    bool Reached(std::map<Key, Failures>& records, const Key& key, uint32_t limit, int64_t now);
    template <typename Key>
    void Count(std::map<Key, Failures>& records, const Key& key, int64_t now);
    template <typename Key>
    void MakeRoom(std::map<Key, Failures>& records, int64_t now);

    const LoginLimits limits_;
    const size_t recordsKept_;
    std::map<Digest, Failures> accounts_;
    std::map<uint32_t, Failures> sources_;
};

}  // namespace tarnserver
