// The shape record of lines and trails: the derived width and colour
// properties, the consistency clamp, copy-on-write, and the stored forms of
// the record and its gradient (168 bytes, counts repaired and clamped, the
// conversion of the old layout).

#include <gtest/gtest.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Renderers/LineParameters.h"
#include "Runtime/Serialization/SerializedFile/CacheReader.h"
#include "Runtime/Serialization/SerializedFile/CacheWriter.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "Runtime/Serialization/Transfer/CurveSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuilder.h"
#include "Runtime/Serialization/Transfer/TypeTreeMatchingReader.h"

namespace
{
// Returns a record that the caller owns by one reference, so each test ends with
// LineParameters::Release instead of deleting it. The second label is the constructor's own
// argument.
LineParameters* Make()
{
    return ORVEX_NEW(LineParameters, kMemTempAlloc, kMemTempAlloc);
}

// Serialises into a growing memory buffer through the plain binary writer, without a type tree.
// The result therefore carries no field names or version, and only Read with the same type can
// make sense of it.
template<class T>
dynamic_array<uint8_t> Write(T& data, const char* name)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter backend(bytes);
    BinaryStreamWriter writer;
    BufferedFileWriter& cursor = writer.Init(0);
    cursor.InitWrite(backend);
    writer.Transfer(data, name);
    cursor.CompleteWriting();
    return bytes;
}

// The plain counterpart of Write: it walks T's own Transfer over the bytes in order, so they must
// already have T's current layout. Stored data of another layout goes through ConvertingRead.
template<class T>
void Read(dynamic_array<uint8_t>& bytes, T& data, const char* name)
{
    MemoryCacheReader source(bytes);
    BinaryStreamReader reader(0);
    reader.GetCachedReader().InitRead(source, 0, bytes.size());
    reader.Transfer(data, name);
}

// Writes `from` and reads it into `to` by `from`'s type tree (the
// converting read).
template<class From, class To>
void ConvertingRead(From& from, To& to)
{
    // The tree is built by running the same Transfer that writes the bytes below, so it describes
    // exactly the fields that `from` emits, including any it leaves out.
    TypeTree tree(kMemTempAlloc);
    TypeTreeBuilder builder(tree, 0, &from, 0);
    builder.TransferRoot(from, From::GetTypeString());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter backend(bytes);
        BinaryStreamWriter writer;
        BufferedFileWriter& cursor = writer.Init(0);
        cursor.InitWrite(backend);
        // Transfer is called directly, not through writer.Transfer with a name, because `from` is
        // the root here, matching TransferRoot on the tree and on the reader.
        from.Transfer(writer);
        cursor.CompleteWriting();
    }
    MemoryCacheReader backend(bytes);
    BufferedFileReader cursor;
    cursor.InitRead(backend, 0, bytes.size());
    // The reader gets the tree of the stored type while `to` asks for its own fields. That
    // difference is what makes a conversion run.
    TypeTreeMatchingReader reader(tree.Root(), cursor, 0, bytes.size(), 0, kMemTempAlloc);
    reader.TransferRoot(to, To::GetTypeString());
}

// The version-1 layout: widths and two packed colours.
struct OldLineParameters
{
    float startWidth = 0.5f;
    float endWidth = 3.0f;
    // Red sits in the lowest byte and alpha in the highest: 0x80FF0000 is r 0, g 0, b 255, a 128.
    uint32_t startColor = 0x80FF0000u; // blue, alpha 128
    uint32_t endColor = 0xFF0000FFu;   // red, opaque
    // When false, both colours are missing from the tree as well as from the bytes, as in a record
    // that was stored without them.
    bool withColours = true;

    struct Packed
    {
        uint32_t rgba;
        static const char* GetTypeString() { return "ColorRGBA"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(rgba, "rgba");
        }
    };
    // The stored root bears the record's name, not this struct's, so that the reader takes it for
    // an older LineParameters.
    static const char* GetTypeString() { return "LineParameters"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(startWidth, "startWidth");
        transfer.Transfer(endWidth, "endWidth");
        if (!withColours)
            return;
        Packed a{startColor}, b{endColor};
        transfer.Transfer(a, "m_StartColor");
        transfer.Transfer(b, "m_EndColor");
    }
};
} // namespace

TEST(LineParametersProperties, WidthsColoursAndConsistency)
{
    LineParameters* p = Make();
    EXPECT_EQ(p->widthCurve.GetKeyCount(), 1);
    p->widthMultiplier = 4.0f;
    // The curve holds widths divided by the multiplier: 2 / 4 gives a key of 0.5, and the getter
    // multiplies back to 2.
    p->SetStartWidth(2.0f);
    EXPECT_FLOAT_EQ(p->widthCurve.GetKey(0).value, 0.5f);
    EXPECT_FLOAT_EQ(p->GetStartWidth(), 2.0f);
    // One key: the end width adds a key at 1; three keys: the third changes.
    p->SetEndWidth(8.0f);
    // The new end key follows the same division: 8 / 4 = 2.
    ASSERT_EQ(p->widthCurve.GetKeyCount(), 2);
    EXPECT_FLOAT_EQ(p->widthCurve.GetKey(1).time, 1.0f);
    EXPECT_FLOAT_EQ(p->widthCurve.GetKey(1).value, 2.0f);
    // The key at 0.5 sorts between the other two, which moves the end key to index 2. SetEndWidth
    // then rewrites that key as 4 / 4 = 1 and adds none.
    p->widthCurve.AddKey(Keyframe(0.5f, 1.0f, 0.0f, 0.0f));
    p->SetEndWidth(4.0f);
    EXPECT_EQ(p->widthCurve.GetKeyCount(), 3);
    EXPECT_FLOAT_EQ(p->widthCurve.GetKey(2).value, 1.0f);

    // A one-key gradient becomes two before the end colour is written.
    p->colorGradient.m_NumColorKeys = 1;
    p->colorGradient.m_NumAlphaKeys = 1;
    p->SetEndColor(ColorRGBAf(0.0f, 0.5f, 1.0f, 0.25f));
    EXPECT_EQ(p->colorGradient.m_NumColorKeys, 2);
    // Gradient times are 16-bit fractions, so 65535 is time 1.
    EXPECT_EQ(p->colorGradient.m_ColorTimes[1], 65535);
    const ColorRGBAf end = p->GetEndColor();
    // Colours come back in steps of 1/255: 0.5 x 255 = 127.5 rounds to 128, and 0.25 x 255 = 63.75
    // rounds to 64.
    EXPECT_FLOAT_EQ(end.g, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(end.a, 64.0f / 255.0f);
    // Components outside 0 to 1 are clamped by the setter itself, unlike the vertex counts below,
    // which wait for CheckConsistency.
    p->SetStartColor(ColorRGBAf(2.0f, -1.0f, 0.5f, 1.0f));
    EXPECT_FLOAT_EQ(p->GetStartColor().r, 1.0f);
    EXPECT_FLOAT_EQ(p->GetStartColor().g, 0.0f);

    // Script values stay until a consistency check.
    p->numCornerVertices = 200;
    p->numCapVertices = -5;
    p->widthMultiplier = -1.0f;
    EXPECT_EQ(p->numCornerVertices, 200);
    // Clamps both vertex counts, 200 down to 90 and -5 up to 0, and raises the negative multiplier
    // to 0.
    p->CheckConsistency();
    EXPECT_EQ(p->numCornerVertices, 90);
    EXPECT_EQ(p->numCapVertices, 0);
    EXPECT_EQ(p->widthMultiplier, 0.0f);
    LineParameters::Release(p);
}

TEST(LineParametersSharing, WritersCopyASharedRecord)
{
    LineParameters* first = Make();
    LineParameters* second = first;
    // With two holders on one record, the MakeUnique below has to copy instead of writing in
    // place.
    first->AddRef();
    LineParameters::MakeUnique(second)->widthMultiplier = 3.0f;
    EXPECT_NE(first, second);
    EXPECT_EQ(first->widthMultiplier, 1.0f);
    // MakeUnique also gave up the reference that `second` held on the old record, taking its count
    // from 2 to 1. The two pointers now own separate records, and each needs its own Release.
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(LineParameters::MakeUnique(second), second) << "a sole holder writes in place";
    LineParameters::Release(first);
    LineParameters::Release(second);
}

TEST(LineParametersStored, GradientIs168BytesAndReadsRepaired)
{
    Gradient gradient;
    dynamic_array<uint8_t> bytes = Write(gradient, "colorGradient");
    EXPECT_EQ(bytes.size(), 168u);
    // Counts: 1 colour key becomes two equal keys at 0 and 65535; 9 and 255
    // are held to the eight slots.
    const size_t counts = 8 * 16 + 16 + 16 + 4;
    // A distinctive first key, so that the green of 0.5 found in key 1 after the read can only be
    // a copy of key 0.
    gradient.m_Keys[0] = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    bytes = Write(gradient, "colorGradient");
    // The counts are patched in the stored bytes because the fault to be repaired is one of the
    // data, not of a gradient in memory.
    bytes[counts] = 1;
    bytes[counts + 1] = 255;
    Gradient read;
    Read(bytes, read, "colorGradient");
    EXPECT_EQ(read.m_NumColorKeys, 2);
    EXPECT_EQ(read.m_ColorTimes[0], 0);
    EXPECT_EQ(read.m_ColorTimes[1], 65535);
    EXPECT_FLOAT_EQ(read.m_Keys[1].g, 0.5f);
    EXPECT_EQ(read.m_NumAlphaKeys, 8);
    bytes[counts] = 9;
    Read(bytes, read, "colorGradient");
    EXPECT_EQ(read.m_NumColorKeys, 8);
    // Evaluates at the far end with all eight slots in use. Only the range is checked, since the
    // unused slots' colours are not the point here.
    const ColorRGBAf c = read.Evaluate(1.0f);
    EXPECT_TRUE(c.r >= 0.0f && c.r <= 1.0f);

    // The record: 4 + curve + 168 + 4 × 4 bytes, read back whole.
    LineParameters* p = Make();
    p->numCornerVertices = 7;
    p->alignment = 1;
    p->textureMode = 1;
    dynamic_array<uint8_t> record = Write(*p, "m_Parameters");
    LineParameters* back = Make();
    Read(record, *back, "m_Parameters");
    EXPECT_EQ(back->numCornerVertices, 7);
    EXPECT_EQ(back->alignment, 1);
    EXPECT_EQ(back->textureMode, 1);
    EXPECT_EQ(back->widthCurve.GetKeyCount(), 1);
    LineParameters::Release(p);
    LineParameters::Release(back);
}

// The multiplier becomes the larger of the two widths but not less than 1, and each key is its
// width divided by it. Widths 0.5 and 3 give multiplier 3 with keys 0.1667 and 1; 0.2 and 0.4 stay
// as they are under multiplier 1; equal widths of 2 still give two keys, both 1.
TEST(LineParametersStored, VersionOneBecomesACurveAndAGradient)
{
    struct Case
    {
        float start, end, multiplier, key0, key1;
    } cases[] = {{0.5f, 3.0f, 3.0f, 0.5f / 3.0f, 1.0f}, {0.2f, 0.4f, 1.0f, 0.2f, 0.4f}, {2.0f, 2.0f, 2.0f, 1, 1}};
    for (const Case& c : cases)
    {
        OldLineParameters old;
        old.startWidth = c.start;
        old.endWidth = c.end;
        LineParameters* p = Make();
        ConvertingRead(old, *p);
        EXPECT_FLOAT_EQ(p->widthMultiplier, c.multiplier);
        ASSERT_EQ(p->widthCurve.GetKeyCount(), 2);
        EXPECT_FLOAT_EQ(p->widthCurve.GetKey(0).value, c.key0);
        EXPECT_FLOAT_EQ(p->widthCurve.GetKey(1).time, 1.0f);
        EXPECT_FLOAT_EQ(p->widthCurve.GetKey(1).value, c.key1);
        // Blue and alpha 128 come from startColor and the red below from endColor, so a swap of
        // channels or of ends would show.
        EXPECT_FLOAT_EQ(p->colorGradient.m_Keys[0].b, 1.0f);
        EXPECT_FLOAT_EQ(p->colorGradient.m_Keys[0].a, 128.0f / 255.0f);
        EXPECT_FLOAT_EQ(p->colorGradient.m_Keys[1].r, 1.0f);
        LineParameters::Release(p);
    }
    // Without colours the gradient keeps the current defaults.
    OldLineParameters bare;
    bare.withColours = false;
    LineParameters* p = Make();
    ConvertingRead(bare, *p);
    EXPECT_EQ(p->colorGradient.m_NumColorKeys, 2);
    // The old struct's start colour has red 0, so a red of 1 proves that none of its colours
    // reached the gradient.
    EXPECT_FLOAT_EQ(p->colorGradient.m_Keys[0].r, 1.0f);
    EXPECT_FLOAT_EQ(p->colorGradient.m_Keys[1].a, 1.0f);
    LineParameters::Release(p);
}
