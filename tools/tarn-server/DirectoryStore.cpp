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
        if (type == SMsgDirG2GetDirectoryContents::kType) return GetContents(body, length, now, forcedStatus);
        if (type == SMsgDirG2GetNumEntities::kType) return one(CountEntries(body, length, now, forcedStatus));
        if (type == SMsgDirG2FindService::kType || type == SMsgDirG2FindService::kType + 1)
            return one(FindService(body, length, now, forcedStatus));
        if (forcedStatus != 0) return one(StatusBody(forcedStatus));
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

bool DirectoryStore::DisplayNameTakenLocked(const Key& key, const std::u16string& displayName, int64_t now) const {
    for (const auto& [other, entry] : entries_) {
        if (other.path == key.path && (other.name != key.name || other.netAddress != key.netAddress) &&
            LiveLocked(entry, now) && entry.displayName == displayName)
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
        (modify.IsExtended() && ObjectBytes(modify.GetDataObjects()) > limits_.objectBytes))
        return kOverLimit;
    int16_t status;
    auto it = FindOwnedLocked(Key{modify.GetPath(), modify.GetName(), modify.GetNetAddress()}, now, from, status);
    if (status != kStatusOk) return status;
    // Empty new fields keep the old ones.
    Key renamed = it->first;
    if (!modify.GetNewName().empty()) renamed.name = modify.GetNewName();
    if (!modify.GetNewNetAddress().empty()) renamed.netAddress = modify.GetNewNetAddress();
    Entry changed = it->second;
    if (!modify.GetDisplayName().empty()) changed.displayName = modify.GetDisplayName();
    if (modify.GetLifespan()) changed.expiry = now + modify.GetLifespan();
    if (modify.IsExtended()) changed.objects = modify.GetDataObjects();
    DropExpiredLocked(now);
    if (renamed < it->first || it->first < renamed) {
        if (entries_.count(renamed)) return kNameTaken;
    }
    if ((modify.GetEntityFlags() & 1) && DisplayNameTakenLocked(it->first, changed.displayName, now) )
        return kNameTaken;
    ChangedLocked();
    entries_.erase(it);
    entries_[renamed] = std::move(changed);
    return kStatusOk;
}

int16_t DirectoryStore::Name(const uint8_t* body, size_t length, int64_t now, const Publisher& from) {
    SMsgDirG2NameEntity name(SmallMessage(static_cast<uint32_t>(length), body));
    if (!TextsFit(name) || name.GetDisplayName().size() > kMaxTextLength) return kBadRequest;
    std::lock_guard<std::mutex> hold(lock_);
    int16_t status;
    auto it = FindOwnedLocked(Key{name.GetPath(), name.GetName(), name.GetNetAddress()}, now, from, status);
    if (status != kStatusOk) return status;
    if (name.GetNameFlag() && DisplayNameTakenLocked(it->first, name.GetDisplayName(), now)) return kNameTaken;
    ChangedLocked();
    it->second.displayName = name.GetDisplayName();
    return kStatusOk;
}

int16_t DirectoryStore::ClearObjects(const uint8_t* body, size_t length, int64_t now, const Publisher& from) {
    SMsgDirG2ClearDataObjects clear(SmallMessage(static_cast<uint32_t>(length), body));
    std::lock_guard<std::mutex> hold(lock_);
    int16_t status;
    auto it = FindOwnedLocked(Key{clear.GetPath(), clear.GetName(), clear.GetNetAddress()}, now, from, status);
    if (status != kStatusOk) return status;
    ChangedLocked();
    if (clear.GetTypes().empty()) {
        it->second.objects.clear();
        return kStatusOk;
    }
    for (auto object = it->second.objects.begin(); object != it->second.objects.end();) {
        const bool named = std::any_of(clear.GetTypes().begin(), clear.GetTypes().end(),
                                       [&](const TarnCommon::DataObject& type) { return type.GetType() == object->GetType(); });
        object = named ? it->second.objects.erase(object) : std::next(object);
    }
    return kStatusOk;
}

// The direct subdirectories of a path ("/Gravelon" holds "Dir_1" to "Dir_8").
std::vector<std::u16string> DirectoryStore::SubdirectoriesLocked(const std::u16string& path) const {
    std::vector<std::u16string> names;
    const std::u16string prefix = path == u"/" ? path : path + u"/";
    for (const std::u16string& directory : directories_)
        if (directory.size() > prefix.size() && directory.compare(0, prefix.size(), prefix) == 0 &&
            directory.find(u'/', prefix.size()) == std::u16string::npos)
            names.push_back(directory.substr(prefix.size()));
    return names;
}

bool DirectoryStore::IsDirectoryLocked(const std::u16string& path) const {
    if (directories_.count(path)) return true;
    return !SubdirectoriesLocked(path).empty();
}

DirectoryStore::Replies DirectoryStore::GetContents(const uint8_t* body, size_t length, int64_t now,
                                                    int16_t forcedStatus) {
    SMsgDirG2GetDirectoryContents get(SmallMessage(static_cast<uint32_t>(length), body));
    std::lock_guard<std::mutex> hold(lock_);
    int16_t status = forcedStatus;
    if (!status && !IsDirectoryLocked(get.GetPath())) status = kNoDirectory;
    std::vector<DirEntity> all;
    if (!status) {
        for (const std::u16string& name : SubdirectoriesLocked(get.GetPath())) {
            DirEntity e;
            e.type = DirEntity::kDirectory;
            e.name = name;
            all.push_back(std::move(e));
        }
        for (const auto& [key, entry] : entries_) {
            if (key.path != get.GetPath() || !LiveLocked(entry, now)) continue;
            DirEntity e;
            e.type = DirEntity::kService;
            e.name = key.name;
            e.displayName = entry.displayName;
            e.netAddress = key.netAddress;
            all.push_back(std::move(e));
        }
    }
    auto replies = std::make_shared<std::vector<Body>>();
    size_t next = 0;
    do {
        SMsgDirG2GetDirectoryContentsReply reply;
        std::vector<DirEntity> part;
        size_t bytes = 0;
        while (next < all.size()) {
            const size_t size =
                SMsgDirG2EntityBase::GetEntityPackSize(all[next], SMsgDirG2GetDirectoryContentsReply::kFieldMask, {}) + 2;
            if (!part.empty() && (bytes + size > kMaxReplyBytes || part.size() >= maxPerReply_)) break;
            bytes += size;
            part.push_back(all[next++]);
        }
        const bool last = next == all.size() || replies->size() + 1 == kMaxReplyParts;
        reply.SetStatus(status);
        reply.SetSequence(static_cast<uint8_t>(replies->size()));
        reply.SetLastReply(last);
        reply.SetEntities(part);
        replies->push_back(Bytes(reply));
        if (last) break;
    } while (true);
    return replies;
}

Body DirectoryStore::CountEntries(const uint8_t* body, size_t length, int64_t now, int16_t forcedStatus) {
    SMsgDirG2GetNumEntities count(SmallMessage(static_cast<uint32_t>(length), body));
    SMsgDirG2GetNumEntitiesReply reply;
    std::lock_guard<std::mutex> hold(lock_);
    for (const auto& [path, mode] : count.GetRequests()) {
        if (forcedStatus || !IsDirectoryLocked(path)) {
            reply.AddResult(forcedStatus ? forcedStatus : kNoDirectory, 0);
            continue;
        }
        // Mode 1: services only; 2: subdirectories only; anything else: both.
        size_t total = 0;
        if (mode != 2)
            for (const auto& [key, entry] : entries_) total += key.path == path && LiveLocked(entry, now);
        if (mode != 1) total += SubdirectoriesLocked(path).size();
        reply.AddResult(kStatusOk, static_cast<uint16_t>(std::min<size_t>(total, 0xFFFF)));
    }
    return Bytes(reply);
}

// The first live service of the key's path whose name (when given) and display name (when given) match.
Body DirectoryStore::FindService(const uint8_t* body, size_t length, int64_t now, int16_t forcedStatus) {
    SMsgDirG2FindService find(SmallMessage(static_cast<uint32_t>(length), body));
    SMsgDirG2SingleEntityReply reply;
    reply.SetFieldMask(find.GetFieldMask());
    reply.SetRequestedTypes(find.GetRequestedTypes());
    std::lock_guard<std::mutex> hold(lock_);
    int16_t status = forcedStatus ? forcedStatus : (directories_.count(find.GetPath()) ? kNotFound : kNoDirectory);
    if (!forcedStatus) {
        for (const auto& [key, entry] : entries_) {
            if (key.path != find.GetPath() || !LiveLocked(entry, now)) continue;
            if (!find.GetName().empty() && key.name != find.GetName()) continue;
            if (!find.GetDisplayName().empty() && entry.displayName != find.GetDisplayName()) continue;
            DirEntity e;
            e.type = DirEntity::kService;
            e.path = key.path;
            e.name = key.name;
            e.displayName = entry.displayName;
            e.netAddress = key.netAddress;
            e.dataObjects = entry.objects;
            reply.SetEntity(e);
            status = kStatusOk;
            break;
        }
    }
    reply.SetStatus(status);
    return Bytes(reply);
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
