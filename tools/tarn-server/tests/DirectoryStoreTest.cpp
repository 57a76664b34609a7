// The directory server's handling of request bodies: what it refuses and how it answers.
#include <gtest/gtest.h>

#include "Tarn/msg/Dir/SMsgDirG2Query.h"
#include "Tarn/msg/Dir/SMsgDirG2Update.h"
#include "tools/tarn-server/DirectoryStore.h"

namespace {

using namespace TarnMsg;
using tarnserver::Body;
using tarnserver::DirectoryStore;

Body Bytes(BaseMessage& message) {
    const uint8_t* at = message.Pack();
    return Body(at, at + message.GetDataLen());
}

int16_t StatusOf(const std::vector<Body>& replies) {
    EXPECT_EQ(replies.size(), 1u);
    SmallMessage received(static_cast<uint32_t>(replies[0].size()), replies[0].data());
    return SMsgDirG2StatusReply(received).GetStatus();
}

Body AddBody(const std::u16string& path, const std::u16string& display, uint32_t lifespan = 120) {
    SMsgDirG2AddService add;
    add.SetPath(path);
    add.SetName(u"Kestrun");
    add.SetNetAddress(std::string("\x30\x39\x7f\x00\x00\x01", 6));
    add.SetDisplayName(display);
    add.SetLifespan(lifespan);
    return Bytes(add);
}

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

std::vector<DirEntity> List(DirectoryStore& store, const std::u16string& path, int16_t* status) {
    SMsgDirG2GetEntity get(false, true);
    get.SetPath(path);
    get.SetFieldMask(0x07030F72);
    const Body body = Bytes(get);
    std::vector<DirEntity> all;
    for (const Body& reply : store.Handle(body.data(), body.size())) {
        SMsgDirG2MultiEntityReply multi(SmallMessage(static_cast<uint32_t>(reply.size()), reply.data()));
        *status = multi.GetStatus();
        all.insert(all.end(), multi.GetEntities().begin(), multi.GetEntities().end());
    }
    return all;
}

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
    EXPECT_EQ(StatusOf(store.Handle(body.data(), body.size())), tarnserver::kNoDirectory);
    body = AddBody(u"/Gravelon/Dir_1", std::u16string(300, u'x'));
    EXPECT_EQ(StatusOf(store.Handle(body.data(), body.size())), tarnserver::kBadRequest);
    body = AddBody(u"/Gravelon/Dir_1", u"race", 0);
    EXPECT_EQ(StatusOf(store.Handle(body.data(), body.size())), 0);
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
    for (const Body& set : {SetBody(0, "MaxPlayers", "\x08"), SetBody(1, "NbPlayers", "\x02"),
                            SetBody(1, "NbPlayers", "\x03")})
        ASSERT_EQ(StatusOf(store.Handle(set.data(), set.size())), 0);
    int16_t status = 1;
    auto list = List(store, u"/Gravelon/Dir_1", &status);
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(list[0].dataObjects.size(), 2u);
    EXPECT_EQ(list[0].dataObjects.rbegin()->GetData(), "\x03");
    body = SetBody(0, "MaxPlayers", "\x04");
    ASSERT_EQ(StatusOf(store.Handle(body.data(), body.size())), 0);
    EXPECT_EQ(List(store, u"/Gravelon/Dir_1", &status)[0].dataObjects.size(), 1u);
}

TEST(DirectoryStore, LargeDirectoriesAnswerInPartsBelowTheMessageLimit) {
    DirectoryStore store([] { return int64_t{0}; });
    store.SetLimits({.entriesPerSource = 1000});
    for (int i = 0; i < 1000; ++i) {
        SMsgDirG2AddService add;
        add.SetPath(u"/Gravelon/Dir_2");
        add.SetName(u"Kestrun");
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
        EXPECT_LE(replies[i].size(), tarnserver::kMaxReplyBytes + 64);
        SMsgDirG2MultiEntityReply multi(SmallMessage(static_cast<uint32_t>(replies[i].size()), replies[i].data()));
        EXPECT_EQ(multi.GetSequence(), i);
        EXPECT_EQ(multi.IsLastReply(), i + 1 == replies.size());
        total += multi.GetEntities().size();
    }
    EXPECT_EQ(total, 1000u);
}

TEST(DirectoryStore, RepeatedQueriesShareTheCachedRepliesUntilTheDirectoryChanges) {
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
    const DirectoryStore::Replies first = store.Answer(query.data(), query.size());
    const DirectoryStore::Replies again = store.Answer(query.data(), query.size());
    EXPECT_EQ(first.get(), again.get());
    EXPECT_EQ(store.Handle(query.data(), query.size()), *first);
    // A change makes a fresh answer; the one handed out before stays as it was.
    const std::vector<Body> before = *first;
    ASSERT_EQ(add("two"), 0);
    const DirectoryStore::Replies changed = store.Answer(query.data(), query.size());
    EXPECT_NE(changed.get(), first.get());
    EXPECT_EQ(*first, before);
    SMsgDirG2MultiEntityReply multi(SmallMessage(static_cast<uint32_t>((*changed)[0].size()), (*changed)[0].data()));
    EXPECT_EQ(multi.GetEntities().size(), 2u);
}

Body RenewBody(uint32_t lifespan) {
    SMsgDirG2RenewEntity renew(true);
    renew.SetPath(u"/Gravelon/Dir_1");
    renew.SetName(u"Kestrun");
    renew.SetNetAddress(std::string("\x30\x39\x7f\x00\x00\x01", 6));
    renew.SetLifespan(lifespan);
    return Bytes(renew);
}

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
    for (SMsgDirG2KeyedBase* key : std::initializer_list<SMsgDirG2KeyedBase*>{&modify, &name, &clear}) {
        key->SetPath(u"/Gravelon/Dir_1");
        key->SetName(u"Kestrun");
        key->SetNetAddress(address);
    }
    modify.SetDisplayName(u"stolen");
    name.SetDisplayName(u"stolen");
    return {Bytes(modify), Bytes(name), Bytes(clear)};
}

// Anyone sees an entry's key in a listing; only the one who published it may touch it. The key's own
// address (here 127.0.0.1) is what the host says of itself and proves nothing.
TEST(DirectoryStore, OnlyThePublisherReplacesRenewsChangesOrRemovesAnEntry) {
    DirectoryStore store([] { return int64_t{0}; });
    const tarnserver::Publisher owner{0x0A000005u, 0}, signedOwner{0x0A000006u, 1001};
    const struct {
        const char* what;
        tarnserver::Publisher publisher, other;
    } cases[] = {
        {"another address", owner, {0x7F000001u, 0}},
        {"another address, same user", signedOwner, {0x0A000007u, 1001}},
        {"same address, another user", signedOwner, {0x0A000006u, 1002}},
        {"same address, no session", signedOwner, {0x0A000006u, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store.Forget();
        const Body add = AddBody(u"/Gravelon/Dir_1", u"race");
        ASSERT_EQ(StatusOf(store.Handle(add.data(), add.size(), 0, c.publisher)), 0);
        const Body hijack = AddBody(u"/Gravelon/Dir_1", u"stolen");
        std::vector<Body> changes = OtherChanges();
        for (const Body& body : {hijack, RenewBody(120), SetBody(0, "MaxPlayers", "\x01"), RemoveBody()})
            changes.push_back(body);
        for (const Body& body : changes)
            EXPECT_EQ(StatusOf(store.Handle(body.data(), body.size(), 0, c.other)), tarnserver::kNotOwner);
        int16_t status = 1;
        const auto list = List(store, u"/Gravelon/Dir_1", &status);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].displayName, u"race");
        EXPECT_TRUE(list[0].dataObjects.empty());
        for (const Body& body : changes) EXPECT_EQ(StatusOf(store.Handle(body.data(), body.size(), 0, c.publisher)), 0);
        EXPECT_EQ(store.CountLive(u"/Gravelon/Dir_1"), 0u);
    }
}

TEST(DirectoryStore, RequestsOverALimitGetTheLimitStatus) {
    int64_t now = 0;
    DirectoryStore store([&] { return now; });
    store.SetLimits({.entriesPerSource = 3, .entriesPerDirectory = 5, .objectBytes = 40, .largestLifespan = 100});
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
    for (int i = 0; i < 3; ++i) ASSERT_EQ(add(1, i), 0);
    EXPECT_EQ(add(1, 3), tarnserver::kOverLimit);  // the fourth from one source
    EXPECT_EQ(add(1, 0), 0);                        // replacing one's own entry adds none
    for (int i = 10; i < 12; ++i) ASSERT_EQ(add(2, i), 0);
    EXPECT_EQ(add(3, 20), tarnserver::kOverLimit);  // the sixth of the directory
    EXPECT_EQ(add(2, 0), tarnserver::kNotOwner);
    store.Forget();
    EXPECT_EQ(add(4, 30, 60, 40), 0);
    EXPECT_EQ(add(4, 31, 60, 41), tarnserver::kOverLimit);
    EXPECT_EQ(add(4, 32, 101), tarnserver::kOverLimit);
    EXPECT_EQ(add(4, 33, 0), 0);  // the largest lifespan, not for ever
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
        message.SetEntityFlags(1);
        message.SetLifespan(30);
        const Body body = Bytes(message);
        return StatusOf(store.Handle(body.data(), body.size(), 0, {source, 0}));
    };
    ASSERT_EQ(addUnique("first", 1), 0);
    now = 29;
    EXPECT_EQ(addUnique("second", 2), tarnserver::kNameTaken);
    now = 30;
    EXPECT_EQ(addUnique("second", 2), 0);
    int16_t status = 1;
    const auto list = List(store, u"/Gravelon/Dir_1", &status);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].netAddress, "second");
}

// A part's sequence number has seven bits: a larger listing stops at part 127 rather than number two
// parts alike.
TEST(DirectoryStore, AListingNeverTakesMorePartsThanTheClientReads) {
    DirectoryStore store([] { return int64_t{0}; });
    store.SetLimits({.entriesPerSource = 400});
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
    ASSERT_EQ(replies.size(), tarnserver::kMaxReplyParts);
    for (size_t i = 0; i < replies.size(); ++i) {
        SMsgDirG2MultiEntityReply multi(SmallMessage(static_cast<uint32_t>(replies[i].size()), replies[i].data()));
        EXPECT_EQ(multi.GetSequence(), i);
        EXPECT_EQ(multi.IsLastReply(), i + 1 == replies.size());
    }
}

}  // namespace
