#pragma once
// The cipher objects a key builds from its bytes, kept for the key's next operations, so that one key
// may be used by several threads at once (a server's key on every connection, a key block shared by
// logins). The library's cipher objects keep scratch space of their own even in operations that change
// nothing, so each serves one operation at a time: an operation takes a set that is free, or builds a
// new one when none is, and gives it back when done. A key used by one thread at a time builds one set;
// threads using a key together each get their own, and at most kKept sets wait for later use.
//
// Changing the key's bytes (Clear) must not overlap its operations: a key is changed by one thread
// while nobody uses it, as any object is.
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace TarnCrypt {

template <typename Ciphers>
class CipherPool {
public:
    static constexpr size_t kKept = 8;

    // A set of cipher objects held by one operation, given back to the pool when it ends.
    class Lease {
    public:
        Lease(CipherPool& pool, std::unique_ptr<Ciphers> ciphers) : pool_(pool), ciphers_(std::move(ciphers)) {}
        ~Lease() { pool_.GiveBack(std::move(ciphers_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Ciphers* operator->() const { return ciphers_.get(); }

    private:
        CipherPool& pool_;
        std::unique_ptr<Ciphers> ciphers_;
    };

    // Not copied: a copy of a key starts with a pool of its own, empty, and builds its own ciphers.
    CipherPool() = default;
    CipherPool(const CipherPool&) = delete;
    CipherPool& operator=(const CipherPool&) = delete;

    // A free set, or a new one from `build` (which returns a std::unique_ptr<Ciphers> and may throw;
    // it runs outside the lock, so that threads building their sets do not wait for one another).
    template <typename Build>
    Lease Take(Build build) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (!free_.empty()) {
                std::unique_ptr<Ciphers> ciphers = std::move(free_.back());
                free_.pop_back();
                return Lease(*this, std::move(ciphers));
            }
        }
        return Lease(*this, build());
    }

    // Drops every set kept (the key's bytes changed).
    void Clear() {
        std::lock_guard<std::mutex> hold(lock_);
        free_.clear();
    }

private:
    void GiveBack(std::unique_ptr<Ciphers> ciphers) {
        std::lock_guard<std::mutex> hold(lock_);
        if (ciphers && free_.size() < kKept) free_.push_back(std::move(ciphers));
    }

    std::mutex lock_;
    std::vector<std::unique_ptr<Ciphers>> free_;
};

}  // namespace TarnCrypt
