// Queries and replies: the byte examples, the field mask rules, the entity encoding, damaged replies.
#include "Tarn/msg/Dir/SMsgDirG2Query.h"
#include "Tarn/msg/Dir/tests/DirTestSupport.h"

namespace TarnMsg::test {
namespace {

using TarnCommon::DataObject;
using DirQueryTest = DirTest;

// A path as packed: a 16-bit little-endian count of characters, then that many 16-bit
// little-endian code units.
const Bytes kQueryPathA = {0x02, 0x00, 0x2F, 0x00, 0x61, 0x00};  // "/a"

// Reads a 32-bit little-endian mask. The top byte is widened to uint32_t before the shift by 24,
// because as an int a byte of 0x80 or more shifted that far would overflow.
uint32_t MaskAt(const Bytes& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
}

// A service entity with every field set and two data objects.
DirEntity GameService() {
    DirEntity e;
    e.type = DirEntity::kService;
    e.path = u"/Games";
    e.name = u"race1";
    e.displayName = u"R";
    // The length is given explicitly because the bytes contain zeros, which would end a plain
    // C-string construction early.
    e.netAddress = std::string("\x0a\x00\x00\x01\x1f\x90", 6);
    e.numberA = 1;
    e.numberB = 2;
    e.numberC = 3;
    e.dataObjects.insert(DataObject("MaxPlayers", "\x08"));
    e.dataObjects.insert(DataObject("NbPlayers", "\x02"));
    return e;
}

// Bit 0x10 is added to the packed mask whenever 0x10000 or 0x4000000 is set. For example, 0x10020
// packs as 0x10030, while 0x20 alone packs unchanged.
TEST_F(DirQueryTest, GetEntityMaskGainsTheTypeBitForKindFields) {
    struct Case {
        uint32_t mask;
        uint32_t packed;
    } cases[] = {{0xFFFFFFFF, 0xFFFFFFFF}, {0x10020, 0x10030}, {0x20, 0x20}, {0x4000000, 0x4000010}};
    for (const Case& c : cases) {
        SMsgDirG2GetEntity msg(false, false);
        msg.SetFieldMask(c.mask);
        msg.SetPath(u"/a");
        const Bytes bytes = Packed(msg);
        // Byte 3 of the 5-byte header holds the message type, and bytes 5 to 8 hold the mask.
        EXPECT_EQ(bytes[3], 102);
        EXPECT_EQ(MaskAt(bytes, 5), c.packed);
        // The two zero bytes before the path are the 16-bit number, which is left at 0 here.
        EXPECT_EQ(Bytes(bytes.begin() + 9, bytes.end()), Concat({{0, 0}, kQueryPathA}));
    }
}

TEST_F(DirQueryTest, GetEntityFormsAndTheirMasks) {
    SMsgDirG2GetEntity service(true, false);
    service.SetPath(u"/a");
    service.SetNumber(9);  // a service-key message carries no number
    const Bytes bytes = Packed(service);
    EXPECT_EQ(bytes[3], 104);
    // 5 header + 4 mask + 6 path ("/a") + 3 more bytes = 18. There is no number field, even after
    // SetNumber(9).
    EXPECT_EQ(bytes.size(), 5u + 4 + 6 + 2 + 1);

    // The plain form drops the list and trailer bits it received; the extended form keeps them.
    const Bytes plain = Concat({{5, 2, 0, 102, 0, 0x10, 0x18, 0, 0, 7, 0}, kQueryPathA});
    // The mask bytes 0x10, 0x18 read as 0x1810. The plain form keeps only 0x10, and bytes 9 and 10
    // give the number 7.
    SMsgDirG2GetEntity readPlain(Received(plain));
    EXPECT_EQ(readPlain.GetFieldMask(), 0x10u);
    EXPECT_EQ(readPlain.GetNumber(), 7);
    EXPECT_FALSE(readPlain.IsServiceKey());
    // The extended form ends with a requested-type list: a 16-bit count of 1, then a type with an
    // 8-bit length of 2, "ab".
    const Bytes ext = Concat({{5, 2, 0, 103, 0, 0x10, 0x18, 0, 0, 0, 0}, kQueryPathA, {1, 0, 2, 'a', 'b'}});
    SMsgDirG2GetEntity readExt(Received(ext));
    EXPECT_EQ(readExt.GetFieldMask(), 0x1810u);
    ASSERT_EQ(readExt.GetRequestedTypes().size(), 1u);
    EXPECT_EQ(readExt.GetRequestedTypes().begin()->GetType(), "ab");

    Bytes wrong = plain;
    // Type 106 is neither 102 nor 103, so the constructor throws with this text.
    wrong[3] = 106;
    EXPECT_NE(ThrownText<SMsgDirG2GetEntity>(wrong).find("Not a DirG2GetEntity(Ex) message."), std::string::npos);
}

TEST_F(DirQueryTest, FindServiceRoundTripsEveryField) {
    SMsgDirG2FindService msg(true);
    // 0x2000000 is one of the bits that pull in the type bit, so the mask packs and reads back as
    // 0x2000030.
    msg.SetFieldMask(0x2000020);
    msg.SetFindMode(3);
    msg.SetFindFlags(0x81);
    msg.SetNumber(5);
    msg.SetPath(u"/Games");
    msg.SetName(u"svc");
    msg.SetNetAddress("\x01");
    msg.SetDisplayName(u"Shown");
    msg.SetFindDataObjects({DataObject("NbPlayers", "\x01")});
    msg.SetRequestedTypes({DataObject("MaxPlayers", "")});
    const Bytes bytes = Packed(msg);
    EXPECT_EQ(bytes[3], 109);
    EXPECT_EQ(MaskAt(bytes, 5), 0x2000030u);
    SMsgDirG2FindService back(Received(bytes));
    EXPECT_TRUE(back.IsExtended());
    EXPECT_EQ(back.GetFieldMask(), 0x2000030u);
    EXPECT_EQ(back.GetFindMode(), 3u);
    EXPECT_EQ(back.GetFindFlags(), 0x81);
    EXPECT_EQ(back.GetNumber(), 5);
    EXPECT_EQ(back.GetName(), u"svc");
    EXPECT_EQ(back.GetNetAddress(), "\x01");
    EXPECT_EQ(back.GetDisplayName(), u"Shown");
    EXPECT_EQ(back.GetFindDataObjects().begin()->GetData(), "\x01");
    EXPECT_EQ(back.GetRequestedTypes().begin()->GetType(), "MaxPlayers");
    // Repacking the read message gives the same bytes, so every field survived the round trip.
    EXPECT_EQ(Packed(back), bytes);
}

TEST_F(DirQueryTest, NumEntitiesRequestAndReply) {
    SMsgDirG2GetNumEntities query;
    query.AddRequest(u"/a", 2);
    // After the header come a 16-bit count of requests (1), then each request's path and its
    // 16-bit number (2).
    EXPECT_EQ(Packed(query), Concat({{5, 2, 0, 110, 0, 1, 0}, kQueryPathA, {2, 0}}));
    SMsgDirG2GetNumEntities queryBack(Received(Packed(query)));
    EXPECT_EQ(queryBack.GetRequests(), query.GetRequests());

    SMsgDirG2GetNumEntitiesReply reply;
    reply.AddResult(0, 5);
    // Each result is two 16-bit values after a 16-bit count. Here there is one result, 0 and 5.
    EXPECT_EQ(Packed(reply), (Bytes{5, 2, 0, 111, 0, 1, 0, 0, 0, 5, 0}));
    SMsgDirG2GetNumEntitiesReply back(Received({5, 2, 0, 111, 0, 2, 0, 0xFE, 0xFF, 0, 0, 0, 0, 9, 0}));
    ASSERT_EQ(back.GetResults().size(), 2u);
    // 0xFE 0xFF reads as a signed -2.
    EXPECT_EQ(back.GetResults()[0].first, -2);
    EXPECT_EQ(back.GetResults()[1].second, 9);
}

TEST_F(DirQueryTest, StatusAndNegativeSingleEntityReplies) {
    SMsgDirG2StatusReply status;
    status.SetStatus(-3);
    // -3 is packed as the 16-bit little-endian value 0xFD 0xFF.
    EXPECT_EQ(Packed(status), (Bytes{5, 2, 0, 1, 0, 0xFD, 0xFF}));
    EXPECT_EQ(SMsgDirG2StatusReply(Received(Packed(status))).GetStatus(), -3);

    SMsgDirG2SingleEntityReply failed;
    failed.SetStatus(-1);
    failed.SetEntity(GameService());
    const Bytes bytes = Packed(failed);
    // A negative status carries no mask and no entity: only the status follows the header,
    // whatever entity was set.
    EXPECT_EQ(bytes, (Bytes{5, 2, 0, 2, 0, 0xFF, 0xFF}));
    SMsgDirG2SingleEntityReply back(Received(bytes));
    EXPECT_EQ(back.GetStatus(), -1);
    // Reading such a reply leaves the entity empty and the mask 0.
    EXPECT_EQ(back.GetEntity().type, 0);
    EXPECT_EQ(back.GetFieldMask(), 0u);

    // A status reply, type 1, fed to the single-entity reader is refused.
    EXPECT_NE(ThrownText<SMsgDirG2SingleEntityReply>(Packed(status)).find("Not a DirG2SingleEntityReply message."),
              std::string::npos);
}

TEST_F(DirQueryTest, RequestedTypesSelectTheObjectsAndSetTheListBit) {
    SMsgDirG2SingleEntityReply reply;
    // Bit 0x800 is added because requested types were given, so the mask goes from 0x630 to 0xE30.
    reply.SetFieldMask(0x630);
    reply.AddRequestedType("NbPlayers");
    reply.SetEntity(GameService());
    const Bytes bytes = Packed(reply);
    // Status 0, mask 0xE30, type 'S', display name "R". Then a list of one object: 9 bytes of
    // "NbPlayers" and 1 byte of data, 2. MaxPlayers is left out because it was not requested.
    const Bytes expected = {5, 2, 0, 2, 0, 0, 0, 0x30, 0x0E, 0, 0, 'S', 1, 0, 'R', 0,
                            1, 0, 9, 'N', 'b', 'P', 'l', 'a', 'y', 'e', 'r', 's', 1, 0, 2};
    EXPECT_EQ(bytes, expected);

    SMsgDirG2SingleEntityReply back(Received(bytes));
    EXPECT_EQ(back.GetFieldMask(), 0xE30u);
    EXPECT_EQ(back.GetEntity().type, 'S');
    EXPECT_EQ(back.GetEntity().displayName, u"R");
    ASSERT_EQ(back.GetEntity().dataObjects.size(), 1u);
    EXPECT_EQ(back.GetEntity().dataObjects.begin()->GetType(), "NbPlayers");
    EXPECT_EQ(back.GetEntity().dataObjects.begin()->GetData(), "\x02");
}

TEST_F(DirQueryTest, EntityFieldsFollowTheMask) {
    const DirEntity e = GameService();
    const TarnCommon::DataObjectSet none;
    struct Case {
        uint32_t mask;
        Bytes bytes;
    } cases[] = {
        {0x20, {1, 0, 'R', 0}},
        {0x800, {2, 0}},  // a list under neither type nor data bit is its count only
        {0x1C0, {3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}},  // C, A, B
        {0x4000010, {'S', 6, 0x0a, 0, 0, 1, 0x1f, 0x90}},
        {0x70000, {}},  // directory fields of an entity whose type does not travel
        {0x1000, {0, 0}},
    };
    for (const Case& c : cases) {
        // BaseMessage::Pack writes only the 5-byte header, so the body compared below starts at
        // offset 5.
        SmallMessage msg;
        msg.BaseMessage::Pack();
        SMsgDirG2EntityBase::PackEntityFields(e, msg, c.mask, none);
        const Bytes body(msg.GetDataPtr() + 5, msg.GetDataPtr() + msg.GetDataLen());
        EXPECT_EQ(body, c.bytes) << std::hex << c.mask;
        // The two trailer bytes are written by PackEntityFields but not counted by
        // GetEntityPackSize.
        const uint32_t trailer = (c.mask & DirField::kTrailer) ? 2 : 0;
        EXPECT_EQ(SMsgDirG2EntityBase::GetEntityPackSize(e, c.mask, none) + trailer, c.bytes.size());
    }
    // A display name alone read into a new entity leaves its type 0.
    SmallMessage msg(9, Bytes{5, 2, 0, 3, 0, 1, 0, 'R', 0}.data());
    msg.BaseMessage::Unpack();
    DirEntity read;
    // Without 0x10 no type is read, so the type-dependent bits in 0x7070000 read nothing, and the
    // display name consumes all 9 bytes.
    SMsgDirG2EntityBase::UnpackEntityFields(read, msg, 0x7070020);
    EXPECT_EQ(read.type, 0);
    EXPECT_EQ(read.displayName, u"R");
}

TEST_F(DirQueryTest, MultiEntityReplyRoundTripsWithItsSequenceByte) {
    SMsgDirG2MultiEntityReply reply;
    reply.SetSequence(3);
    reply.SetLastReply(true);
    reply.SetFieldMask(0x7071FF0);
    DirEntity dir;
    dir.type = DirEntity::kDirectory;
    dir.path = u"/Games";
    dir.name = u"Races";
    dir.directoryByte = 4;
    reply.SetEntities({GameService(), dir});
    const Bytes bytes = Packed(reply);
    // Byte 7 holds the sequence in its low bits and sets 0x80 for the last reply: 3 | 0x80 = 0x83.
    EXPECT_EQ(bytes[7], 0x83);
    EXPECT_EQ(reply.ComputePackSize(), bytes.size() - 2);  // the two trailing words are not counted

    SMsgDirG2MultiEntityReply back(Received(bytes));
    EXPECT_EQ(back.GetSequence(), 3);
    EXPECT_TRUE(back.IsLastReply());
    ASSERT_EQ(back.GetEntities().size(), 2u);
    const DirEntity& s = back.GetEntities()[0];
    EXPECT_EQ(s.path, u"/Games");
    EXPECT_EQ(s.name, u"race1");
    EXPECT_EQ(s.netAddress, GameService().netAddress);
    EXPECT_EQ(s.numberA, 1u);
    EXPECT_EQ(s.numberB, 2u);
    EXPECT_EQ(s.numberC, 3u);
    EXPECT_EQ(s.dataObjects.size(), 2u);
    EXPECT_EQ(back.GetEntities()[1].directoryByte, 4);
    EXPECT_EQ(Packed(back), bytes);

    Bytes seq85 = bytes;
    seq85[7] = 0x85;
    // 0x85 reads as sequence 5 with the last-reply bit set.
    SMsgDirG2MultiEntityReply read85(Received(seq85));
    EXPECT_EQ(read85.GetSequence(), 5);
    EXPECT_TRUE(read85.IsLastReply());
}

TEST_F(DirQueryTest, MultiEntityReplyReadsOntoTheEndOfAGatheredList) {
    SMsgDirG2MultiEntityReply reply;
    reply.SetFieldMask(0x7071FF0);
    reply.SetEntities({GameService(), GameService()});
    const Bytes bytes = Packed(reply);
    DirEntity earlier;
    earlier.displayName = u"earlier";
    std::vector<DirEntity> gathered{earlier};
    // With a gathered list, the entries are appended to it and not kept in the message, so
    // GetEntities stays empty.
    SMsgDirG2MultiEntityReply back(Received(bytes), gathered);
    EXPECT_TRUE(back.GetEntities().empty());
    ASSERT_EQ(gathered.size(), 3u);
    EXPECT_EQ(gathered[0].displayName, u"earlier");
    SMsgDirG2MultiEntityReply plain(Received(bytes));
    for (size_t i = 1; i < gathered.size(); ++i) {
        EXPECT_EQ(gathered[i].name, plain.GetEntities()[i - 1].name);
        EXPECT_EQ(gathered[i].netAddress, plain.GetEntities()[i - 1].netAddress);
        ASSERT_EQ(gathered[i].dataObjects.size(), 2u);
        auto object = gathered[i].dataObjects.begin();
        for (const TarnCommon::DataObject& expected : plain.GetEntities()[i - 1].dataObjects) {
            EXPECT_EQ(object->GetType(), expected.GetType());
            EXPECT_EQ(object->GetData(), expected.GetData());
            ++object;
        }
    }
    // The equal data objects of the two entries share their bodies.
    EXPECT_EQ(&gathered[1].dataObjects.begin()->GetData(), &gathered[2].dataObjects.begin()->GetData());
    // A reply cut short in its second entry throws from the constructor and adds nothing.
    const Bytes shortBytes(bytes.begin(), bytes.end() - 5);
    // The second entry is cut short by 5 bytes. Since nothing was added to `gathered`, no partial
    // entries are left behind after the throw.
    EXPECT_THROW(SMsgDirG2MultiEntityReply(Received(shortBytes), gathered), BadMsgException);
    EXPECT_EQ(gathered.size(), 3u);
}

TEST_F(DirQueryTest, ContentsReplyUsesItsFixedMask) {
    SMsgDirG2GetDirectoryContentsReply reply;
    DirEntity dir;
    dir.type = DirEntity::kDirectory;
    dir.path = u"/not/sent";
    dir.name = u"d";
    dir.displayName = u"D";
    DirEntity svc = GameService();
    svc.name = u"s";
    svc.netAddress = "\x01\x02";
    svc.displayName = u"S";
    reply.SetEntities({svc, dir});
    const Bytes bytes = Packed(reply);
    // The service packs as type 'S', name "s", address (8-bit length 2, bytes 1 and 2) and display
    // name "S". The directory packs as 'D', name "d" and display name "D". No path is sent for
    // either.
    const Bytes expected = {5, 2, 0, 101, 0, 0, 0, 0, 2, 0, 'S', 1, 0, 's', 0, 2, 1, 2, 1, 0, 'S', 0,
                            'D', 1, 0, 'd', 0, 1, 0, 'D', 0};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(reply.ComputePackSize(), 5u + 3 + 12 + 9 + 4);
    SMsgDirG2GetDirectoryContentsReply back(Received(bytes));
    ASSERT_EQ(back.GetEntities().size(), 2u);
    // The path was not sent, so it reads back empty.
    EXPECT_EQ(back.GetEntities()[1].path, u"");
    EXPECT_EQ(back.GetEntities()[0].netAddress, "\x01\x02");
}

TEST_F(DirQueryTest, KeyPathsLoseOneTrailingSlash) {
    struct Case {
        std::u16string sent, read;
    } cases[] = {{u"/Games/", u"/Games"}, {u"/", u"/"}, {u"/Games//", u"/Games/"}, {u"", u""}};
    for (const Case& c : cases) {
        SMsgDirG2GetDirectoryContents msg;
        msg.SetPath(c.sent);
        SMsgDirG2GetDirectoryContents back(Received(Packed(msg)));
        EXPECT_EQ(back.GetPath(), c.read);
    }
    SMsgDirG2GetEntity service(true, false);
    // With nothing set, a service-key query packs the mask as all ones and an empty path.
    EXPECT_EQ(Packed(service), (Bytes{5, 2, 0, 104, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0}));
}

TEST_F(DirQueryTest, DamagedRepliesThrowWithoutOverReading) {
    SMsgDirG2MultiEntityReply reply;
    reply.SetFieldMask(0x7071FF0);
    reply.SetEntities({GameService(), GameService()});
    const Bytes bytes = Packed(reply);
    // Every truncation of a valid reply, from 0 bytes up to one byte short, throws a non-empty
    // message.
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_NE(ThrownText<SMsgDirG2MultiEntityReply>(Bytes(bytes.begin(), bytes.begin() + n)), "") << n;

    // A count far beyond what the bytes can hold is refused before any entry is made, whatever the mask.
    for (uint32_t mask : {0x0u, 0x10u, 0x7071FF0u}) {
        // The mask goes into bytes 8 to 11, and a count of 0xFFFF goes into bytes 12 and 13, with
        // no entry bytes after them.
        Bytes huge = {5, 2, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0};
        huge[8] = mask & 0xFF;
        huge[9] = (mask >> 8) & 0xFF;
        huge[10] = (mask >> 16) & 0xFF;
        huge[11] = mask >> 24;
        EXPECT_NE(ThrownText<SMsgDirG2MultiEntityReply>(huge).find("Attempt to read past end of message!"),
                  std::string::npos);
    }
    // Lists whose objects carry neither type nor data read as one empty object, whatever their count.
    Bytes emptyObjects = {5, 2, 0, 3, 0, 0, 0, 0, 0x00, 0x08, 0, 0, 0x00, 0x10};
    for (int i = 0; i < 0x1000; ++i) emptyObjects.insert(emptyObjects.end(), {0xFF, 0xFF});
    SMsgDirG2MultiEntityReply objects(Received(emptyObjects));
    ASSERT_EQ(objects.GetEntities().size(), 0x1000u);
    EXPECT_EQ(objects.GetEntities()[7].dataObjects.size(), 1u);
    EXPECT_EQ(objects.GetEntities()[7].dataObjects.begin()->GetType(), "");

    // A count of 0xFFFF results with only two bytes left, a one-byte status, and a message shorter
    // than its header all throw.
    EXPECT_NE(ThrownText<SMsgDirG2GetNumEntitiesReply>({5, 2, 0, 111, 0, 0xFF, 0xFF, 0, 0}), "");
    EXPECT_NE(ThrownText<SMsgDirG2StatusReply>({5, 2, 0, 1, 0, 1}), "");
    EXPECT_NE(ThrownText<SMsgDirG2StatusReply>({5, 2}), "");
}

}  // namespace
}  // namespace TarnMsg::test
