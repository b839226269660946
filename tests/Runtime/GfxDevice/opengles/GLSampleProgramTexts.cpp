// Writes the GL program text of every row of the sample's program table, for
// OpenGL core and OpenGL ES 3, into the folder given: the texts the data
// builder puts in the built-in shaders, for gl_program_check.py to compile.

#include <cstdio>
#include <fstream>
#include <string>

#include "tools/sample/GLSamplePrograms.h"
#include "tools/sample/SampleProgramTable.h"

namespace
{
struct Output
{
    std::string folder;
    int count = 0;
    bool failed = false;
};

void Write(void* user, const char*, const char*, const char*, const SampleStageModule& vertex,
           const SampleStageModule& fragment)
{
    Output& output = *static_cast<Output*>(user);
    for (bool es : {false, true})
    {
        const std::string path =
            output.folder + "/" + std::to_string(output.count) + (es ? "-es.glsl" : "-core.glsl");
        std::ofstream file(path, std::ios::binary);
        file << MakeGLProgramText(vertex.glsl, fragment.glsl, vertex.glDefines, fragment.glDefines, es);
        output.failed = output.failed || !file;
    }
    ++output.count;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: gl-sample-program-texts <folder>\n");
        return 2;
    }
    Output output;
    output.folder = argv[1];
    ForEachSampleProgram(&Write, &output);
    std::printf("%d programs written\n", output.count);
    return output.failed ? 1 : 0;
}
