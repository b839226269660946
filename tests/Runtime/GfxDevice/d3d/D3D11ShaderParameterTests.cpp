/*
 * Drives the Direct3D 11 constant buffer path from packed parameter values to the calls on the
 * context. A test describes a layout, packs a property sheet against it, creates the device's
 * buffer of the same name and size, and makes programs current with SetShaders. That step fills
 * the buffer's CPU copy and notes its bind points, while BeforeDrawCall later maps, uploads and
 * binds. The tests read both sides: the CPU bytes for conversion and clamping, and the recorded
 * calls for how often work reaches the context.
 */
#include <cstring>
#include <string>
#include <vector>

#include "D3D11ShadingFixture.h"
#include "Runtime/GfxDevice/ShaderParameterPack.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Support/LogCapture.h"

namespace
{
// The serialized base type of an integer parameter.
constexpr int32_t kTypeInt = 1;

// Stage arrays handed to SetShaders are indexed by stage kind: entry 1 is the vertex stage and
// entry 2 the pixel stage, so the tests put a null in entry 0. The same index picks the element of
// bindPoints and the bit in stageMask.
class D3D11ShaderParameters : public D3D11ShadingFixture
{
protected:
    // A layout with one constant buffer "Globals" of `size` bytes bound at
    // slot 2: an int "_Count" at 0, a float4 "_Color" at 16 and a matrix
    // "_Matrix" at `matrixOffset`.
    GpuProgramParamLayout& Layout(int32_t size = 128, int32_t matrixOffset = 64)
    {
        // Starts from an empty layout, so a second call replaces the parameters instead of adding
        // to them.
        m_Layout = GpuProgramParamLayout();
        const int32_t buffer = m_Layout.AddConstantBuffer("Globals", 2, size, kConstantBufferOrdinary);
        m_Layout.AddVectorParam("_Count", 0, 0, kTypeInt, 1, buffer, nullptr);
        m_Layout.AddVectorParam("_Color", 16, 0, 0, 4, buffer, nullptr);
        // A 4x4 float matrix takes 64 bytes, so at the default offset 64 it ends exactly at 128,
        // the default buffer size.
        m_Layout.AddMatrixParam("_Matrix", matrixOffset, 0, 0, 4, 4, buffer, nullptr);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this
        // function returns a reference.
        EXPECT_GT(m_Layout.CalculateValuesBufferSize(), 0);
        return m_Layout;
    }
    // Packs against m_Layout, so Layout() has to run first; the stream then matches that layout
    // and no other.
    dynamic_array<uint8_t> Values(float count)
    {
        ShaderPropertySheet sheet;
        sheet.SetFloat(Name("_Count"), count);
        sheet.SetVector(Name("_Color"), Vector4f(1, 2, 3, 4));
        Matrix4x4f matrix;
        // Element i holds the value i, so a float read back from the buffer tells which element
        // landed there: byte 60 of the matrix must hold 15.
        for (int i = 0; i < 16; ++i)
            matrix.m_Data[i] = static_cast<float>(i);
        sheet.SetMatrix(Name("_Matrix"), matrix);
        dynamic_array<uint8_t> values(kMemTempAlloc);
        m_Layout.PrepareValues(sheet, values);
        return values;
    }
    // Looks up by name and size together; a buffer made with another size needs that size passed
    // in.
    ConstantBufferD3D11* Globals(int32_t size = 128)
    {
        return Device().GetConstantBuffers().Find(Name("Globals"), size);
    }
    // Copies the four bytes out, since the CPU copy is raw storage and carries no int to point at.
    int32_t IntAt(const ConstantBufferD3D11& buffer, size_t offset) const
    {
        int32_t value;
        std::memcpy(&value, buffer.cpu.data() + offset, 4);
        return value;
    }

    GpuProgramParamLayout m_Layout;
};

TEST_F(D3D11ShaderParameters, ValuesReachTheSharedBufferAndUploadOncePerChange)
{
    GpuProgramD3D11* vertex = Make(15, {{"POSITION", 0}});
    ASSERT_NE(vertex, nullptr);
    Layout();
    ConstantBufferD3D11* globals = Device().CreateConstantBuffer(Name("Globals"), 128, nullptr);
    const dynamic_array<uint8_t> values = Values(2.9f);
    // The render states of a first draw out of the way.
    Device().BeforeDrawCall();
    d3d11kit::ClearStateRecord();
    SetShaders({nullptr, vertex}, {nullptr, &m_Layout}, {nullptr, &values});

    ASSERT_EQ(Globals(), globals);
    // The conversion cuts toward zero. The later -2.9 tells this apart from rounding down, which
    // would give -3.
    EXPECT_EQ(IntAt(*globals, 0), 2) << "an int fed 2.9 stores 2";
    float color[4];
    std::memcpy(color, globals->cpu.data() + 16, 16);
    EXPECT_EQ(color[3], 4.0f);
    float matrix[16];
    std::memcpy(matrix, globals->cpu.data() + 64, 64);
    // Element 15 sits at 64 + 15 * 4 = 124, the last float of the 128 bytes.
    EXPECT_EQ(matrix[15], 15.0f);
    EXPECT_EQ(globals->bindPoints[1], 2);
    EXPECT_EQ(globals->stageMask, 1u << 1);
    EXPECT_EQ(Device().GetInUseConstantBuffers(), (std::vector<ConstantBufferD3D11*>{globals}));
    EXPECT_EQ(Device().GetCurrentInputSignature(), vertex->GetInputSignature());
    EXPECT_TRUE(Device().IsShaderActive(1));
    EXPECT_FALSE(Device().IsShaderActive(2));
    EXPECT_TRUE(Calls().empty()) << "nothing reaches the context before a draw";

    Device().BeforeDrawCall();
    const std::string name = "ConstantBuffer-" + std::to_string(Name("Globals")) + "-128";
    // The whole list is compared, so the order counts too: the upload is finished before the
    // buffer is bound to slot 2.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"VSSetShader " + d3d11kit::GetDebugName(vertex->GetShader()),
                                                 "Map " + name + " WRITE_DISCARD", "Unmap " + name,
                                                 "VSSetConstantBuffers 2 " + name}));

    // The same values again: neither mapped nor rebound.
    SetShaders({nullptr, vertex}, {nullptr, &m_Layout}, {nullptr, &values});
    Device().BeforeDrawCall();
    // The record was not cleared after the first draw, so 4 is the running total and the second
    // draw added nothing.
    EXPECT_EQ(Calls().size(), 4u);

    // A property sheet's values through the pack: -2.9 stores -2.
    ShaderParameterPack pack;
    const dynamic_array<uint8_t> negative = Values(-2.9f);
    pack.BeginStage(1).values = negative;
    // Changes the CPU copy and marks it dirty; the second Map comes with the draw below.
    Device().ApplyShaderParameters(&pack);
    EXPECT_EQ(IntAt(*globals, 0), -2);
    EXPECT_TRUE(globals->dirty);
    Device().BeforeDrawCall();
    EXPECT_EQ(CountCalls("Map " + name), 2u);
}

TEST_F(D3D11ShaderParameters, ProgramsSharePerNameAndSizeAndStagesBindApart)
{
    GpuProgramD3D11* vertex = Make(15, {{"POSITION", 0}});
    GpuProgramD3D11* pixel = Make(17);
    ASSERT_TRUE(vertex != nullptr && pixel != nullptr);
    Layout();
    GpuProgramParamLayout pixelLayout;
    // Same name and size as the vertex layout's buffer but slot 5, so both stages must share one
    // buffer object and still keep separate bind points.
    const int32_t buffer = pixelLayout.AddConstantBuffer("Globals", 5, 128, kConstantBufferOrdinary);
    pixelLayout.AddVectorParam("_Color", 16, 0, 0, 4, buffer, nullptr);
    pixelLayout.AddConstantBuffer("Missing", 1, 32, kConstantBufferOrdinary);
    ASSERT_GT(pixelLayout.CalculateValuesBufferSize(), 0);
    ConstantBufferD3D11* globals = Device().CreateConstantBuffer(Name("Globals"), 128, nullptr);
    const dynamic_array<uint8_t> values = Values(1.0f);
    // The pixel stage gets no values, which must not keep its buffers from being bound.
    SetShaders({nullptr, vertex, pixel}, {nullptr, &m_Layout, &pixelLayout}, {nullptr, &values, nullptr});
    EXPECT_EQ(globals->bindPoints[1], 2);
    EXPECT_EQ(globals->bindPoints[2], 5);
    // The list runs stage by stage and keeps repeats: the vertex stage's buffer, then the pixel
    // stage's two, the last of them never created.
    EXPECT_EQ(globals->stageMask, (1u << 1) | (1u << 2));
    // A buffer the device lacks is listed as null.
    EXPECT_EQ(Device().GetInUseConstantBuffers(), (std::vector<ConstantBufferD3D11*>{globals, globals, nullptr}));

    // A vertex program alone rebinds the vertex stage only; a destroyed
    // program leaves its slot.
    SetShaders({nullptr, vertex}, {nullptr, &m_Layout}, {nullptr, &values});
    EXPECT_EQ(Device().GetInUseConstantBuffers(), (std::vector<ConstantBufferD3D11*>{globals}));
    EXPECT_FALSE(Device().IsShaderActive(2));
    m_Device->DestroyGpuProgram(vertex);
    // The vertex program was made first, so it is the front entry. It has to leave the list, or
    // DestroyPrograms would destroy it a second time at teardown.
    m_Programs.erase(m_Programs.begin());
    EXPECT_FALSE(Device().IsShaderActive(1));
    EXPECT_EQ(Device().GetCurrentProgram(1), nullptr);
}

TEST_F(D3D11ShaderParameters, WritesPastTheBufferAreClampedAndReportedOncePerProgram)
{
    GpuProgramD3D11* vertex = Make(15, {{"POSITION", 0}});
    ASSERT_NE(vertex, nullptr);
    // The matrix lies half outside a 96-byte buffer.
    Layout(96, 64);
    ConstantBufferD3D11* globals = Device().CreateConstantBuffer(Name("Globals"), 96, nullptr);
    const dynamic_array<uint8_t> values = Values(3.0f);
    // Capturing starts after the setup, so the count below covers just the two SetShaders calls.
    LogCapture log;
    SetShaders({nullptr, vertex}, {nullptr, &m_Layout}, {nullptr, &values});
    SetShaders({nullptr, vertex}, {nullptr, &m_Layout}, {nullptr, &values});
    ASSERT_EQ(log.Get().size(), 1u);
    EXPECT_NE(log.Get()[0].find("outside their constant buffers"), std::string::npos) << log.Get()[0];
    EXPECT_EQ(globals->cpu.size(), 96u);
    float last;
    std::memcpy(&last, globals->cpu.data() + 92, 4);
    // The matrix starts at 64 and 32 of its 64 bytes fit, which is elements 0 to 7. Element 7 lies
    // at 64 + 7 * 4 = 92, the buffer's last float.
    EXPECT_EQ(last, 7.0f) << "what fits is stored";
    EXPECT_EQ(IntAt(*globals, 0), 3);
}

TEST_F(D3D11ShaderParameters, DamagedValueStreamsStopWithOneLine)
{
    GpuProgramD3D11* vertex = Make(15, {{"POSITION", 0}});
    ASSERT_NE(vertex, nullptr);
    Layout();
    ConstantBufferD3D11* globals = Device().CreateConstantBuffer(Name("Globals"), 128, nullptr);
    // Builds a value stream from raw words, bypassing PrepareValues, which is how the malformed
    // headers below can be made. After the 0xFFFF word, a word holds the position in its low half
    // and the count in its high half: 9 | 1u << 16 is 0x00010009.
    const auto stream = [](const std::vector<uint32_t>& words)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.resize_uninitialized(static_cast<uint32_t>(words.size() * 4));
        std::memcpy(bytes.data(), words.data(), words.size() * 4);
        return bytes;
    };
    // Loose list empty; then position 9 (the layout has three), a count
    // past the stream's end, and a stream cut inside a header.
    const dynamic_array<uint8_t> cases[] = {
        stream({0xFFFF, 9 | 1u << 16, 0}),
        stream({0xFFFF, 1 | 0xFFFFu << 16, 0}),
        stream({0xFFFF, 0 | 1u << 16}),
    };
    LogCapture log;
    for (const dynamic_array<uint8_t>& values : cases)
        SetShaders({nullptr, vertex}, {nullptr, &m_Layout}, {nullptr, &values});
    // Three bad streams on one program still give a single line, as the report is made once per
    // program.
    EXPECT_EQ(log.Get().size(), 1u);
    EXPECT_EQ(globals->bindPoints[1], 2) << "the buffer is bound all the same";
    // No value from the damaged streams reached the int at offset 0.
    EXPECT_EQ(IntAt(*globals, 0), 0);
}
TEST_F(D3D11ShaderParameters, PerDrawMatricesAreWrittenWhenTheyChange)
{
    GpuProgramD3D11* vertex = Make(15, {{"POSITION", 0}});
    ASSERT_NE(vertex, nullptr);
    GpuProgramParamLayout layout;
    const int32_t buffer = layout.AddConstantBuffer("PerDraw", 0, 256, kConstantBufferOrdinary);
    layout.AddMatrixParam("orvex_ObjectToWorld", 0, 0, 0, 4, 4, buffer, nullptr);
    layout.AddMatrixParam("orvex_WorldToObject", 64, 0, 0, 4, 4, buffer, nullptr);
    layout.AddMatrixParam("orvex_MatrixV", 128, 0, 0, 4, 4, buffer, nullptr);
    layout.AddMatrixParam("glstate_matrix_projection", 192, 0, 0, 4, 4, buffer, nullptr);
    // Zero is accepted here: the test passes no packed values, and the matrices come from the
    // device's own state.
    ASSERT_GE(layout.CalculateValuesBufferSize(), 0);
    ConstantBufferD3D11* perDraw = Device().CreateConstantBuffer(Name("PerDraw"), 256, nullptr);
    SetShaders({nullptr, vertex}, {nullptr, &layout}, {});
    Matrix4x4f world;
    world.SetIdentity();
    // Row 0, column 3 is the x translation. Storage runs column by column, so it is float 3 * 4 +
    // 0 = 12 of the matrix.
    world.Get(0, 3) = 5.0f;
    m_Device->SetWorldMatrix(world);
    Matrix4x4f projection;
    projection.SetIdentity();
    projection.Get(1, 1) = 3.0f;
    m_Device->SetProjectionMatrix(projection);
    m_Device->BeforeDrawCall();
    const auto at = [perDraw](size_t offset)
    {
        float value;
        std::memcpy(&value, perDraw->cpu.data() + offset, 4);
        return value;
    };
    EXPECT_EQ(at(12 * 4), 5.0f) << "the world matrix";
    EXPECT_EQ(at(64 + 12 * 4), -5.0f) << "its inverse";
    // Row 1, column 1 is float 5. The check asks for nonzero and does not pin the stored number to
    // 3.
    EXPECT_NE(at(192 + 5 * 4), 0.0f) << "the projection, dirty since it was set";
    EXPECT_EQ(m_Device->GetMatrixDirtyBits(), 0u);
    const std::string name = "Map ConstantBuffer-" + std::to_string(Name("PerDraw")) + "-256";
    // The world matrix, its inverse and the projection changed together, yet they share one
    // upload.
    EXPECT_EQ(CountCalls(name), 1u);
    // Nothing changed: the buffer is not uploaded again.
    m_Device->BeforeDrawCall();
    EXPECT_EQ(CountCalls(name), 1u);
    world.Get(1, 3) = 2.0f;
    m_Device->SetWorldMatrix(world);
    m_Device->BeforeDrawCall();
    EXPECT_EQ(CountCalls(name), 2u);
    // Row 1, column 3 is float 3 * 4 + 1 = 13, the y translation just set.
    EXPECT_EQ(at(13 * 4), 2.0f);
}
TEST_F(D3D11ShaderParameters, AnInvalidatedStateIsSetAgainByTheNextDraw)
{
    GpuProgramD3D11* vertex = Make(15, {{"POSITION", 0}});
    ASSERT_NE(vertex, nullptr);
    Layout();
    Device().CreateConstantBuffer(Name("Globals"), 128, nullptr);
    const dynamic_array<uint8_t> values = Values(1.0f);
    SetShaders({nullptr, vertex}, {nullptr, &m_Layout}, {nullptr, &values});
    m_Device->BeforeDrawCall();
    d3d11kit::ClearStateRecord();
    m_Device->BeforeDrawCall();
    EXPECT_TRUE(Calls().empty()) << "nothing changed";
    // Makes the device forget what it believes is bound, so the next draw sends the state again
    // although nothing about it changed.
    m_Device->InvalidateState();
    m_Device->BeforeDrawCall();
    EXPECT_EQ(CountCalls("OMSetDepthStencilState"), 1u);
    EXPECT_EQ(CountCalls("VSSetShader " + d3d11kit::GetDebugName(vertex->GetShader())), 1u);
    // CountCalls matches by prefix, so this finds the binding at slot 2 whatever the buffer's name
    // is.
    EXPECT_EQ(CountCalls("VSSetConstantBuffers 2"), 1u);
    EXPECT_EQ(CountCalls("Map "), 0u) << "the buffer's contents are still there";
}
} // namespace
