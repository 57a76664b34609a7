/*
 * Sends requests to a directory service and collects their answers. Each public entry point fills
 * a DirectoryData record; the A forms turn narrow strings into UTF-16 and forward to the W forms.
 * Submit checks the arguments, then runs the request on the calling thread or as a background run,
 * and reports the result through a completion container. RunRequest authenticates the identity
 * once and then tries the servers in order through TryServer, which takes a pooled authenticated
 * socket when it can. Attempt and AttemptParts then build the message with BuildRequest, send it,
 * and read each reply part through TakeReply into the same record. A DirCancel handle shares its
 * State with the record, so Cancel can close whichever socket an attempt has registered.
 */
#include "Tarn/dir/DirectoryClient.h"

#include <arpa/inet.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "Tarn/api/BackgroundRuns.h"
#include "Tarn/api/TMsgSocket.h"
#include "Tarn/authsocket/AuthSocket.h"
#include "Tarn/identity/Identity.h"
#include "Tarn/api/WSSocket.h"
#include "Tarn/common/TextConvert.h"
#include "Tarn/dir/SocketPool.h"
#include "Tarn/msg/Dir/SMsgDirG2Query.h"
#include "Tarn/msg/Dir/SMsgDirG2Update.h"

namespace TarnAPI {

using TarnMsg::BaseMessage;
using TarnMsg::DirEntity;
using TarnMsg::SmallMessage;

namespace {

// Service type every reply must carry; TakeReply answers kDirWrongReply for any reply of another
// service.
constexpr uint32_t kDirectoryService = 2;
// A reply list longer than this many parts is taken for a server that never ends its answer.
constexpr int kMaxReplyParts = 256;

// One request from its entry call to its end.
struct DirectoryData {
    // Chooses both the message BuildRequest makes and the branch TakeReply takes for the replies.
    DirRequestKind kind;
    // True when the request names a service by path, name and net address. Query, contents and
    // count clear it. It is passed to the message constructors, and kDirModify refuses a request
    // without it.
    bool serviceKey = true;
    std::u16string path;
    std::u16string name;
    std::u16string displayName;
    // Stays empty when the caller passes a null pointer or a zero length.
    std::string netAddress;  // a private copy of the caller's bytes
    // Cast to uint32_t when packed, so a negative lifespan travels as its modulo-2^32 value; for
    // example, -1 becomes 4294967295.
    int32_t lifespan = 0;
    // Any nonzero value counts as set. Add and modify fold it into entity flag bit 1; name sends
    // it as the name flag.
    uint8_t uniqueDisplayName = 0;
    // Any nonzero value counts as set; add and modify fold it into entity flag bit 8.
    uint8_t flag = 0;
    // Passed unchanged to the set-data-objects message.
    uint32_t setMode = 0;
    // Field mask for query and find service. Submit rejects zero for those two, and the kDataList
    // bit forces the extended message form.
    uint32_t getFlags = 0;
    std::u16string newName;         // modify
    std::u16string newDisplayName;  // modify
    uint16_t countMode = 0;         // get count
    // For add and modify, a non-empty set selects the message form that carries data objects.
    TarnCommon::DataObjectSet dataObjects;
    // For get and find, the data object types to return, and a non-empty set forces the extended
    // form; for clear, the types to clear.
    TarnCommon::DataObjectSet types;
    // Submit rejects a negative value; the same value bounds authentication, open, send and each
    // receive.
    long timeout = 0;
    // Tried in order; the first server to answer kDirOk ends the request.
    std::vector<sockaddr_in> servers;
    // Null when no DirCancel was given; CancelScope then does nothing.
    std::shared_ptr<DirCancel::State> cancel;
    // Not owned. When null, the request does no authentication and never uses the socket pool.
    Identity* identity = nullptr;
    // Results.
    long status = kDirNoReply;
    // Left as the empty record unless a server answered kDirOk.
    sockaddr_in answered = EmptyServerRecord();
    std::vector<DirEntity> ownEntities;
    // Points at ownEntities unless the caller gave a vector. In that case results are appended to
    // the caller's vector, and each trim (resize to an earlier size) removes only what this
    // request added.
    std::vector<DirEntity>* entities = &ownEntities;
    // Called as each part is read, so it may already have seen entities that a later failure
    // removes from the list.
    DirEntityFunction perEntity;
    // Reset to zero by Attempt when an attempt fails.
    uint32_t count = 0;  // get count
    // A type of zero means no entity has been taken yet; Attempt clears this after a failed
    // attempt.
    DirEntity entity;    // find service
};

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Cancellation: the socket in use is registered here for the time of each attempt.

struct DirCancel::State {
    // Guards both fields, which Cancel and CancelScope touch from different threads.
    std::mutex lock;
    bool cancelled = false;
    // Non-null only while an attempt's CancelScope is alive.
    TMsgSocket* socket = nullptr;
};

// The State is shared: Submit copies this pointer into each request, so the state outlives the
// handle while a background request still runs.
DirCancel::DirCancel() : state_(std::make_shared<State>()) {}
DirCancel::~DirCancel() = default;

// The flag stays set until Reset, so any later request given this handle returns kDirCancelled
// before it connects.
void DirCancel::Cancel() {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->cancelled = true;
    // Closing ends the blocked connect or receive at once; the attempt then sees the flag.
    if (state_->socket) state_->socket->Close(0, false, {});
}

bool DirCancel::IsCancelled() const {
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->cancelled;
}

// Clears only the flag; a socket that Cancel already closed stays closed.
void DirCancel::Reset() {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->cancelled = false;
}

// Sentinel that stands for no server: that address with a zero port, and the family set.
sockaddr_in EmptyServerRecord() {
    sockaddr_in record{};
    record.sin_family = AF_INET;
    record.sin_addr.s_addr = 0xFFFFFFFFu;
    return record;
}

// Both the address and the zero port must match, so a server record with that address but a real
// port is not empty.
bool IsEmptyServerRecord(const sockaddr_in& record) {
    return record.sin_addr.s_addr == 0xFFFFFFFFu && record.sin_port == 0;
}

namespace {

// Registers the attempt's socket with the cancel handle; false when the request is already cancelled.
class CancelScope {
public:
    // Registers the socket only while the request is not cancelled. A Cancel that comes later
    // finds the socket and closes it; one that came earlier is seen by Cancelled() right after
    // construction. A null state makes every member a no-op.
    CancelScope(const std::shared_ptr<DirCancel::State>& state, TMsgSocket* socket) : state_(state) {
        if (!state_) return;
        std::lock_guard<std::mutex> hold(state_->lock);
        if (!state_->cancelled) state_->socket = socket;
    }
    // Unregisters the socket, so a later Cancel cannot close a socket that has gone back to the
    // pool or been destroyed.
    ~CancelScope() {
        if (!state_) return;
        std::lock_guard<std::mutex> hold(state_->lock);
        state_->socket = nullptr;
    }
    bool Cancelled() const {
        if (!state_) return false;
        std::lock_guard<std::mutex> hold(state_->lock);
        return state_->cancelled;
    }

private:
    std::shared_ptr<DirCancel::State> state_;
};

// Works for any message type that offers SetPath, SetName and SetNetAddress; it sets the three
// parts that name a service.
template <typename M>
void FillServiceKey(M& message, const DirectoryData& d) {
    message.SetPath(d.path);
    message.SetName(d.name);
    message.SetNetAddress(d.netAddress);
}

// Makes a new message from the record alone, so every server receives the same request. It returns
// null for kDirModify without a service key and for any unlisted kind; AttemptParts turns null
// into kDirBadArguments.
std::unique_ptr<BaseMessage> BuildRequest(const DirectoryData& d) {
    using namespace TarnMsg;
    switch (d.kind) {
    case kDirAdd: {
        auto m = std::make_unique<SMsgDirG2AddService>(!d.dataObjects.empty());
        FillServiceKey(*m, d);
        m->SetDisplayName(d.displayName);
        m->SetLifespan(static_cast<uint32_t>(d.lifespan));
        // For example, uniqueDisplayName 3 with flag 0 gives 1, and both nonzero give 9.
        m->SetEntityFlags(static_cast<uint8_t>((d.uniqueDisplayName ? 1 : 0) | (d.flag ? 8 : 0)));
        m->SetDataObjects(d.dataObjects);
        return m;
    }
    case kDirRenew: {
        auto m = std::make_unique<SMsgDirG2RenewEntity>(d.serviceKey);
        FillServiceKey(*m, d);
        m->SetLifespan(static_cast<uint32_t>(d.lifespan));
        return m;
    }
    case kDirRemove: {
        auto m = std::make_unique<SMsgDirG2RemoveEntity>(d.serviceKey);
        FillServiceKey(*m, d);
        return m;
    }
    case kDirSetDataObjects: {
        auto m = std::make_unique<SMsgDirG2SetDataObjects>(d.serviceKey);
        FillServiceKey(*m, d);
        m->SetDataObjects(d.dataObjects);
        m->SetSetMode(d.setMode);
        return m;
    }
    case kDirGetEntity: {
        // The plain form drops the data-list bit on the server's side, so a query that asks for the
        // whole list of data objects (no types named) travels in the extended form.
        const bool extended = !d.types.empty() || (d.getFlags & DirField::kDataList);
        auto m = std::make_unique<SMsgDirG2GetEntity>(d.serviceKey, extended);
        m->SetPath(d.path);
        // With a service key, FillServiceKey sets the path again together with the name and
        // address. DirQuery clears the key, so its message carries only the path.
        if (d.serviceKey) FillServiceKey(*m, d);
        m->SetFieldMask(d.getFlags);
        m->SetRequestedTypes(d.types);
        return m;
    }
    case kDirModify: {
        if (!d.serviceKey) return nullptr;  // directories are the server's own
        auto m = std::make_unique<SMsgDirG2ModifyService>(!d.dataObjects.empty());
        FillServiceKey(*m, d);
        m->SetNewName(d.newName);
        // The new net address is the same bytes as the key's address; no separate new address is
        // taken.
        m->SetNewNetAddress(d.netAddress);
        m->SetDisplayName(d.newDisplayName);
        m->SetLifespan(static_cast<uint32_t>(d.lifespan));
        m->SetEntityFlags(static_cast<uint8_t>((d.uniqueDisplayName ? 1 : 0) | (d.flag ? 8 : 0)));
        m->SetDataObjects(d.dataObjects);
        return m;
    }
    case kDirName: {
        auto m = std::make_unique<SMsgDirG2NameEntity>(d.serviceKey);
        FillServiceKey(*m, d);
        m->SetNameFlag(d.uniqueDisplayName != 0);
        m->SetDisplayName(d.displayName);
        return m;
    }
    case kDirGetContents: {
        auto m = std::make_unique<SMsgDirG2GetDirectoryContents>();
        m->SetPath(d.path);
        return m;
    }
    case kDirGetCount: {
        auto m = std::make_unique<SMsgDirG2GetNumEntities>();
        // Asks for one path only; TakeReply reads just the first result.
        m->AddRequest(d.path, d.countMode);
        return m;
    }
    case kDirClearDataObjects: {
        auto m = std::make_unique<SMsgDirG2ClearDataObjects>(d.serviceKey);
        FillServiceKey(*m, d);
        m->SetTypes(d.types);
        return m;
    }
    case kDirFindService: {
        // Same rule as for kDirGetEntity: named types or the data-list bit select the extended
        // form.
        const bool extended = !d.types.empty() || (d.getFlags & DirField::kDataList);
        auto m = std::make_unique<SMsgDirG2FindService>(extended);
        FillServiceKey(*m, d);
        m->SetDisplayName(d.displayName);
        m->SetFieldMask(d.getFlags);
        m->SetRequestedTypes(d.types);
        return m;
    }
    default:
        return nullptr;
    }
}

// The requests that change the directory, answered by a bare status.
bool IsUpdate(DirRequestKind kind) {
    // Every kind not listed here, including any unknown kind, is treated as an update and expects
    // a status reply.
    return kind != kDirGetEntity && kind != kDirFindService && kind != kDirGetContents && kind != kDirGetCount;
}

// Reads one reply of the directory service. Throws BadMsgException (through the reply classes) for
// a reply whose body does not hold what its type promises.
long TakeReply(DirectoryData& d, const BaseMessage& reply, bool& more) {
    using namespace TarnMsg;
    // Cleared first so that every early return also ends the reply loop in AttemptParts.
    more = false;
    const auto* small = dynamic_cast<const SmallMessage*>(&reply);
    // A reply that is not a SmallMessage, or that belongs to another service, is refused before
    // its type is looked at.
    if (!small || reply.GetServiceType() != kDirectoryService) return kDirWrongReply;
    const uint32_t type = reply.GetMessageType();
    if (IsUpdate(d.kind)) {
        if (type != SMsgDirG2StatusReply::kType) return kDirWrongReply;
        // The server's status is returned as is. Any value other than kDirOk makes RunRequest move
        // on to the next server.
        return SMsgDirG2StatusReply(*small).GetStatus();
    }
    if (d.kind == kDirGetCount) {
        if (type != SMsgDirG2GetNumEntitiesReply::kType) return kDirWrongReply;
        SMsgDirG2GetNumEntitiesReply counted(*small);
        // Only the first result is read. For example, results {(0, 12), (5, 0)} give count 12 and
        // kDirOk.
        if (counted.GetResults().empty()) return kDirWrongReply;
        // A nonzero status for the path becomes the request's status, and the count is left
        // untouched.
        if (counted.GetResults()[0].first != 0) return counted.GetResults()[0].first;
        d.count = counted.GetResults()[0].second;
        return kDirOk;
    }
    if (d.kind == kDirGetContents) {
        if (type != SMsgDirG2GetDirectoryContentsReply::kType) return kDirWrongReply;
        SMsgDirG2GetDirectoryContentsReply contents(*small);
        if (contents.GetStatus() != 0) return contents.GetStatus();
        for (const DirEntity& entity : contents.GetEntities()) {
            // The callback sees each entity before it is copied onto the list.
            if (d.perEntity) d.perEntity(entity);
            d.entities->push_back(entity);
        }
        // When this is not the last reply, more stays set and AttemptParts reads another part.
        more = !contents.IsLastReply();
        return kDirOk;
    }
    if (d.kind == kDirFindService) {
        // One entity: the single reply's, or the first of a list.
        if (type == SMsgDirG2SingleEntityReply::kType) {
            SMsgDirG2SingleEntityReply single(*small);
            if (single.GetStatus() != 0) return single.GetStatus();
            d.entity = single.GetEntity();
            return kDirOk;
        }
        if (type != SMsgDirG2MultiEntityReply::kType) return kDirWrongReply;
        SMsgDirG2MultiEntityReply multi(*small);
        if (multi.GetStatus() != 0) return multi.GetStatus();
        // Only the first entity across all parts is kept, because a type of zero marks none taken
        // yet. For example, a non-last part with no entities returns kDirOk with more set; the
        // next, last part then supplies the entity.
        if (d.entity.type == 0 && !multi.GetEntities().empty()) d.entity = multi.GetEntities()[0];
        more = !multi.IsLastReply();
        // A last part that leaves no entity makes the reply wrong, even though its status was
        // zero.
        return more || d.entity.type != 0 ? kDirOk : kDirWrongReply;
    }
    // A query accepts either a single-entity reply or a list.
    if (type == SMsgDirG2SingleEntityReply::kType) {
        SMsgDirG2SingleEntityReply single(*small);
        if (single.GetStatus() != 0) return single.GetStatus();
        if (d.perEntity) d.perEntity(single.GetEntity());
        d.entities->push_back(single.GetEntity());
        return kDirOk;
    }
    if (type != SMsgDirG2MultiEntityReply::kType) return kDirWrongReply;
    // The entries are read straight onto the end of the request's list; the caller takes them back
    // off when the reply does not stand.
    const size_t first = d.entities->size();
    // The constructor appends the entries to the list itself, so on a nonzero status they are
    // already there, and the caller removes them.
    SMsgDirG2MultiEntityReply multi(*small, *d.entities);
    if (multi.GetStatus() != 0) return multi.GetStatus();
    if (d.perEntity)
        for (size_t i = first; i < d.entities->size(); ++i) d.perEntity((*d.entities)[i]);
    more = !multi.IsLastReply();
    return kDirOk;
}

// One attempt on one server: connect unless the socket is open already (authenticating when the
// request has an identity), send the request, read the reply (every part of a multi-part one). A
// session that expires is authenticated again once, and the request sent again; a second expiry counts
// as a failed server.
long AttemptParts(DirectoryData& d, AuthSocket& socket, bool alreadyOpen) {
    // Registered for the whole attempt, re-authentication included, so Cancel can always close the
    // socket in use.
    CancelScope scope(d.cancel, &socket);
    if (scope.Cancelled()) return kDirCancelled;
    if (!alreadyOpen) {
        // A pooled socket arrives already open, and this step is skipped for it.
        const long opened = socket.Open(true, d.timeout, false, {});
        // Checked before the open status because Cancel closes the socket and makes Open fail; the
        // caller should see kDirCancelled rather than that failure.
        if (scope.Cancelled()) return kDirCancelled;
        if (opened != 0) return opened;
    }
    std::unique_ptr<BaseMessage> request = BuildRequest(d);
    if (!request) return kDirBadArguments;
    try {
        // Packing happens after the connection is made. A field too long for the wire fails the
        // same way on every server, because the request does not change between servers.
        request->Pack();
    } catch (...) {
        return kDirBadArguments;  // a field too long for its length on the wire
    }
    // The send result is not checked; a failed send shows up at receive as no reply or a closed
    // socket.
    socket.SendBaseMsg(request.get(), d.timeout, false, false, {});
    // Marks where this attempt's entities begin, so each failure path trims only them.
    const size_t before = d.entities->size();
    bool authenticatedAgain = false;
    // Bounds a reply that never sets its last-part mark; running out of parts gives
    // kDirWrongReply.
    for (int part = 0; part < kMaxReplyParts; ++part) {
        bool expired = false;
        std::unique_ptr<BaseMessage> reply(socket.RecvBaseMsg(false, d.timeout, nullptr, &expired));
        if (scope.Cancelled()) return kDirCancelled;
        // Expiry is retried only on the first part and only once. Expiry on a later part, or a
        // second expiry, gives kDirNoReply.
        if (expired) {
            d.entities->resize(before);
            if (authenticatedAgain || part > 0) return kDirNoReply;
            authenticatedAgain = true;
            // Closing and reopening authenticates the session again before the same packed request
            // is sent once more.
            socket.Close(0, false, {});
            const long reopened = socket.Open(true, d.timeout, false, {});
            if (scope.Cancelled()) return kDirCancelled;
            if (reopened != 0) return reopened;
            socket.SendBaseMsg(request.get(), d.timeout, false, false, {});
            // Undoes the loop's increment, so the retry reads part 0 again and does not use up one
            // of the parts.
            --part;
            continue;
        }
        // A closed receive side gives kDirClosed, which TryServer uses to retry a stale pooled
        // socket with a new one. Any other missing reply gives kDirNoReply.
        if (!reply) return socket.IsRecvOpen() ? kDirNoReply : kDirClosed;
        bool more = false;
        long status;
        try {
            status = TakeReply(d, *reply, more);
        } catch (...) {
            status = kDirWrongReply;
        }
        if (status != kDirOk) {
            // What this server's earlier parts gave does not stand alone.
            d.entities->resize(before);
            return status;
        }
        if (!more) return kDirOk;
    }
    d.entities->resize(before);
    return kDirWrongReply;
}

// Adds, on failure, the reset of the single entity and the count, so the next server starts from a
// clean record.
long Attempt(DirectoryData& d, AuthSocket& socket, bool alreadyOpen) {
    const size_t before = d.entities->size();
    const long status = AttemptParts(d, socket, alreadyOpen);
    if (status != kDirOk) {
        // What a server gave before it failed (the first parts of a listing) does not stand beside the
        // next server's answer.
        d.entities->resize(before);
        d.entity = DirEntity{};
        d.count = 0;
    }
    return status;
}

// Both allocations use nothrow; null means kDirGeneralFailure to the caller. The inner socket is
// deleted here only when the AuthSocket could not be made.
std::unique_ptr<AuthSocket> NewSocket(DirectoryData& d, const sockaddr_in& server) {
    auto* inner = new (std::nothrow) TCPSocket(server, false, 8192, 8192);
    if (!inner) return nullptr;
    std::unique_ptr<AuthSocket> socket(new (std::nothrow) AuthSocket(d.identity, inner, true, 4, true, true, false, true));
    if (!socket) delete inner;
    return socket;
}

// One server. Authenticated requests take an idle session to the server from the pool when there is
// one; when the server has closed it meanwhile (restarted, or its idle time-out) it is dropped and a
// new socket tries. A socket that served the request well goes back to the pool.
long TryServer(DirectoryData& d, const sockaddr_in& server) {
    // The certificate's raw bytes, together with the server address, key the socket pool.
    TarnCrypt::Bytes certificate;
    if (d.identity) {
        if (auto held = d.identity->GetCertificate()) certificate = held->GetRawBuffer();
    }
    // Pooling applies only when the identity has a non-empty certificate. Other requests always
    // use a new socket and never return it to the pool.
    const bool pooled = !certificate.empty();
    if (pooled) {
        if (std::unique_ptr<AuthSocket> idle = SocketPool::Take(certificate, server)) {
            // Gives the pooled session this request's identity object.
            idle->SetIdentity(d.identity);
            const long status = Attempt(d, *idle, true);
            // Only a socket that served the request well goes back to the pool; otherwise it is
            // destroyed here.
            if (status == kDirOk) SocketPool::Return(certificate, server, std::move(idle));
            // Only kDirClosed falls through to a new socket; any other status is this server's
            // result.
            if (status != kDirClosed) return status;
        }
    }
    std::unique_ptr<AuthSocket> socket = NewSocket(d, server);
    if (!socket) return kDirGeneralFailure;
    const long status = Attempt(d, *socket, false);
    // A new socket is kept only for pooled requests that succeeded.
    if (status == kDirOk && pooled) SocketPool::Return(certificate, server, std::move(socket));
    return status;
}

void RunRequest(DirectoryData& d) {
    d.status = kDirNoReply;
    if (d.identity) {
        // A request that cannot authenticate goes to no server.
        d.status = d.identity->AuthenticateIfNeeded(false, d.timeout, false, {});
        if (d.status != kDirOk) {
            d.answered = EmptyServerRecord();
            return;
        }
    }
    for (const sockaddr_in& server : d.servers) {
        d.status = TryServer(d, server);
        if (d.status == kDirOk) {
            d.answered = server;
            return;
        }
        // Cancellation stops the loop. Every other failure moves on to the next server.
        if (d.status == kDirCancelled) break;
    }
    d.answered = EmptyServerRecord();
}

// A function-local static, made on first use and shared by every background request;
// DirWaitForRequests waits on it.
BackgroundRuns& AsyncRequests() {
    static BackgroundRuns runs;
    return runs;
}

// What every entry point shares: argument checks, the run, and the report.
template <typename Container, typename Report>
long Submit(Identity* identity, const sockaddr_in* servers, uint32_t serverCount, sockaddr_in* outServer,
            std::unique_ptr<DirectoryData> d, bool extraArgumentsBad, long timeout, bool async,
            const Container& completion, DirCancel* cancel, Report report) {
    // Cleared at once, so every failure, early ones included, leaves the empty record in it.
    if (outServer) *outServer = EmptyServerRecord();
    const bool bad = !servers || serverCount == 0 || extraArgumentsBad || timeout < 0;
    // Bad arguments come before allocation failure. For example, serverCount 0 with a null record
    // gives kDirBadArguments.
    long early = bad ? kDirBadArguments : (d ? kDirOk : kDirGeneralFailure);
    if (early != kDirOk) {
        DirectoryData empty{};
        empty.status = early;
        // The completion still runs on an early failure, with the status and the empty server
        // record.
        report(empty, completion);
        return early;
    }
    d->servers.assign(servers, servers + serverCount);
    d->timeout = timeout;
    d->identity = identity;
    // Copies the shared state, so cancelling through the handle reaches this request even when it
    // runs in the background.
    if (cancel) d->cancel = cancel->state_;
    // Holds outServer as a raw pointer. In the background path it is written when the run ends, so
    // the caller's storage must stay valid until then.
    auto finish = [outServer, completion, report](DirectoryData& done) {
        if (outServer) *outServer = done.answered;
        report(done, completion);
    };
    if (!async) {
        RunRequest(*d);
        finish(*d);
        return d->status;
    }
    // Shared ownership lets the background run keep the record alive after Submit returns.
    std::shared_ptr<DirectoryData> shared(std::move(d));
    if (!AsyncRequests().Start([shared, finish] {
            RunRequest(*shared);
            finish(*shared);
        })) {
        // When the run cannot start, the report runs on the calling thread and outServer stays
        // empty.
        shared->status = kDirGeneralFailure;
        report(*shared, completion);
        return kDirGeneralFailure;
    }
    // The final status arrives only through the completion.
    return kDirPending;
}

void ReportStatus(const DirectoryData& d, const DirResultContainer& completion) {
    if (!completion.IsEmpty()) completion.Complete(DirResult{d.status, d.answered});
}

void ReportList(const DirectoryData& d, const DirEntityListContainer& completion) {
    // The entity pointer refers to the request's list or to the caller's vector. In the
    // synchronous path the record is freed when Submit returns.
    if (!completion.IsEmpty()) completion.Complete(DirEntityListResult{d.status, d.answered, d.entities});
}

void ReportCount(const DirectoryData& d, const DirGetNumContainer& completion) {
    if (!completion.IsEmpty()) completion.Complete(DirGetNumResult{d.status, d.answered, d.count});
}

void ReportEntity(const DirectoryData& d, const DirEntityContainer& completion) {
    // Points at the record's entity, which in the synchronous path is freed when Submit returns.
    if (!completion.IsEmpty()) completion.Complete(DirEntityResult{d.status, d.answered, &d.entity});
}

std::unique_ptr<DirectoryData> MakeRequest(DirRequestKind kind, const std::u16string& path, const std::u16string& name,
                                           const void* netAddress, uint16_t netAddressLength) {
    // A failed allocation returns null, and Submit turns that into kDirGeneralFailure.
    std::unique_ptr<DirectoryData> d(new (std::nothrow) DirectoryData);
    if (!d) return d;
    d->kind = kind;
    d->path = path;
    d->name = name;
    // The address is copied only when both the pointer and the length are nonzero.
    if (netAddress && netAddressLength)
        d->netAddress.assign(static_cast<const char*>(netAddress), netAddressLength);
    return d;
}

// A null pointer gives an empty string instead of a conversion.
std::u16string Wide(const char* text) { return text ? TarnCommon::NarrowToWide(text) : std::u16string(); }

}  // namespace

long DirAddEntityW(Identity* identity, const sockaddr_in* servers, uint32_t serverCount, sockaddr_in* outServer,
                   const std::u16string& path, const std::u16string& name, const std::u16string& displayName,
                   const void* netAddress, uint16_t netAddressLength, int32_t lifespan, uint8_t uniqueDisplayName,
                   uint8_t flag, const TarnCommon::DataObjectSet& dataObjects, long timeout, bool async,
                   const DirResultContainer& completion, DirCancel* cancel) {
    // Each entry point fills the record only when it was made; Submit deals with a null record.
    auto d = MakeRequest(kDirAdd, path, name, netAddress, netAddressLength);
    if (d) {
        d->displayName = displayName;
        d->lifespan = lifespan;
        d->uniqueDisplayName = uniqueDisplayName;
        d->flag = flag;
        d->dataObjects = dataObjects;
    }
    return Submit(identity, servers, serverCount, outServer, std::move(d), false, timeout, async, completion, cancel,
                  ReportStatus);
}

long DirAddEntityA(Identity* identity, const sockaddr_in* servers, uint32_t serverCount, sockaddr_in* outServer,
                   const char* path, const char* name, const char* displayName, const void* netAddress,
                   uint16_t netAddressLength, int32_t lifespan, uint8_t uniqueDisplayName, uint8_t flag,
                   const TarnCommon::DataObjectSet& dataObjects, long timeout, bool async,
                   const DirResultContainer& completion, DirCancel* cancel) {
    // Converts each narrow string, then runs the same path as the UTF-16 form.
    return DirAddEntityW(identity, servers, serverCount, outServer, Wide(path), Wide(name), Wide(displayName),
                         netAddress, netAddressLength, lifespan, uniqueDisplayName, flag, dataObjects, timeout, async,
                         completion, cancel);
}

long DirRemoveEntityW(Identity* identity, const sockaddr_in* servers, uint32_t serverCount, sockaddr_in* outServer,
                      const std::u16string& path, const std::u16string& name, const void* netAddress,
                      uint16_t netAddressLength, long timeout, bool async, const DirResultContainer& completion,
                      DirCancel* cancel) {
    // A removal needs only the service key, so the record from MakeRequest goes straight to
    // Submit.
    return Submit(identity, servers, serverCount, outServer,
                  MakeRequest(kDirRemove, path, name, netAddress, netAddressLength), false, timeout, async,
                  completion, cancel, ReportStatus);
}

long DirRemoveEntityA(Identity* identity, const sockaddr_in* servers, uint32_t serverCount, sockaddr_in* outServer,
                      const char* path, const char* name, const void* netAddress, uint16_t netAddressLength,
                      long timeout, bool async, const DirResultContainer& completion, DirCancel* cancel) {
    return DirRemoveEntityW(identity, servers, serverCount, outServer, Wide(path), Wide(name), netAddress,
                            netAddressLength, timeout, async, completion, cancel);
}

long DirRenewEntityW(Identity* identity, const sockaddr_in* servers, uint32_t serverCount, sockaddr_in* outServer,
                     const std::u16string& path, const std::u16string& name, const void* netAddress,
                     uint16_t netAddressLength, int32_t lifespan, long timeout, bool async,
                     const DirResultContainer& completion, DirCancel* cancel) {
    auto d = MakeRequest(kDirRenew, path, name, netAddress, netAddressLength);
    // Renewal carries only the new lifespan beyond the key.
    if (d) d->lifespan = lifespan;
    return Submit(identity, servers, serverCount, outServer, std::move(d), false, timeout, async, completion, cancel,
                  ReportStatus);
}

long DirRenewEntityA(Identity* identity, const sockaddr_in* servers, uint32_t serverCount, sockaddr_in* outServer,
                     const char* path, const char* name, const void* netAddress, uint16_t netAddressLength,
                     int32_t lifespan, long timeout, bool async, const DirResultContainer& completion,
                     DirCancel* cancel) {
    return DirRenewEntityW(identity, servers, serverCount, outServer, Wide(path), Wide(name), netAddress,
                           netAddressLength, lifespan, timeout, async, completion, cancel);
}

long DirSetDataObjectsW(Identity* identity, const sockaddr_in* servers, uint32_t serverCount, sockaddr_in* outServer,
                        const std::u16string& path, const std::u16string& name, const void* netAddress,
                        uint16_t netAddressLength, const TarnCommon::DataObjectSet& dataObjects, uint32_t setMode,
                        long timeout, bool async, const DirResultContainer& completion, DirCancel* cancel) {
    auto d = MakeRequest(kDirSetDataObjects, path, name, netAddress, netAddressLength);
    if (d) {
        d->dataObjects = dataObjects;
        // The set mode is passed to the server unchanged.
        d->setMode = setMode;
    }
    return Submit(identity, servers, serverCount, outServer, std::move(d), false, timeout, async, completion, cancel,
                  ReportStatus);
}

long DirSetDataObjectsA(Identity* identity, const sockaddr_in* servers, uint32_t serverCount, sockaddr_in* outServer,
                        const char* path, const char* name, const void* netAddress, uint16_t netAddressLength,
                        const TarnCommon::DataObjectSet& dataObjects, uint32_t setMode, long timeout, bool async,
                        const DirResultContainer& completion, DirCancel* cancel) {
    return DirSetDataObjectsW(identity, servers, serverCount, outServer, Wide(path), Wide(name), netAddress,
                              netAddressLength, dataObjects, setMode, timeout, async, completion, cancel);
}

long DirQueryW(Identity* identity, const sockaddr_in* servers, uint32_t serverCount, sockaddr_in* outServer,
               const std::u16string& path, std::vector<DirEntity>* entities, uint32_t getFlags,
               const TarnCommon::DataObjectSet& types, const DirEntityFunction& perEntity, long timeout, bool async,
               const DirEntityListContainer& completion, DirCancel* cancel) {
    // A query names only a path: no name and no net address.
    auto d = MakeRequest(kDirGetEntity, path, u"", nullptr, 0);
    if (d) {
        d->serviceKey = false;
        d->getFlags = getFlags;
        d->types = types;
        d->perEntity = perEntity;
        // A caller's vector is appended to, not cleared first.
        if (entities) d->entities = entities;
    }
    // A zero field mask counts as a bad argument.
    return Submit(identity, servers, serverCount, outServer, std::move(d), getFlags == 0, timeout, async, completion,
                  cancel, ReportList);
}

long DirQueryA(Identity* identity, const sockaddr_in* servers, uint32_t serverCount, sockaddr_in* outServer,
               const char* path, std::vector<DirEntity>* entities, uint32_t getFlags,
               const TarnCommon::DataObjectSet& types, const DirEntityFunction& perEntity, long timeout, bool async,
               const DirEntityListContainer& completion, DirCancel* cancel) {
    return DirQueryW(identity, servers, serverCount, outServer, Wide(path), entities, getFlags, types, perEntity,
                     timeout, async, completion, cancel);
}

long DirModifyEntityW(Identity* identity, const sockaddr_in* servers, uint32_t serverCount, sockaddr_in* outServer,
                      const std::u16string& path, const std::u16string& name, const void* netAddress,
                      uint16_t netAddressLength, const std::u16string& newName, const std::u16string& newDisplayName,
                      int32_t lifespan, uint8_t uniqueDisplayName, const TarnCommon::DataObjectSet& dataObjects,
                      long timeout, bool async, const DirResultContainer& completion, DirCancel* cancel) {
    // The data objects decide which modify form is built; an empty set sends the form without
    // them.
    auto d = MakeRequest(kDirModify, path, name, netAddress, netAddressLength);
    if (d) {
        d->newName = newName;
        d->newDisplayName = newDisplayName;
        d->lifespan = lifespan;
        d->uniqueDisplayName = uniqueDisplayName;
        d->dataObjects = dataObjects;
    }
    return Submit(identity, servers, serverCount, outServer, std::move(d), false, timeout, async, completion, cancel,
                  ReportStatus);
}

long DirModifyEntityA(Identity* identity, const sockaddr_in* servers, uint32_t serverCount, sockaddr_in* outServer,
                      const char* path, const char* name, const void* netAddress, uint16_t netAddressLength,
                      const char* newName, const char* newDisplayName, int32_t lifespan, uint8_t uniqueDisplayName,
                      const TarnCommon::DataObjectSet& dataObjects, long timeout, bool async,
                      const DirResultContainer& completion, DirCancel* cancel) {
    return DirModifyEntityW(identity, servers, serverCount, outServer, Wide(path), Wide(name), netAddress,
                            netAddressLength, Wide(newName), Wide(newDisplayName), lifespan, uniqueDisplayName,
                            dataObjects, timeout, async, completion, cancel);
}

long DirNameEntityW(Identity* identity, const sockaddr_in* servers, uint32_t serverCount, sockaddr_in* outServer,
                    const std::u16string& path, const std::u16string& name, const void* netAddress,
                    uint16_t netAddressLength, const std::u16string& displayName, uint8_t uniqueDisplayName,
                    long timeout, bool async, const DirResultContainer& completion, DirCancel* cancel) {
    // Naming sends the display name and the unique flag beside the key.
    auto d = MakeRequest(kDirName, path, name, netAddress, netAddressLength);
    if (d) {
        d->displayName = displayName;
        d->uniqueDisplayName = uniqueDisplayName;
    }
    return Submit(identity, servers, serverCount, outServer, std::move(d), false, timeout, async, completion, cancel,
                  ReportStatus);
}

long DirNameEntityA(Identity* identity, const sockaddr_in* servers, uint32_t serverCount, sockaddr_in* outServer,
                    const char* path, const char* name, const void* netAddress, uint16_t netAddressLength,
                    const char* displayName, uint8_t uniqueDisplayName, long timeout, bool async,
                    const DirResultContainer& completion, DirCancel* cancel) {
    return DirNameEntityW(identity, servers, serverCount, outServer, Wide(path), Wide(name), netAddress,
                          netAddressLength, Wide(displayName), uniqueDisplayName, timeout, async, completion, cancel);
}

long DirClearDataObjectsW(Identity* identity, const sockaddr_in* servers, uint32_t serverCount, sockaddr_in* outServer,
                          const std::u16string& path, const std::u16string& name, const void* netAddress,
                          uint16_t netAddressLength, const TarnCommon::DataObjectSet& types, long timeout, bool async,
                          const DirResultContainer& completion, DirCancel* cancel) {
    auto d = MakeRequest(kDirClearDataObjects, path, name, netAddress, netAddressLength);
    // The named types say which data objects to clear.
    if (d) d->types = types;
    return Submit(identity, servers, serverCount, outServer, std::move(d), false, timeout, async, completion, cancel,
                  ReportStatus);
}

long DirClearDataObjectsA(Identity* identity, const sockaddr_in* servers, uint32_t serverCount, sockaddr_in* outServer,
                          const char* path, const char* name, const void* netAddress, uint16_t netAddressLength,
                          const TarnCommon::DataObjectSet& types, long timeout, bool async,
                          const DirResultContainer& completion, DirCancel* cancel) {
    return DirClearDataObjectsW(identity, servers, serverCount, outServer, Wide(path), Wide(name), netAddress,
                                netAddressLength, types, timeout, async, completion, cancel);
}

long DirGetContentsW(Identity* identity, const sockaddr_in* servers, uint32_t serverCount, sockaddr_in* outServer,
                     const std::u16string& path, std::vector<DirEntity>* entities, const DirEntityFunction& perEntity,
                     long timeout, bool async, const DirEntityListContainer& completion, DirCancel* cancel) {
    // Contents are listed for a path only; entities arrive across as many reply parts as the
    // server sends.
    auto d = MakeRequest(kDirGetContents, path, u"", nullptr, 0);
    if (d) {
        d->serviceKey = false;
        d->perEntity = perEntity;
        if (entities) d->entities = entities;
    }
    return Submit(identity, servers, serverCount, outServer, std::move(d), false, timeout, async, completion, cancel,
                  ReportList);
}

long DirGetContentsA(Identity* identity, const sockaddr_in* servers, uint32_t serverCount, sockaddr_in* outServer,
                     const char* path, std::vector<DirEntity>* entities, const DirEntityFunction& perEntity,
                     long timeout, bool async, const DirEntityListContainer& completion, DirCancel* cancel) {
    return DirGetContentsW(identity, servers, serverCount, outServer, Wide(path), entities, perEntity, timeout, async,
                           completion, cancel);
}

long DirGetNumEntitiesW(Identity* identity, const sockaddr_in* servers, uint32_t serverCount, sockaddr_in* outServer,
                        const std::u16string& path, uint16_t countMode, uint32_t* count, long timeout, bool async,
                        const DirGetNumContainer& completion, DirCancel* cancel) {
    // Zeroed up front, so any failure leaves zero in it.
    if (count) *count = 0;
    auto d = MakeRequest(kDirGetCount, path, u"", nullptr, 0);
    if (d) {
        d->serviceKey = false;
        d->countMode = countMode;
    }
    auto report = [count, async](const DirectoryData& done, const DirGetNumContainer& c) {
        // Written only in the synchronous path; a background request delivers the count only
        // through the completion.
        if (count && !async) *count = done.count;
        ReportCount(done, c);
    };
    return Submit(identity, servers, serverCount, outServer, std::move(d), false, timeout, async, completion, cancel,
                  report);
}

long DirGetNumEntitiesA(Identity* identity, const sockaddr_in* servers, uint32_t serverCount, sockaddr_in* outServer,
                        const char* path, uint16_t countMode, uint32_t* count, long timeout, bool async,
                        const DirGetNumContainer& completion, DirCancel* cancel) {
    return DirGetNumEntitiesW(identity, servers, serverCount, outServer, Wide(path), countMode, count, timeout, async,
                              completion, cancel);
}

long DirFindServiceW(Identity* identity, const sockaddr_in* servers, uint32_t serverCount, sockaddr_in* outServer,
                     const std::u16string& path, const std::u16string& name, const std::u16string& displayName,
                     uint32_t getFlags, const TarnCommon::DataObjectSet& types, DirEntity* found, long timeout,
                     bool async, const DirEntityContainer& completion, DirCancel* cancel) {
    // Find service takes no net address.
    auto d = MakeRequest(kDirFindService, path, name, nullptr, 0);
    if (d) {
        d->displayName = displayName;
        d->getFlags = getFlags;
        d->types = types;
    }
    auto report = [found, async](const DirectoryData& done, const DirEntityContainer& c) {
        // Written only in the synchronous path and only on success, so a failure leaves the
        // caller's entity as it was.
        if (found && !async && done.status == kDirOk) *found = done.entity;
        ReportEntity(done, c);
    };
    // A zero field mask counts as a bad argument here too.
    return Submit(identity, servers, serverCount, outServer, std::move(d), getFlags == 0, timeout, async, completion,
                  cancel, report);
}

long DirFindServiceA(Identity* identity, const sockaddr_in* servers, uint32_t serverCount, sockaddr_in* outServer,
                     const char* path, const char* name, const char* displayName, uint32_t getFlags,
                     const TarnCommon::DataObjectSet& types, DirEntity* found, long timeout, bool async,
                     const DirEntityContainer& completion, DirCancel* cancel) {
    return DirFindServiceW(identity, servers, serverCount, outServer, Wide(path), Wide(name), Wide(displayName),
                           getFlags, types, found, timeout, async, completion, cancel);
}

// Blocks until every background request started through Submit has finished.
void DirWaitForRequests() { AsyncRequests().WaitAll(); }

}  // namespace TarnAPI
