/*
 * Binds programs made from opaque bytes and checks which shader and constant calls reach the kit,
 * and when. Values travel from a property sheet through Pack into a byte stream, and SetShaders or
 * ApplyShaderParameters unpacks it by the program's layout. Integer and boolean registers are sent
 * at once, while float registers wait in a cache that BeforeDrawCall uploads. The cache lasts
 * between calls, so tests clear the call log, and invalidate where needed, before they compare.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "D3D9KitFixture.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/ShaderParameterPack.h"
#include "Runtime/GfxDevice/d3d/D3DDeviceFactories.h"
#include "Runtime/GfxDevice/d3d/D3DWiring.h"
#include "Runtime/GfxDevice/d3d/d3d9/GpuProgramD3D9.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShadersWiring.h"
#include "Support/LogCapture.h"

namespace
{
// Parameter type codes for the layout; the float parameters pass 0.
constexpr int32_t kTypeInt = 1;
constexpr int32_t kTypeBool = 2;

// A device on the standard profile with the shader layer's names and the
// program factories; programs are made from opaque tokens.
class D3D9Shaders : public D3D9KitFixture
{
protected:
    // Names and wiring are in place before the device and any program are made.
    void SetUp() override
    {
        D3D9KitFixture::SetUp();
        // The name map is global. It is created only if missing, and the flag makes TearDown
        // destroy it only in that case.
        m_MadeNames = !HasShaderPropertyNameMap();
        if (m_MadeNames)
            FastPropertyName::StaticInitialize();
        InstallShadersWiring();
        InstallD3DWiring();
        Use(d3d9kit::MakeStandardProfile());
        ASSERT_NE(Create(), nullptr) << printed;
    }
    // Programs are destroyed through the device, so they go first. The device goes before the
    // wiring and names, and the base class then finds m_Device null.
    void TearDown() override
    {
        for (GpuProgram* program : m_Programs)
            m_Device->DestroyGpuProgram(program);
        m_Programs.clear();
        DestroyDevice();
        UninstallD3DWiring();
        SetGfxDeviceHooks(nullptr);
        if (m_MadeNames)
            FastPropertyName::StaticDestroy();
        D3D9KitFixture::TearDown();
    }
    GfxDeviceD3D9& Device() { return *m_Device; }
    static int32_t Name(const char* name) { return GetGfxDeviceHooks().internShaderPropertyName(name); }
    // Makes a program of types 9 to 12 and leaves its destruction to TearDown. The bytes are the
    // same for every type: the stage comes from the type number, not from the code. The result is
    // null if the factory returns some other class.
    GpuProgramD3D9* Make(int32_t type)
    {
        const uint8_t code[8] = {0, 2, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0};
        GpuProgram* program = CreateGpuProgramOfType(kGfxRendererD3D9, type, code, sizeof(code), nullptr);
        m_Programs.push_back(program);
        return dynamic_cast<GpuProgramD3D9*>(program);
    }
    // Slots are indexed by stage: 1 is vertex, 2 is pixel, and the remaining ones are null. A
    // program without a layout or values binds with no parameters.
    void SetShaders(GpuProgram* vertex, GpuProgram* pixel, const GpuProgramParamLayout* vertexLayout = nullptr,
                    const dynamic_array<uint8_t>* vertexValues = nullptr,
                    const GpuProgramParamLayout* pixelLayout = nullptr,
                    const dynamic_array<uint8_t>* pixelValues = nullptr)
    {
        GpuProgram* programs[6] = {nullptr, vertex, pixel};
        const GpuProgramParamLayout* layouts[6] = {nullptr, vertexLayout, pixelLayout};
        const dynamic_array<uint8_t>* values[6] = {nullptr, vertexValues, pixelValues};
        Device().SetShaders(programs, layouts, values);
    }
    // Turns the sheet into the byte stream the layout describes. The same layout must be passed to
    // SetShaders with it, or the stream will not match.
    static dynamic_array<uint8_t> Pack(const GpuProgramParamLayout& layout, const ShaderPropertySheet& sheet)
    {
        dynamic_array<uint8_t> values(kMemTempAlloc);
        layout.PrepareValues(sheet, values);
        return values;
    }
    // Element i is start + i. Storage is by column, so row r reads start + r, then 4 more each
    // time: row 0 of Counting(10) is 10, 14, 18, 22.
    static Matrix4x4f Counting(float start)
    {
        Matrix4x4f matrix;
        for (int i = 0; i < 16; ++i)
            matrix.m_Data[i] = start + static_cast<float>(i);
        return matrix;
    }
    // Register `r` of the vertex stage as the device holds it.
    static std::vector<float> VertexRegister(uint32_t r)
    {
        const float* v = d3d9kit::GetVertexConstant(r);
        return {v[0], v[1], v[2], v[3]};
    }

    // Programs TearDown destroys; a test that destroys one itself must remove it from here first.
    std::vector<GpuProgram*> m_Programs;

private:
    bool m_MadeNames = false;
};

TEST_F(D3D9Shaders, ShadersBindWhenTheyChangeAndAfterInvalidation)
{
    GpuProgramD3D9* vertex = Make(9);
    GpuProgramD3D9* pixel = Make(11);
    GpuProgramD3D9* unsupported = Make(12);
    ASSERT_TRUE(vertex != nullptr && pixel != nullptr && unsupported != nullptr);
    // Refusal is switched on for one program only, then off again.
    d3d9kit::GetDeviceProfile().failShaderCreation = true;
    GpuProgramD3D9* refused = Make(11);
    d3d9kit::GetDeviceProfile().failShaderCreation = false;
    ASSERT_FALSE(refused->IsSupported());
    d3d9kit::ClearCalls();

    SetShaders(vertex, pixel);
    EXPECT_EQ(d3d9kit::GetCalls(), (std::vector<std::string>{"SetVertexShader vs1", "SetPixelShader ps2"}));
    EXPECT_TRUE(Device().IsShaderActive(1));
    EXPECT_TRUE(Device().IsShaderActive(2));
    EXPECT_FALSE(Device().IsShaderActive(0));

    d3d9kit::ClearCalls();
    SetShaders(vertex, pixel);
    EXPECT_TRUE(d3d9kit::GetCalls().empty()) << "the same programs bind nothing";

    // A pixel program in the vertex slot is no vertex program; a refused
    // program binds no shader.
    SetShaders(pixel, refused);
    EXPECT_EQ(d3d9kit::GetCalls(), (std::vector<std::string>{"SetVertexShader null", "SetPixelShader null"}));
    EXPECT_FALSE(Device().IsShaderActive(2));

    SetShaders(vertex, pixel);
    d3d9kit::ClearCalls();
    // Invalidation unbinds both shaders and forgets them, so the same pair must be bound again
    // afterwards.
    Device().InvalidateState();
    EXPECT_EQ(CallsStartingWith("SetVertexShader"), std::vector<std::string>{"SetVertexShader null"});
    EXPECT_EQ(CallsStartingWith("SetPixelShader"), std::vector<std::string>{"SetPixelShader null"});
    d3d9kit::ClearCalls();
    SetShaders(vertex, pixel);
    EXPECT_EQ(d3d9kit::GetCalls().size(), 2u) << "bound again after invalidation";

    // A destroyed program is forgotten where it was bound: a new program
    // whose shader lands at the same address still binds.
    m_Programs.erase(std::find(m_Programs.begin(), m_Programs.end(), vertex));
    // Taken off the list above, or TearDown would destroy it a second time.
    Device().DestroyGpuProgram(vertex);
    // The shaders left are those of the type 11 and type 12 programs; the refused one never had a
    // shader.
    EXPECT_EQ(d3d9kit::GetLiveShaderCount(), 2);
    d3d9kit::ClearCalls();
    SetShaders(nullptr, pixel);
    EXPECT_EQ(d3d9kit::GetCalls(), std::vector<std::string>{"SetVertexShader null"});
}

TEST_F(D3D9Shaders, ValuesReachTheirRegistersByType)
{
    GpuProgramD3D9* vertex = Make(10);
    ASSERT_NE(vertex, nullptr);
    // The arguments are the name, the first register, the array size (0 for no array), the type
    // and the component count; a matrix gives rows and columns.
    GpuProgramParamLayout layout;
    layout.AddVectorParam("_Scale", 4, 0, 0, 1, -1, nullptr);
    layout.AddVectorParam("_Color", 5, 0, 0, 4, -1, nullptr);
    layout.AddVectorParam("_Counts", 2, 0, kTypeInt, 4, -1, nullptr);
    layout.AddVectorParam("_Enabled", 3, 0, kTypeBool, 1, -1, nullptr);
    layout.AddMatrixParam("_Matrix", 6, 0, 0, 3, 4, -1, nullptr);
    // The stream is sized once all parameters are added and before Pack uses the layout.
    ASSERT_GT(layout.CalculateValuesBufferSize(), 0);
    ShaderPropertySheet sheet;
    sheet.SetFloat(Name("_Scale"), 0.5f);
    sheet.SetVector(Name("_Color"), Vector4f(1, 2, 3, 4));
    // Conversion cuts toward zero: 2.9 becomes 2 and -2.9 becomes -2.
    sheet.SetVector(Name("_Counts"), Vector4f(2.9f, -2.9f, 7, 0));
    sheet.SetFloat(Name("_Enabled"), 1.0f);
    sheet.SetMatrix(Name("_Matrix"), Counting(0));
    const dynamic_array<uint8_t> values = Pack(layout, sheet);
    d3d9kit::ClearCalls();

    SetShaders(vertex, nullptr, &layout, &values);
    // Integer and boolean registers go at once, truncated; floats wait for
    // the draw.
    EXPECT_EQ(CallsStartingWith("SetVertexShaderConstantI"),
              std::vector<std::string>{"SetVertexShaderConstantI 2 1 2 -2 7 0"});
    EXPECT_EQ(CallsStartingWith("SetVertexShaderConstantB"),
              std::vector<std::string>{"SetVertexShaderConstantB 3 1 1"});
    EXPECT_TRUE(CallsStartingWith("SetVertexShaderConstantF").empty());

    // Registers 4 to 8 are all new and adjacent, so they go up in one call of 5.
    Device().BeforeDrawCall();
    // c4 scalar, c5 vector, c6..c8 the matrix's three rows: one range.
    EXPECT_EQ(CallsStartingWith("SetVertexShaderConstantF"), std::vector<std::string>{"SetVertexShaderConstantF 4 5"});
    // A scalar fills the first component, and the other three are zero.
    EXPECT_EQ(VertexRegister(4), (std::vector<float>{0.5f, 0, 0, 0}));
    EXPECT_EQ(VertexRegister(5), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(VertexRegister(6), (std::vector<float>{0, 4, 8, 12})) << "a row a register";
    EXPECT_EQ(VertexRegister(8), (std::vector<float>{2, 6, 10, 14}));

    // The pack of a later draw: only the float values that changed upload.
    d3d9kit::ClearCalls();
    ShaderPropertySheet changed;
    changed.SetFloat(Name("_Scale"), 0.5f);
    changed.SetVector(Name("_Color"), Vector4f(4, 3, 2, 1));
    ShaderParameterPack pack;
    pack.BeginStage(1).values = Pack(layout, changed);
    // _Scale is still 0.5, so register 4 matches the cache and is skipped. _Matrix is not set in
    // this sheet, and registers 6 to 8 are not expected to upload either. Only register 5 changed.
    Device().ApplyShaderParameters(&pack);
    Device().BeforeDrawCall();
    EXPECT_EQ(CallsStartingWith("SetVertexShaderConstantF"), std::vector<std::string>{"SetVertexShaderConstantF 5 1"});
}

TEST_F(D3D9Shaders, MatrixArraysWriteRowsOfTheLastMatrixOnly)
{
    const struct
    {
        int32_t rows;
        uint32_t registers;
    } cases[] = {{4, 12}, {3, 11}};
    // Matrices start 4 registers apart whatever their row count. Three of them take 2 * 4 + 4 = 12
    // registers with 4 rows, or 2 * 4 + 3 = 11 with 3.
    for (const auto& c : cases)
    {
        GpuProgramD3D9* pixel = Make(11);
        GpuProgramParamLayout layout;
        layout.AddMatrixParam("_Bones", 20, 3, 0, c.rows, 4, -1, nullptr);
        ASSERT_GT(layout.CalculateValuesBufferSize(), 0);
        ShaderPropertySheet sheet;
        const Matrix4x4f bones[3] = {Counting(0), Counting(100), Counting(200)};
        sheet.SetArrayProperty(Name("_Bones"), kShaderPropertyMatrix, bones, 3);
        const dynamic_array<uint8_t> values = Pack(layout, sheet);
        // The second case sends the same matrices; without this the cached values would match and
        // less would be uploaded.
        Device().InvalidateState();
        d3d9kit::ClearCalls();
        SetShaders(nullptr, pixel, nullptr, nullptr, &layout, &values);
        Device().BeforeDrawCall();
        EXPECT_EQ(CallsStartingWith("SetPixelShaderConstantF"),
                  std::vector<std::string>{"SetPixelShaderConstantF 20 " + std::to_string(c.registers)})
            << c.rows;
        EXPECT_EQ(d3d9kit::GetPixelConstant(24)[0], 100.0f) << "the second matrix starts 4 registers on";
    }
}

TEST_F(D3D9Shaders, BuiltinMatricesAreWrittenBeforeDrawsWhereProgramsReadThem)
{
    GpuProgramD3D9* vertex = Make(9);
    GpuProgramD3D9* pixel = Make(11);
    GpuProgramParamLayout vertexLayout;
    vertexLayout.AddMatrixParam("orvex_ObjectToWorld", 0, 0, 0, 4, 4, -1, nullptr);
    vertexLayout.AddMatrixParam("orvex_MatrixVP", 8, 0, 0, 4, 4, -1, nullptr);
    // Zero is allowed here: the device supplies these matrices itself, and SetShaders below gets
    // no value stream.
    ASSERT_GE(vertexLayout.CalculateValuesBufferSize(), 0);
    GpuProgramParamLayout pixelLayout;
    pixelLayout.AddMatrixParam("orvex_MatrixV", 2, 0, 0, 3, 4, -1, nullptr);
    ASSERT_GE(pixelLayout.CalculateValuesBufferSize(), 0);
    SetShaders(vertex, pixel, &vertexLayout, nullptr, &pixelLayout, nullptr);

    Device().SetViewMatrix(Counting(50));
    Device().SetWorldMatrix(Counting(10));
    d3d9kit::ClearCalls();
    Device().BeforeDrawCall();
    // The two vertex matrices sit at registers 0 to 3 and 8 to 11; the gap between them makes two
    // calls.
    EXPECT_EQ(CallsStartingWith("SetVertexShaderConstantF"),
              (std::vector<std::string>{"SetVertexShaderConstantF 0 4", "SetVertexShaderConstantF 8 4"}));
    EXPECT_EQ(CallsStartingWith("SetPixelShaderConstantF"), std::vector<std::string>{"SetPixelShaderConstantF 2 3"});
    EXPECT_EQ(VertexRegister(0), (std::vector<float>{10, 14, 18, 22})) << "the world matrix a row a register";
    // The view matrix starts at 50, so the second element of its first row is 50 + 4 = 54.
    EXPECT_EQ(d3d9kit::GetPixelConstant(2)[1], 54.0f);

    // Without a view or projection change only the world matrix goes again.
    d3d9kit::ClearCalls();
    Device().BeforeDrawCall();
    EXPECT_EQ(CallsStartingWith("SetVertexShaderConstantF"), std::vector<std::string>{"SetVertexShaderConstantF 0 4"});
    EXPECT_TRUE(CallsStartingWith("SetPixelShaderConstantF").empty());

    // Programs that read none: nothing is written.
    SetShaders(vertex, pixel);
    d3d9kit::ClearCalls();
    // The view changes, but the programs now bound have no layout naming a matrix, so the draw has
    // nothing to write.
    Device().SetViewMatrix(Counting(0));
    Device().BeforeDrawCall();
    EXPECT_TRUE(CallsStartingWith("SetVertexShaderConstantF").empty());
}

TEST_F(D3D9Shaders, RegistersFromShaderFilesStayInsideTheCache)
{
    GpuProgramD3D9* vertex = Make(9);
    GpuProgramParamLayout layout;
    // Four rows from 254 would reach 257. The last register is 255, so just two of them are
    // written.
    layout.AddMatrixParam("_Far", 254, 0, 0, 4, 4, -1, nullptr);
    // Two elements from 255 would reach 256; the first is sent and the second dropped.
    layout.AddVectorParam("_Ints", 255, 2, kTypeInt, 4, -1, nullptr);
    ASSERT_GT(layout.CalculateValuesBufferSize(), 0);
    ShaderPropertySheet sheet;
    sheet.SetMatrix(Name("_Far"), Counting(0));
    const Vector4f ints[2] = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8)};
    sheet.SetArrayProperty(Name("_Ints"), kShaderPropertyVector, ints, 2);
    const dynamic_array<uint8_t> values = Pack(layout, sheet);
    d3d9kit::ClearCalls();
    LogCapture log;
    SetShaders(vertex, nullptr, &layout, &values);
    // Bound twice on purpose: integers are sent on each call, but the warning is logged once for
    // the program.
    SetShaders(vertex, nullptr, &layout, &values);
    Device().BeforeDrawCall();
    EXPECT_EQ(CallsStartingWith("SetVertexShaderConstantF"),
              std::vector<std::string>{"SetVertexShaderConstantF 254 2"});
    EXPECT_EQ(
        CallsStartingWith("SetVertexShaderConstantI"),
        (std::vector<std::string>{"SetVertexShaderConstantI 255 1 1 2 3 4", "SetVertexShaderConstantI 255 1 1 2 3 4"}));
    EXPECT_EQ(log.Count("D3D9: shader constants"), 1) << "one line for the program";

    // A stream cut short stops where it stops matching, with one warning.
    dynamic_array<uint8_t> cut = values;
    // Six bytes end inside the stream's opening data, so no register is written. The second call
    // adds no second warning.
    cut.resize_initialized(6);
    d3d9kit::ClearCalls();
    SetShaders(vertex, nullptr, &layout, &cut);
    SetShaders(vertex, nullptr, &layout, &cut);
    EXPECT_TRUE(CallsStartingWith("SetVertexShaderConstant").empty());
    EXPECT_EQ(log.Count("do not match its layout"), 1);
}
} // namespace
