#pragma once
// The directory role of our own directory server: a tree of directories holding service entries
// (path, name and net address as the key; display name, expiry and data objects). It answers one
// request body of the directory protocol with the bodies of its replies, so the network side and the
// fuzz target share every byte of request handling.
//
// What the server does with each request (the client side leaves these to the server):
// - add service (202/203): status 0, the entry made or replaced with expiry now + lifespan (0: the
//   largest lifespan); kNameTaken when the unique-display-name flag is set and another live entry of
//   the directory from the same publisher shows that name (names are unique per publisher: entries of
//   others never stop a host from publishing under its name, and the listing tells them apart by their
//   keys); kNoDirectory when the path is not a directory;
// - renew (205): the live entry's expiry moves to now + lifespan; kNotFound when it is unknown or
//   has expired, which tells its publisher to add it again;
// - set data objects (301): set mode 0 replaces every object, any other mode adds or replaces the
//   objects given; remove (209): the entry goes; both kNotFound for an unknown entry;
// - modify service (212/213): empty new fields keep the old ones; a lifespan of 0 keeps the expiry;
//   the extended form replaces the data objects; kNameTaken for a new key that exists, or with flag 1
//   a display name another entry of the directory from the same publisher shows; name (207): a new
//   display name (the name flag asks for one unique in the same way); clear data objects (303): the
//   objects of the types given (none given: all); each kNotFound for an unknown entry;
// - get directory contents (100): the subdirectories and live services (type 101, in parts as below);
//   get number of entities (110): per path its count (mode 1 services, 2 subdirectories, else both),
//   one result for each distinct path and mode in the order they are first named;
//   find service (108/109): the first live service of the path whose name and display name match those
//   given (empty: any), in a reply of type 2, kNotFound when there is none;
// - get entity on a directory (102/103): the directory's live service entries under the request's
//   field mask, in replies of type 3 that each stay below kMaxReplyBytes, the last one flagged, never
//   more than kMaxReplyParts of them; on a service (104/105): a reply of type 2;
// - anything else, or a request that cannot be read: a status reply kBadRequest.
//
// Every entry remembers who published it (the source address, and the user of the authenticated
// session where there was one). Anyone on the network sees an entry's key in a listing, so only its
// publisher may replace, renew, change or remove it: others get kNotOwner. One publisher comes first:
// a host that adds the entry from the very address its key names (the last four bytes of a six-byte
// net address: port, then IPv4 address) replaces an entry of that key published by anyone else (from
// elsewhere, or from that address as another user of a session), so that nobody can take a host's key
// before the host does. A host behind address translation, whose
// key names another address than the one it speaks from, gets no such precedence.
//
// The limits below keep one client from filling a directory or the server's memory, and bound the
// work of one request; a request over one gets kOverLimit. Every list a request carries is measured
// against its limit from the request's bytes before anything is made of it (see RequestLists.h): the
// data types asked for or to be cleared, the directories of a count, the data objects given (those of a
// search, too, count as an entry's objects would).
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Tarn/common/DataObject.h"
#include "Tarn/msg/Dir/DirEntity.h"

namespace tarnserver {

using Body = std::vector<uint8_t>;

constexpr int16_t kStatusOk = 0;
constexpr int16_t kBadRequest = -1;
constexpr int16_t kNotFound = -2;
constexpr int16_t kNameTaken = -3;
constexpr int16_t kNoDirectory = -4;
constexpr int16_t kOverLimit = -5;
constexpr int16_t kNotOwner = -6;

// Texts longer than this many characters and data-object sets costing more than kMaxObjectBytes are
// refused, so that one entry always fits a reply.
constexpr size_t kMaxTextLength = 255;
constexpr size_t kMaxObjectBytes = 2048;
constexpr size_t kMaxReplyBytes = 60000;
// A listing has at most this many parts: a part's sequence number has seven bits on the wire (and a
// client reads at most 256 parts).
constexpr size_t kMaxReplyParts = 128;

// What an entry costs in the server's memory, as counted against the object limit and the memory
// budget: besides its bytes, each data object takes a handle, a shared body and their blocks'
// bookkeeping, and each entry the directory's node, the entry it lists and the blocks of its texts
// (the key's texts are kept twice, in the index and in the listed entry).
constexpr size_t kObjectOverhead = 160;
constexpr size_t kEntryOverhead = 1024;

struct StoreLimits {
    size_t entriesPerSource = 32;      // live entries one source address may hold, every directory together
    size_t entriesPerDirectory = 1000; // live entries of one directory
    // Memory one entry's data objects take: their type and data bytes and kObjectOverhead for each.
    size_t objectBytes = kMaxObjectBytes;
    uint32_t largestLifespan = 600;    // seconds; a request for 0 gets this many
    // Distinct names one request may list: the directories of a count, the requested data types of
    // a query. A name listed twice is counted (and answered) once.
    size_t namesPerRequest = 16;
    // Memory the entries and the kept replies may take together (see kEntryOverhead).
    size_t memoryBudget = size_t{64} << 20;
};

// Who sent a request: the IPv4 source address (host order) and the user of the authenticated session
// it came in (0: none).
struct Publisher {
    uint32_t address = 0;
    uint32_t user = 0;
    bool operator==(const Publisher&) const = default;
};

class DirectoryStore {
    class Listing;

public:
    using Clock = std::function<int64_t()>;  // seconds
    using Replies = std::shared_ptr<const std::vector<Body>>;

    // The replies to one request. Most are made at once; a directory listing is made part by part as
    // it is sent, so that a connection holds one part of a long listing at a time however slowly its
    // client reads, and the directory is locked only while a few entries are taken from it.
    class ReplyStream {
    public:
        explicit ReplyStream(Replies made);
        explicit ReplyStream(std::unique_ptr<Listing> listing);
        ReplyStream(ReplyStream&&) noexcept;
        ~ReplyStream();
        // The next reply, and whether another follows; false once every reply was given.
        bool Next(Body& reply, bool& more);
        // The replies when they were made at once or kept from an earlier equal query; null for a
        // listing made part by part.
        const Replies& Made() const { return made_; }

    private:
        Replies made_;
        size_t next_ = 0;
        std::unique_ptr<Listing> listing_;
    };

    // Makes "/Gravelon/Dir_1" to "/Gravelon/Dir_8".
    explicit DirectoryStore(Clock clock = {});
    ~DirectoryStore();

    // The replies to one request body (a whole message without its length prefix), all at once. A
    // forced status other than 0 answers with that status in the reply form the request expects.
    std::vector<Body> Handle(const uint8_t* body, size_t length, int16_t forcedStatus = 0, Publisher from = {});
    // The same replies, one at a time.
    ReplyStream Answer(const uint8_t* body, size_t length, int16_t forcedStatus = 0, Publisher from = {});

    void SetLimits(const StoreLimits& limits);

    void AddDirectory(const std::u16string& path);
    // Live service entries of a directory.
    size_t CountLive(const std::u16string& path);
    // Memory the entries and the kept replies take, as counted against the memory budget.
    size_t MemoryInUse();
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
        int64_t expiry = 0;
        Publisher owner;
        // What listings show: key, display name and data objects. Never changed in place, so that a
        // listing being sent may hold it without the lock.
        std::shared_ptr<const TarnMsg::DirEntity> listed;
        size_t cost = 0;
    };
    using Entries = std::map<Key, Entry>;

    bool LiveLocked(const Entry& entry, int64_t now) const { return now < entry.expiry; }
    // Drops the entries that have expired, so that they count against no limit and block no name.
    // Expiries are whole seconds after the change that set them, so one sweep a second suffices.
    void DropExpiredLocked(int64_t now);
    // Makes or replaces the entry of a key; false (nothing changed) when it would take the memory
    // over the budget.
    bool PutLocked(Key key, const std::u16string& displayName, const TarnCommon::DataObjectSet& objects,
                   int64_t expiry, const Publisher& owner);
    Entries::iterator EraseLocked(Entries::iterator it);
    // The first entry of a directory in key order.
    Entries::iterator FirstOfLocked(const std::u16string& path);
    int16_t AddService(const uint8_t* body, size_t length, int64_t now, const Publisher& from);
    int16_t Renew(const uint8_t* body, size_t length, int64_t now, const Publisher& from);
    int16_t Remove(const uint8_t* body, size_t length, int64_t now, const Publisher& from);
    int16_t SetObjects(const uint8_t* body, size_t length, int64_t now, const Publisher& from);
    int16_t Modify(const uint8_t* body, size_t length, int64_t now, const Publisher& from);
    int16_t Name(const uint8_t* body, size_t length, int64_t now, const Publisher& from);
    int16_t ClearObjects(const uint8_t* body, size_t length, int64_t now, const Publisher& from);
    // `overLimit`: a list of the request passed its limit (and the body given is the request without it).
    ReplyStream GetEntity(const uint8_t* body, size_t length, int64_t now, int16_t forcedStatus, bool overLimit);
    ReplyStream GetContents(const uint8_t* body, size_t length, int64_t now, int16_t forcedStatus);
    Body CountEntries(const uint8_t* body, size_t length, int64_t now, int16_t forcedStatus, bool overLimit);
    Body FindService(const uint8_t* body, size_t length, int64_t now, int16_t forcedStatus, bool overLimit);
    std::vector<std::u16string> SubdirectoriesLocked(const std::u16string& path) const;
    bool IsDirectoryLocked(const std::u16string& path) const;
    // Whether another live entry of the key's directory that `from` published shows the display name.
    bool DisplayNameTakenLocked(const Key& key, const std::u16string& displayName, int64_t now,
                                const Publisher& from);
    size_t LiveInLocked(const std::u16string& path, int64_t now);
    template <typename Counts, typename By>
    static size_t HeldLocked(const Counts& counts, const By& by) {
        auto it = counts.find(by);
        return it == counts.end() ? 0 : it->second;
    }

    // Replies of recent listings, kept while nothing in their directory changes, none of the entries in
    // them expires and for at most kKeptSeconds: a directory is read far more often than it changes.
    // Looked up by the whole request; the least recently used go first.
    struct KeptReplies {
        Body request;
        std::u16string path;
        uint64_t madeAt = 0;     // the version the replies show
        int64_t validUntil = 0;  // the earliest expiry among their entries
        int64_t keptUntil = 0;
        Replies replies;
        size_t bytes = 0;
    };
    Replies FindKeptLocked(const uint8_t* body, size_t length, const std::u16string& path, int64_t now);
    void KeepLocked(KeptReplies kept);
    bool UnchangedSinceLocked(const std::u16string& path, uint64_t version) const;
    void ChangedLocked(const std::u16string& path);
    void ChangedAllLocked();
    void ForgetKeptLocked(std::list<KeptReplies>::iterator it);

    Clock clock_;
    std::mutex lock_;
    uint64_t version_ = 1;
    uint64_t allChangedAt_ = 1;
    std::map<std::u16string, uint64_t> changedAt_;  // per directory
    std::list<KeptReplies> kept_;
    size_t keptBytes_ = 0;
    std::set<std::u16string> directories_;
    // The live entry of the key when `from` published it; else end() with kNotFound or kNotOwner.
    Entries::iterator FindOwnedLocked(const Key& key, int64_t now, const Publisher& from, int16_t& status);
    Entries entries_;
    // Entries (live or not yet swept) per source address and per directory, and their memory.
    std::map<uint32_t, size_t> perSource_;
    std::map<std::u16string, size_t> perDirectory_;
    size_t entriesCost_ = 0;
    int64_t lastSweep_ = INT64_MIN;
    size_t maxPerReply_ = 1u << 20;
    StoreLimits limits_;
};

}  // namespace tarnserver
