#pragma once
// The directory role of our own directory server: a tree of directories holding service entries
// (path, name and net address as the key; display name, expiry and data objects). It answers one
// request body of the directory protocol with the bodies of its replies, so the network side and the
// fuzz target share every byte of request handling.
//
// What the server does with each request (the client side leaves these to the server):
// - add service (202/203): status 0, the entry made or replaced with expiry now + lifespan (0: the
//   largest lifespan); kNameTaken when the unique-display-name flag is set and another live entry of
//   the directory shows that name; kNoDirectory when the path is not a directory;
// - renew (205): the live entry's expiry moves to now + lifespan; kNotFound when it is unknown or
//   has expired, which tells its publisher to add it again;
// - set data objects (301): set mode 0 replaces every object, any other mode adds or replaces the
//   objects given; remove (209): the entry goes; both kNotFound for an unknown entry;
// - modify service (212/213): empty new fields keep the old ones; a lifespan of 0 keeps the expiry;
//   the extended form replaces the data objects; kNameTaken for a new key that exists, or with flag 1
//   a display name another entry of the directory shows; name (207): a new display name (the name
//   flag asks for a unique one); clear data objects (303): the objects of the types given (none given:
//   all); each kNotFound for an unknown entry;
// - get directory contents (100): the subdirectories and live services (type 101, in parts as below);
//   get number of entities (110): per path its count (mode 1 services, 2 subdirectories, else both);
//   find service (108/109): the first live service of the path whose name and display name match those
//   given (empty: any), in a reply of type 2, kNotFound when there is none;
// - get entity on a directory (102/103): the directory's live service entries under the request's
//   field mask, in replies of type 3 that each stay below kMaxReplyBytes, the last one flagged, never
//   more than kMaxReplyParts of them; on a service (104/105): a reply of type 2;
// - anything else, or a request that cannot be read: a status reply kBadRequest.
//
// Every entry remembers who published it (the source address, and the user of the authenticated
// session where there was one). Anyone on the network sees an entry's key in a listing, so only its
// publisher may replace, renew, change or remove it: others get kNotOwner. The limits below keep one
// client from filling a directory; a request over one gets kOverLimit.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Tarn/common/DataObject.h"

namespace tarnserver {

using Body = std::vector<uint8_t>;

constexpr int16_t kStatusOk = 0;
constexpr int16_t kBadRequest = -1;
constexpr int16_t kNotFound = -2;
constexpr int16_t kNameTaken = -3;
constexpr int16_t kNoDirectory = -4;
constexpr int16_t kOverLimit = -5;
constexpr int16_t kNotOwner = -6;

// Texts longer than this many characters and data-object sets larger than kMaxObjectBytes are
// refused, so that one entry always fits a reply.
constexpr size_t kMaxTextLength = 255;
constexpr size_t kMaxObjectBytes = 2048;
constexpr size_t kMaxReplyBytes = 60000;
// A listing has at most this many parts: a part's sequence number has seven bits on the wire (and a
// client reads at most 256 parts).
constexpr size_t kMaxReplyParts = 128;

struct StoreLimits {
    size_t entriesPerSource = 32;      // live entries one source address may hold, every directory together
    size_t entriesPerDirectory = 1000; // live entries of one directory
    size_t objectBytes = kMaxObjectBytes;  // data-object bytes (types and data) of one entry
    uint32_t largestLifespan = 600;    // seconds; a request for 0 gets this many
};

// Who sent a request: the IPv4 source address (host order) and the user of the authenticated session
// it came in (0: none).
struct Publisher {
    uint32_t address = 0;
    uint32_t user = 0;
    bool operator==(const Publisher&) const = default;
};

class DirectoryStore {
public:
    using Clock = std::function<int64_t()>;  // seconds
    // Makes "/Gravelon/Dir_1" to "/Gravelon/Dir_8".
    explicit DirectoryStore(Clock clock = {});

    // The replies to one request body (a whole message without its length prefix). A forced status
    // other than 0 answers with that status in the reply form the request expects.
    std::vector<Body> Handle(const uint8_t* body, size_t length, int16_t forcedStatus = 0, Publisher from = {});
    // The same replies, shared with the store's cache of the last query instead of copied.
    using Replies = std::shared_ptr<const std::vector<Body>>;
    Replies Answer(const uint8_t* body, size_t length, int16_t forcedStatus = 0, Publisher from = {});

    void SetLimits(const StoreLimits& limits);

    void AddDirectory(const std::u16string& path);
    // Live service entries of a directory.
    size_t CountLive(const std::u16string& path);
    // Forgets every entry, as a restarted server would.
    void Forget();
    // Fewer entries per reply make every query answer in several parts.
    void SetMaxEntriesPerReply(size_t count);

private:
    struct Key {
        std::u16string path;
        std::u16string name;
        std::string netAddress;
        bool operator<(const Key& other) const;
    };
    struct Entry {
        std::u16string displayName;
        int64_t expiry = 0;
        TarnCommon::DataObjectSet objects;
        Publisher owner;
    };
    bool LiveLocked(const Entry& entry, int64_t now) const { return now < entry.expiry; }
    // Drops the entries that have expired, so that they count against no limit and block no name.
    void DropExpiredLocked(int64_t now);
    int16_t AddService(const uint8_t* body, size_t length, int64_t now, const Publisher& from);
    int16_t Renew(const uint8_t* body, size_t length, int64_t now, const Publisher& from);
    int16_t Remove(const uint8_t* body, size_t length, int64_t now, const Publisher& from);
    int16_t SetObjects(const uint8_t* body, size_t length, int64_t now, const Publisher& from);
    int16_t Modify(const uint8_t* body, size_t length, int64_t now, const Publisher& from);
    int16_t Name(const uint8_t* body, size_t length, int64_t now, const Publisher& from);
    int16_t ClearObjects(const uint8_t* body, size_t length, int64_t now, const Publisher& from);
    Replies GetEntity(const uint8_t* body, size_t length, int64_t now, int16_t forcedStatus);
    Replies GetContents(const uint8_t* body, size_t length, int64_t now, int16_t forcedStatus);
    Body CountEntries(const uint8_t* body, size_t length, int64_t now, int16_t forcedStatus);
    Body FindService(const uint8_t* body, size_t length, int64_t now, int16_t forcedStatus);
    std::vector<std::u16string> SubdirectoriesLocked(const std::u16string& path) const;
    bool IsDirectoryLocked(const std::u16string& path) const;
    bool DisplayNameTakenLocked(const Key& key, const std::u16string& displayName, int64_t now) const;

    // The replies of the last directory query, kept while nothing in the store changes and none of
    // the entries in them expires: a directory is read far more often than it changes.
    struct CachedQuery {
        Body request;
        uint64_t version = 0;
        int64_t validUntil = 0;  // the earliest expiry among the entries
        Replies replies;
    };
    void ChangedLocked() { ++version_; }

    Clock clock_;
    std::mutex lock_;
    uint64_t version_ = 1;
    CachedQuery cache_;
    std::set<std::u16string> directories_;
    using Entries = std::map<Key, Entry>;
    // The live entry of the key when `from` published it; else end() with kNotFound or kNotOwner.
    Entries::iterator FindOwnedLocked(const Key& key, int64_t now, const Publisher& from, int16_t& status);
    Entries entries_;
    size_t maxPerReply_ = 1u << 20;
    StoreLimits limits_;
};

}  // namespace tarnserver
