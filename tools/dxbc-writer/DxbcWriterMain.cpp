// dxbc-writer: writes the Direct3D 11 back end's twelve skinning programs
// and its two internal blit programs.
//   dxbc-writer <folder>          one container per program, named
//                                 "skinning-<program>.dxbc" (0..11),
//                                 "blit-vertex.dxbc", "blit-pixel.dxbc",
//                                 "blit-array-pixel.dxbc",
//                                 "vertexid-triangle.dxbc",
//                                 "constant-color.dxbc",
//                                 "raw-store.dxbc", "triangle-geometry.dxbc",
//                                 "pass-hull.dxbc", "pass-domain.dxbc",
//                                 "structured-store.dxbc",
//                                 "append-store.dxbc",
//                                 "texture-store.dxbc",
//                                 "raw-words.dxbc",
//                                 "texture-load.dxbc"
//                                 and the built-in shaders' programs
//                                 "builtin-vertex.dxbc",
//                                 "textured-vertex.dxbc",
//                                 "textured-st-vertex.dxbc",
//                                 "textured-color-vertex.dxbc",
//                                 "error-pixel.dxbc", "glyph-pixel.dxbc",
//                                 "textured-st-color-vertex.dxbc",
//                                 "tinted-pixel.dxbc",
//                                 "tinted-color-pixel.dxbc",
//                                 "lit-vertex.dxbc", "lit-base-pixel.dxbc",
//                                 "lit-directional-pixel.dxbc",
//                                 "lit-point-pixel.dxbc",
//                                 "lit-base-fog-pixel.dxbc" and
//                                 "lit-point-fog-pixel.dxbc"
//   dxbc-writer --source <file>   the back end's table of the skinning
//                                 programs (Runtime/GfxDevice/d3d/d3d11/
//                                 D3D11SkinningPrograms.inc)
//   dxbc-writer --blit-source <file>  the blit programs' table
//                                 (D3D11BlitPrograms.inc beside it)
//   dxbc-writer --d3d12-blit-source <file>  the Direct3D 12 device's blit
//                                 programs in its blob form (d3d12/
//                                 D3D12BlitPrograms.inc)
//   dxbc-writer --d3d12-skinning-source <file>  the Direct3D 12 device's
//                                 skinning kernels (Runtime/GfxDevice/d3d/
//                                 d3d12/D3D12SkinningKernels.inc)
// The folder also gets the Direct3D 12 kernels, "d3d12-skinning-<kernel>.dxbc".

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tools/dxbc-writer/DxbcWriter.h"

namespace
{
bool WriteFile(const std::string& path, const void* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        std::fprintf(stderr, "dxbc-writer: cannot write '%s'\n", path.c_str());
        return false;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// One array of bytes in C++ source.
void AppendArray(std::string& text, const std::string& name, const std::vector<uint8_t>& bytes)
{
    text += "static const uint8_t " + name + "[" + std::to_string(bytes.size()) + "] = {";
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (i % 16 == 0)
            text += "\n   ";
        char hex[8];
        std::snprintf(hex, sizeof(hex), " 0x%02x,", bytes[i]);
        text += hex;
    }
    text += "\n};\n";
}

std::string Source()
{
    std::string text = "// Written by tools/dxbc-writer (dxbc-writer --source); do not edit.\n"
                       "// The twelve skinning programs in program order: channel masks 0x01, 0x03,\n"
                       "// 0x83, 0x81, each with 1, 2 and 4 bones.\n";
    for (int32_t program = 0; program < 12; ++program)
        AppendArray(text, "kSkinningProgram" + std::to_string(program),
                    dxbcwriter::WriteSkinningProgram(dxbcwriter::kSkinningMasks[program / 3],
                                                     dxbcwriter::kSkinningBoneCounts[program % 3]));
    return text;
}

std::string BlitSource()
{
    std::string text = "// Written by tools/dxbc-writer (dxbc-writer --blit-source); do not edit.\n"
                       "// The internal blit's vertex and pixel programs.\n";
    AppendArray(text, "kBlitVertexProgram", dxbcwriter::WriteBlitVertexProgram());
    AppendArray(text, "kBlitPixelProgram", dxbcwriter::WriteBlitPixelProgram());
    return text;
}
std::vector<uint8_t> D3D12Kernel(int32_t kernel)
{
    return dxbcwriter::WriteD3D12SkinningKernel(dxbcwriter::kSkinningMasks[kernel % 4],
                                                dxbcwriter::kSkinningBoneCounts[kernel / 4]);
}

std::string D3D12SkinningSource()
{
    std::string text = "// Written by tools/dxbc-writer (dxbc-writer --d3d12-skinning-source); do not edit.\n"
                       "// The twelve skinning kernels in kernel order: channel masks 0x01, 0x03,\n"
                       "// 0x83, 0x81 with 1 bone, then with 2, then with 4.\n";
    for (int32_t kernel = 0; kernel < 12; ++kernel)
        AppendArray(text, "kSkinningKernel" + std::to_string(kernel), D3D12Kernel(kernel));
    return text;
}

// The Direct3D 12 device's blit programs in its blob form: the vertex
// program, the pixel programs of 2D and of 2D-array views (one texture,
// one sampler).
std::string D3D12BlitSource()
{
    std::string text = "// Written by tools/dxbc-writer (dxbc-writer --d3d12-blit-source); do not edit.\n"
                       "// The Direct3D 12 blit's vertex program and its pixel programs of 2D and\n"
                       "// 2D-array views, in the device's blob form.\n";
    const uint8_t none[5] = {0, 0, 0, 0, 0};
    const uint8_t sampled[5] = {1, 0, 1, 0, 0};
    AppendArray(text, "kD3D12BlitVertexProgram", dxbcwriter::WriteD3D12Blob(dxbcwriter::WriteBlitVertexProgram(), none));
    AppendArray(text, "kD3D12BlitPixelProgram",
                dxbcwriter::WriteD3D12Blob(dxbcwriter::WriteBlitPixelProgram(), sampled));
    AppendArray(text, "kD3D12BlitArrayPixelProgram",
                dxbcwriter::WriteD3D12Blob(dxbcwriter::WriteBlitArrayPixelProgram(), sampled));
    return text;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--d3d12-blit-source") == 0)
    {
        const std::string text = D3D12BlitSource();
        return WriteFile(argv[2], text.data(), text.size()) ? 0 : 1;
    }
    if (argc == 3 && (std::strcmp(argv[1], "--source") == 0 || std::strcmp(argv[1], "--blit-source") == 0))
    {
        const std::string text = std::strcmp(argv[1], "--source") == 0 ? Source() : BlitSource();
        return WriteFile(argv[2], text.data(), text.size()) ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--d3d12-skinning-source") == 0)
    {
        const std::string text = D3D12SkinningSource();
        return WriteFile(argv[2], text.data(), text.size()) ? 0 : 1;
    }
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: dxbc-writer <folder> | dxbc-writer "
                             "--source|--blit-source|--d3d12-skinning-source|--d3d12-blit-source <file>\n");
        return 2;
    }
    for (int32_t program = 0; program < 12; ++program)
    {
        const std::vector<uint8_t> bytes = dxbcwriter::WriteSkinningProgram(
            dxbcwriter::kSkinningMasks[program / 3], dxbcwriter::kSkinningBoneCounts[program % 3]);
        const std::string path = std::string(argv[1]) + "/skinning-" + std::to_string(program) + ".dxbc";
        if (!WriteFile(path, bytes.data(), bytes.size()))
            return 1;
    }
    const std::vector<uint8_t> vertex = dxbcwriter::WriteBlitVertexProgram();
    const std::vector<uint8_t> pixel = dxbcwriter::WriteBlitPixelProgram();
    const std::vector<uint8_t> arrayPixel = dxbcwriter::WriteBlitArrayPixelProgram();
    if (!WriteFile(std::string(argv[1]) + "/blit-vertex.dxbc", vertex.data(), vertex.size()) ||
        !WriteFile(std::string(argv[1]) + "/blit-pixel.dxbc", pixel.data(), pixel.size()) ||
        !WriteFile(std::string(argv[1]) + "/blit-array-pixel.dxbc", arrayPixel.data(), arrayPixel.size()))
        return 1;
    const std::vector<uint8_t> triangle = dxbcwriter::WriteVertexIdTriangleProgram();
    const std::vector<uint8_t> color = dxbcwriter::WriteConstantColorPixelProgram();
    const std::vector<uint8_t> store = dxbcwriter::WriteRawStoreComputeProgram(0x12345678u);
    if (!WriteFile(std::string(argv[1]) + "/vertexid-triangle.dxbc", triangle.data(), triangle.size()) ||
        !WriteFile(std::string(argv[1]) + "/constant-color.dxbc", color.data(), color.size()) ||
        !WriteFile(std::string(argv[1]) + "/raw-store.dxbc", store.data(), store.size()))
        return 1;
    const std::vector<uint8_t> geometry = dxbcwriter::WriteTrianglePassGeometryProgram();
    const std::vector<uint8_t> hull = dxbcwriter::WritePassHullProgram();
    const std::vector<uint8_t> domain = dxbcwriter::WritePassDomainProgram();
    if (!WriteFile(std::string(argv[1]) + "/triangle-geometry.dxbc", geometry.data(), geometry.size()) ||
        !WriteFile(std::string(argv[1]) + "/pass-hull.dxbc", hull.data(), hull.size()) ||
        !WriteFile(std::string(argv[1]) + "/pass-domain.dxbc", domain.data(), domain.size()))
        return 1;
    for (int32_t kernel = 0; kernel < 12; ++kernel)
    {
        const std::vector<uint8_t> bytes = D3D12Kernel(kernel);
        if (!WriteFile(std::string(argv[1]) + "/d3d12-skinning-" + std::to_string(kernel) + ".dxbc", bytes.data(),
                       bytes.size()))
            return 1;
    }
    const std::vector<uint8_t> structured = dxbcwriter::WriteStructuredStoreComputeProgram();
    const std::vector<uint8_t> append = dxbcwriter::WriteAppendComputeProgram();
    const float texel[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const std::vector<uint8_t> texture = dxbcwriter::WriteTextureStoreComputeProgram(texel);
    if (!WriteFile(std::string(argv[1]) + "/structured-store.dxbc", structured.data(), structured.size()) ||
        !WriteFile(std::string(argv[1]) + "/append-store.dxbc", append.data(), append.size()) ||
        !WriteFile(std::string(argv[1]) + "/texture-store.dxbc", texture.data(), texture.size()))
        return 1;
    const std::vector<uint8_t> words = dxbcwriter::WriteRawWordsComputeProgram();
    const std::vector<uint8_t> load = dxbcwriter::WriteTextureLoadComputeProgram();
    if (!WriteFile(std::string(argv[1]) + "/raw-words.dxbc", words.data(), words.size()) ||
        !WriteFile(std::string(argv[1]) + "/texture-load.dxbc", load.data(), load.size()))
        return 1;
    const float magenta[4] = {1.0f, 0.0f, 1.0f, 1.0f};
    const std::pair<const char*, std::vector<uint8_t>> builtins[] = {
        {"builtin-vertex", dxbcwriter::WriteBuiltinVertexProgram()},
        {"textured-vertex", dxbcwriter::WriteTexturedVertexProgram(false, false)},
        {"textured-st-vertex", dxbcwriter::WriteTexturedVertexProgram(true, false)},
        {"textured-color-vertex", dxbcwriter::WriteTexturedVertexProgram(false, true)},
        {"error-pixel", dxbcwriter::WriteSolidColorPixelProgram(magenta)},
        {"glyph-pixel", dxbcwriter::WriteGlyphPixelProgram()},
        {"textured-st-color-vertex", dxbcwriter::WriteTexturedVertexProgram(true, true)},
        {"tinted-pixel", dxbcwriter::WriteTintedTexturePixelProgram(false)},
        {"tinted-color-pixel", dxbcwriter::WriteTintedTexturePixelProgram(true)},
        {"lit-vertex", dxbcwriter::WriteLitVertexProgram()},
        {"lit-base-pixel", dxbcwriter::WriteLitPixelProgram(dxbcwriter::LitLight::BaseDirectional)},
        {"lit-directional-pixel", dxbcwriter::WriteLitPixelProgram(dxbcwriter::LitLight::AddedDirectional)},
        {"lit-point-pixel", dxbcwriter::WriteLitPixelProgram(dxbcwriter::LitLight::Point)},
        {"lit-base-fog-pixel",
         dxbcwriter::WriteLitPixelProgram(dxbcwriter::LitLight::BaseDirectional, dxbcwriter::LitFog::Linear)},
        {"lit-point-fog-pixel",
         dxbcwriter::WriteLitPixelProgram(dxbcwriter::LitLight::Point, dxbcwriter::LitFog::ExponentialSquared)},
    };
    for (const auto& [name, bytes] : builtins)
        if (!WriteFile(std::string(argv[1]) + "/" + name + ".dxbc", bytes.data(), bytes.size()))
            return 1;
    return 0;
}
