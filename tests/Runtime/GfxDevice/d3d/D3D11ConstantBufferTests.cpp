/*
 * Checks the cache that keeps constant buffers by name and size, each with a CPU copy and a device
 * buffer. Writes go into the CPU copy and mark the buffer dirty; UpdateAndBind then uploads what
 * is dirty and binds it to the stages in its mask. The tests cover the cache key, the skipping of
 * unchanged values, conversion and bounds of writes, the per-eye substitutes and the buffers the
 * device makes for itself.
 */
#include <cstring>
#include <string>
#include <vector>

#include "D3D11KitFixture.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShadersWiring.h"

namespace
{
// Creates a device on a single adapter and gives the tests short ways to the cache, the recorded
// calls and a buffer's CPU copy.
class D3D11ConstantBuffers : public D3D11KitFixture
{
protected:
    void SetUp() override
    {
        D3D11KitFixture::SetUp();
        d3d11kit::DeviceProfile profile;
        profile.factory.adapters = {MakeAdapter(u"Buffers", 0x10DE, 1)};
        Use(profile, {});
        ASSERT_NE(Create(), nullptr) << printed;
        // Drops the calls made while the device was created, so that tests can compare the whole
        // list.
        d3d11kit::ClearStateRecord();
    }
    // The cache belongs to the device, so the reference must be fetched again after the device is
    // recreated.
    ConstantBufferCacheD3D11& Cache() { return static_cast<GfxDeviceD3D11*>(m_Device)->GetConstantBuffers(); }
    const std::vector<std::string>& Calls() const { return d3d11kit::GetStateRecord().contextCalls; }
    // Bound in the vertex stage at slot `slot`.
    static void BindVertex(ConstantBufferD3D11& buffer, int32_t slot)
    {
        // Both parts are needed: the bind point says which slot, and the mask bit says that the
        // stage uses the buffer at all.
        buffer.bindPoints[1] = slot;
        buffer.stageMask |= 1u << 1;
    }
    int32_t IntAt(const ConstantBufferD3D11& buffer, size_t offset) const
    {
        // Reads the CPU copy, not the uploaded bytes. The caller keeps the offset at least 4 bytes
        // before the end.
        int32_t value;
        std::memcpy(&value, buffer.cpu.data() + offset, 4);
        return value;
    }
};

TEST_F(D3D11ConstantBuffers, OneBufferPerNameAndSizeWithWideNameIds)
{
    // Name and size together form the key: the same pair returns the same buffer, while another
    // size under the same name makes a new one.
    ConstantBufferD3D11* a = Cache().Create(7, 64, nullptr);
    EXPECT_EQ(Cache().Create(7, 64, nullptr), a);
    EXPECT_NE(Cache().Create(7, 128, nullptr), a);
    // Ids past 65535 stay apart from small ids of another size.
    ConstantBufferD3D11* wide = Cache().Create(0x11170, 16, nullptr);
    // 0x11170 and 0x1170 share their lower 16 bits, so a key that cut the name to 16 bits could
    // confuse them.
    ConstantBufferD3D11* small = Cache().Create(0x1170, 17 * 16, nullptr);
    EXPECT_NE(wide, small);
    // Name 7 in two sizes plus the two wide-id cases; the repeated request added nothing.
    EXPECT_EQ(Cache().GetCount(), 4u);
    EXPECT_EQ(d3d11kit::GetDebugName(a->buffer), "ConstantBuffer-7-64");
    const float initial[4] = {1, 2, 3, 4};
    Cache().Create(7, 16, initial);
    EXPECT_EQ(std::memcmp(Cache().Find(7, 16)->cpu.data(), initial, 16), 0);
}

// A write compares the new values with the CPU copy and sets the dirty flag only on a difference,
// and a buffer that is already bound is not bound again.
TEST_F(D3D11ConstantBuffers, UnchangedValuesAreNeitherUploadedNorRebound)
{
    ConstantBufferD3D11& buffer = *Cache().Create(1, 64, nullptr);
    BindVertex(buffer, 2);
    const float values[4] = {0.5f, 1, 2, 3};
    ASSERT_TRUE(ConstantBufferCacheD3D11::WriteVectors(buffer, 16, 1, 4, false, false, values));
    Cache().UpdateAndBind({&buffer}, 2, false);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Map ConstantBuffer-1-64 WRITE_DISCARD", "Unmap ConstantBuffer-1-64",
                                                 "VSSetConstantBuffers 2 ConstantBuffer-1-64"}));
    const std::vector<uint8_t>& gpu = *d3d11kit::GetBufferBytes(buffer.buffer);
    EXPECT_EQ(std::memcmp(gpu.data() + 16, values, 16), 0);

    // The same values again: the write succeeds but leaves the flag cleared by the upload.
    ASSERT_TRUE(ConstantBufferCacheD3D11::WriteVectors(buffer, 16, 1, 4, false, false, values));
    EXPECT_FALSE(buffer.dirty);
    Cache().UpdateAndBind({&buffer}, 2, false);
    EXPECT_EQ(Calls().size(), 3u);

    // A float4 array of 20 is rewritten without comparing.
    std::vector<float> array(80, 0.0f);
    ConstantBufferD3D11& big = *Cache().Create(2, 320, nullptr);
    Cache().UpdateAndBind({&big}, 2, false);
    EXPECT_TRUE(big.dirty) << "no stage mask: neither uploaded nor bound";
    EXPECT_EQ(Calls().size(), 3u);
    // Cleared by hand, so a set flag afterwards can only come from the write. The zeros written
    // equal what a new buffer holds, so a comparison would have left it clear.
    big.dirty = false;
    ConstantBufferCacheD3D11::WriteVectors(big, 0, 20, 4, false, false, array.data());
    EXPECT_TRUE(big.dirty);
}

// Shader integers arrive as floats and are converted on the way into the buffer.
TEST_F(D3D11ConstantBuffers, IntegersTruncateTowardZeroAndColumnsLimitTheStore)
{
    ConstantBufferD3D11& buffer = *Cache().Create(3, 64, nullptr);
    const float scalars[2] = {2.9f, -2.9f};
    // Array elements start 16 bytes apart even with one column, so the second value is at byte 16.
    // Rounding down would give -3 there instead of -2.
    ASSERT_TRUE(ConstantBufferCacheD3D11::WriteVectors(buffer, 0, 2, 1, true, true, scalars));
    EXPECT_EQ(IntAt(buffer, 0), 2);
    EXPECT_EQ(IntAt(buffer, 16), -2);

    const float vector[4] = {7.7f, -1.5f, 9, 9};
    ASSERT_TRUE(ConstantBufferCacheD3D11::WriteVectors(buffer, 32, 1, 2, true, false, vector));
    EXPECT_EQ(IntAt(buffer, 32), 7);
    EXPECT_EQ(IntAt(buffer, 36), -1);
    EXPECT_EQ(IntAt(buffer, 40), 0) << "only the column count is stored";

    float matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = static_cast<float>(i);
    buffer.dirty = false;
    // 16 floats fill the 64 bytes exactly. The first write differs from the integers left there
    // and marks the buffer; the second finds equal values.
    ASSERT_TRUE(ConstantBufferCacheD3D11::WriteMatrices(buffer, 0, 1, matrix));
    EXPECT_TRUE(buffer.dirty);
    buffer.dirty = false;
    ASSERT_TRUE(ConstantBufferCacheD3D11::WriteMatrices(buffer, 0, 1, matrix));
    EXPECT_FALSE(buffer.dirty);
}

// Offsets and counts come from shader data, so a write that does not fit is reported as false and
// the CPU copy never grows.
TEST_F(D3D11ConstantBuffers, WritesFromShaderDataStayInsideTheBuffer)
{
    ConstantBufferD3D11& buffer = *Cache().Create(4, 32, nullptr);
    std::vector<float> values(64, 1.0f);
    // A matrix needs 64 bytes and would end at 80 in a 32-byte buffer; the four vectors below
    // would end there too.
    EXPECT_FALSE(ConstantBufferCacheD3D11::WriteMatrices(buffer, 16, 1, values.data()));
    EXPECT_FALSE(ConstantBufferCacheD3D11::WriteVectors(buffer, 16, 4, 4, false, false, values.data()));
    EXPECT_FALSE(ConstantBufferCacheD3D11::WriteVectors(buffer, -16, 1, 4, false, false, values.data()));
    // The end of this range exceeds the largest 32-bit signed value, so it must not be computed in
    // that width.
    EXPECT_FALSE(ConstantBufferCacheD3D11::WriteVectors(buffer, 0x7FFFFFF0, 3, 1, true, true, values.data()));
    EXPECT_EQ(buffer.cpu.size(), 32u);
    float last;
    std::memcpy(&last, buffer.cpu.data() + 28, 4);
    // False does not mean that nothing was stored: the last float was written, so the part of a
    // range that fits does get in.
    EXPECT_EQ(last, 1.0f);
}

// With the last argument set, UpdateAndBind touches only buffers that have a substitute for the
// given eye and leaves the others bound as they are.
TEST_F(D3D11ConstantBuffers, EyeSwitchBindsSubstitutesOnly)
{
    ConstantBufferD3D11& plain = *Cache().Create(5, 16, nullptr);
    ConstantBufferD3D11& stereo = *Cache().Create(6, 16, nullptr);
    ConstantBufferD3D11& left = *Cache().Create(7, 16, nullptr);
    ConstantBufferD3D11& right = *Cache().Create(8, 16, nullptr);
    stereo.substitutes[0] = &left;
    stereo.substitutes[1] = &right;
    BindVertex(plain, 0);
    BindVertex(stereo, 1);
    Cache().UpdateAndBind({&plain, &stereo}, 1, true);
    // Eye 1 picks the right substitute. It has no bind point of its own and goes to slot 1, the
    // slot of the buffer it replaces.
    EXPECT_EQ(Calls().back(), "VSSetConstantBuffers 1 ConstantBuffer-8-16");
    for (const std::string& call : Calls())
        EXPECT_EQ(call.find("ConstantBuffer-5-16"), std::string::npos) << call;
    Cache().UpdateAndBind({&plain, &stereo}, 0, true);
    EXPECT_EQ(Calls().back(), "VSSetConstantBuffers 1 ConstantBuffer-7-16");
}

TEST_F(D3D11ConstantBuffers, TheDeviceMakesItsBuiltinBuffersUnderInternedNames)
{
    // Without the shader layer's names none is made.
    EXPECT_EQ(Cache().GetCount(), 0u);
    // The built-in buffers are made during device creation, so the names have to be installed
    // before a new device is created.
    DestroyDevice();
    // The name map may already exist in this process. Only a map made here is destroyed at the
    // end.
    const bool madeMap = !HasShaderPropertyNameMap();
    if (madeMap)
        FastPropertyName::StaticInitialize();
    InstallShadersWiring();
    ASSERT_NE(Create(), nullptr);
    const GfxDeviceHooks& hooks = GetGfxDeviceHooks();
    EXPECT_NE(Cache().Find(hooks.internShaderPropertyName("OrvexDrawCallInfo"), 16), nullptr);
    ConstantBufferD3D11* shared = Cache().Find(hooks.internShaderPropertyName("OrvexStereoEyeIndex"), 16);
    ASSERT_NE(shared, nullptr);
    ASSERT_TRUE(shared->substitutes[0] != nullptr && shared->substitutes[1] != nullptr);
    // Each substitute holds its eye number from the start, so switching eyes needs a bind but no
    // new value.
    EXPECT_EQ(IntAt(*shared->substitutes[0], 0), 0);
    EXPECT_EQ(IntAt(*shared->substitutes[1], 0), 1);
    EXPECT_EQ(shared->substitutes[1], Cache().Find(hooks.internShaderPropertyName("OrvexEyeIndex_Right"), 16));
    // Takes the hooks away again, because a later device would otherwise make the built-in buffers
    // and upset the counts of other tests.
    SetGfxDeviceHooks(nullptr);
    DestroyDevice();
    if (madeMap)
        FastPropertyName::StaticDestroy();
}

TEST_F(D3D11ConstantBuffers, DestructionReleasesTheBuffers)
{
    Cache().Create(1, 16, nullptr);
    Cache().Create(2, 32, nullptr);
    EXPECT_EQ(dxgi::GetLiveObjectCount("Buffer"), 2);
    DestroyDevice();
    // The report must be empty for every kind of object, not just for the two buffers.
    EXPECT_EQ(dxgi::GetLiveObjectReport(), "");
}
} // namespace
