// The directory server's handling of request bodies: what it refuses and how it answers.
#include <gtest/gtest.h>
#include <malloc.h>

#include <functional>
#include <string>

#include "Tarn/msg/Dir/SMsgDirG2Query.h"
#include "Tarn/msg/Dir/SMsgDirG2Update.h"
#include "tools/tarn-server/DirectoryStore.h"

namespace {

using namespace TarnMsg;
using tarnserver::Body;
using tarnserver::DirectoryStore;

// Packs the message and copies the GetDataLen() bytes starting where Pack returns. The store then
// reads the request as it would come off a connection, and the Body owns its own copy of those
// bytes.
Body Bytes(BaseMessage& message) {
    const uint8_t* at = message.Pack();
    return Body(at, at + message.GetDataLen());
}

// Records a failure unless exactly one reply came, then reads the first reply as a status reply. A
// status of 0 is what these tests take as success; the tarnserver constants are the refusals.
int16_t StatusOf(const std::vector<Body>& replies) {
    EXPECT_EQ(replies.size(), 1u);
    SmallMessage received(static_cast<uint32_t>(replies[0].size()), replies[0].data());
    return SMsgDirG2StatusReply(received).GetStatus();
}

// The game name and the six-byte net address are fixed, so every AddBody into one path names the
// same key, and a second one replaces the first instead of adding. A lifespan of 0 is sent as it
// is: the store gives it its largest lifespan, as the limits test shows.
Body AddBody(const std::u16string& path, const std::u16string& display, uint32_t lifespan = 120) {
    SMsgDirG2AddService add;
    add.SetPath(path);
    add.SetName(u"Kestrun");
    add.SetNetAddress(std::string("\x30\x39\x7f\x00\x00\x01", 6));
    add.SetDisplayName(display);
    add.SetLifespan(lifespan);
    return Bytes(add);
}

// Keys the same entry that AddBody publishes in Dir_1 and carries one object. Mode 0 replaces the
// entry's objects and other modes merge them by type, which is what the mode test checks.
Body SetBody(uint32_t mode, const char* type, const char* data) {
    SMsgDirG2SetDataObjects set(true);
    set.SetPath(u"/Gravelon/Dir_1");
    set.SetName(u"Kestrun");
    set.SetNetAddress(std::string("\x30\x39\x7f\x00\x00\x01", 6));
    set.SetSetMode(mode);
    TarnCommon::DataObjectSet objects;
    objects.insert(TarnCommon::DataObject(type, data));
    set.SetDataObjects(objects);
    return Bytes(set);
}

// Gathers the entities of every part in the order the parts come. Each part overwrites status, so
// the caller sees the last part's status, or the value it set before when no part comes.
std::vector<DirEntity> List(DirectoryStore& store, const std::u16string& path, int16_t* status) {
    SMsgDirG2GetEntity get(false, true);
    get.SetPath(path);
    get.SetFieldMask(0x07030F72);
    const Body body = Bytes(get);
    std::vector<DirEntity> all;
    for (const Body& reply : store.Handle(body.data(), body.size())) {
        // A part is read as a multi-entity reply whatever its status, so a refusal such as
        // kNoDirectory comes back through status with no entities.
        SMsgDirG2MultiEntityReply multi(SmallMessage(static_cast<uint32_t>(reply.size()), reply.data()));
        *status = multi.GetStatus();
        all.insert(all.end(), multi.GetEntities().begin(), multi.GetEntities().end());
    }
    return all;
}

// The clock is fixed at 0 because nothing here depends on time. Each malformed body must get
// exactly one reply, a kBadRequest status, rather than being dropped.
TEST(DirectoryStore, RefusesWhatItCannotRead) {
    DirectoryStore store([] { return int64_t{0}; });
    const std::vector<Body> bodies = {
        {},                          // nothing
        {5, 2, 0},                   // a header cut short
        {5, 3, 0, 202, 0},           // another service
        {3, 2, 202},                 // another header class
        {5, 2, 0, 203, 0, 0xFF},     // an add whose body ends inside its fields
        {5, 2, 0, 0x39, 0x30},       // an unknown request type
    };
    for (const Body& body : bodies) EXPECT_EQ(StatusOf(store.Handle(body.data(), body.size())), tarnserver::kBadRequest);
}

TEST(DirectoryStore, AddsIntoKnownDirectoriesOnlyAndRefusesLongTexts) {
    DirectoryStore store([] { return int64_t{0}; });
    Body body = AddBody(u"/Gravelon/Dir_9", u"race");
    // Publishing does not create a directory: Dir_9 is not one the store knows.
    EXPECT_EQ(StatusOf(store.Handle(body.data(), body.size())), tarnserver::kNoDirectory);
    // 300 characters is over the store's text limit, so the whole add is refused as malformed
    // rather than cut short.
    body = AddBody(u"/Gravelon/Dir_1", std::u16string(300, u'x'));
    EXPECT_EQ(StatusOf(store.Handle(body.data(), body.size())), tarnserver::kBadRequest);
    body = AddBody(u"/Gravelon/Dir_1", u"race", 0);
    EXPECT_EQ(StatusOf(store.Handle(body.data(), body.size())), 0);
    // Starts at 1 so that the check proves List wrote the 0.
    int16_t status = 1;
    EXPECT_EQ(List(store, u"/Gravelon/Dir_1", &status).size(), 1u);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(List(store, u"/Nowhere", &status).empty());
    EXPECT_EQ(status, tarnserver::kNoDirectory);
}

TEST(DirectoryStore, SetModeZeroReplacesAndOtherModesMerge) {
    DirectoryStore store([] { return int64_t{0}; });
    Body body = AddBody(u"/Gravelon/Dir_1", u"race");
    ASSERT_EQ(StatusOf(store.Handle(body.data(), body.size())), 0);
    // The three sets replace MaxPlayers, merge NbPlayers with 2, then merge NbPlayers with 3. The
    // second merge replaces the first one's value under the same type, so two objects remain.
    for (const Body& set : {SetBody(0, "MaxPlayers", "\x08"), SetBody(1, "NbPlayers", "\x02"),
                            SetBody(1, "NbPlayers", "\x03")})
        ASSERT_EQ(StatusOf(store.Handle(set.data(), set.size())), 0);
    int16_t status = 1;
    auto list = List(store, u"/Gravelon/Dir_1", &status);
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(list[0].dataObjects.size(), 2u);
    // In the set's order NbPlayers comes after MaxPlayers, so the last object carries the latest
    // merged data.
    EXPECT_EQ(list[0].dataObjects.rbegin()->GetData(), "\x03");
    // A mode-0 set drops the NbPlayers object that the merges left, so only MaxPlayers remains.
    body = SetBody(0, "MaxPlayers", "\x04");
    ASSERT_EQ(StatusOf(store.Handle(body.data(), body.size())), 0);
    EXPECT_EQ(List(store, u"/Gravelon/Dir_1", &status)[0].dataObjects.size(), 1u);
}

TEST(DirectoryStore, LargeDirectoriesAnswerInPartsBelowTheMessageLimit) {
    DirectoryStore store([] { return int64_t{0}; });
    // All these adds come without a publisher of their own, so the per-source limit is raised to
    // let 1000 entries in.
    store.SetLimits({.entriesPerSource = 1000});
    for (int i = 0; i < 1000; ++i) {
        SMsgDirG2AddService add;
        add.SetPath(u"/Gravelon/Dir_2");
        add.SetName(u"Kestrun");
        // The address is 200 copies of the byte i, then i's digits. Values such as i and i+256
        // share the leading bytes but not the digits, so all 1000 keys differ. With 250 display
        // characters each entry takes hundreds of bytes, and the listing cannot fit one reply.
        add.SetNetAddress(std::string(200, static_cast<char>(i)) + std::to_string(i));
        add.SetDisplayName(std::u16string(250, u'n'));
        const Body body = Bytes(add);
        ASSERT_EQ(StatusOf(store.Handle(body.data(), body.size())), 0);
    }
    SMsgDirG2GetEntity get(false, false);
    get.SetPath(u"/Gravelon/Dir_2");
    get.SetFieldMask(0x07030F72);
    const Body body = Bytes(get);
    const auto replies = store.Handle(body.data(), body.size());
    EXPECT_GT(replies.size(), 1u);
    size_t total = 0;
    for (size_t i = 0; i < replies.size(); ++i) {
        // Each part is checked against kMaxReplyBytes with 64 bytes of slack. Sequences count up
        // from 0, the last flag is set on the final part alone, and the entities of all parts add
        // up to the 1000 published.
        EXPECT_LE(replies[i].size(), tarnserver::kMaxReplyBytes + 64);
        SMsgDirG2MultiEntityReply multi(SmallMessage(static_cast<uint32_t>(replies[i].size()), replies[i].data()));
        EXPECT_EQ(multi.GetSequence(), i);
        EXPECT_EQ(multi.IsLastReply(), i + 1 == replies.size());
        total += multi.GetEntities().size();
    }
    EXPECT_EQ(total, 1000u);
}

TEST(DirectoryStore, RepeatedQueriesShareTheKeptRepliesUntilTheDirectoryChanges) {
    DirectoryStore store([] { return int64_t{0}; });
    auto add = [&](const std::string& address) {
        SMsgDirG2AddService message;
        message.SetPath(u"/Gravelon/Dir_3");
        message.SetName(u"Kestrun");
        message.SetNetAddress(address);
        const Body body = Bytes(message);
        return StatusOf(store.Handle(body.data(), body.size()));
    };
    ASSERT_EQ(add("one"), 0);
    SMsgDirG2GetEntity get(false, false);
    get.SetPath(u"/Gravelon/Dir_3");
    get.SetFieldMask(0x07030F72);
    const Body query = Bytes(get);
    const std::vector<Body> made = store.Handle(query.data(), query.size());  // made, then kept
    // Answer on an equal query returns the kept replies through Made(). The two calls share one
    // object, checked by comparing pointers, and it equals what Handle returned.
    const DirectoryStore::Replies first = store.Answer(query.data(), query.size()).Made();
    const DirectoryStore::Replies again = store.Answer(query.data(), query.size()).Made();
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), again.get());
    EXPECT_EQ(*first, made);
    // A change makes a fresh answer; the one handed out before stays as it was.
    ASSERT_EQ(add("two"), 0);
    // Once Dir_3 changes, Made() is empty: no kept answer is served for that query.
    EXPECT_FALSE(store.Answer(query.data(), query.size()).Made());
    // The replies handed out earlier are still held through first and keep their old content of
    // one entity.
    EXPECT_EQ(*first, made);
    // Handle makes the fresh answer with both entries and, as before, keeps it; keptAgain below is
    // that kept answer.
    const std::vector<Body> changed = store.Handle(query.data(), query.size());
    SMsgDirG2MultiEntityReply multi(SmallMessage(static_cast<uint32_t>(changed[0].size()), changed[0].data()));
    EXPECT_EQ(multi.GetEntities().size(), 2u);
    // A change in another directory leaves this one's replies kept.
    const std::vector<Body> keptAgain = store.Handle(query.data(), query.size());
    // An add into Dir_4 leaves Dir_3's kept answer in place, so Answer still returns it.
    const Body elsewhere = AddBody(u"/Gravelon/Dir_4", u"race");
    ASSERT_EQ(StatusOf(store.Handle(elsewhere.data(), elsewhere.size())), 0);
    const DirectoryStore::Replies afterElsewhere = store.Answer(query.data(), query.size()).Made();
    ASSERT_TRUE(afterElsewhere);
    EXPECT_EQ(*afterElsewhere, keptAgain);
}

// Uses the same path, name and address as AddBody into Dir_1, so it renews that entry.
Body RenewBody(uint32_t lifespan) {
    SMsgDirG2RenewEntity renew(true);
    renew.SetPath(u"/Gravelon/Dir_1");
    renew.SetName(u"Kestrun");
    renew.SetNetAddress(std::string("\x30\x39\x7f\x00\x00\x01", 6));
    renew.SetLifespan(lifespan);
    return Bytes(renew);
}

// Uses the same key again, so it removes the entry AddBody published in Dir_1.
Body RemoveBody() {
    SMsgDirG2RemoveEntity remove(true);
    remove.SetPath(u"/Gravelon/Dir_1");
    remove.SetName(u"Kestrun");
    remove.SetNetAddress(std::string("\x30\x39\x7f\x00\x00\x01", 6));
    return Bytes(remove);
}

// The other requests that change an entry: a new display name by modify and by name, and a clear of
// its data objects.
std::vector<Body> OtherChanges() {
    const std::string address("\x30\x39\x7f\x00\x00\x01", 6);
    SMsgDirG2ModifyService modify;
    SMsgDirG2NameEntity name(true);
    SMsgDirG2ClearDataObjects clear(true);
    // The three messages share a base class that holds the key, so the key is set once through it.
    // Modify and name then get the display name "stolen", which would show in the listing if a
    // wrong publisher's change went through.
    for (SMsgDirG2KeyedBase* key : std::initializer_list<SMsgDirG2KeyedBase*>{&modify, &name, &clear}) {
        key->SetPath(u"/Gravelon/Dir_1");
        key->SetName(u"Kestrun");
        key->SetNetAddress(address);
    }
    modify.SetDisplayName(u"stolen");
    name.SetDisplayName(u"stolen");
    return {Bytes(modify), Bytes(name), Bytes(clear)};
}

// Anyone sees an entry's key in a listing; only the one who published it may touch it. Here nobody
// speaks from the address the key names (127.0.0.1), so no one takes precedence.
TEST(DirectoryStore, OnlyThePublisherReplacesRenewsChangesOrRemovesAnEntry) {
    DirectoryStore store([] { return int64_t{0}; });
    // A Publisher pairs a source address with a user number, 0 meaning no session here. Each
    // case's other publisher differs from the original in one respect, and every one of them must
    // be refused.
    const tarnserver::Publisher owner{0x0A000005u, 0}, signedOwner{0x0A000006u, 1001};
    const struct {
        const char* what;
        tarnserver::Publisher publisher, other;
    } cases[] = {
        {"another address", owner, {0x0A000009u, 0}},
        {"another address, same user", signedOwner, {0x0A000007u, 1001}},
        {"same address, another user", signedOwner, {0x0A000006u, 1002}},
        {"same address, no session", signedOwner, {0x0A000006u, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the store so that each case starts from no entries.
        store.Forget();
        const Body add = AddBody(u"/Gravelon/Dir_1", u"race");
        ASSERT_EQ(StatusOf(store.Handle(add.data(), add.size(), 0, c.publisher)), 0);
        const Body hijack = AddBody(u"/Gravelon/Dir_1", u"stolen");
        std::vector<Body> changes = OtherChanges();
        // Seven requests in all: the three from OtherChanges, a re-add of the key under another
        // display name, a renew, a mode-0 set and a remove.
        for (const Body& body : {hijack, RenewBody(120), SetBody(0, "MaxPlayers", "\x01"), RemoveBody()})
            changes.push_back(body);
        for (const Body& body : changes)
            EXPECT_EQ(StatusOf(store.Handle(body.data(), body.size(), 0, c.other)), tarnserver::kNotOwner);
        int16_t status = 1;
        // After all seven were refused, the entry is as published: display name race and no
        // objects, since the set never took effect.
        const auto list = List(store, u"/Gravelon/Dir_1", &status);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].displayName, u"race");
        EXPECT_TRUE(list[0].dataObjects.empty());
        // The publisher sends the same seven in order and each succeeds. The remove comes last, so
        // Dir_1 ends with no live entry.
        for (const Body& body : changes) EXPECT_EQ(StatusOf(store.Handle(body.data(), body.size(), 0, c.publisher)), 0);
        EXPECT_EQ(store.CountLive(u"/Gravelon/Dir_1"), 0u);
    }
}

TEST(DirectoryStore, RequestsOverALimitGetTheLimitStatus) {
    int64_t now = 0;
    // The clock reads now by reference, so the test moves time by assigning to it.
    DirectoryStore store([&] { return now; });
    // One object of 40 bytes (type and data) fits, and costs its bookkeeping besides.
    const size_t oneObject = tarnserver::kObjectOverhead + 40;
    store.SetLimits(
        {.entriesPerSource = 3, .entriesPerDirectory = 5, .objectBytes = oneObject, .largestLifespan = 100});
    // Publishes game<index> from source with no session. An objectBytes of 0 sends no object;
    // otherwise one object of type X with objectBytes-1 data bytes, so type and data come to
    // objectBytes bytes together.
    auto add = [&](uint32_t source, int index, uint32_t lifespan = 60, size_t objectBytes = 0) {
        SMsgDirG2AddService message(true);
        message.SetPath(u"/Gravelon/Dir_1");
        message.SetName(u"Kestrun");
        message.SetNetAddress("game" + std::to_string(index));
        message.SetLifespan(lifespan);
        TarnCommon::DataObjectSet objects;
        if (objectBytes) objects.insert(TarnCommon::DataObject("X", std::string(objectBytes - 1, 'x')));
        message.SetDataObjects(objects);
        const Body body = Bytes(message);
        return StatusOf(store.Handle(body.data(), body.size(), 0, {source, 0}));
    };
    // Source 1 fills its 3 entries, and its fourth is refused, while re-adding game0 replaces its
    // own entry. Source 2 then brings the directory to 5.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(add(1, i), 0);
    EXPECT_EQ(add(1, 3), tarnserver::kOverLimit);  // the fourth from one source
    EXPECT_EQ(add(1, 0), 0);                        // replacing one's own entry adds none
    for (int i = 10; i < 12; ++i) ASSERT_EQ(add(2, i), 0);
    EXPECT_EQ(add(3, 20), tarnserver::kOverLimit);  // the sixth of the directory
    // game0 exists and belongs to source 1, so source 2's add is a takeover. It is refused with
    // kNotOwner rather than kOverLimit.
    EXPECT_EQ(add(2, 0), tarnserver::kNotOwner);
    store.Forget();
    // 40 bytes of type and data plus the overhead equal objectBytes exactly and fit; 41 is one
    // byte over. A lifespan of 101 passes largestLifespan, which is 100.
    EXPECT_EQ(add(4, 30, 60, 40), 0);
    EXPECT_EQ(add(4, 31, 60, 41), tarnserver::kOverLimit);
    EXPECT_EQ(add(4, 32, 101), tarnserver::kOverLimit);
    EXPECT_EQ(add(4, 33, 0), 0);  // the largest lifespan, not for ever
    // Two entries are live now: game30 (lifespan 60) and game33 (lifespan 100, from the 0). An
    // entry added at 0 with lifespan L is live while now < L, so at 99 only game33 is live and at
    // 100 neither is.
    EXPECT_EQ(store.CountLive(u"/Gravelon/Dir_1"), 2u);
    now = 99;
    EXPECT_EQ(store.CountLive(u"/Gravelon/Dir_1"), 1u);
    now = 100;
    EXPECT_EQ(store.CountLive(u"/Gravelon/Dir_1"), 0u);
    // Expired entries count against no limit.
    store.SetLimits({.entriesPerSource = 1});
    EXPECT_EQ(add(4, 34), 0);
}

TEST(DirectoryStore, AnExpiredEntryNoLongerBlocksItsDisplayName) {
    int64_t now = 0;
    DirectoryStore store([&] { return now; });
    auto addUnique = [&](const std::string& address, uint32_t source) {
        SMsgDirG2AddService message;
        message.SetPath(u"/Gravelon/Dir_1");
        message.SetName(u"Kestrun");
        message.SetNetAddress(address);
        message.SetDisplayName(u"Sunday race");
        // Flags 1 asks for a unique display name, as the next test's comment describes.
        message.SetEntityFlags(1);
        message.SetLifespan(30);
        const Body body = Bytes(message);
        return StatusOf(store.Handle(body.data(), body.size(), 0, {source, 0}));
    };
    ASSERT_EQ(addUnique("first", 1), 0);
    // The first entry, added at 0 with lifespan 30, is live at 29, so the same source cannot show
    // its name again. At 30 it has expired and no longer counts.
    now = 29;
    EXPECT_EQ(addUnique("second", 1), tarnserver::kNameTaken);
    now = 30;
    EXPECT_EQ(addUnique("second", 1), 0);
    int16_t status = 1;
    const auto list = List(store, u"/Gravelon/Dir_1", &status);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].netAddress, "second");
}

// A display name asked to be unique is unique among the entries of one publisher (its address, and
// the user of its session): entries of others showing the name, whichever way they were published,
// never stop a host from publishing under it, nor from renaming to it (by modify or by name).
TEST(DirectoryStore, OnlyThePublishersOwnEntriesHoldADisplayNameAgainstIt) {
    DirectoryStore store([] { return int64_t{0}; });
    // The host has no session. Its address is the one that the second holder shares with user 42.
    const tarnserver::Publisher host{0x7F000001u, 0};
    auto send = [&](BaseMessage& message, const tarnserver::Publisher& from) {
        const Body body = Bytes(message);
        return StatusOf(store.Handle(body.data(), body.size(), 0, from));
    };
    auto add = [&](const std::string& address, uint32_t flags, const tarnserver::Publisher& from,
                   const std::u16string& display) {
        SMsgDirG2AddService message;
        message.SetPath(u"/Gravelon/Dir_3");
        message.SetName(u"Kestrun");
        message.SetNetAddress(address);
        message.SetDisplayName(display);
        message.SetEntityFlags(flags);
        return send(message, from);
    };
    // The host's entry comes to show the name, one way or another.
    auto byAdd = [&] { return add("game", 1, host, u"SiegeRace"); };
    auto byModify = [&] {
        SMsgDirG2ModifyService modify;
        modify.SetPath(u"/Gravelon/Dir_3");
        modify.SetName(u"Kestrun");
        modify.SetNetAddress("game");
        modify.SetDisplayName(u"SiegeRace");
        modify.SetEntityFlags(1);
        return send(modify, host);
    };
    auto byName = [&] {
        SMsgDirG2NameEntity name(true);
        name.SetPath(u"/Gravelon/Dir_3");
        name.SetName(u"Kestrun");
        name.SetNetAddress("game");
        name.SetDisplayName(u"SiegeRace");
        name.SetNameFlag(true);
        return send(name, host);
    };
    struct Holder {
        const char* what;
        tarnserver::Publisher from;
        bool blocks;
    };
    for (const Holder& holder : {Holder{"another address", {0x7F000007u, 0}, false},
                                 Holder{"another user of the same address", {0x7F000001u, 42}, false},
                                 Holder{"the host itself", host, true}}) {
        // Each holder is tried with each of the three ways, nine cases in all, and the store is
        // cleared before each.
        for (const auto& [way, comeToShow] : {std::pair<const char*, std::function<int16_t()>>{"add", byAdd},
                                              {"modify", byModify},
                                              {"name", byName}}) {
            SCOPED_TRACE(std::string(holder.what) + ", by " + way);
            store.Forget();
            // The holder publishes two entries showing the name, one with the unique flag and one
            // without. Both go in even when the holder is the host, whose unflagged entry then
            // shares the name with its flagged one.
            ASSERT_EQ(add("held-1", 1, holder.from, u"SiegeRace"), 0);
            ASSERT_EQ(add("held-0", 0, holder.from, u"SiegeRace"), 0);
            if (std::string(way) != "add") {
                ASSERT_EQ(add("game", 1, host, u"Sunday"), 0);
            }
            // Only the host's own entries hold the name against it. From another address, or from
            // another user at its address, the change goes through.
            EXPECT_EQ(comeToShow(), holder.blocks ? tarnserver::kNameTaken : 0);
            int16_t status = 1;
            size_t shown = 0;
            for (const DirEntity& entity : List(store, u"/Gravelon/Dir_3", &status))
                shown += entity.displayName == u"SiegeRace";
            // When blocked, only the holder's two entries show the name; otherwise the host's
            // entry makes three.
            EXPECT_EQ(shown, holder.blocks ? 2u : 3u);
        }
    }
}

// A part's sequence number has seven bits: a larger listing stops at part 127 rather than number two
// parts alike.
TEST(DirectoryStore, AListingNeverTakesMorePartsThanTheClientReads) {
    DirectoryStore store([] { return int64_t{0}; });
    store.SetLimits({.entriesPerSource = 400});
    // With one entity per part, 300 entries would need 300 parts, far more than the client reads.
    store.SetMaxEntriesPerReply(1);
    for (int i = 0; i < 300; ++i) {
        SMsgDirG2AddService add;
        add.SetPath(u"/Gravelon/Dir_4");
        add.SetName(u"Kestrun");
        add.SetNetAddress("game" + std::to_string(i));
        const Body body = Bytes(add);
        ASSERT_EQ(StatusOf(store.Handle(body.data(), body.size())), 0);
    }
    SMsgDirG2GetEntity get(false, false);
    get.SetPath(u"/Gravelon/Dir_4");
    get.SetFieldMask(0x07030F72);
    const Body body = Bytes(get);
    const auto replies = store.Handle(body.data(), body.size());
    // Exactly kMaxReplyParts parts come back, numbered from 0. The last of them carries the last
    // flag even though entries remain unlisted.
    ASSERT_EQ(replies.size(), tarnserver::kMaxReplyParts);
    for (size_t i = 0; i < replies.size(); ++i) {
        SMsgDirG2MultiEntityReply multi(SmallMessage(static_cast<uint32_t>(replies[i].size()), replies[i].data()));
        EXPECT_EQ(multi.GetSequence(), i);
        EXPECT_EQ(multi.IsLastReply(), i + 1 == replies.size());
    }
}

// A long listing is made part by part as it is sent, taking a few dozen entries from the directory at
// a time: the directory stays open to changes meanwhile, and every entry shows at most once.
TEST(DirectoryStore, AListingSentPartByPartLetsTheDirectoryChangeMeanwhile) {
    DirectoryStore store([] { return int64_t{0}; });
    store.SetLimits({.entriesPerSource = 100});
    store.SetMaxEntriesPerReply(1);
    auto add = [&](const std::string& address) {
        SMsgDirG2AddService message;
        message.SetPath(u"/Gravelon/Dir_6");
        message.SetName(u"Kestrun");
        message.SetNetAddress(address);
        const Body body = Bytes(message);
        return StatusOf(store.Handle(body.data(), body.size()));
    };
    // Three digits keep the text order of n100 to n169 equal to their number order. "a", added
    // later, sorts before all of them, and n170 sorts after.
    auto numbered = [](int i) { return "n" + std::to_string(100 + i); };
    for (int i = 0; i < 70; ++i) ASSERT_EQ(add(numbered(i)), 0);
    SMsgDirG2GetEntity get(false, false);
    get.SetPath(u"/Gravelon/Dir_6");
    get.SetFieldMask(0x07030F72);
    const Body query = Bytes(get);
    // The stream makes each part when Next is called, so the store handles other requests between
    // the calls.
    DirectoryStore::ReplyStream stream = store.Answer(query.data(), query.size());
    std::vector<std::string> listed;
    std::vector<bool> lastFlags;
    Body reply;
    bool more = true;
    auto take = [&] {
        // With one entity per part, each part's sequence equals the number of entries listed
        // before it.
        ASSERT_TRUE(stream.Next(reply, more));
        SMsgDirG2MultiEntityReply part(SmallMessage(static_cast<uint32_t>(reply.size()), reply.data()));
        EXPECT_EQ(part.GetSequence(), listed.size());
        for (const DirEntity& entity : part.GetEntities()) listed.push_back(entity.netAddress.str());
        lastFlags.push_back(part.IsLastReply());
    };
    // The first part lists n100.
    take();
    // Between parts: an entry after the listing's place comes, one before it comes too late, and one
    // the listing has not taken yet goes.
    EXPECT_EQ(add(numbered(70)), 0);
    EXPECT_EQ(add("a"), 0);
    SMsgDirG2RemoveEntity remove(true);
    remove.SetPath(u"/Gravelon/Dir_6");
    remove.SetName(u"Kestrun");
    remove.SetNetAddress(numbered(69));
    const Body removal = Bytes(remove);
    EXPECT_EQ(StatusOf(store.Handle(removal.data(), removal.size())), 0);
    while (more) take();
    std::vector<std::string> expected;
    for (int i = 0; i < 69; ++i) expected.push_back(numbered(i));
    expected.push_back(numbered(70));
    EXPECT_EQ(listed, expected);
    // That makes 70 parts, and only the last carries the last flag.
    std::vector<bool> onlyTheLast(expected.size(), false);
    onlyTheLast.back() = true;
    EXPECT_EQ(lastFlags, onlyTheLast);
    // Next returns false once the last part has gone.
    EXPECT_FALSE(stream.Next(reply, more));
    // A listing the directory changed under is not kept for the next equal query.
    EXPECT_FALSE(store.Answer(query.data(), query.size()).Made());
}

// A count that names one directory thousands of times costs one count; past the names a request may
// list, it is refused rather than worked through.
TEST(DirectoryStore, ACountAnswersEachNameOnceAndRefusesTooManyNames) {
    DirectoryStore store([] { return int64_t{0}; });
    const Body add = AddBody(u"/Gravelon/Dir_1", u"race");
    ASSERT_EQ(StatusOf(store.Handle(add.data(), add.size())), 0);
    using Names = std::vector<std::pair<std::u16string, uint16_t>>;
    using Results = std::vector<std::pair<int16_t, uint16_t>>;
    // Names Dir_A, Dir_B and so on ('@' plus i), each with mode 1. None of them exists, so each
    // answers kNoDirectory with a count of 0.
    auto directories = [](int count) {
        Names names;
        for (int i = 1; i <= count; ++i) names.emplace_back(u"/Gravelon/Dir_" + std::u16string(1, char16_t(u'@' + i)), 1);
        return names;
    };
    Results sixteen(16, {tarnserver::kNoDirectory, 0});
    const struct {
        const char* what;
        Names names;
        Results results;
    } cases[] = {
        {"one directory named 3,854 times", Names(3854, {u"/Gravelon/Dir_1", 1}), {{0, 1}}},
        {"modes other than 1 and 2 are one mode",
         {{u"/Gravelon/Dir_1", 0}, {u"/Gravelon/Dir_1", 7}, {u"/Gravelon/Dir_1", 2}, {u"/Gravelon/Dir_1", 65535},
          {u"/Gravelon", 2}, {u"/Gravelon/Dir_1", 1}},
         {{0, 1}, {0, 0}, {0, 8}, {0, 1}}},
        {"as many names as allowed", directories(16), sixteen},
        {"one name more", directories(17), {{tarnserver::kOverLimit, 0}}},
    };
    // Results pair a status with a count. In the modes case, six names turn into four results:
    // modes 0, 7 and 65535 on Dir_1 count as one, beside Dir_1's modes 2 and 1 and /Gravelon's
    // mode 2. 16 names, the default limit, are answered; 17 names get a single kOverLimit result.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SMsgDirG2GetNumEntities count;
        count.SetRequests(c.names);
        const Body body = Bytes(count);
        const auto replies = store.Handle(body.data(), body.size());
        ASSERT_EQ(replies.size(), 1u);
        SMsgDirG2GetNumEntitiesReply reply(SmallMessage(static_cast<uint32_t>(replies[0].size()), replies[0].data()));
        EXPECT_EQ(reply.GetResults(), c.results);
    }
}

// The data types a query asks for, or a request clears, are names too: as many as a count may name.
// The thousands of two-byte types that fit a 16 kB request are refused as one more is.
TEST(DirectoryStore, AQueryAskingForTooManyTypesIsRefused) {
    DirectoryStore store([] { return int64_t{0}; });
    const Body add = AddBody(u"/Gravelon/Dir_1", u"race");
    ASSERT_EQ(StatusOf(store.Handle(add.data(), add.size())), 0);
    // Each type count is tried on three queries (a listing, one entity and a find) and on a clear.
    // 16 is within the default limit; 17 and 5447 are over it.
    for (int types : {16, 17, 5447}) {
        SCOPED_TRACE(types);
        const int16_t expected = types > 16 ? tarnserver::kOverLimit : 0;
        TarnCommon::DataObjectSet requested;
        // T0, T1 and so on give distinct types with empty data.
        for (int i = 0; i < types; ++i) requested.insert(TarnCommon::DataObject("T" + std::to_string(i), ""));
        SMsgDirG2GetEntity list(false, true);
        list.SetPath(u"/Gravelon/Dir_1");
        SMsgDirG2GetEntity one(true, true);
        one.SetPath(u"/Gravelon/Dir_1");
        one.SetName(u"Kestrun");
        one.SetNetAddress(std::string("\x30\x39\x7f\x00\x00\x01", 6));
        SMsgDirG2FindService find(true);
        find.SetPath(u"/Gravelon/Dir_1");
        for (SMsgDirG2QueryGetBase* query : std::initializer_list<SMsgDirG2QueryGetBase*>{&list, &one, &find}) {
            query->SetFieldMask(0x07030F72);
            query->SetRequestedTypes(requested);
        }
        const Body listBody = Bytes(list), oneBody = Bytes(one), findBody = Bytes(find);
        const auto listed = store.Handle(listBody.data(), listBody.size());
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(SMsgDirG2MultiEntityReply(SmallMessage(static_cast<uint32_t>(listed[0].size()), listed[0].data()))
                      .GetStatus(),
                  expected);
        for (const Body& body : {oneBody, findBody}) {
            const auto replies = store.Handle(body.data(), body.size());
            ASSERT_EQ(replies.size(), 1u);
            EXPECT_EQ(SMsgDirG2SingleEntityReply(SmallMessage(static_cast<uint32_t>(replies[0].size()), replies[0].data()))
                          .GetStatus(),
                      expected);
        }
        SMsgDirG2ClearDataObjects clear(true);
        clear.SetPath(u"/Gravelon/Dir_1");
        clear.SetName(u"Kestrun");
        // The clear names an address that no entry has. Within the limit it gets kNotFound and
        // over it kOverLimit, so the type count is checked before the entry is looked up.
        clear.SetNetAddress("unknown");
        clear.SetTypes(requested);
        const Body clearBody = Bytes(clear);
        EXPECT_EQ(StatusOf(store.Handle(clearBody.data(), clearBody.size())),
                  types > 16 ? tarnserver::kOverLimit : tarnserver::kNotFound);
    }
}

Body AddWithObjects(const TarnCommon::DataObjectSet& objects, const std::string& netAddress = "game") {
    SMsgDirG2AddService add(true);
    add.SetPath(u"/Gravelon/Dir_1");
    add.SetName(u"Kestrun");
    add.SetNetAddress(netAddress);
    add.SetDataObjects(objects);
    return Bytes(add);
}

// Each data object costs its bookkeeping besides its bytes: many small objects cannot pass for a few
// bytes.
TEST(DirectoryStore, AnEntrysObjectsCountWhatTheyCostInMemory) {
    DirectoryStore store([] { return int64_t{0}; });
    auto objectsOf = [](size_t count, size_t typeBytes, size_t dataBytes) {
        TarnCommon::DataObjectSet objects;
        // Runs until the set holds count objects. Types repeat only after 256 to the power
        // typeBytes indices, so every count used here is reached.
        for (size_t i = 0; objects.size() < count; ++i) {
            // Distinct types of the given length: the index in base 256.
            std::string type(typeBytes, '\0');
            for (size_t at = 0, n = i; at < typeBytes; ++at, n /= 256) type[at] = static_cast<char>(n % 256);
            objects.insert(TarnCommon::DataObject(type, std::string(dataBytes, 'd')));
        }
        return objects;
    };
    // An object costs kEach plus its type and data bytes. With the 2048 and 160 of the usage text,
    // 2048/161 gives 12 one-byte objects costing 1932 bytes; a 13th makes 2093, which is over. One
    // object with a one-byte type and kLimit-kEach-1 data bytes costs exactly kLimit and fits, so
    // the limit includes its bound.
    constexpr size_t kLimit = tarnserver::kMaxObjectBytes, kEach = tarnserver::kObjectOverhead;
    const struct {
        const char* what;
        TarnCommon::DataObjectSet objects;
        int16_t status;
    } cases[] = {
        {"a game's two objects", objectsOf(2, 10, 1), 0},
        {"1,024 two-byte types and no data", objectsOf(1024, 2, 0), tarnserver::kOverLimit},
        {"as many one-byte types as fit", objectsOf(kLimit / (kEach + 1), 1, 0), 0},
        {"one more", objectsOf(kLimit / (kEach + 1) + 1, 1, 0), tarnserver::kOverLimit},
        {"one object of the whole limit", objectsOf(1, 1, kLimit - kEach - 1), 0},
        {"one byte more", objectsOf(1, 1, kLimit - kEach), tarnserver::kOverLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store.Forget();
        // AddWithObjects keys each case on the same game entry in Dir_1, and the Forget before
        // each keeps the cases apart.
        const Body add = AddWithObjects(c.objects);
        EXPECT_EQ(StatusOf(store.Handle(add.data(), add.size())), c.status);
    }
    // Objects added one request at a time count the same.
    store.Forget();
    const size_t fit = kLimit / (kEach + 1);
    const Body add = AddWithObjects(objectsOf(fit, 1, 0));
    ASSERT_EQ(StatusOf(store.Handle(add.data(), add.size())), 0);
    SMsgDirG2SetDataObjects set(true);
    set.SetPath(u"/Gravelon/Dir_1");
    set.SetName(u"Kestrun");
    set.SetNetAddress("game");
    set.SetSetMode(1);
    // A merge of one more empty object is refused. Its type, Z, is not among the low byte values
    // the add used as types, so it adds rather than replaces, and the cost is checked on the
    // entry's objects after the merge.
    set.SetDataObjects({TarnCommon::DataObject("Z", "")});
    const Body more = Bytes(set);
    EXPECT_EQ(StatusOf(store.Handle(more.data(), more.size())), tarnserver::kOverLimit);
}

// The costliest entry the limits let through: the longest texts and as many objects as fit, or one
// object of the largest data.
Body CostliestAdd(int index, bool manyObjects) {
    SMsgDirG2AddService add(true);
    // Paths spread over Dir_1 to Dir_8 by index, and the name ends in eight letters chosen by
    // index. The address is kMaxTextLength bytes with the index's digits in front, so every index
    // gives its own key.
    add.SetPath(u"/Gravelon/Dir_" + std::u16string(1, char16_t(u'1' + index % 8)));
    add.SetName(std::u16string(tarnserver::kMaxTextLength - 8, u'n') + std::u16string(8, char16_t(u'A' + index % 26)));
    std::string address(tarnserver::kMaxTextLength, 'a');
    address.replace(0, std::to_string(index).size(), std::to_string(index));
    add.SetNetAddress(address);
    add.SetDisplayName(std::u16string(tarnserver::kMaxTextLength, u'd'));
    TarnCommon::DataObjectSet objects;
    // With many objects, as many one-byte types as fit, starting from 'a'. Otherwise, one 16-byte
    // type with the data that brings the object's cost to kMaxObjectBytes exactly.
    if (manyObjects) {
        for (size_t i = 0; i < tarnserver::kMaxObjectBytes / (tarnserver::kObjectOverhead + 1); ++i)
            objects.insert(TarnCommon::DataObject(std::string(1, static_cast<char>('a' + i)), ""));
    } else {
        objects.insert(TarnCommon::DataObject(std::string(16, 't'),
                                              std::string(tarnserver::kMaxObjectBytes - tarnserver::kObjectOverhead - 16, 'x')));
    }
    add.SetDataObjects(objects);
    return Bytes(add);
}

// 250 addresses each publish all they may, in the costliest form: the store stays within its budget,
// and what it counts is no less than what the entries take from the heap.
TEST(DirectoryStore, EveryLimitFilledByTheCostliestEntriesStaysWithinTheMemoryBudget) {
    // uordblks is the heap's allocated byte count. The store lives in the inner block, so the
    // measure is taken while it is alive.
    const size_t heapBefore = mallinfo2().uordblks;
    size_t counted = 0;
    {
        DirectoryStore store([] { return int64_t{0}; });
        const tarnserver::StoreLimits limits;
        size_t added = 0;
        // The source is index%250 and the directory index%8. Each source publishes 32 entries and
        // each of the 8 directories gets 1000, the defaults the check on added relies on, so no
        // add is refused and the store reaches every limit at once.
        for (int index = 0; index < 250 * 32; ++index) {
            const Body add = CostliestAdd(index, index % 2 == 0);
            const tarnserver::Publisher from{0x0A000000u + static_cast<uint32_t>(index % 250), 0};
            added += StatusOf(store.Handle(add.data(), add.size(), 0, from)) == 0;
        }
        EXPECT_EQ(added, 8 * limits.entriesPerDirectory);
        counted = store.MemoryInUse();
        // MemoryInUse is the store's own count. It must stay within the budget, and the heap's
        // growth must not exceed it, so the count does not underrate what the entries take.
        EXPECT_LE(counted, limits.memoryBudget);
#if !defined(__SANITIZE_ADDRESS__)
        // The sanitizer's allocator keeps its own books.
        const size_t heapGrowth = mallinfo2().uordblks - heapBefore;
        EXPECT_LE(heapGrowth, counted) << "the store counts " << counted << " bytes; the heap grew by " << heapGrowth;
#endif
        // Listings read and kept add to the count and stay within the budget too.
        for (int i = 1; i <= 8; ++i) {
            // Lists Dir_1 to Dir_8 ('0' plus i). The replies made are kept, and the budget check
            // after the loop covers them too.
            SMsgDirG2GetEntity get(false, true);
            get.SetPath(u"/Gravelon/Dir_" + std::u16string(1, char16_t(u'0' + i)));
            get.SetFieldMask(0x07030F72);
            const Body body = Bytes(get);
            EXPECT_FALSE(store.Handle(body.data(), body.size()).empty());
        }
        EXPECT_LE(store.MemoryInUse(), limits.memoryBudget);
    }
    (void)heapBefore;
}

TEST(DirectoryStore, AnEntryThatWouldPassTheBudgetIsRefused) {
    DirectoryStore store([] { return int64_t{0}; });
    // A budget of 1 MiB with one large object per entry. The per-source limit is raised so that
    // the budget is the limit reached first.
    constexpr size_t kBudget = 1 << 20;
    store.SetLimits({.entriesPerSource = 1000, .memoryBudget = kBudget});
    int added = 0, refused = 0;
    for (int index = 0; index < 1000; ++index) {
        const Body add = CostliestAdd(index, false);
        const int16_t status = StatusOf(store.Handle(add.data(), add.size()));
        added += status == 0;
        refused += status == tarnserver::kOverLimit;
        // Checked after every request: an add that would pass the budget is refused whole, and
        // memory never goes above it.
        ASSERT_LE(store.MemoryInUse(), kBudget);
    }
    EXPECT_GT(added, 100);
    EXPECT_EQ(added + refused, 1000);
    // The 6000 bytes of slack are about one costliest entry.
    EXPECT_GT(store.MemoryInUse() + 6000, kBudget);  // full to within one entry
    // Publishing an entry again replaces it: only the change of its cost counts against the budget.
    const Body republish = CostliestAdd(1, false);
    // Index 1's key is already there at the same cost, so the replacement adds nothing and goes in
    // although the budget is full.
    EXPECT_EQ(StatusOf(store.Handle(republish.data(), republish.size())), 0);
    // An entry that goes makes room for another.
    SMsgDirG2RemoveEntity remove(true);
    // Index 0's add is rebuilt from its bytes to read its path, name and address back for the
    // remove.
    SMsgDirG2AddService first(SmallMessage(static_cast<uint32_t>(CostliestAdd(0, false).size()), CostliestAdd(0, false).data()));
    remove.SetPath(first.GetPath());
    remove.SetName(first.GetName());
    remove.SetNetAddress(first.GetNetAddress());
    const Body removal = Bytes(remove);
    ASSERT_EQ(StatusOf(store.Handle(removal.data(), removal.size())), 0);
    const Body again = CostliestAdd(999, false);
    // With index 0's entry gone, a new costly entry fits again.
    EXPECT_EQ(StatusOf(store.Handle(again.data(), again.size())), 0);
}

// A host that publishes from the address its key names takes the key from whoever published it first,
// from elsewhere or signed in as another user at its address; nobody else does.
TEST(DirectoryStore, AHostTakesItsKeyFromAnEntryPublishedElsewhere) {
    DirectoryStore store([] { return int64_t{0}; });
    // A per-source limit of 1 lets the later check show that a taken entry no longer counts for
    // the stranger.
    store.SetLimits({.entriesPerSource = 1});
    const std::string namesHost("\x65\x9a\x0a\x00\x00\x05", 6);  // port 26010 of 10.0.0.5
    // host speaks from the address that namesHost names. stranger and natHost come from other
    // addresses, natHost standing for a host seen through a translated address.
    const tarnserver::Publisher host{0x0A000005u, 0}, stranger{0x0A000009u, 0}, natHost{0xC0A80007u, 0};
    auto add = [&](const tarnserver::Publisher& from, const std::u16string& display) {
        SMsgDirG2AddService message;
        message.SetPath(u"/Gravelon/Dir_1");
        message.SetName(u"Kestrun");
        message.SetNetAddress(namesHost);
        message.SetDisplayName(display);
        const Body body = Bytes(message);
        return StatusOf(store.Handle(body.data(), body.size(), 0, from));
    };
    const struct {
        const char* what;
        tarnserver::Publisher first, second;
        int16_t status;
        std::u16string listed;
    } cases[] = {
        {"the host after a stranger", stranger, host, 0, u"second"},
        {"a stranger after the host", host, stranger, tarnserver::kNotOwner, u"first"},
        {"a host behind address translation after a stranger", stranger, natHost, tarnserver::kNotOwner, u"first"},
        {"the host after a user signed in at its address", {0x0A000005u, 1001}, host, 0, u"second"},
        {"the host signed in after itself without", host, {0x0A000005u, 1001}, 0, u"second"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store.Forget();
        // first publishes, then second tries the same key, and the listing shows whose add stands.
        ASSERT_EQ(add(c.first, u"first"), 0);
        EXPECT_EQ(add(c.second, u"second"), c.status);
        int16_t status = 1;
        const auto list = List(store, u"/Gravelon/Dir_1", &status);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].displayName, c.listed);
    }
    // The entry taken counts for its new publisher only: the stranger may publish its own again, and
    // cannot take the host's back.
    store.Forget();
    ASSERT_EQ(add(stranger, u"squatted"), 0);
    // The host takes the key from the stranger.
    ASSERT_EQ(add(host, u"Sunday race"), 0);
    // The stranger published first, but its re-add is refused now.
    EXPECT_EQ(add(stranger, u"squatted"), tarnserver::kNotOwner);
    SMsgDirG2AddService own;
    own.SetPath(u"/Gravelon/Dir_2");
    own.SetName(u"Kestrun");
    own.SetNetAddress("elsewhere");
    const Body body = Bytes(own);
    // With its entry taken, the stranger holds none under its limit of 1 and may publish another
    // key.
    EXPECT_EQ(StatusOf(store.Handle(body.data(), body.size(), 0, stranger)), 0);
    // A host behind address translation publishes as before when nobody holds its key.
    store.Forget();
    // With the store empty, a publisher from an address other than the one the key names publishes
    // as anyone would.
    EXPECT_EQ(add(natHost, u"behind a router"), 0);
}

}  // namespace
