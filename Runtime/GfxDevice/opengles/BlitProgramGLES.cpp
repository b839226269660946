/*
 * Draws a texture rectangle into a viewport rectangle with a small program assembled from text.
 * CreateBlitProgramGLES picks the shader dialect for the GL level, links the program and fills the
 * record with its buffers, uniform locations and state objects. It has to succeed before a draw.
 * BlitTextureGLES turns pixel rectangles into texture coordinates and a viewport, then leaves the
 * drawing to DrawBlitProgramGLES, which can also be called directly with coordinates ready.
 * ReleaseBlitProgramGLES empties the record so that it can be built again.
 */
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"

#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

using namespace gles;

namespace
{
// GLSL requires the version directive before everything else, so both stage texts begin with this
// line. At level 1 it is empty, which selects the oldest dialect.
const char* VersionLine(int32_t level)
{
    if (level == 1)
        return "";
    return level >= 2 && level <= 4 ? "#version 300 es" : "#version 150";
}

// These macros let one shader body compile in both dialects. Level 1 has no DECLARE_FRAG_COLOR
// because gl_FragColor is built in; the fragment text tests for that macro before declaring an
// output.
const char* Defines(int32_t level)
{
    if (level == 1)
        return "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT varying\n"
               "#define FRAG_COLOR gl_FragColor\n#define SAMPLE_TEXTURE_2D texture2D\n";
    return "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n"
           "#define DECLARE_FRAG_COLOR out vec4 fragColor\n#define FRAG_COLOR fragColor\n"
           "#define SAMPLE_TEXTURE_2D texture\n";
}

// Both curves are computed and step picks one per channel, without a branch. A channel of 0.001 is
// under the threshold and becomes 0.01292; 0.5 takes the power curve and becomes about 0.735.
const char kLinearToSRGB[] =
    "vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, vec3(0.41666)) * 1.055 - vec3(0.055), "
    "step(vec3(0.003130), c));\n}\n";

// One triangle over the viewport: its visible part maps to 0..1.
const float kTriangle[12] = {-1.0f, 3.0f, 0.0f, 2.0f, -1.0f, -1.0f, 0.0f, 0.0f, 3.0f, -1.0f, 2.0f, 0.0f};
const uint16_t kIndices[3] = {0, 1, 2};
// The API layer's buffer target indices.
constexpr int32_t kElementArrayTarget = 0;
constexpr int32_t kArrayTarget = 1;
} // namespace

// The uniform holds the offset in xy and the scale in zw. With an offset of 0.25 and a scale of
// 0.5, the viewport's edges at 0 and 1 sample at 0.25 and 0.75.
std::string GetBlitVertexTextGLES(int32_t level)
{
    return FormatString("%s\n%s\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 uvOffsetAndScale;\n"
                        "VARYING_OUT vec2 texCoord;\nvoid main()\n{\n    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n"
                        "    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n}\n",
                        VersionLine(level), Defines(level))
        .c_str();
}

std::string GetBlitFragmentTextGLES(int32_t level, int32_t alphaMode, int32_t conversion)
{
    // The conversion function is inserted before main only when the output expression calls it.
    // Alpha stays out of the conversion in both alpha modes.
    const char* function = conversion == 1 ? kLinearToSRGB : "";
    const char* output = conversion == 1
                             ? (alphaMode == 1 ? "vec4(LinearToSRGB(c.rgb), c.a)" : "vec4(LinearToSRGB(c.rgb), 1.0)")
                             : (alphaMode == 1 ? "c" : "vec4(c.rgb, 1.0)");
    return FormatString("%s\n%s\nprecision mediump float;\nVARYING_IN vec2 texCoord;\n#ifdef DECLARE_FRAG_COLOR\n"
                        "    DECLARE_FRAG_COLOR;\n#endif\nuniform sampler2D tex;\n%svoid main()\n{\n"
                        "    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n    FRAG_COLOR = %s;\n}\n",
                        VersionLine(level), Defines(level), function, output)
        .c_str();
}

bool CreateBlitProgramGLES(BlitProgramGLES& blit, GfxDevice& device, ApiGLES& api, int32_t alphaMode,
                           int32_t conversion)
{
    // A built record is kept as it is, whatever alphaMode and conversion say now. Another variant
    // needs its own record or a release first.
    if (blit.program != 0)
        return true;
    const int32_t level = GetGraphicsCaps().gl.glLevel;
    const std::string vertexText = GetBlitVertexTextGLES(level);
    const std::string fragmentText = GetBlitFragmentTextGLES(level, alphaMode, conversion);
    GLint vertex = static_cast<GLint>(api.CreateShader(0, vertexText.c_str()));
    GLint fragment = static_cast<GLint>(api.CreateShader(4, fragmentText.c_str()));
    blit.program = static_cast<GLint>(
        api.CreateProgramWithShaders(static_cast<GLuint>(vertex), 0, 0, 0, static_cast<GLuint>(fragment)));
    // An attribute binding takes effect at the next link, so it must come before LinkProgram.
    // Location 0 is the one DrawBlitProgramGLES feeds.
    api.gl.glBindAttribLocation(static_cast<GLuint>(blit.program), 0, "vertex");
    api.LinkProgram(static_cast<GLuint>(blit.program));
    // The linked program no longer needs the shader objects. Uniform locations, in turn, exist
    // only after the link.
    api.DeleteShader(vertex);
    api.DeleteShader(fragment);
    blit.textureLocation = api.gl.glGetUniformLocation(static_cast<GLuint>(blit.program), "tex");
    blit.uvOffsetAndScaleLocation = api.gl.glGetUniformLocation(static_cast<GLuint>(blit.program), "uvOffsetAndScale");
    if (blit.program == 0)
        return false;
    blit.vertexBuffer = api.CreateBuffer(kArrayTarget, sizeof(kTriangle), kTriangle, GL_STATIC_DRAW);
    blit.indexBuffer = api.CreateBuffer(kElementArrayTarget, sizeof(kIndices), kIndices, GL_STATIC_DRAW);

    DepthStateDesc depth;
    depth.depthWrite = 0;
    depth.depthFunc = 0;
    blit.depthState = device.CreateDepthState(depth);
    blit.stencilState = device.CreateStencilState(StencilStateDesc());
    blit.blendState = device.CreateBlendState(BlendStateDesc());
    RasterStateDesc raster;
    raster.cullMode = 0;
    raster.depthBias = 0;
    raster.slopeScaledDepthBias = 0.0f;
    blit.rasterState = device.CreateRasterState(raster);
    return true;
}

void DrawBlitProgramGLES(BlitProgramGLES& blit, GfxDevice& device, ApiGLES& api, GLuint texture, GLenum target,
                         const float uvOffsetAndScale[4])
{
    // The program must be current before the uniforms are set, because glUniform calls write to
    // the current program.
    api.UseProgram(static_cast<GLuint>(blit.program), false);
    // Each vertex is four floats, position in xy and texture coordinate in zw, read as one
    // attribute.
    api.SetVertexAttribute(0, blit.vertexBuffer, 0, 4, 0, 0, 0);
    api.BindElementArrayBuffer(blit.indexBuffer);
    api.BindTextureOnUnit(0, texture, target);
    api.gl.glUniform1i(blit.textureLocation, 0);
    api.gl.glUniform4fv(blit.uvOffsetAndScaleLocation, 1, uvOffsetAndScale);
    device.SetBlendState(blit.blendState);
    device.SetDepthState(blit.depthState);
    device.SetStencilState(blit.stencilState, 0);
    device.SetRasterState(blit.rasterState);
    api.DrawElements(0, 0, 3, 0, 1);
    // The index buffer is unbound again, but the program, the texture on unit 0 and the four
    // states stay set for the caller to replace.
    api.BindElementArrayBuffer(0);
}

void BlitTextureGLES(BlitProgramGLES& blit, GfxDevice& device, ApiGLES& api, int32_t sourceWidth, int32_t sourceHeight,
                     GLuint texture, GLenum target, const int32_t sourceRect[4], const int32_t destinationRect[4])
{
    const float inverseWidth = 1.0f / static_cast<float>(sourceWidth);
    const float inverseHeight = 1.0f / static_cast<float>(sourceHeight);
    // Rectangles are x, y, width, height. For a 256x128 source, the rectangle 64, 32, 128, 64
    // gives offset 0.25, 0.25 and scale 0.5, 0.5. Both source dimensions must be nonzero.
    const float uv[4] = {
        static_cast<float>(sourceRect[0]) * inverseWidth, static_cast<float>(sourceRect[1]) * inverseHeight,
        static_cast<float>(sourceRect[2]) * inverseWidth, static_cast<float>(sourceRect[3]) * inverseHeight};
    // The caller's viewport and scissor come back afterwards.
    const bool scissor = device.IsScissorEnabled();
    const Rectf scissorRect = device.GetScissorRect();
    const Rectf viewport = device.GetViewport();
    device.SetViewport(Rectf(static_cast<float>(destinationRect[0]), static_cast<float>(destinationRect[1]),
                             static_cast<float>(destinationRect[2]), static_cast<float>(destinationRect[3])));
    // A scissor left on would clip the blit to the caller's rectangle.
    device.DisableScissor();
    DrawBlitProgramGLES(blit, device, api, texture, target, uv);
    device.SetViewport(viewport);
    if (scissor)
        device.SetScissorRect(scissorRect);
}

void ReleaseBlitProgramGLES(BlitProgramGLES& blit, ApiGLES& api)
{
    if (blit.program != 0)
        api.DeleteProgram(blit.program);
    if (blit.vertexBuffer != 0)
        api.DeleteBuffer(blit.vertexBuffer);
    if (blit.indexBuffer != 0)
        api.DeleteBuffer(blit.indexBuffer);
    // Zeroing the record makes a second release harmless and lets CreateBlitProgramGLES build it
    // again.
    blit = BlitProgramGLES();
}
