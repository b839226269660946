// Source locations read out of managed stack-trace text: every location found
// lies inside the text, the position only moves forward, and the file is the
// text right after "(at " up to the colon the position stops at. The project
// location an exception's log entry names agrees with a plain model over the
// parsed locations.

#include <string>
#include <utility>
#include <vector>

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
    std::vector<std::pair<std::string, int32_t>> locations;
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
        locations.emplace_back(file.c_str(), line);
    }

    // The model: no location, or a first one of the project's, answers false;
    // else the first later empty or project file, or the first location.
    int32_t projectLine = -7;
    CoreString projectFile("untouched");
    const bool found = FindProjectSourceLocation(text, projectLine, projectFile);
    if (locations.empty())
    {
        FUZZ_CHECK(!found && projectLine == -7 && projectFile == "untouched");
        return 0;
    }
    const bool firstIsProject = IsProjectPath(locations[0].first.c_str());
    FUZZ_CHECK(found == !firstIsProject);
    std::pair<std::string, int32_t> expected = locations[0];
    if (!firstIsProject)
    {
        for (size_t i = 1; i < locations.size(); ++i)
            if (locations[i].first.empty() || IsProjectPath(locations[i].first.c_str()))
            {
                expected = locations[i];
                break;
            }
    }
    FUZZ_CHECK(expected.first == projectFile.c_str() && expected.second == projectLine);
    return 0;
}
