/*
 * Reworks GLSL text before a stage is compiled, by splitting it into leading directives and the
 * rest and joining them again with extra lines between. The split exists because GLSL wants
 * #version first, so nothing may be put ahead of it. Both compile functions read the device
 * capabilities on each call, patch a copy of the text where needed and hand the outcome to the
 * ApiGLES; the caller's string is left unchanged.
 */
#include "Runtime/GfxDevice/opengles/GLSLPatchingGLES.h"

#include <cctype>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

namespace
{
bool Contains(std::string_view text, std::string_view what)
{
    return text.find(what) != std::string_view::npos;
}

// Just the three letters after the mark are compared, so "#version" and "#extension" match, while
// "# version" or "#define" ends the header.
bool IsHeaderDirective(std::string_view text, size_t at)
{
    if (text[at] != '#' || text.size() - at < 4)
        return false;
    const std::string_view word = text.substr(at + 1, 3);
    return word == "ver" || word == "ext";
}
} // namespace

void SplitGLSLHeader(std::string_view text, std::string& header, std::string& body)
{
    // For "#version 300 es\nvoid" the line scan stops on the s at 14 and steps to the line feed at
    // 15, which counts as white space; the header is the first 16 characters.
    size_t at = 0;
    while (at < text.size())
    {
        if (std::isspace(static_cast<unsigned char>(text[at])))
        {
            ++at;
            continue;
        }
        if (IsHeaderDirective(text, at))
        {
            // To the line's end: a carriage return, or the character before a
            // line feed.
            while (at < text.size() && text[at] != '\r' && !(at + 1 < text.size() && text[at + 1] == '\n'))
                ++at;
            if (at < text.size())
                ++at;
            continue;
        }
        header.assign(text.substr(0, at));
        body.assign(text.substr(at));
        return;
    }
}

void InsertAdrenoDefine(std::string_view text, std::string& result)
{
    std::string header;
    std::string body;
    SplitGLSLHeader(text, header, body);
    result = header + "#define ORVEX_ADRENO_ES3 1\n" + body;
}

void PatchFragmentPrecision(std::string_view text, std::string& result, bool isESLevel, bool hasHighPrecision,
                            bool isAdreno)
{
    std::string patched(text);
    if (isESLevel && !Contains(text, "precision highp float") && !Contains(text, "precision mediump float"))
    {
        std::string header;
        std::string body;
        SplitGLSLHeader(text, header, body);
        patched = header + (hasHighPrecision ? "precision highp float" : "precision mediump float") + ";\n" + body;
    }
    // The second split finds the same header, so on Adreno the define lands before the precision
    // line: header, define, precision, body.
    if (isAdreno)
        InsertAdrenoDefine(patched, result);
    else
        result = std::move(patched);
}

GLuint CompileVertexShaderGL(ApiGLES& api, const std::string& text)
{
    const GLCaps& caps = GetGraphicsCaps().gl;
    if (caps.hasVertexTextures == 0 && (Contains(text, "texture2D") || Contains(text, "tex2D")))
    {
        ORVEX_ERROR("GLES20: vprog textures are used, but not supported.\n");
        return 0;
    }
    if (caps.isAdrenoGpu)
    {
        std::string patched;
        InsertAdrenoDefine(text, patched);
        return api.CreateShader(0, patched.c_str());
    }
    return api.CreateShader(0, text.c_str());
}

GLuint CompileFragmentShaderGL(ApiGLES& api, const std::string& text)
{
    const GLCaps& caps = GetGraphicsCaps().gl;
    std::string patched;
    PatchFragmentPrecision(text, patched, caps.glLevel >= 1 && caps.glLevel <= 4, caps.hasFragmentHighPrecision,
                           caps.isAdrenoGpu);
    return api.CreateShader(4, patched.c_str());
}
