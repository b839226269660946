#pragma once

// A headless OpenGL 4.5 core context (or, on request, an OpenGL ES 3.2 one)
// on Mesa's llvmpipe, for the checks and benchmarks that use it as an
// independent reference: EGL's surfaceless platform, no display, no surface;
// the few GL functions they call are fetched by name. Header-only, linked with EGL (OpenGL::EGL). One context
// per process, current on the thread that made it.

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <cstdio>
#include <cstring>

struct HeadlessGl
{
    void (*GenTextures)(GLsizei, GLuint*) = nullptr;
    void (*DeleteTextures)(GLsizei, const GLuint*) = nullptr;
    void (*BindTexture)(GLenum, GLuint) = nullptr;
    void (*CompressedTexImage2D)(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*) = nullptr;
    void (*TexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) = nullptr;
    void (*GetTexImage)(GLenum, GLint, GLenum, GLenum, void*) = nullptr;
    void (*PixelStorei)(GLenum, GLint) = nullptr;
    GLenum (*GetError)() = nullptr;
    const GLubyte* (*GetString)(GLenum) = nullptr;
    const GLubyte* (*GetStringi)(GLenum, GLuint) = nullptr;
    void (*GetIntegerv)(GLenum, GLint*) = nullptr;

    // Makes the context current and fetches the functions; false, with the
    // reason printed, when EGL, the context or llvmpipe is missing. With es,
    // an OpenGL ES 3.2 context (the texture read-back is then unavailable).
    bool Create(bool es = false)
    {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay == nullptr)
            return Fail("no eglGetPlatformDisplayEXT");
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor) ||
            !eglBindAPI(es ? EGL_OPENGL_ES_API : EGL_OPENGL_API))
            return Fail("no surfaceless EGL display");
        const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                           es ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig config;
        EGLint count = 0;
        if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0)
            return Fail("no EGL config");
        const EGLint contextAttributes[] = {
            EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        const EGLint esAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 2, EGL_NONE};
        EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, es ? esAttributes : contextAttributes);
        if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
            return Fail(es ? "no ES 3.2 context" : "no 4.5 core context");
        if (!Fetch(GenTextures, "glGenTextures") || !Fetch(DeleteTextures, "glDeleteTextures") ||
            !Fetch(BindTexture, "glBindTexture") || !Fetch(CompressedTexImage2D, "glCompressedTexImage2D") ||
            !Fetch(TexImage2D, "glTexImage2D") || !Fetch(GetTexImage, "glGetTexImage") ||
            !Fetch(PixelStorei, "glPixelStorei") || !Fetch(GetError, "glGetError") || !Fetch(GetString, "glGetString") ||
            !Fetch(GetStringi, "glGetStringi") || !Fetch(GetIntegerv, "glGetIntegerv"))
            return false;
        const char* renderer = reinterpret_cast<const char*>(GetString(GL_RENDERER));
        if (renderer == nullptr || std::strstr(renderer, "llvmpipe") == nullptr)
            return Fail("the renderer is not llvmpipe");
        PixelStorei(GL_PACK_ALIGNMENT, 1);
        PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        return true;
    }

private:
    static bool Fail(const char* why)
    {
        std::fprintf(stderr, "headless GL: %s\n", why);
        return false;
    }

    template<class F>
    static bool Fetch(F& function, const char* name)
    {
        function = reinterpret_cast<F>(eglGetProcAddress(name));
        if (function == nullptr)
            std::fprintf(stderr, "headless GL: %s not found\n", name);
        return function != nullptr;
    }
};
