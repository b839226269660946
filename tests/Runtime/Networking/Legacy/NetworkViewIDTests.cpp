/*
 * Checks the three outer forms of a view id: the packed bits sent over the network, the text and
 * the stored form. Packing takes 16 bits where the values fit and 32 where they do not, and
 * reading has to give back an equal id. The stored form leaves out the level prefix, so a scene id
 * comes back with prefix 0. The tests share nothing but the Text helper.
 */
#include <gtest/gtest.h>

#include <string>

#include "Kits/RakNet/include/BitStream.h"
#include "Runtime/Networking/Legacy/NetworkViewID.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"
#include "tests/Runtime/Serialization/Transfer/StoredObject.h"

namespace
{
// ToString writes into the caller's buffer, so the text is copied before that buffer goes out of
// scope.
std::string Text(const NetworkViewID& id)
{
    char buffer[NetworkViewID::kTextCapacity];
    return id.ToString(buffer);
}

TEST(NetworkViewID, PacksIntoSixteenOrThirtyTwoBitsAndReadsBack)
{
    struct Case
    {
        NetworkViewID id;
        uint32_t bits;
    };
    // The pairs sit on the limits. A short scene id has 4 bits of prefix and 10 of id (15 and
    // 1023), a long one 15 and 14 bits (32767 and 16383). An allocated id has 14 bits short and 29
    // long.
    const Case cases[] = {
        {NetworkViewID::Scene(1023, 15), 16},      {NetworkViewID::Scene(1024, 15), 32},
        {NetworkViewID::Scene(5, 16), 32},         {NetworkViewID::Scene(16383, 32767), 32},
        {NetworkViewID::Allocated(16383), 16},     {NetworkViewID::Allocated(16384), 32},
        {NetworkViewID::Allocated(536870911), 32}, {NetworkViewID::GetUnassigned(), 16},
    };
    for (const Case& c : cases)
    {
        orvexrak::BitStream stream;
        EXPECT_TRUE(c.id.Write(stream)) << Text(c.id);
        EXPECT_EQ(c.bits, uint32_t(stream.GetWriteOffset())) << Text(c.id);
        // Starts as another id, so a Read that changed nothing would fail the comparison.
        NetworkViewID back = NetworkViewID::Allocated(77);
        EXPECT_TRUE(back.Read(stream)) << Text(c.id);
        EXPECT_EQ(c.id, back) << Text(c.id);
        EXPECT_EQ(0u, uint32_t(stream.GetNumberOfUnreadBits()));
    }

    // The bits themselves: short scene 0 0 prefix id, long allocated 1 0 1 id.
    orvexrak::BitStream stream;
    NetworkViewID::Scene(5, 3).Write(stream);
    NetworkViewID::Allocated(16384).Write(stream);
    // Scene(5, 3) is 00 0011 0000000101, or 0C 05. Allocated(16384) is 101 and 29 bits of id, or
    // A0 00 40 00.
    const uint8_t expected[] = {0x0C, 0x05, 0xA0, 0x00, 0x40, 0x00};
    ASSERT_EQ(48u, uint32_t(stream.GetWriteOffset()));
    EXPECT_EQ(0, std::memcmp(expected, stream.GetData(), sizeof(expected)));
}

TEST(NetworkViewID, RefusesCutFormsAndWritesNoUnreadableOne)
{
    // Fewer than 16 bits, or a long form cut short: refused, unassigned.
    for (uint32_t bits : {0u, 15u, 16u, 31u})
    {
        orvexrak::BitStream stream;
        stream.Write(true); // long form
        for (uint32_t i = 1; i < bits; ++i)
            stream.Write(false);
        // The long form's flag has been written by now, so the empty case has to take it back.
        if (bits == 0)
            stream.Reset();
        NetworkViewID id = NetworkViewID::Allocated(3);
        EXPECT_FALSE(id.Read(stream)) << bits;
        EXPECT_TRUE(id.IsUnassigned()) << bits;
    }
    // Beyond the long forms: the unassigned identifier goes instead.
    for (const NetworkViewID& id : {NetworkViewID::Scene(16384, 0), NetworkViewID::Scene(1, 32768),
                                    NetworkViewID::Allocated(536870912)})
    {
        orvexrak::BitStream stream;
        // Each value is one past its field's limit. Write reports the failure but still puts a
        // complete id in the stream, so the reader stays in step.
        EXPECT_FALSE(id.Write(stream));
        NetworkViewID back = NetworkViewID::Allocated(3);
        EXPECT_TRUE(back.Read(stream));
        EXPECT_TRUE(back.IsUnassigned());
    }
}

TEST(NetworkViewID, TextFormsAndTheStoredFormWithoutThePrefix)
{
    EXPECT_EQ("SceneID: 5 Level Prefix: 3", Text(NetworkViewID::Scene(5, 3)));
    EXPECT_EQ("AllocatedID: 175", Text(NetworkViewID::Allocated(175)));

    NetworkViewID id = NetworkViewID::Scene(5, 3);
    StoredObject stored(id, "NetworkViewID");
    ASSERT_TRUE(stored.written);
    // Two 32-bit fields, id and type. The prefix is not among them.
    ASSERT_EQ(8u, stored.bytes.size());
    EXPECT_STREQ("unsigned int", stored.tree.Root().FindByPath("m_ID").GetTypeName());
    EXPECT_STREQ("unsigned int", stored.tree.Root().FindByPath("m_Type").GetTypeName());

    NetworkViewID matched;
    stored.ReadInto(matched, 0, "NetworkViewID");
    EXPECT_EQ(NetworkViewID::Scene(5, 0), matched);

    NetworkViewID native;
    {
        MemoryCacheReader backend(stored.bytes);
        BinaryStreamReader reader(0);
        reader.GetCachedReader().InitRead(backend, 0, stored.bytes.size());
        reader.Transfer(native, "m_ViewID");
    }
    EXPECT_EQ(NetworkViewID::Scene(5, 0), native);

    dynamic_array<uint8_t> swapped(kMemTempAlloc);
    // The same two fields with the high byte first: id 5, then type 1 for a scene view.
    for (uint8_t byte : {0, 0, 0, 5, 0, 0, 0, 1})
        swapped.push_back(byte);
    NetworkViewID fromSwapped;
    {
        MemoryCacheReader backend(swapped);
        BinaryStreamReaderSwapped reader(0);
        reader.GetCachedReader().InitRead(backend, 0, swapped.size());
        reader.Transfer(fromSwapped, "m_ViewID");
    }
    EXPECT_EQ(NetworkViewID::Scene(5, 0), fromSwapped);
}
} // namespace
