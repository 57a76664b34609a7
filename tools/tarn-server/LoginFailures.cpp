#include "tools/tarn-server/LoginFailures.h"

#include <cryptopp/sha.h>

#include <algorithm>
#include <iterator>

namespace tarnserver {

LoginFailures::LoginFailures(const LoginLimits& limits, size_t recordsKept)
    : limits_(limits), recordsKept_(std::max<size_t>(recordsKept, 1)) {}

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

void LoginFailures::NewWindowIfEnded(Failures& failures, int64_t now) const {
    if (failures.count == 0 || now - failures.windowStart >= limits_.windowSeconds || now < failures.windowStart)
        failures = Failures{0, now};
}

template <typename Key>
bool LoginFailures::Reached(std::map<Key, Failures>& records, const Key& key, uint32_t limit, int64_t now) {
    auto found = records.find(key);
    if (found == records.end()) return false;
    NewWindowIfEnded(found->second, now);
    return found->second.count >= limit;
}

template <typename Key>
void LoginFailures::MakeRoom(std::map<Key, Failures>& records, int64_t now) {
    if (records.size() < recordsKept_) return;
    for (auto it = records.begin(); it != records.end();) {
        const Failures& f = it->second;
        const bool ended = now - f.windowStart >= limits_.windowSeconds || now < f.windowStart;
        it = ended ? records.erase(it) : std::next(it);
    }
    if (records.size() < recordsKept_) return;
    records.erase(std::min_element(records.begin(), records.end(), [](const auto& a, const auto& b) {
        return a.second.windowStart < b.second.windowStart;
    }));
}

template <typename Key>
void LoginFailures::Count(std::map<Key, Failures>& records, const Key& key, int64_t now) {
    auto found = records.find(key);
    if (found == records.end()) {
        MakeRoom(records, now);
        found = records.emplace(key, Failures{0, now}).first;
    }
    NewWindowIfEnded(found->second, now);
    ++found->second.count;
}

bool LoginFailures::LockedOut(const std::u16string& user, uint32_t source, int64_t now) {
    return Reached(accounts_, DigestOf(user), limits_.perAccount, now) ||
           Reached(sources_, source, limits_.perSource, now);
}

void LoginFailures::Failed(const std::u16string& user, uint32_t source, int64_t now) {
    Count(accounts_, DigestOf(user), now);
    Count(sources_, source, now);
}

}  // namespace tarnserver
