/*
 * Limits password guessing by counting failed logins in fixed windows per source address, per
 * account name and per address at each name. Names are kept only as SHA-256 digests. An account's
 * addresses are split into homes and elsewhere: homes are addresses that logged in within
 * knownSeconds, at most kHomesPerAccount of them. Each side has its own total, so failures from
 * elsewhere never count toward the limit a home is checked against. Failed records a failure,
 * LockedOut is asked before a login is tried, and LoggedIn makes an address a home and carries its
 * running failures along. Every map is bounded; a per-address record that finds no room even after
 * ended windows are purged is not counted.
 */
#include "tools/tarn-server/LoginFailures.h"

#include <cryptopp/sha.h>

#include <algorithm>
#include <iterator>

namespace tarnserver {

// A recordsKept of 0 becomes 1. For example, perAccount 5 keeps 20 plus kHomesPerAccount elsewhere
// records per name.
LoginFailures::LoginFailures(const LoginLimits& limits, size_t recordsKept)
    : limits_(limits),
      recordsKept_(std::max<size_t>(recordsKept, 1)),
      // An account's limits let at most perAccount addresses fail at it in each of its windows, from its
      // homes and from elsewhere; an address's window may reach into the account's next one.
      elsewhereKept_(4 * size_t{std::max<uint32_t>(limits.perAccount, 1)} + kHomesPerAccount),
      // At least one name's records whole, however few records the tests keep.
      noAccountKept_(std::max(kNoAccountRecordsPerAddressRecord * recordsKept_, elsewhereKept_ + 1)) {}

LoginFailures::Digest LoginFailures::DigestOf(const std::u16string& user) {
    // The characters as little-endian pairs, so that the digest is the same on every machine; a block
    // of them at a time, since a name may be long.
    CryptoPP::SHA256 hash;
    uint8_t block[1024];
    for (size_t at = 0; at < user.size();) {
        size_t filled = 0;
        // The count of filled bytes grows by two per character and stays even, so the check leaves
        // room for both bytes; u"ab" feeds 61 00 62 00.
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

bool LoginFailures::Ended(const Failures& failures, int64_t now) const {
    // With windowSeconds 60 and a start of 100, the window is still running at 159 and has ended
    // at 160. A clock stepped back before the start also ends it, so it never stretches a lockout.
    return failures.count == 0 || now - failures.windowStart >= limits_.windowSeconds || now < failures.windowStart;
}

void LoginFailures::NewWindowIfEnded(Failures& failures, int64_t now) const {
    if (Ended(failures, now)) failures = Failures{0, now};
}

// Even a check restarts an ended window. The >= means a limit of 3 locks out once three failures
// are counted.
bool LoginFailures::Reached(Failures& failures, uint32_t limit, int64_t now) const {
    NewWindowIfEnded(failures, now);
    return failures.count >= limit;
}

void LoginFailures::Count(Failures& failures, int64_t now) const {
    NewWindowIfEnded(failures, now);
    ++failures.count;
}

LoginFailures::Home* LoginFailures::HomeAt(Account& account, uint32_t source, int64_t now) const {
    for (auto it = account.homes.begin(); it != account.homes.end();) {
        // Unhome erases the home, which invalidates the iterator, so the scan starts over.
        if (now - it->loggedIn >= limits_.knownSeconds) {
            Unhome(account, it, now);
            it = account.homes.begin();  // Unhome erased it
        } else {
            ++it;
        }
    }
    for (Home& home : account.homes)
        if (home.source == source) return now >= home.loggedIn ? &home : nullptr;
    return nullptr;
}

void LoginFailures::Unhome(Account& account, std::vector<Home>::iterator home, int64_t now) const {
    // Only a running window is worth carrying over, and only when it beats any running elsewhere
    // count.
    if (!Ended(home->failures, now)) {
        // Kept, so that making the address a home again and losing it gives a guesser nothing new.
        if (Failures* record = ElsewhereRecord(account, home->source, now);
            record && (Ended(*record, now) || record->count < home->failures.count))
            *record = home->failures;
    }
    account.homes.erase(home);
}

LoginFailures::Failures* LoginFailures::ElsewhereRecord(Account& account, uint32_t source, int64_t now) const {
    auto found = account.elsewhere.find(source);
    if (found != account.elsewhere.end()) return &found->second;
    // When the map is full, ended records are purged first. If it is still full, the caller counts
    // no per-address failure.
    if (account.elsewhere.size() >= elsewhereKept_) {
        for (auto it = account.elsewhere.begin(); it != account.elsewhere.end();)
            it = Ended(it->second, now) ? account.elsewhere.erase(it) : std::next(it);
        if (account.elsewhere.size() >= elsewhereKept_) return nullptr;
    }
    // Count 0 makes the new record Ended, so Unhome overwrites it and Count starts a fresh window.
    return &account.elsewhere.emplace(source, Failures{0, now}).first->second;
}

LoginFailures::Account* LoginFailures::RecordsOf(const Digest& digest) {
    // Once a name has logged in, its account records shadow those it gathered as a name without an
    // account.
    if (const auto account = accounts_.find(digest); account != accounts_.end()) return &account->second;
    if (const auto name = noAccounts_.find(digest); name != noAccounts_.end()) return &name->second.failures;
    return nullptr;
}

bool LoginFailures::LockedOut(const std::u16string& user, uint32_t source, int64_t now) {
    const auto failedHere = sources_.find(source);
    // A source over its own limit is locked out whatever name it tries.
    if (failedHere != sources_.end() && Reached(failedHere->second, limits_.perSource, now)) return true;
    Account* records = RecordsOf(DigestOf(user));
    if (!records) return false;
    Account& account = *records;
    if (Home* home = HomeAt(account, source, now))
        return Reached(home->failures, limits_.perAccountFromSource, now) ||
               Reached(account.fromHomes, limits_.perAccount, now);
    const auto elsewhere = account.elsewhere.find(source);
    if (elsewhere != account.elsewhere.end() && Reached(elsewhere->second, limits_.perAccountFromSource, now))
        return true;
    // An address with no elsewhere record still meets the elsewhere total.
    return Reached(account.fromElsewhere, limits_.perAccount, now);
}

void LoginFailures::Failed(const std::u16string& user, uint32_t source, int64_t now, bool isAccount) {
    auto failedHere = sources_.find(source);
    if (failedHere == sources_.end()) {
        // The failure still counts against the name when the address finds no room.
        if (sources_.size() >= recordsKept_)
            for (auto it = sources_.begin(); it != sources_.end();)
                it = Ended(it->second, now) ? sources_.erase(it) : std::next(it);
        if (sources_.size() < recordsKept_) failedHere = sources_.emplace(source, Failures{0, now}).first;
    }
    if (failedHere != sources_.end()) Count(failedHere->second, now);
    const Digest digest = DigestOf(user);
    if (isAccount)
        CountAgainst(accounts_[digest], source, now);
    else
        CountNoAccount(digest, source, now);
}

void LoginFailures::CountAgainst(Account& account, uint32_t source, int64_t now) const {
    if (Home* home = HomeAt(account, source, now)) {
        Count(home->failures, now);
        Count(account.fromHomes, now);
        return;
    }
    // The elsewhere total is counted even when no per-address record could be made.
    if (Failures* record = ElsewhereRecord(account, source, now)) Count(*record, now);
    Count(account.fromElsewhere, now);
}

void LoginFailures::CountNoAccount(const Digest& digest, uint32_t source, int64_t now) {
    auto [name, made] = noAccounts_.try_emplace(digest);
    if (made) {
        name->second.place = noAccountOrder_.insert(noAccountOrder_.end(), digest);
    } else {
        // The name moves to the newest end. Its records are subtracted here and added back after
        // counting, since counting may add an elsewhere record.
        noAccountOrder_.splice(noAccountOrder_.end(), noAccountOrder_, name->second.place);
        noAccountRecords_ -= 1 + name->second.failures.elsewhere.size();
    }
    CountAgainst(name->second.failures, source, now);
    noAccountRecords_ += 1 + name->second.failures.elsewhere.size();
    // The name just counted is never evicted. Its records number at most elsewhereKept_ + 1, which
    // noAccountKept_ always allows.
    while (noAccountRecords_ > noAccountKept_ && noAccountOrder_.front() != digest) {
        const auto oldest = noAccounts_.find(noAccountOrder_.front());
        noAccountRecords_ -= 1 + oldest->second.failures.elsewhere.size();
        noAccounts_.erase(oldest);
        noAccountOrder_.pop_front();
    }
}

void LoginFailures::LoggedIn(const std::u16string& user, uint32_t source, int64_t now) {
    // operator[] makes the account the first time a name logs in.
    Account& account = accounts_[DigestOf(user)];
    HomeAt(account, source, now);  // homes grown old go
    for (Home& home : account.homes)
        if (home.source == source) {
            home.loggedIn = now;
            return;
        }
    // With all homes taken, the one logged in from longest ago gives way, and its running failures
    // go to elsewhere.
    if (account.homes.size() >= kHomesPerAccount)
        Unhome(account, std::min_element(account.homes.begin(), account.homes.end(),
                                         [](const Home& a, const Home& b) { return a.loggedIn < b.loggedIn; }),
               now);
    Home home{source, now, {}};
    // The address's failures at the account so far stay its own.
    if (const auto failed = account.elsewhere.find(source); failed != account.elsewhere.end()) {
        // The elsewhere record is erased either way, so an address appears only once at an
        // account.
        if (!Ended(failed->second, now)) home.failures = failed->second;
        account.elsewhere.erase(failed);
    }
    account.homes.push_back(home);
}

size_t LoginFailures::AccountSourceRecords() const {
    size_t records = 0;
    // Records of names without an account are not included.
    for (const auto& [digest, account] : accounts_) records += account.elsewhere.size();
    return records;
}

size_t LoginFailures::KnownSources() const {
    size_t homes = 0;
    for (const auto& [digest, account] : accounts_) homes += account.homes.size();
    return homes;
}

}  // namespace tarnserver
