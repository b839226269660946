// The repacked input-signature containers of the built-in skinning programs
// read by an independent DXBC reader (vkd3d-shader): each parses, with its
// checksum accepted and the elements the program reads; a container with
// one flipped byte is refused for its checksum. Prints one line per check
// and "signatures ok" at the end; the CTest entry (CMakeLists.txt) checks
// the text.

#include <cstddef>

#include <vkd3d_shader.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/d3d/d3d11/D3D11ProgramBlob.h"
#include "tools/dxbc-writer/DxbcWriter.h"

namespace
{
// The element list ("NAME index" joined by spaces), or the reader's
// messages prefixed with "refused: ".
std::string Parse(const std::vector<uint8_t>& container)
{
    const vkd3d_shader_code code = {container.data(), container.size()};
    vkd3d_shader_signature signature = {};
    char* messages = nullptr;
    const int result = vkd3d_shader_parse_input_signature(&code, &signature, &messages);
    std::string text;
    if (result < 0)
        text = std::string("refused: ") + (messages != nullptr ? messages : "");
    else
    {
        for (unsigned int i = 0; i < signature.element_count; ++i)
            text += std::string(i == 0 ? "" : " ") + signature.elements[i].semantic_name + " " +
                    std::to_string(signature.elements[i].semantic_index);
        vkd3d_shader_free_shader_signature(&signature);
    }
    vkd3d_shader_free_messages(messages);
    return text;
}
} // namespace

int main()
{
    bool ok = true;
    for (int32_t program = 0; program < 12; ++program)
    {
        const std::vector<uint8_t> bytecode = dxbcwriter::WriteSkinningProgram(
            dxbcwriter::kSkinningMasks[program / 3], dxbcwriter::kSkinningBoneCounts[program % 3]);
        std::vector<uint8_t> signature;
        if (!BuildInputSignatureContainer(bytecode.data(), bytecode.size(), signature))
        {
            std::printf("program %d: no input signature\n", program);
            ok = false;
            continue;
        }
        const std::string whole = Parse(bytecode);
        const std::string repacked = Parse(signature);
        std::printf("program %d: %s\n", program, repacked.c_str());
        ok = ok && repacked == whole && repacked.rfind("POSITION 0 NORMAL 0 TANGENT 0 ", 0) == 0;
        signature[signature.size() - 3] ^= 0x01;
        const std::string flipped = Parse(signature);
        if (flipped.find("Invalid DXBC checksum.") == std::string::npos)
        {
            std::printf("program %d: a flipped byte was not refused: %s\n", program, flipped.c_str());
            ok = false;
        }
    }
    std::printf(ok ? "signatures ok\n" : "signatures FAILED\n");
    return ok ? 0 : 1;
}
