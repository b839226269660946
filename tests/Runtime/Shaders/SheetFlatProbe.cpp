// Developer probe over the property sheet's flat form, checked from outside:
//   sheet-flat-probe <out> <properties>   fills a sheet with that many mixed
//   properties (floats, colours, arrays, matrices, textures with their
//   companions, buffers), writes its flat form to <out> and prints
//   "hash <full> <layout>" in hexadecimal.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: sheet-flat-probe <out> <properties>\n");
        return 2;
    }
    const int count = std::atoi(argv[2]);
    InitializeCore();
    FastPropertyName::StaticInitialize();
    {
        ShaderPropertySheet sheet;
        for (int i = 0; sheet.GetPropertyCount() < count; ++i)
        {
            const std::string name = "_P" + std::to_string(i);
            const int32_t id = GetPropertyNameId(name.c_str());
            const float f = float(i) * 0.25f;
            switch (i % 6)
            {
            case 0:
                sheet.SetFloat(id, f);
                break;
            case 1:
                sheet.SetVector(id, Vector4f(f, 0.5f, 0.25f, 1.0f), kShaderPropertyFlagColor);
                break;
            case 2:
            {
                const float values[3] = {f, f + 1, f + 2};
                sheet.SetArrayProperty(id, kShaderPropertyFloat, values, 3);
                break;
            }
            case 3:
            {
                Matrix4x4f m;
                m.SetIdentity();
                m.m_Data[12] = f;
                sheet.SetMatrix(id, m);
                break;
            }
            case 4:
                if (sheet.GetPropertyCount() + 4 <= count)
                    sheet.SetTextureIdAndSize(id, i, 16, 8, 1.0f / 16, 1.0f / 8);
                else
                    sheet.SetFloat(id, f);
                break;
            default:
                sheet.SetBuffer(id, i);
                break;
            }
        }
        const uint32_t hash = sheet.ComputeHash();
        std::vector<unsigned char> flat(sheet.GetFlatSize());
        sheet.WriteFlat(flat.data());
        FILE* file = std::fopen(argv[1], "wb");
        if (file == nullptr || std::fwrite(flat.data(), 1, flat.size(), file) != flat.size() || std::fclose(file) != 0)
        {
            std::fprintf(stderr, "cannot write %s\n", argv[1]);
            return 1;
        }
        std::printf("hash %08x %08x\n", hash, sheet.GetLayoutHash());
    }
    FastPropertyName::StaticDestroy();
    CleanupCore();
    return 0;
}
