// The parameter layout of a linked GL program, read from a stand-in driver
// that answers fuzzed interface tables (no GL). The input: a flag byte (bit
// 0 uniform buffers, 1 compute), then records until the input ends, each a
// kind byte (0 uniform, 1 uniform block, 2 storage block, 3 atomic counter
// buffer), a name (length byte and text) and five 32-bit values (uniform:
// array size, GL type, location, block index, offset; blocks: data size,
// binding; counter buffers: binding). Properties: the read never fails, the
// layout's block members lie inside their blocks, texture units are dense
// and every constant buffer is bound at its index.

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"
#include "tests/Runtime/GfxDevice/opengles/GLTestDriver.h"

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const uint8_t flags = in.Take<uint8_t>();
    GLTestDriver& driver = GLTestDriver::Current();
    driver.Reset();
    while (!in.Empty() && driver.uniforms.size() + driver.uniformBlocks.size() + driver.storageBlocks.size() < 256)
    {
        const uint8_t kind = in.Take<uint8_t>() % 4;
        const std::string name = in.TakeText(in.Take<uint8_t>());
        int32_t values[5];
        for (int32_t& value : values)
            value = in.Take<int32_t>();
        if (kind == 0)
        {
            GLTestDriver::Uniform u;
            u.name = name;
            u.size = values[0];
            u.type = static_cast<GLenum>(values[1]);
            u.location = values[2];
            u.block = values[3];
            u.offset = values[4];
            u.atomicBuffer = values[3];
            u.value = values[4];
            driver.uniforms.push_back(u);
        }
        else if (kind == 1 || kind == 2)
        {
            (kind == 1 ? driver.uniformBlocks : driver.storageBlocks).push_back({name, values[0], values[1]});
        }
        else
        {
            driver.atomicCounterBindings.push_back(values[0]);
        }
    }
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.Reset();
    caps.gl.hasUniformBuffer = (flags & 1) != 0;
    caps.supportsComputeShaders = (flags & 2) != 0;
    caps.gl.hasTextureBuffer = true;
    {
        ApiGLES api;
        driver.InstallShims(api);
        const_cast<TranslateGLES&>(api.Translate()).Build(caps, 12);
        GpuProgramParamLayout layout;
        ReadProgramParamLayoutGL(api, 1, layout, nullptr, "fuzz");
        for (size_t b = 0; b < layout.constantBuffers.size(); ++b)
        {
            const ConstantBufferParameter& buffer = layout.constantBuffers[b];
            FUZZ_CHECK(buffer.bindIndex == static_cast<int32_t>(b) && buffer.size >= 0);
            for (const ValueParameter& value : buffer.list.values)
                FUZZ_CHECK(value.index >= 0 && value.index <= buffer.size);
        }
        for (size_t t = 0; t < layout.textures.size(); ++t)
            FUZZ_CHECK(layout.textures[t].textureUnit <= static_cast<int32_t>(t + layout.buffers.size()));
    }
    caps.Reset();
    driver.Reset();
    return 0;
}

// The seeds (SeedSupport.h): the interfaces of the tests' programs.
namespace
{
void Put(std::vector<uint8_t>& bytes, uint8_t kind, const std::string& name, std::vector<int32_t> values)
{
    bytes.push_back(kind);
    bytes.push_back(static_cast<uint8_t>(name.size()));
    bytes.insert(bytes.end(), name.begin(), name.end());
    values.resize(5);
    for (int32_t value : values)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
    }
}
} // namespace

void SeedGLParamLayout(const std::filesystem::path& folder)
{
    std::vector<uint8_t> solid{0};
    Put(solid, 0, "_Color", {1, static_cast<int32_t>(gles::GL_FLOAT_VEC4), 0, -1, -1});
    FuzzSeed(folder, "gl_param_layout", "solid-color", solid);

    std::vector<uint8_t> blocks{3};
    Put(blocks, 1, "OrvexInstancingProps", {256, 0});
    Put(blocks, 1, "OrvexPerCamera", {64, 1});
    Put(blocks, 0, "hlslcc_mtx4x4orvex_ObjectToWorld[0]", {4, static_cast<int32_t>(gles::GL_FLOAT_VEC4), -1, 0, 0});
    Put(blocks, 0, "hlslcc_mtx4x4_Bones[0]", {32, static_cast<int32_t>(gles::GL_FLOAT_VEC4), -1, 0, 64});
    Put(blocks, 0, "hlslcc_zcmp_ShadowMapTexture", {1, static_cast<int32_t>(gles::GL_SAMPLER_2D), 4, -1, -1});
    Put(blocks, 0, "_Texels", {1, static_cast<int32_t>(gles::GL_SAMPLER_BUFFER), 5, -1, -1});
    Put(blocks, 0, "_Output", {1, static_cast<int32_t>(gles::GL_IMAGE_BUFFER), 6, -1, 2});
    Put(blocks, 0, "_Particles_counter", {1, static_cast<int32_t>(gles::GL_UNSIGNED_INT_ATOMIC_COUNTER), -1, 0, 8});
    Put(blocks, 3, "", {3});
    Put(blocks, 2, "_Particles", {0, 2});
    FuzzSeed(folder, "gl_param_layout", "blocks-and-storage", blocks);

    // Offsets and array sizes far outside their block.
    std::vector<uint8_t> outside{1};
    Put(outside, 1, "B", {16, 0});
    Put(outside, 0, "_Far", {2147483647, static_cast<int32_t>(gles::GL_FLOAT_VEC4), -1, 0, 2147483600});
    Put(outside, 0, "hlslcc_mtx4x0_Zero[0]", {8, static_cast<int32_t>(gles::GL_FLOAT_VEC4), 1, -1, -1});
    FuzzRegression(folder, "gl_param_layout", "outside-the-block", outside);
}
FUZZ_SEEDS(SeedGLParamLayout)
