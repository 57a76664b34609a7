/*
 * Keeps the directory's services in an ordered map keyed by path, name and net address, and
 * answers requests that arrive as small-header messages of the directory service. Answer checks a
 * request's lists, then either answers a change with one status reply or answers a query with a
 * ReplyStream. The stream holds either ready replies or a Listing that builds its parts as they
 * are read. Every change passes through PutLocked or EraseLocked, which keep the per-source and
 * per-directory counts and the memory cost in step and stamp the path with a new version. Kept
 * listing replies are reused only while no stamp is newer than the version they were made at.
 * Every member of the store is guarded by lock_, and a Listing takes that lock itself between
 * parts.
 */
#include "tools/tarn-server/DirectoryStore.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>

#include "Tarn/msg/Dir/SMsgDirG2Query.h"
#include "Tarn/msg/Dir/SMsgDirG2Update.h"
#include "tools/tarn-server/RequestLists.h"

namespace tarnserver {

using namespace TarnMsg;

namespace {

// Received refuses any message whose service type differs from this one, which Answer then reports
// as a bad request.
constexpr uint32_t kDirectoryService = 2;
// Entries taken from the directory at a time while a listing is made.
constexpr size_t kEntriesTakenAtOnce = 64;
// Listings whose replies take more are sent without being kept; at most this many bytes, and this
// many listings, are kept, for at most this long.
constexpr size_t kKeptListingBytes = 256 * 1024;
// A Listing whose request is longer than this never keeps its replies, so a kept listing's
// request, which FindKeptLocked compares byte by byte, stays short.
constexpr size_t kKeptRequestBytes = 4096;
// 8 << 20 is 8,388,608 bytes: the cap on all kept listings together. KeepLocked also keeps their
// total, added to the entries' cost, inside the memory budget.
constexpr size_t kKeptBytes = 8 << 20;
constexpr size_t kKeptListings = 64;
constexpr int64_t kKeptSeconds = 10;
// The empty set a refused entity query lists in place of the types the request named. It has
// static storage, so the reference GetEntity binds to it stays valid.
const TarnCommon::DataObjectSet kNoTypes;

// Steady-clock seconds never step back when the wall clock is reset. Expiries and keep times are
// compared against this default clock.
int64_t SystemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Pack returns a pointer into the message's own buffer, so the bytes are copied out before the
// message is destroyed.
Body Bytes(BaseMessage& message) {
    const uint8_t* at = message.Pack();
    return Body(at, at + message.GetDataLen());
}

Body StatusBody(int16_t status) {
    SMsgDirG2StatusReply reply;
    reply.SetStatus(status);
    return Bytes(reply);
}

// A cost estimate: a fixed overhead per object plus its type and data sizes. Two objects with
// 4-byte types and 10-byte data cost 2 * kObjectOverhead + 28.
template <typename Objects>
size_t ObjectsCost(const Objects& objects) {
    size_t total = 0;
    for (const auto& object : objects) total += kObjectOverhead + object.GetType().size() + object.GetData().size();
    return total;
}

bool TextsFit(const SMsgDirG2KeyedBase& key) {
    return key.GetPath().size() <= kMaxTextLength && key.GetName().size() <= kMaxTextLength;
}

// Whether a six-byte net address (port, then IPv4 address, both in network order) names the address.
bool NamesAddress(const std::string& netAddress, uint32_t address) {
    // Bytes 0 and 1 hold the port and are skipped; bytes 2 to 5 are folded big-endian into a
    // host-order value. For example, the bytes 0A 00 00 05 give 0x0A000005.
    if (netAddress.size() != 6) return false;
    uint32_t named = 0;
    for (size_t i = 2; i < 6; ++i) named = named << 8 | static_cast<uint8_t>(netAddress[i]);
    return named == address;
}

// A message of the directory service in the small header, or none.
std::unique_ptr<SmallMessage> Received(const uint8_t* body, size_t length) {
    // A body shorter than 5 bytes, longer than kMaxMessageLength, or whose first byte is not 5 is
    // refused before SmallMessage reads it.
    if (!body || length < 5 || length > kMaxMessageLength || body[0] != 5) return nullptr;
    auto message = std::make_unique<SmallMessage>(static_cast<uint32_t>(length), body);
    if (message->GetServiceType() != kDirectoryService) return nullptr;
    return message;
}

// Wraps one reply in the same shared, immutable vector type that kept listings use, so ReplyStream
// serves both the same way.
DirectoryStore::Replies One(Body reply) { return std::make_shared<const std::vector<Body>>(1, std::move(reply)); }

}  // namespace

// Path compares first, so all entries of one directory sit next to each other in the map. Empty
// name and address sort lowest, which FirstOfLocked relies on.
bool DirectoryStore::Key::operator<(const Key& other) const {
    if (path != other.path) return path < other.path;
    if (name != other.name) return name < other.name;
    return netAddress < other.netAddress;
}

// ---- listings made part by part ----------------------------------------------------------------------

// The parts of one listing: the directory's subdirectories (for its contents), then its live services
// in key order, taken from the store a few at a time, each part made just before it is sent. The
// replies of a short listing in whose directory nothing changed meanwhile are kept for equal queries.
class DirectoryStore::Listing {
public:
    // Chooses which reply class Pack builds. Only entity listings carry a field mask and requested
    // types.
    enum class Form { kEntities, kContents };

    // A refusal, or a request longer than kKeptRequestBytes, is never kept. Its copy of the
    // request bytes is dropped at once, so it holds no memory while the parts are sent.
    Listing(DirectoryStore& store, Form form, const uint8_t* request, size_t length, std::u16string path,
            uint32_t mask, TarnCommon::DataObjectSet requestedTypes, int16_t status, int64_t now)
        : store_(store),
          form_(form),
          request_(request, request + length),
          path_(std::move(path)),
          mask_(mask),
          requestedTypes_(std::move(requestedTypes)),
          status_(status),
          now_(now),
          keeping_(status == kStatusOk && length <= kKeptRequestBytes) {
        if (!keeping_) request_.clear();
    }

    // Under the store's lock: where the listing starts.
    void BeginLocked(std::vector<std::u16string> subdirectories) {
        // madeAt_ is the version Keep later compares against. maxPerReply_ is copied so that a
        // change of the limit mid-listing does not alter this listing's parts.
        madeAt_ = store_.version_;
        maxPerReply_ = store_.maxPerReply_;
        // A refusal takes no entries at all: Next then sends one last part with the status and no
        // entities.
        exhausted_ = status_ != kStatusOk;
        // Subdirectories go first, as directory entities that carry only a name.
        for (std::u16string& name : subdirectories) {
            auto directory = std::make_shared<DirEntity>();
            directory->type = DirEntity::kDirectory;
            directory->name = name;
            pending_.push_back(std::move(directory));
        }
    }

    // Fills a part entry by entry until kMaxReplyBytes or maxPerReply_ would be passed, counting 2
    // bytes more than each entity's packed size. The first entry always goes in, even alone over
    // the size. With maxPerReply_ 1, every part carries one entry.
    bool Next(Body& reply, bool& more) {
        if (done_) return false;
        std::vector<DirEntity> part;
        size_t bytes = 0;
        for (;;) {
            if (pending_.empty() && !exhausted_) Take();
            if (pending_.empty()) break;
            const size_t size = SMsgDirG2EntityBase::GetEntityPackSize(*pending_.front(), mask_, requestedTypes_) + 2;
            if (!part.empty() && (bytes + size > kMaxReplyBytes || part.size() >= maxPerReply_)) break;
            bytes += size;
            part.push_back(*pending_.front());
            pending_.pop_front();
        }
        // Refilling here lets `last` see whether anything follows. Without it, a part that ended
        // exactly at a Take boundary would claim more, and the next part would come out empty.
        if (pending_.empty() && !exhausted_) Take();
        // A listing the client could not take whole ends at its last part: the entries that do not fit
        // are left out rather than the sequence number wrapping round.
        const bool last = pending_.empty() || sequence_ + 1 == kMaxReplyParts;
        reply = Pack(part, last);
        ++sequence_;
        done_ = last;
        more = !last;
        // Keep sees each reply right after it is made, in order. With last it may store the whole
        // listing.
        Keep(reply, last);
        return true;
    }

private:
    // The sequence is narrowed to a byte. Next's cap on the number of parts keeps it from
    // wrapping.
    Body Pack(const std::vector<DirEntity>& part, bool last) const {
        if (form_ == Form::kContents) {
            SMsgDirG2GetDirectoryContentsReply reply;
            reply.SetStatus(status_);
            reply.SetSequence(static_cast<uint8_t>(sequence_));
            reply.SetLastReply(last);
            reply.SetEntities(part);
            return Bytes(reply);
        }
        SMsgDirG2MultiEntityReply reply;
        reply.SetStatus(status_);
        reply.SetSequence(static_cast<uint8_t>(sequence_));
        reply.SetLastReply(last);
        reply.SetFieldMask(mask_);
        reply.SetRequestedTypes(requestedTypes_);
        reply.SetEntities(part);
        return Bytes(reply);
    }

    // The next few live services of the directory after the last one taken.
    void Take() {
        // Take runs from ReplyStream::Next, outside the store's lock, so it locks by itself.
        // Changes to the store may fall between two takes.
        std::lock_guard<std::mutex> hold(store_.lock_);
        // Resuming just after the last key seen, rather than at a count, means entries added or
        // removed between takes are neither repeated nor skipped by shifting.
        auto it = after_ ? store_.entries_.upper_bound(*after_) : store_.FirstOfLocked(path_);
        size_t taken = 0;
        auto lastSeen = store_.entries_.end();
        // Only live entries count toward kEntriesTakenAtOnce; expired ones are passed over without
        // being listed.
        for (; it != store_.entries_.end() && it->first.path == path_ && taken < kEntriesTakenAtOnce; ++it) {
            lastSeen = it;
            if (!store_.LiveLocked(it->second, now_)) continue;
            pending_.push_back(it->second.listed);
            // The earliest expiry among the listed entries. A kept copy of the listing stops being
            // served once that time comes.
            validUntil_ = std::min(validUntil_, it->second.expiry);
            ++taken;
        }
        // The listing is exhausted once the scan leaves the path or reaches the end of the map.
        exhausted_ = it == store_.entries_.end() || it->first.path != path_;
        // after_ moves only when some key was looked at, so an empty take leaves the position
        // where it was.
        if (lastSeen != store_.entries_.end()) after_ = lastSeen->first;
    }

    // Gathers the replies of a short listing; once the last is made, keeps them when nothing in the
    // directory changed since the listing began.
    void Keep(const Body& reply, bool last) {
        // Replies are gathered until the total passes kKeptListingBytes (256 KiB). After that the
        // rest of the listing is sent without being kept, and what was gathered is dropped.
        if (!keeping_) return;
        keptBytes_ += reply.size();
        if (keptBytes_ > kKeptListingBytes) {
            keeping_ = false;
            replies_.clear();
            return;
        }
        replies_.push_back(reply);
        if (!last) return;
        std::lock_guard<std::mutex> hold(store_.lock_);
        // A change to the path, or to everything, after madeAt_ means the parts may mix states
        // from before and after it, so they are not kept.
        if (!store_.UnchangedSinceLocked(path_, madeAt_)) return;
        KeptReplies kept;
        kept.request = std::move(request_);
        kept.path = path_;
        kept.madeAt = madeAt_;
        kept.validUntil = validUntil_;
        kept.keptUntil = now_ + kKeptSeconds;
        // The kept size counts the request bytes as well as the replies, since both stay in
        // memory.
        kept.bytes = keptBytes_ + kept.request.size();
        kept.replies = std::make_shared<const std::vector<Body>>(std::move(replies_));
        store_.KeepLocked(std::move(kept));
    }

    DirectoryStore& store_;
    const Form form_;
    Body request_;
    const std::u16string path_;
    const uint32_t mask_;
    const TarnCommon::DataObjectSet requestedTypes_;
    const int16_t status_;
    const int64_t now_;
    uint64_t madeAt_ = 0;
    size_t maxPerReply_ = 1;
    // Entries are queued as shared pointers to the listed entity. PutLocked always makes a new
    // entity, so a later change does not alter one already queued.
    std::deque<std::shared_ptr<const DirEntity>> pending_;
    std::optional<Key> after_;
    bool exhausted_ = false;
    size_t sequence_ = 0;
    bool done_ = false;
    int64_t validUntil_ = std::numeric_limits<int64_t>::max();  // an empty listing lasts until a change
    bool keeping_;
    size_t keptBytes_ = 0;
    std::vector<Body> replies_;
};

DirectoryStore::ReplyStream::ReplyStream(Replies made) : made_(std::move(made)) {}
DirectoryStore::ReplyStream::ReplyStream(std::unique_ptr<Listing> listing) : listing_(std::move(listing)) {}
DirectoryStore::ReplyStream::ReplyStream(ReplyStream&&) noexcept = default;
DirectoryStore::ReplyStream::~ReplyStream() = default;

// A listing-backed stream delegates to the listing. A ready-made one hands out its replies in
// order, and `more` turns false with the last one.
bool DirectoryStore::ReplyStream::Next(Body& reply, bool& more) {
    if (listing_) return listing_->Next(reply, more);
    if (!made_ || next_ >= made_->size()) return false;
    reply = (*made_)[next_++];
    more = next_ < made_->size();
    return true;
}

// ---- the store -------------------------------------------------------------------------------------

DirectoryStore::DirectoryStore(Clock clock) : clock_(clock ? std::move(clock) : Clock(SystemSeconds)) {
    // Eight directories are made, u'0' + i giving the digits 1 to 8. Each AddDirectory takes the
    // lock and forgets any kept replies.
    for (int i = 1; i <= 8; ++i) AddDirectory(u"/Gravelon/Dir_" + std::u16string(1, char16_t(u'0' + i)));
}

DirectoryStore::~DirectoryStore() = default;

// Every kept listing is forgotten, because a new directory can change which paths count as
// directories and what their parents' contents list.
void DirectoryStore::AddDirectory(const std::u16string& path) {
    std::lock_guard<std::mutex> hold(lock_);
    ChangedAllLocked();
    directories_.insert(path);
}

// Counts live entries without erasing the expired ones.
size_t DirectoryStore::CountLive(const std::u16string& path) {
    std::lock_guard<std::mutex> hold(lock_);
    return LiveInLocked(path, clock_());
}

// The same sum that PutLocked and KeepLocked hold within the memory budget.
size_t DirectoryStore::MemoryInUse() {
    std::lock_guard<std::mutex> hold(lock_);
    return entriesCost_ + keptBytes_;
}

// Directories remain, and only entries and their counts go. ChangedAllLocked drops the kept
// listings that named those entries.
void DirectoryStore::Forget() {
    std::lock_guard<std::mutex> hold(lock_);
    ChangedAllLocked();
    entries_.clear();
    perSource_.clear();
    perDirectory_.clear();
    entriesCost_ = 0;
}

void DirectoryStore::SetMaxEntriesPerReply(size_t count) {
    std::lock_guard<std::mutex> hold(lock_);
    ChangedAllLocked();
    // Zero is taken as 1. Kept listings were split by the old count, hence ChangedAllLocked.
    maxPerReply_ = count ? count : 1;
}

void DirectoryStore::SetLimits(const StoreLimits& limits) {
    std::lock_guard<std::mutex> hold(lock_);
    ChangedAllLocked();
    limits_ = limits;
}

// version_ is one counter for all stamps. A path's stamp is the version of its latest change.
void DirectoryStore::ChangedLocked(const std::u16string& path) { changedAt_[path] = ++version_; }

// Besides stamping everything changed, every kept listing is forgotten at once, since none of them
// could pass UnchangedSinceLocked again.
void DirectoryStore::ChangedAllLocked() {
    allChangedAt_ = ++version_;
    while (!kept_.empty()) ForgetKeptLocked(kept_.begin());
}

// A listing made at version 7 stays unchanged until its path, or everything, is stamped 8 or more.
bool DirectoryStore::UnchangedSinceLocked(const std::u16string& path, uint64_t version) const {
    if (allChangedAt_ > version) return false;
    auto it = changedAt_.find(path);
    return it == changedAt_.end() || it->second <= version;
}

DirectoryStore::Entries::iterator DirectoryStore::FirstOfLocked(const std::u16string& path) {
    // Empty name and address sort lowest, so this is the first key of the path, or the first key
    // after it when the path has none.
    return entries_.lower_bound(Key{path, {}, {}});
}

size_t DirectoryStore::LiveInLocked(const std::u16string& path, int64_t now) {
    size_t count = 0;
    for (auto it = FirstOfLocked(path); it != entries_.end() && it->first.path == path; ++it)
        count += LiveLocked(it->second, now);
    return count;
}

// Sweeps at most once per clock second. Each erase stamps its path as changed.
void DirectoryStore::DropExpiredLocked(int64_t now) {
    if (now == lastSweep_) return;
    lastSweep_ = now;
    for (auto it = entries_.begin(); it != entries_.end();)
        it = LiveLocked(it->second, now) ? std::next(it) : EraseLocked(it);
}

// Keeps perSource_, perDirectory_ and entriesCost_ in step with the map, dropping counts that
// reach zero so those maps only hold non-zero counts. Returns the iterator after the erased entry.
DirectoryStore::Entries::iterator DirectoryStore::EraseLocked(Entries::iterator it) {
    ChangedLocked(it->first.path);
    if (--perSource_[it->second.owner.address] == 0) perSource_.erase(it->second.owner.address);
    if (--perDirectory_[it->first.path] == 0) perDirectory_.erase(it->first.path);
    entriesCost_ -= it->second.cost;
    return entries_.erase(it);
}

// An example cost: a 10-unit path, 5-unit name, 6-byte address and 4-unit display name with no
// objects costs kEntryOverhead + 60 + 12 + 8, that is kEntryOverhead + 80.
bool DirectoryStore::PutLocked(Key key, const std::u16string& displayName,
                               const TarnCommon::DataObjectSet& objects, int64_t expiry, const Publisher& owner) {
    const size_t cost = kEntryOverhead + 4 * (key.path.size() + key.name.size()) + 2 * key.netAddress.size() +
                        2 * displayName.size() + ObjectsCost(objects);
    auto existing = entries_.find(key);
    const size_t replaced = existing == entries_.end() ? 0 : existing->second.cost;
    // Kept replies are left out of this check: only entries decide whether a put fits. The cost of
    // the entry being replaced is subtracted, since it leaves.
    if (entriesCost_ - replaced + cost > limits_.memoryBudget) return false;
    // Kept replies give way to entries.
    while (!kept_.empty() && entriesCost_ - replaced + cost + keptBytes_ > limits_.memoryBudget)
        ForgetKeptLocked(std::prev(kept_.end()));
    // The old entry is erased first, because emplace would not replace an existing key.
    if (existing != entries_.end()) EraseLocked(existing);
    auto listed = std::make_shared<DirEntity>();
    listed->type = DirEntity::kService;
    listed->path = key.path;
    listed->name = key.name;
    listed->displayName = displayName;
    listed->netAddress = key.netAddress;
    listed->dataObjects = objects;
    ChangedLocked(key.path);
    ++perSource_[owner.address];
    ++perDirectory_[key.path];
    entries_.emplace(std::move(key), Entry{expiry, owner, std::move(listed), cost});
    entriesCost_ += cost;
    return true;
}

// Reads the whole stream, a listing's parts included, into one vector in order.
std::vector<Body> DirectoryStore::Handle(const uint8_t* body, size_t length, int16_t forcedStatus, Publisher from) {
    ReplyStream stream = Answer(body, length, forcedStatus, from);
    std::vector<Body> replies;
    Body reply;
    for (bool more = true; more && stream.Next(reply, more);) replies.push_back(std::move(reply));
    return replies;
}

DirectoryStore::ReplyStream DirectoryStore::Answer(const uint8_t* body, size_t length, int16_t forcedStatus,
                                                   Publisher from) {
    // Wraps a single reply as a stream.
    auto one = [](Body reply) { return ReplyStream(One(std::move(reply))); };
    std::unique_ptr<SmallMessage> message = Received(body, length);
    if (!message) return one(StatusBody(kBadRequest));
    const uint32_t type = message->GetMessageType();
    const int64_t now = clock_();
    // Limits are copied under the lock; the lists are then checked without holding it.
    StoreLimits limits;
    {
        std::lock_guard<std::mutex> hold(lock_);
        limits = limits_;
    }
    // The lists a request carries are measured against their limits before anything is made of them.
    const ListsCheck lists = CheckRequestLists(body, length, type, limits.namesPerRequest, limits.objectBytes);
    if (!lists.readable) return one(StatusBody(kBadRequest));
    Body withoutLists;
    // An example: a request with two lists over the limit is cut at listsAt and gets four zero
    // bytes, standing for two empty lists. body and length point into withoutLists from here,
    // which lives until Answer returns.
    if (lists.overLimit && lists.lists) {
        // A refusal is read from the request with its lists emptied: it needs none of them.
        withoutLists.assign(body, body + lists.listsAt);
        withoutLists.resize(withoutLists.size() + 2 * lists.lists, 0);
        message = Received(withoutLists.data(), withoutLists.size());
        if (!message) return one(StatusBody(kBadRequest));
        body = withoutLists.data();
        length = withoutLists.size();
    }
    // The message classes throw on a body that does not match its type; the catch answers such a
    // body as a bad request.
    try {
        // Four consecutive types are all entity queries.
        if (type >= SMsgDirG2GetEntity::kType && type <= SMsgDirG2GetEntity::kType + 3)
            return GetEntity(body, length, now, forcedStatus, lists.overLimit);
        if (type == SMsgDirG2GetDirectoryContents::kType) return GetContents(body, length, now, forcedStatus);
        if (type == SMsgDirG2GetNumEntities::kType)
            return one(CountEntries(body, length, now, forcedStatus, lists.overLimit));
        if (type == SMsgDirG2FindService::kType || type == SMsgDirG2FindService::kType + 1)
            return one(FindService(body, length, now, forcedStatus, lists.overLimit));
        // The queries above apply a forced status themselves. For changes, it comes before any
        // limit.
        if (forcedStatus != 0) return one(StatusBody(forcedStatus));
        if (lists.overLimit) return one(StatusBody(kOverLimit));
        // For name, clear, renew, remove and set, only kType + 1 is served; their kType falls to
        // the default and is refused.
        switch (type) {
        case SMsgDirG2ModifyService::kType:
        case SMsgDirG2ModifyService::kType + 1:
            return one(StatusBody(Modify(body, length, now, from)));
        case SMsgDirG2NameEntity::kType + 1:
            return one(StatusBody(Name(body, length, now, from)));
        case SMsgDirG2ClearDataObjects::kType + 1:
            return one(StatusBody(ClearObjects(body, length, now, from)));
        case SMsgDirG2AddService::kType:
        case SMsgDirG2AddService::kType + 1:
            return one(StatusBody(AddService(body, length, now, from)));
        case SMsgDirG2RenewEntity::kType + 1:
            return one(StatusBody(Renew(body, length, now, from)));
        case SMsgDirG2RemoveEntity::kType + 1:
            return one(StatusBody(Remove(body, length, now, from)));
        case SMsgDirG2SetDataObjects::kType + 1:
            return one(StatusBody(SetObjects(body, length, now, from)));
        default:
            return one(StatusBody(kBadRequest));
        }
    } catch (...) {
        // A body that does not hold what its type promises.
        return one(StatusBody(kBadRequest));
    }
}

int16_t DirectoryStore::AddService(const uint8_t* body, size_t length, int64_t now, const Publisher& from) {
    SMsgDirG2AddService add(SmallMessage(static_cast<uint32_t>(length), body));
    // Text lengths are checked before the lock is taken.
    if (!TextsFit(add) || add.GetDisplayName().size() > kMaxTextLength) return kBadRequest;
    std::lock_guard<std::mutex> hold(lock_);
    if (ObjectsCost(add.GetDataObjects()) > limits_.objectBytes || add.GetLifespan() > limits_.largestLifespan)
        return kOverLimit;
    if (!directories_.count(add.GetPath())) return kNoDirectory;
    // After the sweep, `existing` and the counts reflect only entries live at `now`.
    DropExpiredLocked(now);
    const Key key{add.GetPath(), add.GetName(), add.GetNetAddress()};
    auto existing = entries_.find(key);
    // Owner equality compares the whole Publisher, not just its address.
    if (existing != entries_.end() && !(existing->second.owner == from)) {
        // Only the host the key names, speaking from that address, takes a key another holds: from
        // elsewhere, or from that very address signed in as another user (or not signed in).
        if (!NamesAddress(key.netAddress, from.address)) return kNotOwner;
    }
    // Flag bit 1 asks that no other live entry of the same publisher in this path carry the same
    // display name.
    if ((add.GetEntityFlags() & 1) && DisplayNameTakenLocked(key, add.GetDisplayName(), now, from)) return kNameTaken;
    // Replacing an entry that the same address already held does not count against that address's
    // per-source limit.
    const bool newForSource = existing == entries_.end() || existing->second.owner.address != from.address;
    if (newForSource && HeldLocked(perSource_, from.address) >= limits_.entriesPerSource) return kOverLimit;
    if (existing == entries_.end() && HeldLocked(perDirectory_, key.path) >= limits_.entriesPerDirectory)
        return kOverLimit;
    // A lifespan of 0 means the largest allowed. With largestLifespan 3600, lifespan 0 and now
    // 100, the expiry is 3700.
    const int64_t expiry = now + (add.GetLifespan() ? add.GetLifespan() : limits_.largestLifespan);
    if (!PutLocked(key, add.GetDisplayName(), add.GetDataObjects(), expiry, from)) return kOverLimit;
    return kStatusOk;
}

// An expired entry found here is erased and reported not found. Ownership is checked before the
// lifespan limit.
int16_t DirectoryStore::Renew(const uint8_t* body, size_t length, int64_t now, const Publisher& from) {
    SMsgDirG2RenewEntity renew(SmallMessage(static_cast<uint32_t>(length), body));
    std::lock_guard<std::mutex> hold(lock_);
    auto it = entries_.find(Key{renew.GetPath(), renew.GetName(), renew.GetNetAddress()});
    if (it == entries_.end()) return kNotFound;
    if (!LiveLocked(it->second, now)) {
        EraseLocked(it);
        return kNotFound;
    }
    if (!(it->second.owner == from)) return kNotOwner;
    if (renew.GetLifespan() > limits_.largestLifespan) return kOverLimit;
    // The stamp matters because a new expiry changes how long kept listings of this path would
    // stay valid.
    ChangedLocked(it->first.path);
    it->second.expiry = now + (renew.GetLifespan() ? renew.GetLifespan() : limits_.largestLifespan);
    return kStatusOk;
}

// An expired entry is erased whoever asks, and reported not found.
int16_t DirectoryStore::Remove(const uint8_t* body, size_t length, int64_t now, const Publisher& from) {
    SMsgDirG2RemoveEntity remove(SmallMessage(static_cast<uint32_t>(length), body));
    std::lock_guard<std::mutex> hold(lock_);
    auto it = entries_.find(Key{remove.GetPath(), remove.GetName(), remove.GetNetAddress()});
    if (it == entries_.end()) return kNotFound;
    const bool wasLive = LiveLocked(it->second, now);
    if (wasLive && !(it->second.owner == from)) return kNotOwner;
    EraseLocked(it);
    return wasLive ? kStatusOk : kNotFound;
}

// Mode 0 replaces the objects outright; any other mode merges into the current ones.
int16_t DirectoryStore::SetObjects(const uint8_t* body, size_t length, int64_t now, const Publisher& from) {
    SMsgDirG2SetDataObjects set(SmallMessage(static_cast<uint32_t>(length), body));
    std::lock_guard<std::mutex> hold(lock_);
    int16_t status;
    auto it = FindOwnedLocked(Key{set.GetPath(), set.GetName(), set.GetNetAddress()}, now, from, status);
    if (status != kStatusOk) return status;
    // The entry is copied because PutLocked erases the one the iterator points at.
    const Entry entry = it->second;
    TarnCommon::DataObjectSet objects =
        set.GetSetMode() == 0 ? TarnCommon::DataObjectSet{} : entry.listed->dataObjects.ToSet();
    for (const auto& object : set.GetDataObjects()) {
        // Erasing first lets the new object replace an equal one, since set insertion keeps an
        // existing equal element.
        objects.erase(object);
        objects.insert(object);
    }
    if (ObjectsCost(objects) > limits_.objectBytes) return kOverLimit;
    // Expiry and owner are carried over unchanged.
    return PutLocked(it->first, entry.listed->displayName, objects, entry.expiry, entry.owner) ? kStatusOk
                                                                                               : kOverLimit;
}

// Sets status, and returns end() for any status other than kStatusOk.
DirectoryStore::Entries::iterator DirectoryStore::FindOwnedLocked(const Key& key, int64_t now, const Publisher& from,
                                                                  int16_t& status) {
    auto it = entries_.find(key);
    if (it == entries_.end() || !LiveLocked(it->second, now)) {
        status = kNotFound;
        return entries_.end();
    }
    if (!(it->second.owner == from)) {
        status = kNotOwner;
        return entries_.end();
    }
    status = kStatusOk;
    return it;
}

bool DirectoryStore::DisplayNameTakenLocked(const Key& key, const std::u16string& displayName, int64_t now,
                                            const Publisher& from) {
    // Entries under the key itself are skipped, so an entry never clashes with its own display
    // name.
    for (auto it = FirstOfLocked(key.path); it != entries_.end() && it->first.path == key.path; ++it) {
        if ((it->first.name != key.name || it->first.netAddress != key.netAddress) && it->second.owner == from &&
            LiveLocked(it->second, now) && it->second.listed->displayName == displayName)
            return true;
    }
    return false;
}

int16_t DirectoryStore::Modify(const uint8_t* body, size_t length, int64_t now, const Publisher& from) {
    SMsgDirG2ModifyService modify(SmallMessage(static_cast<uint32_t>(length), body));
    if (!TextsFit(modify) || modify.GetNewName().size() > kMaxTextLength ||
        modify.GetDisplayName().size() > kMaxTextLength)
        return kBadRequest;
    std::lock_guard<std::mutex> hold(lock_);
    if (modify.GetLifespan() > limits_.largestLifespan ||
        (modify.IsExtended() && ObjectsCost(modify.GetDataObjects()) > limits_.objectBytes))
        return kOverLimit;
    // The sweep runs before the lookup, so the new-key check below meets only live entries.
    DropExpiredLocked(now);
    int16_t status;
    auto it = FindOwnedLocked(Key{modify.GetPath(), modify.GetName(), modify.GetNetAddress()}, now, from, status);
    if (status != kStatusOk) return status;
    // Empty new fields keep the old ones.
    const Key old = it->first;
    Key renamed = old;
    if (!modify.GetNewName().empty()) renamed.name = modify.GetNewName();
    if (!modify.GetNewNetAddress().empty()) renamed.netAddress = modify.GetNewNetAddress();
    const Entry entry = it->second;
    const std::u16string displayName =
        modify.GetDisplayName().empty() ? entry.listed->displayName.str() : modify.GetDisplayName();
    // Unlike AddService and Renew, a lifespan of 0 here keeps the old expiry.
    const int64_t expiry = modify.GetLifespan() ? now + modify.GetLifespan() : entry.expiry;
    const TarnCommon::DataObjectSet objects =
        modify.IsExtended() ? modify.GetDataObjects() : entry.listed->dataObjects.ToSet();
    // The key moves only when the new key differs from the old one under Key's ordering.
    const bool moves = renamed < old || old < renamed;
    if (moves && entries_.count(renamed)) return kNameTaken;
    // The check excludes the old key; when the entry moves, its new key holds nothing yet.
    if ((modify.GetEntityFlags() & 1) && DisplayNameTakenLocked(old, displayName, now, from)) return kNameTaken;
    // The entry leaves its old key only once its new one is in place; the budget counts both meanwhile.
    if (!PutLocked(renamed, displayName, objects, expiry, entry.owner)) return kOverLimit;
    if (moves) EraseLocked(entries_.find(old));
    return kStatusOk;
}

int16_t DirectoryStore::Name(const uint8_t* body, size_t length, int64_t now, const Publisher& from) {
    SMsgDirG2NameEntity name(SmallMessage(static_cast<uint32_t>(length), body));
    if (!TextsFit(name) || name.GetDisplayName().size() > kMaxTextLength) return kBadRequest;
    std::lock_guard<std::mutex> hold(lock_);
    int16_t status;
    auto it = FindOwnedLocked(Key{name.GetPath(), name.GetName(), name.GetNetAddress()}, now, from, status);
    if (status != kStatusOk) return status;
    // The name flag asks for uniqueness among the same publisher's live entries in the path, as
    // flag bit 1 does in AddService.
    if (name.GetNameFlag() && DisplayNameTakenLocked(it->first, name.GetDisplayName(), now, from)) return kNameTaken;
    const Entry entry = it->second;
    return PutLocked(it->first, name.GetDisplayName(), entry.listed->dataObjects.ToSet(), entry.expiry, entry.owner)
               ? kStatusOk
               : kOverLimit;
}

int16_t DirectoryStore::ClearObjects(const uint8_t* body, size_t length, int64_t now, const Publisher& from) {
    SMsgDirG2ClearDataObjects clear(SmallMessage(static_cast<uint32_t>(length), body));
    std::lock_guard<std::mutex> hold(lock_);
    int16_t status;
    auto it = FindOwnedLocked(Key{clear.GetPath(), clear.GetName(), clear.GetNetAddress()}, now, from, status);
    if (status != kStatusOk) return status;
    const Entry entry = it->second;
    TarnCommon::DataObjectSet kept;
    // An empty type list clears every object. Otherwise an object is kept only when it is not
    // among the listed types.
    if (!clear.GetTypes().empty()) {
        for (const TarnCommon::DataObject& object : entry.listed->dataObjects)
            if (!clear.GetTypes().count(object)) kept.insert(object);
    }
    // Fewer objects never take the memory over the budget.
    PutLocked(it->first, entry.listed->displayName, kept, entry.expiry, entry.owner);
    return kStatusOk;
}

// The direct subdirectories of a path ("/Gravelon" holds "Dir_1" to "Dir_8").
std::vector<std::u16string> DirectoryStore::SubdirectoriesLocked(const std::u16string& path) const {
    std::vector<std::u16string> names;
    // An example: for "/Gravelon/Dir_1" the prefix is "/Gravelon/Dir_1/". "/Gravelon/Dir_1/a"
    // gives "a", and "/Gravelon/Dir_1/a/b" is skipped for its further slash. The root keeps "/" as
    // its prefix.
    const std::u16string prefix = path == u"/" ? path : path + u"/";
    for (const std::u16string& directory : directories_)
        if (directory.size() > prefix.size() && directory.compare(0, prefix.size(), prefix) == 0 &&
            directory.find(u'/', prefix.size()) == std::u16string::npos)
            names.push_back(directory.substr(prefix.size()));
    return names;
}

bool DirectoryStore::IsDirectoryLocked(const std::u16string& path) const {
    // A path counts as a directory when it was added, or when it is a parent of one that was.
    // "/Gravelon" counts only through its subdirectories.
    if (directories_.count(path)) return true;
    return !SubdirectoriesLocked(path).empty();
}

// ---- kept replies --------------------------------------------------------------------------------------

DirectoryStore::Replies DirectoryStore::FindKeptLocked(const uint8_t* body, size_t length, const std::u16string& path,
                                                       int64_t now) {
    // Matches on the exact request bytes. A stale match is forgotten, and the request then gets a
    // fresh listing.
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (it->request.size() != length || !std::equal(it->request.begin(), it->request.end(), body)) continue;
        // The last test catches a clock that went back: with keptUntil set to the keep time plus
        // kKeptSeconds, any now before the keep time fails it.
        if (it->path != path || !UnchangedSinceLocked(path, it->madeAt) || now >= it->validUntil ||
            now >= it->keptUntil || now < it->keptUntil - kKeptSeconds) {
            ForgetKeptLocked(it);
            return nullptr;
        }
        // Moving the entry to the front keeps the list in recency order, so eviction from the back
        // drops the least recently used.
        kept_.splice(kept_.begin(), kept_, it);  // the most recently used first
        return it->replies;
    }
    return nullptr;
}

void DirectoryStore::KeepLocked(KeptReplies kept) {
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        // A newer listing of the same request replaces the older one.
        if (it->request == kept.request) {
            ForgetKeptLocked(it);
            break;
        }
    }
    while (!kept_.empty() && (kept_.size() >= kKeptListings || keptBytes_ + kept.bytes > kKeptBytes ||
                              entriesCost_ + keptBytes_ + kept.bytes > limits_.memoryBudget))
        ForgetKeptLocked(std::prev(kept_.end()));
    // A listing too big to fit even after every eviction is not kept.
    if (keptBytes_ + kept.bytes > kKeptBytes || entriesCost_ + keptBytes_ + kept.bytes > limits_.memoryBudget) return;
    keptBytes_ += kept.bytes;
    kept_.push_front(std::move(kept));
}

void DirectoryStore::ForgetKeptLocked(std::list<KeptReplies>::iterator it) {
    keptBytes_ -= it->bytes;
    kept_.erase(it);
}

// ---- queries ---------------------------------------------------------------------------------------------

DirectoryStore::ReplyStream DirectoryStore::GetContents(const uint8_t* body, size_t length, int64_t now,
                                                        int16_t forcedStatus) {
    SMsgDirG2GetDirectoryContents get(SmallMessage(static_cast<uint32_t>(length), body));
    std::lock_guard<std::mutex> hold(lock_);
    // A forced status skips kept listings, so the forced reply is always built.
    if (forcedStatus == 0) {
        if (Replies kept = FindKeptLocked(body, length, get.GetPath(), now)) return ReplyStream(std::move(kept));
    }
    // This reads as (forcedStatus || IsDirectoryLocked) ? forcedStatus : kNoDirectory. An existing
    // directory with no forced status gets 0, that is kStatusOk.
    const int16_t status = forcedStatus || IsDirectoryLocked(get.GetPath()) ? forcedStatus : kNoDirectory;
    auto listing = std::make_unique<Listing>(*this, Listing::Form::kContents, body, length, get.GetPath(),
                                             SMsgDirG2GetDirectoryContentsReply::kFieldMask,
                                             TarnCommon::DataObjectSet{}, status, now);
    // Only a successful listing lists subdirectories.
    listing->BeginLocked(status ? std::vector<std::u16string>{} : SubdirectoriesLocked(get.GetPath()));
    return ReplyStream(std::move(listing));
}

Body DirectoryStore::CountEntries(const uint8_t* body, size_t length, int64_t now, int16_t forcedStatus,
                                  bool overLimit) {
    SMsgDirG2GetNumEntitiesReply reply;
    // An over-limit request gets a single result and no other.
    if (overLimit) {
        reply.AddResult(kOverLimit, 0);
        return Bytes(reply);
    }
    SMsgDirG2GetNumEntities count(SmallMessage(static_cast<uint32_t>(length), body));
    // Each path and mode once (mode 1: services only; 2: subdirectories only; anything else: both).
    std::vector<std::pair<std::u16string, uint16_t>> asked;
    std::set<std::pair<std::u16string, uint16_t>> seen;
    for (const auto& [path, mode] : count.GetRequests()) {
        // Modes 0 and 7 both become 0, so a path asked with both is counted once.
        const uint16_t kind = mode == 1 || mode == 2 ? mode : 0;
        if (seen.insert({path, kind}).second) asked.emplace_back(path, kind);
    }
    std::lock_guard<std::mutex> hold(lock_);
    // The limit is checked against the paths left after duplicates are removed.
    if (asked.size() > limits_.namesPerRequest) {
        reply.AddResult(kOverLimit, 0);
        return Bytes(reply);
    }
    // Once the expired entries are gone, every entry a directory holds is live.
    DropExpiredLocked(now);
    for (const auto& [path, kind] : asked) {
        if (forcedStatus || !IsDirectoryLocked(path)) {
            reply.AddResult(forcedStatus ? forcedStatus : kNoDirectory, 0);
            continue;
        }
        size_t total = 0;
        // perDirectory_ counts entries, and the sweep just made every one of them live.
        if (kind != 2) total += HeldLocked(perDirectory_, path);
        if (kind != 1) total += SubdirectoriesLocked(path).size();
        // Totals are capped at 0xFFFF to fit the 16-bit count.
        reply.AddResult(kStatusOk, static_cast<uint16_t>(std::min<size_t>(total, 0xFFFF)));
    }
    return Bytes(reply);
}

// The first live service of the key's path whose name (when given) and display name (when given) match.
Body DirectoryStore::FindService(const uint8_t* body, size_t length, int64_t now, int16_t forcedStatus,
                                 bool overLimit) {
    SMsgDirG2FindService find(SmallMessage(static_cast<uint32_t>(length), body));
    SMsgDirG2SingleEntityReply reply;
    reply.SetFieldMask(find.GetFieldMask());
    reply.SetRequestedTypes(find.GetRequestedTypes());
    std::lock_guard<std::mutex> hold(lock_);
    // Only added paths count here; a parent directory that holds only subdirectories is reported
    // as missing.
    int16_t status = forcedStatus ? forcedStatus : (directories_.count(find.GetPath()) ? kNotFound : kNoDirectory);
    // A forced status wins over the limit.
    if (!forcedStatus && (overLimit || find.GetRequestedTypes().size() > limits_.namesPerRequest)) status = kOverLimit;
    if (status == kNotFound) {
        for (auto it = FirstOfLocked(find.GetPath()); it != entries_.end() && it->first.path == find.GetPath(); ++it) {
            const DirEntity& listed = *it->second.listed;
            if (!LiveLocked(it->second, now)) continue;
            if (!find.GetName().empty() && it->first.name != find.GetName()) continue;
            if (!find.GetDisplayName().empty() && !(listed.displayName == find.GetDisplayName())) continue;
            reply.SetEntity(listed);
            status = kStatusOk;
            break;
        }
    }
    reply.SetStatus(status);
    return Bytes(reply);
}

DirectoryStore::ReplyStream DirectoryStore::GetEntity(const uint8_t* body, size_t length, int64_t now,
                                                      int16_t forcedStatus, bool overLimit) {
    SMsgDirG2GetEntity get(SmallMessage(static_cast<uint32_t>(length), body));
    const uint32_t mask = get.GetFieldMask();
    int16_t status = forcedStatus;
    // An entity query over the limit is refused unless a forced status was given.
    const bool tooManyTypes = !status && (overLimit || get.GetRequestedTypes().size() > limits_.namesPerRequest);
    if (tooManyTypes) status = kOverLimit;
    // A refusal lists no entity and needs none of the types asked for. Its listing lives on while its
    // reply is sent, outside the request's turn: a copy of tens of thousands of types would stay with
    // each connection that asked for them.
    const TarnCommon::DataObjectSet& requestedTypes = tooManyTypes ? kNoTypes : get.GetRequestedTypes();
    // A single-service query needs one lookup and no listing, and its reply is never kept.
    if (get.IsServiceKey()) {
        SMsgDirG2SingleEntityReply reply;
        reply.SetFieldMask(mask);
        reply.SetRequestedTypes(requestedTypes);
        std::lock_guard<std::mutex> hold(lock_);
        auto it = entries_.find(Key{get.GetPath(), get.GetName(), get.GetNetAddress()});
        const bool found = it != entries_.end() && LiveLocked(it->second, now);
        reply.SetStatus(status ? status : (found ? kStatusOk : kNotFound));
        if (found && !status) reply.SetEntity(*it->second.listed);
        return ReplyStream(One(Bytes(reply)));
    }
    std::lock_guard<std::mutex> hold(lock_);
    // Kept listings are used only for an unforced, unrefused query, which matches how Listing
    // decides what to keep.
    if (status == 0) {
        if (Replies kept = FindKeptLocked(body, length, get.GetPath(), now)) return ReplyStream(std::move(kept));
    }
    // Only added paths are listable here.
    if (!status && !directories_.count(get.GetPath())) status = kNoDirectory;
    auto listing = std::make_unique<Listing>(*this, Listing::Form::kEntities, body, length, get.GetPath(), mask,
                                             requestedTypes, status, now);
    // An entity listing lists services only, no subdirectories.
    listing->BeginLocked({});
    return ReplyStream(std::move(listing));
}

}  // namespace tarnserver
