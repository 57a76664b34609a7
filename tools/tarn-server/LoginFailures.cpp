#include "tools/tarn-server/LoginFailures.h"

#include <cryptopp/sha.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>

namespace tarnserver {

namespace {

// A well-mixed 64-bit value (the finaliser of SplitMix64).
uint64_t Mixed(uint64_t value) {
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

}  // namespace

uint64_t LoginFailures::RandomBucketKey() {
    std::random_device device;
    return uint64_t{device()} << 32 | device();
}

LoginFailures::LoginFailures(const LoginLimits& limits, size_t recordsKept, uint64_t bucketKey)
    : limits_(limits), recordsKept_(std::max<size_t>(recordsKept, 1)), bucketKey_(bucketKey) {
    const size_t buckets = std::clamp<size_t>(recordsKept_ / 4, 1, kOverflowBuckets);
    accounts_.overflow.resize(buckets);
    accountSources_.overflow.resize(buckets);
}

LoginFailures::Digest LoginFailures::DigestOf(const std::u16string& user) {
    // The characters as little-endian pairs, so that the digest is the same on every machine; a block
    // of them at a time, since a name may be long.
    CryptoPP::SHA256 hash;
    uint8_t block[1024];
    for (size_t at = 0; at < user.size();) {
        size_t filled = 0;
        for (; at < user.size() && filled < sizeof block; ++at) {
            block[filled++] = static_cast<uint8_t>(user[at]);
            block[filled++] = static_cast<uint8_t>(user[at] >> 8);
        }
        hash.Update(block, filled);
    }
    Digest digest;
    hash.Final(digest.data());
    return digest;
}

size_t LoginFailures::BucketOf(uint64_t value) const {
    return Mixed(Mixed(value ^ bucketKey_) + bucketKey_) % accounts_.overflow.size();
}

size_t LoginFailures::BucketOf(const Digest& digest) const {
    uint64_t value;
    std::memcpy(&value, digest.data(), sizeof value);
    return BucketOf(value);
}

size_t LoginFailures::BucketOf(const AccountSource& key) const {
    uint64_t value;
    std::memcpy(&value, key.first.data() + 8, sizeof value);  // other bytes of the digest than the account's
    return BucketOf(value ^ Mixed(key.second));
}

bool LoginFailures::Ended(const Failures& failures, int64_t now) const {
    return failures.count == 0 || now - failures.windowStart >= limits_.windowSeconds || now < failures.windowStart;
}

void LoginFailures::NewWindowIfEnded(Failures& failures, int64_t now) const {
    if (Ended(failures, now)) failures = Failures{0, now};
}

template <typename Key>
bool LoginFailures::Reached(Table<Key>& table, const Key& key, uint32_t limit, int64_t now) {
    if (table.sharesBuckets) {
        // A key's failures may lie in its bucket as well as in its record (counted there while the
        // records were full): either at the limit holds it.
        Failures& bucket = table.overflow[BucketOf(key)];
        NewWindowIfEnded(bucket, now);
        if (bucket.count >= limit) return true;
    }
    auto found = table.records.find(key);
    if (found == table.records.end()) return false;
    NewWindowIfEnded(found->second, now);
    return found->second.count >= limit;
}

template <typename Key>
bool LoginFailures::MakeRoom(Table<Key>& table, int64_t now) {
    if (table.records.size() < recordsKept_) return true;
    for (auto it = table.records.begin(); it != table.records.end();)
        it = Ended(it->second, now) ? table.records.erase(it) : std::next(it);
    return table.records.size() < recordsKept_;
}

template <typename Key>
void LoginFailures::Count(Table<Key>& table, const Key& key, int64_t now) {
    auto found = table.records.find(key);
    if (found == table.records.end()) {
        if (!MakeRoom(table, now)) {
            if (!table.sharesBuckets) return;
            Failures& bucket = table.overflow[BucketOf(key)];
            NewWindowIfEnded(bucket, now);
            ++bucket.count;
            return;
        }
        found = table.records.emplace(key, Failures{0, now}).first;
    }
    NewWindowIfEnded(found->second, now);
    ++found->second.count;
}

bool LoginFailures::Known(const AccountSource& key, int64_t now) const {
    const auto found = known_.find(key);
    return found != known_.end() && now >= found->second && now - found->second < limits_.knownSeconds;
}

bool LoginFailures::LockedOut(const std::u16string& user, uint32_t source, int64_t now) {
    if (Reached(sources_, source, limits_.perSource, now)) return true;
    const AccountSource key{DigestOf(user), source};
    if (Reached(accountSources_, key, limits_.perAccountFromSource, now)) return true;
    return !Known(key, now) && Reached(accounts_, key.first, limits_.perAccount, now);
}

void LoginFailures::Failed(const std::u16string& user, uint32_t source, int64_t now, bool isAccount) {
    Count(sources_, source, now);
    if (!isAccount) return;
    const AccountSource key{DigestOf(user), source};
    Count(accountSources_, key, now);
    if (!Known(key, now)) Count(accounts_, key.first, now);
}

void LoginFailures::LoggedIn(const std::u16string& user, uint32_t source, int64_t now) {
    const AccountSource key{DigestOf(user), source};
    if (known_.size() >= recordsKept_ && known_.find(key) == known_.end()) {
        // Room for it: the sources that no longer count go, else the one that logged in longest ago.
        for (auto it = known_.begin(); it != known_.end();)
            it = Known(it->first, now) ? std::next(it) : known_.erase(it);
        if (known_.size() >= recordsKept_)
            known_.erase(std::min_element(known_.begin(), known_.end(), [](const auto& a, const auto& b) {
                return a.second < b.second;
            }));
    }
    known_[key] = now;
}

}  // namespace tarnserver
