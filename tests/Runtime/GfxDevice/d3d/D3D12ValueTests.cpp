// A Direct3D 12 program's values written into the device's constant
// buffers: the byte extent of each parameter shape and the clamping of a
// value that runs past its buffer.

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11ConstantBuffers.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/d3d/d3d12/GpuProgramD3D12.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"

namespace
{
using namespace d3d12backend;

enum Shape
{
    kFloat,
    kInt,
    kVec3,
    kMatrix
};

// One row of the table. The data floats go into the stream as they stand, while offset and count
// describe the parameter in the layout.
struct ValueCase
{
    const char* what;
    Shape shape;
    int32_t offset;
    int32_t count;
    std::vector<float> data;
    // Array elements start 16 bytes apart and the last carries no padding, so two vec3 take 16 +
    // 12 = 28 bytes. Two 4x4 matrices take 2 * 64 = 128, the whole buffer.
    int32_t writtenBytes;        // from `offset` on
    std::vector<float> expected; // the first floats at `offset`
    // True when the value runs past the 128 bytes: a vec3 at 120 would end at 132, so only 8
    // bytes, its first two floats, fit.
    bool clamped;
};

// A stream: no loose values, then the buffer's one parameter, no textures,
// no buffers.
std::vector<uint32_t> Stream(int32_t count, const std::vector<float>& data)
{
    // The second word packs the count into its upper 16 bits above a zero lower half, so a count
    // of 2 gives 0x00020000.
    std::vector<uint32_t> words = {0xFFFFu, 0u | static_cast<uint32_t>(count) << 16};
    for (float value : data)
    {
        uint32_t word;
        // Copies the bit pattern, so 2.9f travels as a float even for an int parameter and the
        // truncation is left to the program.
        std::memcpy(&word, &value, 4);
        words.push_back(word);
    }
    words.push_back(0xFFFFu);
    words.push_back(0);           // no textures
    words.push_back(0xFFFFFFFFu); // no buffers
    return words;
}

class D3D12Values : public EngineFixture
{
};

TEST_F(D3D12Values, EachShapeWritesItsBytes)
{
    const std::vector<float> sixteen = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::vector<float> thirtyTwo = sixteen;
    thirtyTwo.insert(thirtyTwo.end(), sixteen.begin(), sixteen.end());
    const ValueCase cases[] = {
        {"one float as is", kFloat, 4, 1, {2.9f}, 4, {2.9f}, false},
        {"int truncated", kInt, 0, 1, {2.9f}, 4, {0}, false},
        {"negative int truncated", kInt, 0, 1, {-2.9f}, 4, {0}, false},
        {"vec3 array of 2", kVec3, 16, 2, {1, 2, 3, 0, 4, 5, 6, 0}, 28, {1, 2, 3}, false},
        {"matrix of count 2", kMatrix, 0, 2, thirtyTwo, 128, {1, 2, 3, 4}, false},
        {"vec3 past the end", kVec3, 120, 1, {1, 2, 3, 0}, 8, {1, 2}, true},
    };
    for (const ValueCase& c : cases)
    {
        // A new device, layout and program for each case keep buffers and logged messages from
        // carrying over to the next.
        GfxDeviceD3D12Base device(kMemGfxDevice);
        GpuProgramParamLayout layout;
        const int32_t cb = layout.AddConstantBuffer("Values", 0, 128, kConstantBufferOrdinary);
        switch (c.shape)
        {
            case kFloat:
                layout.AddVectorParam("f", c.offset, 0, 0, 1, cb, nullptr);
                break;
            case kInt:
                // Differs from the float case only in the 1 after the zero count, which selects
                // the integer conversion.
                layout.AddVectorParam("i", c.offset, 0, 1, 1, cb, nullptr);
                break;
            case kVec3:
                layout.AddVectorParam("v", c.offset, c.count, 0, 3, cb, nullptr);
                break;
            case kMatrix:
                layout.AddMatrixParam("m", c.offset, c.count, 0, 4, 4, cb, nullptr);
                break;
        }
        layout.CalculateValuesBufferSize();
        ConstantBufferD3D11* buffer = device.GetConstantBufferMap().Create(layout.constantBuffers[0].name, 128, nullptr);
        ASSERT_NE(buffer, nullptr);
        // Fills the buffer with a marker so that untouched bytes can be told from written ones,
        // zeros included. A written byte equal to 0xAB would pass as untouched, so new test data
        // should avoid it at the ends of the value.
        std::memset(buffer->cpu.data(), 0xAB, 128);
        // Cleared here so that a set flag afterwards can only come from the application below.
        buffer->dirty = false;
        GpuProgramD3D12 program(kD3D12StagePixel, 4);
        const std::vector<uint32_t> words = Stream(c.count, c.data);
        LogCapture logs;
        program.ApplyGpuProgram(device, layout, reinterpret_cast<const uint8_t*>(words.data()), words.size() * 4);
        EXPECT_TRUE(buffer->dirty) << c.what;
        // If nothing is written, first stays -1 and the offset check fails.
        int32_t first = -1, last = -1;
        for (int32_t i = 0; i < 128; ++i)
            if (buffer->cpu[i] != 0xAB)
            {
                if (first < 0)
                    first = i;
                last = i;
            }
        // The written extent (a zero byte written over the marker counts).
        EXPECT_EQ(first, c.offset) << c.what;
        // An upper bound on the span between the outermost changed bytes; for the vec3 array these
        // are 16 and 43, giving 28.
        EXPECT_LE(last - first + 1, c.writtenBytes) << c.what;
        if (c.shape == kInt)
        {
            int32_t stored;
            std::memcpy(&stored, buffer->cpu.data() + c.offset, 4);
            // Integers are checked against the C++ cast of the input, which truncates toward zero:
            // 2.9 gives 2 and -2.9 gives -2. The expected list is read only for the other shapes.
            EXPECT_EQ(stored, static_cast<int32_t>(c.data[0])) << c.what;
        }
        else
            for (size_t k = 0; k < c.expected.size(); ++k)
            {
                float stored;
                std::memcpy(&stored, buffer->cpu.data() + c.offset + 4 * k, 4);
                EXPECT_EQ(stored, c.expected[k]) << c.what << " " << k;
            }
        EXPECT_EQ(logs.Count("d3d12: stage 2 program"), c.clamped ? 1 : 0) << c.what;
        // A second application logs nothing more.
        LogCapture again;
        // Reuses the same program object, so the clamped case shows that its message appears once
        // although the value still overruns.
        program.ApplyGpuProgram(device, layout, reinterpret_cast<const uint8_t*>(words.data()), words.size() * 4);
        EXPECT_EQ(again.Count("d3d12:"), 0) << c.what;
    }
}
} // namespace
