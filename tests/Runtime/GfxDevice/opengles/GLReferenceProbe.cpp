// The independent side of the context check: EGL straight on Mesa, without
// the WGL kit or the engine. Prints, for one 4.5 core context or one ES 3.2
// context (argument "core" or "es"), "version <GL_VERSION>",
// "vendor <GL_VENDOR>", "renderer <GL_RENDERER>" and "extension <name>" for every indexed
// extension. Exit 77 without EGL or llvmpipe.

#include <cstdio>
#include <cstring>

#include "tests/Support/HeadlessGl.h"

int main(int argc, char** argv)
{
    const bool es = argc > 1 && std::strcmp(argv[1], "es") == 0;
    HeadlessGl gl;
    if (!gl.Create(es))
        return 77;
    constexpr GLenum kVendor = 0x1F00, kVersion = 0x1F02, kRenderer = 0x1F01, kExtensions = 0x1F03, kNumExtensions = 0x821D;
    std::printf("version %s\n", reinterpret_cast<const char*>(gl.GetString(kVersion)));
    std::printf("vendor %s\n", reinterpret_cast<const char*>(gl.GetString(kVendor)));
    std::printf("renderer %s\n", reinterpret_cast<const char*>(gl.GetString(kRenderer)));
    GLint count = 0;
    gl.GetIntegerv(kNumExtensions, &count);
    for (GLint i = 0; i < count; ++i)
        std::printf("extension %s\n", reinterpret_cast<const char*>(gl.GetStringi(kExtensions, static_cast<GLuint>(i))));
    return 0;
}
