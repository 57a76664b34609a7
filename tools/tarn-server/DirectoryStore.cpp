#include "tools/tarn-server/DirectoryStore.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>

#include "Tarn/msg/Dir/SMsgDirG2Query.h"
#include "Tarn/msg/Dir/SMsgDirG2Update.h"

namespace tarnserver {

using namespace TarnMsg;

namespace {

constexpr uint32_t kDirectoryService = 2;

int64_t SystemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Body Bytes(BaseMessage& message) {
    const uint8_t* at = message.Pack();
    return Body(at, at + message.GetDataLen());
}

Body StatusBody(int16_t status) {
    SMsgDirG2StatusReply reply;
    reply.SetStatus(status);
    return Bytes(reply);
}

size_t ObjectBytes(const TarnCommon::DataObjectSet& objects) {
    size_t total = 0;
    for (const auto& object : objects) total += object.GetType().size() + object.GetData().size();
    return total;
}

bool TextsFit(const SMsgDirG2KeyedBase& key) {
    return key.GetPath().size() <= kMaxTextLength && key.GetName().size() <= kMaxTextLength;
}

// A message of the directory service in the small header, or none.
std::unique_ptr<SmallMessage> Received(const uint8_t* body, size_t length) {
    if (!body || length < 5 || length > kMaxMessageLength || body[0] != 5) return nullptr;
    auto message = std::make_unique<SmallMessage>(static_cast<uint32_t>(length), body);
    if (message->GetServiceType() != kDirectoryService) return nullptr;
    return message;
}

}  // namespace

bool DirectoryStore::Key::operator<(const Key& other) const {
    if (path != other.path) return path < other.path;
    if (name != other.name) return name < other.name;
    return netAddress < other.netAddress;
}

DirectoryStore::DirectoryStore(Clock clock) : clock_(clock ? std::move(clock) : Clock(SystemSeconds)) {
    for (int i = 1; i <= 8; ++i) AddDirectory(u"/Gravelon/Dir_" + std::u16string(1, char16_t(u'0' + i)));
}

void DirectoryStore::AddDirectory(const std::u16string& path) {
    std::lock_guard<std::mutex> hold(lock_);
    ChangedLocked();
    directories_.insert(path);
}

size_t DirectoryStore::CountLive(const std::u16string& path) {
    std::lock_guard<std::mutex> hold(lock_);
    const int64_t now = clock_();
    size_t count = 0;
    for (const auto& [key, entry] : entries_)
        if (key.path == path && LiveLocked(entry, now)) ++count;
    return count;
}

void DirectoryStore::Forget() {
    std::lock_guard<std::mutex> hold(lock_);
    ChangedLocked();
    entries_.clear();
}

void DirectoryStore::SetMaxEntriesPerReply(size_t count) {
    std::lock_guard<std::mutex> hold(lock_);
    ChangedLocked();
    maxPerReply_ = count ? count : 1;
}

void DirectoryStore::SetLimits(const StoreLimits& limits) {
    std::lock_guard<std::mutex> hold(lock_);
    ChangedLocked();
    limits_ = limits;
}

void DirectoryStore::DropExpiredLocked(int64_t now) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (LiveLocked(it->second, now)) {
            ++it;
        } else {
            it = entries_.erase(it);
            ChangedLocked();
        }
    }
}

std::vector<Body> DirectoryStore::Handle(const uint8_t* body, size_t length, int16_t forcedStatus, Publisher from) {
    return *Answer(body, length, forcedStatus, from);
}

DirectoryStore::Replies DirectoryStore::Answer(const uint8_t* body, size_t length, int16_t forcedStatus,
                                               Publisher from) {
    auto one = [](Body reply) { return std::make_shared<const std::vector<Body>>(1, std::move(reply)); };
    std::unique_ptr<SmallMessage> message = Received(body, length);
    if (!message) return one(StatusBody(kBadRequest));
    const uint32_t type = message->GetMessageType();
    const int64_t now = clock_();
    try {
        if (type >= SMsgDirG2GetEntity::kType && type <= SMsgDirG2GetEntity::kType + 3)
            return GetEntity(body, length, now, forcedStatus);
        if (forcedStatus != 0) return one(StatusBody(forcedStatus));
        switch (type) {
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
    if (!TextsFit(add) || add.GetDisplayName().size() > kMaxTextLength) return kBadRequest;
    std::lock_guard<std::mutex> hold(lock_);
    if (ObjectBytes(add.GetDataObjects()) > limits_.objectBytes || add.GetLifespan() > limits_.largestLifespan)
        return kOverLimit;
    if (!directories_.count(add.GetPath())) return kNoDirectory;
    DropExpiredLocked(now);
    const Key key{add.GetPath(), add.GetName(), add.GetNetAddress()};
    auto existing = entries_.find(key);
    if (existing != entries_.end() && !(existing->second.owner == from)) return kNotOwner;
    if (add.GetEntityFlags() & 1) {
        for (const auto& [other, entry] : entries_) {
            if (other.path == key.path && (other.name != key.name || other.netAddress != key.netAddress) &&
                entry.displayName == add.GetDisplayName())
                return kNameTaken;
        }
    }
    if (existing == entries_.end()) {
        size_t fromSource = 0, inDirectory = 0;
        for (const auto& [other, entry] : entries_) {
            if (entry.owner.address == from.address) ++fromSource;
            if (other.path == key.path) ++inDirectory;
        }
        if (fromSource >= limits_.entriesPerSource || inDirectory >= limits_.entriesPerDirectory) return kOverLimit;
    }
    ChangedLocked();
    Entry& entry = entries_[key];
    entry.displayName = add.GetDisplayName();
    entry.expiry = now + (add.GetLifespan() ? add.GetLifespan() : limits_.largestLifespan);
    entry.objects = add.GetDataObjects();
    entry.owner = from;
    return kStatusOk;
}

int16_t DirectoryStore::Renew(const uint8_t* body, size_t length, int64_t now, const Publisher& from) {
    SMsgDirG2RenewEntity renew(SmallMessage(static_cast<uint32_t>(length), body));
    std::lock_guard<std::mutex> hold(lock_);
    auto it = entries_.find(Key{renew.GetPath(), renew.GetName(), renew.GetNetAddress()});
    if (it == entries_.end()) return kNotFound;
    if (!LiveLocked(it->second, now)) {
        ChangedLocked();
        entries_.erase(it);
        return kNotFound;
    }
    if (!(it->second.owner == from)) return kNotOwner;
    if (renew.GetLifespan() > limits_.largestLifespan) return kOverLimit;
    ChangedLocked();
    it->second.expiry = now + (renew.GetLifespan() ? renew.GetLifespan() : limits_.largestLifespan);
    return kStatusOk;
}

int16_t DirectoryStore::Remove(const uint8_t* body, size_t length, int64_t now, const Publisher& from) {
    SMsgDirG2RemoveEntity remove(SmallMessage(static_cast<uint32_t>(length), body));
    std::lock_guard<std::mutex> hold(lock_);
    auto it = entries_.find(Key{remove.GetPath(), remove.GetName(), remove.GetNetAddress()});
    if (it == entries_.end()) return kNotFound;
    if (LiveLocked(it->second, now) && !(it->second.owner == from)) return kNotOwner;
    ChangedLocked();
    const bool wasLive = LiveLocked(it->second, now);
    entries_.erase(it);
    return wasLive ? kStatusOk : kNotFound;
}

int16_t DirectoryStore::SetObjects(const uint8_t* body, size_t length, int64_t now, const Publisher& from) {
    SMsgDirG2SetDataObjects set(SmallMessage(static_cast<uint32_t>(length), body));
    std::lock_guard<std::mutex> hold(lock_);
    auto it = entries_.find(Key{set.GetPath(), set.GetName(), set.GetNetAddress()});
    if (it == entries_.end() || !LiveLocked(it->second, now)) return kNotFound;
    if (!(it->second.owner == from)) return kNotOwner;
    TarnCommon::DataObjectSet objects = set.GetSetMode() == 0 ? TarnCommon::DataObjectSet{} : it->second.objects;
    for (const auto& object : set.GetDataObjects()) {
        objects.erase(object);
        objects.insert(object);
    }
    if (ObjectBytes(objects) > limits_.objectBytes) return kOverLimit;
    ChangedLocked();
    it->second.objects = std::move(objects);
    return kStatusOk;
}

DirectoryStore::Replies DirectoryStore::GetEntity(const uint8_t* body, size_t length, int64_t now, int16_t forcedStatus) {
    SMsgDirG2GetEntity get(SmallMessage(static_cast<uint32_t>(length), body));
    const uint32_t mask = get.GetFieldMask();
    auto toEntity = [](const Key& key, const Entry& entry) {
        DirEntity e;
        e.type = DirEntity::kService;
        e.path = key.path;
        e.name = key.name;
        e.displayName = entry.displayName;
        e.netAddress = key.netAddress;
        e.dataObjects = entry.objects;
        return e;
    };
    std::lock_guard<std::mutex> hold(lock_);
    if (get.IsServiceKey()) {
        SMsgDirG2SingleEntityReply reply;
        auto it = entries_.find(Key{get.GetPath(), get.GetName(), get.GetNetAddress()});
        const bool found = it != entries_.end() && LiveLocked(it->second, now);
        reply.SetStatus(forcedStatus ? forcedStatus : (found ? kStatusOk : kNotFound));
        reply.SetFieldMask(mask);
        reply.SetRequestedTypes(get.GetRequestedTypes());
        if (found && !forcedStatus) reply.SetEntity(toEntity(it->first, it->second));
        return std::make_shared<const std::vector<Body>>(1, Bytes(reply));
    }
    const bool cacheable = forcedStatus == 0;
    if (cacheable && cache_.version == version_ && now < cache_.validUntil &&
        cache_.request.size() == length && std::equal(cache_.request.begin(), cache_.request.end(), body))
        return cache_.replies;
    int16_t status = forcedStatus;
    if (!status && !directories_.count(get.GetPath())) status = kNoDirectory;
    int64_t validUntil = std::numeric_limits<int64_t>::max();  // an empty listing lasts until a change
    // The live entries, cut into replies that each stay below the largest reply.
    std::vector<std::vector<DirEntity>> parts(1);
    size_t partBytes = 0;
    if (!status) {
        for (const auto& [key, entry] : entries_) {
            if (key.path != get.GetPath() || !LiveLocked(entry, now)) continue;
            validUntil = std::min(validUntil, entry.expiry);
            DirEntity e = toEntity(key, entry);
            const size_t size = SMsgDirG2EntityBase::GetEntityPackSize(e, mask, get.GetRequestedTypes()) + 2;
            if (!parts.back().empty() && (partBytes + size > kMaxReplyBytes || parts.back().size() >= maxPerReply_)) {
                // A listing the client could not take whole ends at its last part: the entries that
                // do not fit are left out rather than the sequence number wrapping round.
                if (parts.size() == kMaxReplyParts) break;
                parts.emplace_back();
                partBytes = 0;
            }
            partBytes += size;
            parts.back().push_back(std::move(e));
        }
    }
    auto replies = std::make_shared<std::vector<Body>>();
    replies->reserve(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        SMsgDirG2MultiEntityReply reply;
        reply.SetStatus(status);
        reply.SetSequence(static_cast<uint8_t>(i));
        reply.SetLastReply(i + 1 == parts.size());
        reply.SetFieldMask(mask);
        reply.SetRequestedTypes(get.GetRequestedTypes());
        reply.SetEntities(parts[i]);
        replies->push_back(Bytes(reply));
    }
    if (cacheable) cache_ = CachedQuery{Body(body, body + length), version_, validUntil, replies};
    return replies;
}

}  // namespace tarnserver
