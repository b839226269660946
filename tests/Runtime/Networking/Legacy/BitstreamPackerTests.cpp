/*
 * Checks BitstreamPacker by writing values into a bit stream and reading them back with a second
 * packer. With a state array the packer codes against a base, and DeltaPass plays one such message
 * between two Side objects, whose bases carry over to the next pass. With null state and base it
 * codes plainly. The tests look at the bits spent, the values read, the exact bytes of the state,
 * and what a short base or an exhausted stream gives.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Kits/RakNet/include/BitStream.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Networking/Legacy/BitstreamPacker.h"
#include "Runtime/Networking/Legacy/NetworkViewID.h"

namespace
{
// One peer's side of a delta-coded view: the base it keeps between passes.
struct Side
{
    // Empty at first, which the packer reads as zeros: a first value of 7 counts as a change, a
    // first false does not.
    dynamic_array<uint8_t> base{kMemTempAlloc};
    void Keep(const dynamic_array<uint8_t>& state)
    {
        base.clear_dealloc();
        for (uint8_t byte : state)
            base.push_back(byte);
    }
};

// What one pass cost and reported: the stream's length in bits, whether the writer saw a change,
// and whether the reader stayed within the data.
struct PassResult
{
    uint32_t bits;
    bool written;
    bool readOk;
};

// Writes one value with the sender's base, reads it with the receiver's,
// and keeps both new states as the bases of the next pass.
template<class T>
PassResult DeltaPass(Side& sender, Side& receiver, T sent, T& received,
                     const std::function<void(BitstreamPacker&, T&)>& serialize)
{
    orvexrak::BitStream stream;
    // Each pass builds its state from nothing; the previous one is only seen through the base.
    dynamic_array<uint8_t> sentState(kMemTempAlloc);
    BitstreamPacker writer(stream, &sentState, sender.base.data(), uint32_t(sender.base.size()), false);
    serialize(writer, sent);
    dynamic_array<uint8_t> readState(kMemTempAlloc);
    // The reader gets the receiver's own base, never the sender's, so any disagreement between the
    // two shows up as a wrong value in this pass or a later one.
    BitstreamPacker reader(stream, &readState, receiver.base.data(), uint32_t(receiver.base.size()), true);
    serialize(reader, received);
    // Only after both serialize calls, because the packers hold pointers into these bases and Keep
    // releases the old storage.
    sender.Keep(sentState);
    receiver.Keep(readState);
    return {uint32_t(stream.GetWriteOffset()), writer.HasWritten(), reader.HasReadOk()};
}

TEST(BitstreamPacker, DeltaCodingSendsOnlyChangesAndBothSidesAgreeOnTheBase)
{
    // An int that stays costs its changed bit; a change costs 33 bits once.
    {
        Side sender, receiver;
        const std::vector<int32_t> values = {7, 7, 7, 8, 8};
        // 33 is one changed bit plus the 32 bits of the int. The first 7 is sent because the empty
        // base stands for 0.
        const std::vector<uint32_t> bits = {33, 1, 1, 33, 1};
        for (size_t i = 0; i < values.size(); ++i)
        {
            // A value that never occurs in the list, so an unchanged pass must fill it from the
            // base to succeed.
            int32_t got = -1;
            PassResult pass = DeltaPass<int32_t>(sender, receiver, values[i], got,
                                                 [](BitstreamPacker& p, int32_t& v) { p.SerializeInt(v); });
            EXPECT_EQ(bits[i], pass.bits) << i;
            EXPECT_EQ(bits[i] > 1, pass.written) << i;
            EXPECT_EQ(values[i], got) << i;
        }
    }
    // A float with maximum delta 1.0 growing by 0.5: the change is inclusive,
    // so every third message carries it and the sender keeps the agreed value.
    {
        Side sender, receiver;
        // From base 0, 0.5 and 1.0 lie within the delta and are held back; 1.5 exceeds it and is
        // sent. From base 1.5, 2.0 and 2.5 are held back and 3.0 is sent. Had the sender stored
        // each unsent value as its base, every step would be only 0.5 and nothing would ever be
        // sent.
        const std::vector<float> sent = {0.5F, 1.0F, 1.5F, 2.0F, 2.5F, 3.0F};
        const std::vector<float> received = {0.0F, 0.0F, 1.5F, 1.5F, 1.5F, 3.0F};
        for (size_t i = 0; i < sent.size(); ++i)
        {
            float got = -1.0F;
            PassResult pass = DeltaPass<float>(sender, receiver, sent[i], got,
                                               [](BitstreamPacker& p, float& v) { p.SerializeFloat(v, 1.0F); });
            // The two lists agree exactly where the value was sent, so equality picks 33 bits over
            // 1.
            EXPECT_EQ(received[i] == sent[i] ? 33u : 1u, pass.bits) << i;
            EXPECT_EQ(received[i], got) << i;
        }
    }
    // A bool always costs one bit; only a change marks the pass as written.
    {
        Side sender, receiver;
        const std::vector<bool> values = {false, true, true, false};
        const std::vector<bool> written = {false, true, false, true};
        for (size_t i = 0; i < values.size(); ++i)
        {
            // Starts as the opposite, so the check fails unless the reader sets it.
            bool got = !values[i];
            PassResult pass = DeltaPass<bool>(sender, receiver, values[i], got,
                                              [](BitstreamPacker& p, bool& v) { p.SerializeBool(v); });
            EXPECT_EQ(1u, pass.bits) << i;
            EXPECT_EQ(written[i], pass.written) << i;
            EXPECT_EQ(values[i], got) << i;
        }
    }
}

TEST(BitstreamPacker, AViewIDAndAStringAreUnchangedOnlyWhenEqualInFull)
{
    const NetworkViewID base = NetworkViewID::FromWords(3, 5, 1);
    // Each differs from the base in a single word, so a comparison that skipped one of the three
    // words would report that change as unchanged.
    const NetworkViewID changes[] = {NetworkViewID::FromWords(4, 5, 1), NetworkViewID::FromWords(3, 6, 1),
                                     NetworkViewID::FromWords(3, 5, 0)};
    for (const NetworkViewID& next : changes)
    {
        Side sender, receiver;
        NetworkViewID got;
        // The first pass only gives both sides the base; the second confirms that the same id then
        // costs one bit.
        DeltaPass<NetworkViewID>(sender, receiver, base, got,
                                 [](BitstreamPacker& p, NetworkViewID& v) { p.SerializeViewID(v); });
        EXPECT_EQ(1u, DeltaPass<NetworkViewID>(sender, receiver, base, got,
                                               [](BitstreamPacker& p, NetworkViewID& v) { p.SerializeViewID(v); })
                          .bits);
        PassResult pass = DeltaPass<NetworkViewID>(sender, receiver, next, got,
                                                   [](BitstreamPacker& p, NetworkViewID& v) { p.SerializeViewID(v); });
        EXPECT_TRUE(pass.written);
        EXPECT_GT(pass.bits, 16u);
        // The wire form keeps a level prefix for scene identifiers only.
        EXPECT_EQ(next.IsSceneID() ? next : NetworkViewID::Allocated(next.GetIndex()), got);
    }

    Side sender, receiver;
    CoreString got;
    auto string = [](BitstreamPacker& p, CoreString& v) { p.SerializeString(v); };
    EXPECT_TRUE(DeltaPass<CoreString>(sender, receiver, CoreString("level one"), got, string).written);
    EXPECT_EQ(CoreString("level one"), got);
    PassResult same = DeltaPass<CoreString>(sender, receiver, CoreString("level one"), got, string);
    EXPECT_EQ(1u, same.bits);
    EXPECT_FALSE(same.written);
    // Both texts have nine characters, so the change can only be found by comparing the contents,
    // not the length.
    EXPECT_TRUE(DeltaPass<CoreString>(sender, receiver, CoreString("level two"), got, string).written);
    EXPECT_EQ(CoreString("level two"), got);
    // A text cut by the coding leaves both sides the same base.
    const CoreString longText(std::string(5000, 'e').c_str());
    // The state must hold the text as cut, not all 5000 characters. Otherwise the sender's base
    // would differ from the receiver's, and repeating the same long text below would not come out
    // as unchanged.
    DeltaPass<CoreString>(sender, receiver, longText, got, string);
    EXPECT_EQ(size_t(BitstreamPacker::kMaxStringCharacters), got.size());
    EXPECT_EQ(std::vector<uint8_t>(sender.base.begin(), sender.base.end()),
              std::vector<uint8_t>(receiver.base.begin(), receiver.base.end()));
    EXPECT_EQ(1u, DeltaPass<CoreString>(sender, receiver, longText, got, string).bits);
}

// Every value once, in call order.
void SerializeAll(BitstreamPacker& p, bool& b, char& c, int16_t& s, int32_t& i, float& f, NetworkViewID& id,
                  CoreString& text)
{
    // The order fixes the layout of both stream and state, so writer and reader have to go through
    // this same sequence. Changing it also changes the expected bytes in the state test.
    p.SerializeBool(b);
    p.SerializeChar(c);
    p.SerializeShort(s);
    p.SerializeInt(i);
    p.SerializeFloat(f, 0.0F);
    p.SerializeViewID(id);
    p.SerializeString(text);
}

TEST(BitstreamPacker, TheStateHoldsEachValueLittleEndianInCallOrderAndAShortBaseReadsZeros)
{
    orvexrak::BitStream stream;
    dynamic_array<uint8_t> state(kMemTempAlloc);
    BitstreamPacker writer(stream, &state, nullptr, 0, false);
    bool b = true;
    char c = 'x';
    int16_t s = 0x1234;
    int32_t i = 0x01020304;
    float f = 1.0F;
    NetworkViewID id = NetworkViewID::Scene(5, 3);
    CoreString text("abc");
    SerializeAll(writer, b, c, s, i, f, id, text);
    // Offsets: bool 0, char 1, short 2, int 4, float 8 (1.0F is 0x3F800000), view id 12 as the
    // words 3, 5 and 1, text length 24, characters 28 to 30; 31 bytes in all.
    const std::vector<uint8_t> expected = {1, 'x', 0x34, 0x12, 4, 3, 2, 1, 0, 0, 0x80, 0x3F, 3, 0, 0, 0, 5, 0, 0, 0,
                                           1, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'};
    EXPECT_EQ(expected, std::vector<uint8_t>(state.begin(), state.end()));

    // Read with a base that ends inside the int: everything after reads 0.
    for (uint32_t cut : {0u, 6u})
    {
        dynamic_array<uint8_t> readState(kMemTempAlloc);
        orvexrak::BitStream unchanged;
        // One bit for each of the seven values in SerializeAll: the bool's own, then six that say
        // "unchanged", so those six must come from the base.
        for (int k = 0; k < 7; ++k)
            unchanged.Write(k == 0 ? b : false);
        BitstreamPacker reader(unchanged, &readState, state.data(), cut, true);
        // The variables after the bool start with something other than the expected zeros, so
        // leaving one untouched would fail.
        bool rb = false;
        char rc = 1;
        int16_t rs = 1;
        int32_t ri = 1;
        float rf = 1.0F;
        NetworkViewID rid = NetworkViewID::Allocated(9);
        CoreString rtext("left");
        SerializeAll(reader, rb, rc, rs, ri, rf, rid, rtext);
        EXPECT_TRUE(reader.HasReadOk());
        EXPECT_EQ(cut == 0 ? 0 : 'x', rc);
        EXPECT_EQ(cut == 0 ? 0 : 0x1234, rs);
        // With a cut of 6 the base still has the int's first two bytes, 4 and 3. A value that is
        // only partly there must read as 0, not as 0x0304.
        EXPECT_EQ(0, ri);
        EXPECT_EQ(0.0F, rf);
        EXPECT_TRUE(rid.IsUnassigned());
        EXPECT_EQ(CoreString(""), rtext);
        EXPECT_EQ(expected.size() - 3, readState.size()); // the empty text has its length only
    }
}

TEST(BitstreamPacker, PlainCodingRoundTripsCutsLongTextsAndFlagsReadsPastTheEnd)
{
    orvexrak::BitStream stream;
    // No state and no base selects plain coding, where values are written whole.
    BitstreamPacker writer(stream, nullptr, nullptr, 0, false);
    bool b = true;
    char c = -3;
    int16_t s = -2;
    int32_t i = -70000;
    float f = 2.5F;
    NetworkViewID id = NetworkViewID::Allocated(16384);
    CoreString text(std::string(5000, 'e').c_str());
    Vector3f v = {1.0F, 2.0F, 3.0F};
    char bytes[3] = {'q', 'r', 's'};
    SerializeAll(writer, b, c, s, i, f, id, text);
    // The maximum delta has no base to work against here, so the full vector is expected back.
    writer.SerializeVector3(v, 0.5F);
    writer.SerializeBytes(bytes, 3);
    EXPECT_TRUE(writer.HasWritten());

    // The stream keeps separate read and write positions, so reading starts at the first bit
    // without a reset.
    BitstreamPacker reader(stream, nullptr, nullptr, 0, true);
    bool rb = false;
    char rc = 0;
    int16_t rs = 0;
    int32_t ri = 0;
    float rf = 0.0F;
    NetworkViewID rid;
    CoreString rtext;
    Vector3f rv = {0.0F, 0.0F, 0.0F};
    char rbytes[3] = {};
    SerializeAll(reader, rb, rc, rs, ri, rf, rid, rtext);
    reader.SerializeVector3(rv, 0.5F);
    reader.SerializeBytes(rbytes, 3);
    EXPECT_TRUE(reader.HasReadOk());
    EXPECT_TRUE(rb);
    EXPECT_EQ(-3, rc);
    EXPECT_EQ(-2, rs);
    EXPECT_EQ(-70000, ri);
    EXPECT_EQ(2.5F, rf);
    EXPECT_EQ(id, rid);
    EXPECT_EQ(size_t(BitstreamPacker::kMaxStringCharacters), rtext.size());
    // The last component and the last byte are checked because a misread of any earlier length
    // would shift them.
    EXPECT_EQ(3.0F, rv.z);
    EXPECT_EQ('s', rbytes[2]);

    // Past the end: read ok clears, a string reads empty.
    rtext = "kept";
    // Everything written has been consumed by now, so this read has nothing left. The earlier text
    // shows that a failed read clears the string instead of leaving it.
    reader.SerializeString(rtext);
    EXPECT_FALSE(reader.HasReadOk());
    EXPECT_EQ(CoreString(""), rtext);
}
} // namespace
