// Source locations read out of managed stack-trace text: every location found
// lies inside the text, the position only moves forward, and the file is the
// text right after "(at " up to the colon the position stops at.

#include <string>

#include "Runtime/Mono/ScriptingUtilities.h"
#include "fuzz/FuzzSupport.h"

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const std::vector<uint8_t> bytes = input.TakeRest();
    const std::string trace(bytes.begin(), bytes.end());
    const char* text = trace.c_str();
    const size_t length = std::strlen(text);
    size_t position = 0;
    int32_t line = 0;
    CoreString file;
    for (int found = 0; found <= int(length); ++found)
    {
        const size_t before = position;
        if (!ParseStackTraceLocation(text, position, line, file))
            break;
        FUZZ_CHECK(position > before && position < length);
        FUZZ_CHECK(text[position] == ':');
        const size_t fileStart = position - file.size();
        FUZZ_CHECK(fileStart >= 4 && std::strncmp(text + fileStart - 4, "(at ", 4) == 0);
        FUZZ_CHECK(std::string(text + fileStart, file.size()) == file.c_str());
    }
    return 0;
}
