// GLSL programs of the OpenGL back end: the text patches, the compile and
// link checks, the stage split and the attribute binding over the recording
// driver; a program of tests/Runtime/GfxDevice/opengles/glsl linked and drawn
// on Mesa's llvmpipe.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "GLKitSystem.h"
#include "GLTestDriver.h"
#include "Kits/WGL/WGLKit.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GLCapsGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextWGL.h"
#include "Runtime/GfxDevice/opengles/GLESWiring.h"
#include "Runtime/GfxDevice/opengles/GLSLPatchingGLES.h"
#include "Runtime/GfxDevice/opengles/GLSystem.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/ProgramBinaryCacheGLES.h"
#include "Runtime/GfxDevice/opengles/VertexInputGLES.h"
#include "tests/Support/LogCapture.h"

using namespace gles;

namespace
{
// Follows GLSL programs from text to picture. The first tests call the text functions directly;
// the next run CreateGpuProgramGLES and ReadProgramParamLayoutGL against a recording driver, where
// a test plants statuses, uniforms and limits and then reads back the calls and sources it
// received; the last link and draw on a real device for each renderer. The recording driver, the
// graphics capabilities and the device hooks are process-wide, so the fixtures set them before use
// and put them back afterwards. A created program and the layout handed out through its owner
// record are separate objects, and whoever asked for them deletes both.
TEST(GLSLPatchingTest, HeaderSplitKeepsOnlyVersionAndExtensionLines)
{
    struct Case
    {
        const char* text;
        const char* header;
        const char* body;
    };
    // The header ends at the first line that is neither blank nor a header line, so a #version
    // after a #define stays in the body. Blank lines before the header and \r\n endings are kept
    // as they are.
    const Case cases[] = {
        {"#version 300 es\n#extension GL_X : enable\n#define A 1\nvoid main(){}",
         "#version 300 es\n#extension GL_X : enable\n", "#define A 1\nvoid main(){}"},
        {"  \n#version 150\r\nuniform vec4 a;", "  \n#version 150\r\n", "uniform vec4 a;"},
        // Any "#ver" or "#ext" line counts, whatever follows the letters.
        {"#verbatim\nx", "#verbatim\n", "x"},
        {"#define X\n#version 100\n", "", "#define X\n#version 100\n"},
        // Nothing but header lines: both outputs stay as they were.
        {"#version 100\n  \n", "unchanged", "unchanged"},
        {"", "unchanged", "unchanged"},
    };
    for (const Case& c : cases)
    {
        // Both strings start with a marker, which tells an output that was left alone from one
        // that was set to empty.
        std::string header = "unchanged";
        std::string body = "unchanged";
        SplitGLSLHeader(c.text, header, body);
        EXPECT_EQ(header, c.header) << c.text;
        EXPECT_EQ(body, c.body) << c.text;
    }
}

TEST(GLSLPatchingTest, AdrenoDefineAndFragmentPrecision)
{
    std::string result;
    // The define goes after the last header line and before the rest, because GLSL wants #version
    // ahead of everything but blanks and comments.
    InsertAdrenoDefine("#version 300 es\n#extension GL_X : enable\n#define A 1\n", result);
    EXPECT_EQ(result, "#version 300 es\n#extension GL_X : enable\n#define ORVEX_ADRENO_ES3 1\n#define A 1\n");

    struct Case
    {
        const char* text;
        bool es;
        bool high;
        bool adreno;
        const char* expected;
    };
    // The precision line is added for ES only, with the high flag choosing highp over mediump. The
    // Adreno define does not depend on ES and comes before the precision line when both are added.
    const Case cases[] = {
        {"#version 100\nvoid main(){}", true, true, false, "#version 100\nprecision highp float;\nvoid main(){}"},
        {"#version 100\nvoid main(){}", true, false, false, "#version 100\nprecision mediump float;\nvoid main(){}"},
        // A precision statement anywhere, a comment included, is enough.
        {"// precision mediump float\nvoid main(){}", true, true, false, "// precision mediump float\nvoid main(){}"},
        {"#version 150\nvoid main(){}", false, true, false, "#version 150\nvoid main(){}"},
        {"#version 100\nvoid main(){}", true, false, true,
         "#version 100\n#define ORVEX_ADRENO_ES3 1\nprecision mediump float;\nvoid main(){}"},
        {"#version 150\nvoid main(){}", false, false, true, "#version 150\n#define ORVEX_ADRENO_ES3 1\nvoid main(){}"},
    };
    for (const Case& c : cases)
    {
        // The same result string serves every row, so this also shows that the output is replaced
        // and not appended to.
        PatchFragmentPrecision(c.text, result, c.es, c.high, c.adreno);
        EXPECT_EQ(result, c.expected) << c.text;
    }
}

TEST(GLSLStageSplitTest, SectionsGetTheSharedTextAndEmptyStagesStayEmpty)
{
    GLStageTexts stages;
    SplitGLSLStages("uniform vec4 a;\n#ifdef VERTEX\nvoid v(){}\n#endif\n#ifdef FRAGMENT\nvoid f(){}\n#endif\n",
                    stages);
    // Position 0: text outside the stage blocks comes first in each stage that has a block of its
    // own.
    EXPECT_EQ(stages.vertex.find("uniform vec4 a;"), 0u);
    EXPECT_NE(stages.vertex.find("void v(){}"), std::string::npos);
    EXPECT_EQ(stages.vertex.find("void f"), std::string::npos);
    EXPECT_NE(stages.fragment.find("void f(){}"), std::string::npos);
    // The shared uniform alone does not make a stage. A stage without a block stays wholly empty,
    // which sets it apart from one that has to be compiled.
    EXPECT_EQ(stages.geometry, "");
    EXPECT_EQ(stages.hull, "");
    EXPECT_EQ(stages.domain, "");
}

TEST(GLSLStageSplitTest, ClipDistanceDigitsAreBounded)
{
    LogCapture log;
    // The digits are read as one decimal number and the masks are combined: 3 is 0011, 12 is 1100,
    // together 15. A marker with no digits adds nothing and logs nothing.
    EXPECT_EQ(ReadClipDistanceMask("HLSLcc_ClipDistances_3 x HLSLcc_ClipDistances_12", "S"), 15u);
    EXPECT_EQ(ReadClipDistanceMask("HLSLcc_ClipDistances_", "S"), 0u);
    EXPECT_EQ(log.Count("outside 0..255"), 0);
    // Just over the limit, too long for 32 bits, and negative: each is dropped with its own
    // warning, three in all. Reading goes on after them, so the last marker still gives 1.
    EXPECT_EQ(ReadClipDistanceMask("HLSLcc_ClipDistances_256 HLSLcc_ClipDistances_99999999999999 "
                                   "HLSLcc_ClipDistances_-4 HLSLcc_ClipDistances_1",
                                   "Shadowed"),
              1u);
    EXPECT_EQ(log.Count("Shader 'Shadowed' announces a clip-distance mask outside 0..255"), 3);
}

// The program path over the recording driver.
class GpuProgramGLESTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The resets come first, since they would wipe the limits set below. Tests that need other
        // limits change them after this has run.
        driver().Reset();
        GetGraphicsCaps().Reset();
        driver().InstallShims(api);
        caps().glLevel = 12;
        // Fifteen, so that a shader naming all sixteen vertex attributes is one over.
        caps().maxVertexAttribs = 15;
        caps().hasVertexTextures = 1;
        caps().maxCombinedTextureUnits = 16;
    }
    void TearDown() override
    {
        // The program is deleted while the recording driver is still set up, as its deletion goes
        // through the driver's GL entry points.
        program.reset();
        DeleteLayout();
        GetGraphicsCaps().Reset();
        driver().Reset();
    }
    void DeleteLayout()
    {
        if (owner.layout != nullptr)
            ORVEX_DELETE(owner.layout, kMemShader);
        owner.layout = nullptr;
    }
    static GLTestDriver& driver() { return GLTestDriver::Current(); }
    static GLCaps& caps() { return GetGraphicsCaps().gl; }

    // Creates a program from the text, keeping what it printed; the
    // program is deleted with the fixture.
    GpuProgramGLES* Create(const std::string& text, const char* name = "Test/Shader")
    {
        testing::internal::CaptureStdout();
        // The layout of the last program has to be freed before the owner record is overwritten,
        // or the only pointer to it would be lost.
        DeleteLayout();
        owner = GpuProgramOwnerGLES();
        owner.shaderName = name;
        // The new program is made before reset deletes the old one, so for a moment both exist.
        program.reset(CreateGpuProgramGLES(api, text.data(), text.size(), owner));
        mask = owner.channelMask;
        printed = testing::internal::GetCapturedStdout();
        return program.get();
    }
    // The source the driver was given for each shader of a GL type.
    std::vector<std::string> SourcesOf(GLenum type) const
    {
        std::vector<std::string> out;
        for (const auto& [shader, source] : driver().shaderSources)
        {
            // The map lookup with at throws if a shader was given a source without ever having
            // been created with a type.
            if (driver().shaderTypes.at(shader) == type)
                out.push_back(source);
        }
        return out;
    }

    struct Deleter
    {
        // The program comes from the engine's allocator, so the smart pointer has to give it back
        // under the same memory label and not with plain delete.
        void operator()(GpuProgramGLES* p) const { ORVEX_DELETE(p, kMemGfxDevice); }
    };
    ApiGLES api;
    std::unique_ptr<GpuProgramGLES, Deleter> program;
    GpuProgramOwnerGLES owner;
    int32_t mask = 0;
    std::string printed;
};

// Three attributes on two channels: _glesVertex and in_POSITION0 are both positions and in_NORMAL0
// is the normal. This gives three locations but a channel mask of only 0b11.
const char* const kTwoStages = "#ifdef VERTEX\nin vec4 _glesVertex;\nin vec4 in_POSITION0;\nin vec3 in_NORMAL0;\n"
                               "void main(){}\n#endif\n#ifdef FRAGMENT\nvoid main(){}\n#endif\n";

TEST_F(GpuProgramGLESTest, TwoStagesLinkWithDenseLocationsAndNeedNoOtherSupport)
{
    // Geometry and tessellation support are off to show that a program is refused only for stages
    // it really has.
    caps().hasGeometryShader = false;
    caps().hasTessellationShader = false;
    GpuProgramGLES* p = Create(kTwoStages);
    EXPECT_TRUE(p->IsSupported()) << printed;
    EXPECT_EQ(p->m_Kind, 6);
    EXPECT_EQ(mask, 0b11);
    ASSERT_EQ(driver().attributeBindings.size(), 3u);
    const std::vector<std::pair<GLuint, std::string>> expected = {
        {0, "_glesVertex"}, {1, "in_POSITION0"}, {2, "in_NORMAL0"}};
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(std::get<1>(driver().attributeBindings[i]), expected[i].first);
        EXPECT_EQ(std::get<2>(driver().attributeBindings[i]), expected[i].second);
    }
    // The flags are added up, so the two sums show that exactly vertex and fragment are set.
    EXPECT_EQ(p->m_HasVertex + p->m_HasFragment, 2);
    EXPECT_EQ(p->m_HasGeometry + p->m_HasHull + p->m_HasDomain, 0);
    // Zero means that no shader was ever made for this slot; a shader that failed to compile
    // leaves -1 instead.
    EXPECT_EQ(p->m_Shaders[0], 0);
    EXPECT_GT(p->m_Shaders[1], 0);
    EXPECT_GT(p->m_Shaders[2], 0);
    EXPECT_EQ(api.CurrentProgram(), static_cast<GLuint>(p->m_Program));
    // A desktop program is compiled as written.
    EXPECT_EQ(SourcesOf(GL_VERTEX_SHADER), std::vector<std::string>{"in vec4 _glesVertex;\nin vec4 in_POSITION0;\n"
                                                                    "in vec3 in_NORMAL0;\nvoid main(){}"});
    EXPECT_EQ(SourcesOf(GL_FRAGMENT_SHADER), std::vector<std::string>{"void main(){}"});
}

TEST_F(GpuProgramGLESTest, ESLevelsGetAVersionLineAndAPrecision)
{
    // Level 2 takes the ES path. The vertex text has no version line and gets #version 100, the
    // fragment text keeps its own, and only the fragment text gets a precision, placed after the
    // version line.
    caps().glLevel = 2;
    caps().hasFragmentHighPrecision = true;
    Create("#ifdef VERTEX\nvoid main(){}\n#endif\n#ifdef FRAGMENT\n#version 300 es\nvoid main(){}\n#endif\n");
    EXPECT_TRUE(program->IsSupported()) << printed;
    EXPECT_EQ(SourcesOf(GL_VERTEX_SHADER), std::vector<std::string>{"#version 100\nvoid main(){}"});
    EXPECT_EQ(SourcesOf(GL_FRAGMENT_SHADER),
              std::vector<std::string>{"#version 300 es\nprecision highp float;\nvoid main(){}"});
}

TEST_F(GpuProgramGLESTest, FailuresLeaveTheProgramUnsupportedWithTheNote)
{
    struct Case
    {
        const char* what;
        std::string text;
        void (*setUp)(GLTestDriver& driver, GLCaps& caps);
        const char* logged;
    };
    // Names all sixteen attributes, one more than the fifteen the fixture allows. The names stand
    // alone on their lines, as the recording driver does not compile the text.
    std::string sixteen = "#ifdef VERTEX\n";
    for (int i = 0; i < 16; ++i)
    {
        int32_t channel = 0;
        sixteen += std::string(GetVertexAttributeName(i, channel)) + "\n";
    }
    sixteen += "#endif\n#ifdef FRAGMENT\nx\n#endif\n";
    // A null logged text means that the row checks only the printed note. The vertex-texture row
    // has its texture call in a comment, which shows that the check searches the plain text.
    const Case cases[] = {
        {"geometry without support",
         "#ifdef VERTEX\nv\n#endif\n#ifdef FRAGMENT\nf\n#endif\n#ifdef GEOMETRY\ng\n#endif\n",
         [](GLTestDriver&, GLCaps& caps) { caps.hasGeometryShader = false; }, nullptr},
        {"hull without tessellation", "#ifdef VERTEX\nv\n#endif\n#ifdef FRAGMENT\nf\n#endif\n#ifdef HULL\nh\n#endif\n",
         [](GLTestDriver&, GLCaps&) {}, nullptr},
        {"line-loop geometry input",
         "#ifdef VERTEX\nv\n#endif\n#ifdef FRAGMENT\nf\n#endif\n#ifdef GEOMETRY\ng\n#endif\n",
         [](GLTestDriver& driver, GLCaps& caps)
         {
             caps.hasGeometryShader = true;
             driver.programIntegers[GL_GEOMETRY_INPUT_TYPE] = static_cast<GLint>(GL_LINE_LOOP);
         },
         "GLSL shader program has a geometry shader with unsupported primitive input type"},
        {"sixteen attributes over fifteen", sixteen, [](GLTestDriver&, GLCaps&) {},
         "Shader uses too many vertex attributes for this platform (max is 15)"},
        {"vertex textures in a comment", "#ifdef VERTEX\n// tex2D\n#endif\n#ifdef FRAGMENT\nf\n#endif\n",
         [](GLTestDriver&, GLCaps& caps) { caps.hasVertexTextures = 0; },
         "GLES20: vprog textures are used, but not supported.\n"},
        {"link failure", kTwoStages,
         [](GLTestDriver& driver, GLCaps&)
         {
             driver.programIntegers[GL_LINK_STATUS] = 0;
             driver.linkLog = "bad varyings";
         },
         "-------- GLSL link error: bad varyings\n\n"},
        {"compile failure without a log", kTwoStages,
         [](GLTestDriver& driver, GLCaps&) { driver.failingShaderTypes = {GL_FRAGMENT_SHADER}; },
         "GLSL compilation failed, no infolog provided"},
    };
    for (const Case& c : cases)
    {
        // Called by hand in every turn to drop the statuses and limits planted by the row before.
        // The row's own setup has to follow it, since SetUp would overwrite values such as
        // hasVertexTextures.
        SetUp();
        c.setUp(driver(), caps());
        LogCapture log;
        GpuProgramGLES* p = Create(c.text, c.what);
        EXPECT_FALSE(p->IsSupported()) << c.what;
        EXPECT_NE(printed.find(std::string("Note: Creation of internal variant of shader '") + c.what + "' failed.\n"),
                  std::string::npos)
            << c.what << ": " << printed;
        if (c.logged != nullptr)
            EXPECT_EQ(log.Count(c.logged), 1) << c.what;
        // Deleted here, before the next turn's SetUp resets the driver that this program was made
        // with.
        program.reset();
    }
}

TEST_F(GpuProgramGLESTest, CompileFailurePrintsTheSourceAndStageAndEveryStageIsChecked)
{
    // Both stages fail, so the fragment stage's report below shows that a failing vertex stage
    // does not end the checks early.
    driver().failingShaderTypes = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    driver().compileLog = "0:1: syntax error";
    Create("#ifdef VERTEX\n\nline one\nline two\n#endif\n#ifdef FRAGMENT\nfrag\n#endif\n", nullptr);
    EXPECT_FALSE(program->IsSupported());
    // The source is printed without the blank line that opened its block. The stage names in these
    // reports are compared as printed, so a change of wording in the program code has to be made
    // here too.
    EXPECT_NE(printed.find("-------- Shader compilation failed\nline one\nline two\n-------- failed compiling:\n"
                           "vertex shader\n0:1: syntax error\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("frag\n-------- failed compiling:\nfragment evaluation shader\n"), std::string::npos);
    EXPECT_NE(printed.find("shader '<unknown>' failed"), std::string::npos);
    // Failed shaders were deleted and their handles marked.
    EXPECT_EQ(program->m_Shaders[1], -1);
    EXPECT_EQ(program->m_Shaders[2], -1);
    // One deletion for each failed shader, and no program object is created once a stage has
    // failed.
    EXPECT_EQ(driver().Count("glDeleteShader"), 2);
    EXPECT_EQ(driver().Count("glCreateProgram"), 0);
}

TEST_F(GpuProgramGLESTest, AFailingCurrentProgramIsUnboundBeforeDeletion)
{
    GLint name = static_cast<GLint>(api.CreateProgram());
    api.UseProgram(static_cast<GLuint>(name), false);
    driver().programIntegers[GL_LINK_STATUS] = 0;
    // Drops the calls made while preparing, so that the counts below belong to CheckProgram alone.
    driver().ClearCalls();
    LogCapture log;
    EXPECT_FALSE(api.CheckProgram(name));
    // CheckProgram takes the name by reference and marks it -1, so the caller cannot go on using
    // the deleted program.
    EXPECT_EQ(name, -1);
    EXPECT_EQ(api.CurrentProgram(), 0u);
    EXPECT_EQ(log.Count("-------- GLSL link failed, no info log provided."), 1);
    const std::vector<GLTestCall> use = driver().CallsOf("glUseProgram");
    ASSERT_EQ(use.size(), 1u);
    // Program 0 is put in use before the deletion, because GL only flags a program that is still
    // current and puts off deleting it until it no longer is.
    EXPECT_EQ(use[0].args[0], 0);
    EXPECT_EQ(driver().Count("glDeleteProgram"), 1);
}

TEST_F(GpuProgramGLESTest, EmptyAndOversizedBlobs)
{
    // An empty text counts as supported without a single shader being made, while a text one byte
    // over the limit is refused before any reaches the driver.
    GpuProgramGLES* p = Create("");
    EXPECT_TRUE(p->IsSupported());
    EXPECT_EQ(driver().Count("glCreateShader"), 0);
    p = Create(std::string(GpuProgramGLES::kMaxTextSize + 1, ' '), "Big");
    EXPECT_FALSE(p->IsSupported());
    EXPECT_NE(printed.find("shader 'Big' failed"), std::string::npos);
    EXPECT_EQ(driver().Count("glCreateShader"), 0);
}

TEST_F(GpuProgramGLESTest, RetrievableHintOnlyWithProgramBinaries)
{
    for (bool binaries : {false, true})
    {
        caps().hasProgramBinary = binaries;
        driver().ClearCalls();
        // Only shaders 1 and 2 are real names. The zeros stand for stages that are not there and
        // must not be attached, hence two attachments whether or not binaries are available.
        api.CreateProgramWithShaders(1, 0, 0, 0, 2);
        EXPECT_EQ(driver().Count("glProgramParameteri"), binaries ? 1 : 0);
        EXPECT_EQ(driver().Count("glAttachShader"), 2);
    }
}

TEST_F(GpuProgramGLESTest, VertexInputsFollowTheProgramMaskDensely)
{
    // Channels 0, 3 and 7 in the program; the draw has 0 and 7 only.
    VertexChannelsInfo channels;
    // Each entry gives stream, offset, format and dimension. Both channels read from stream 0,
    // which is buffer 42 with a stride of 16 bytes.
    channels.channels[0] = {0, 0, kVertexFormatFloat, 3};
    channels.channels[7] = {0, 12, kVertexFormatColor, 2};
    const GLVertexStream streams[1] = {{42, 16}};
    struct Case
    {
        int32_t maxAttributes;
        std::vector<int64_t> bound;
        bool warns;
    };
    // The program mask 0x89 has bits 0, 3 and 7, which take locations 0, 1 and 2 in that order.
    // Channel 3 has no data in the draw, so location 1 is disabled and 0 and 2 are bound. With a
    // limit of 2, location 2 no longer fits: only 0 is bound and the warning is printed.
    const Case cases[] = {{15, {0, 2}, false}, {2, {0}, true}};
    for (const Case& c : cases)
    {
        caps().maxVertexAttribs = c.maxAttributes;
        driver().ClearCalls();
        testing::internal::CaptureStdout();
        SetVertexInputsGL(api, 0x89, channels, streams, 2, 1, 0);
        const std::string out = testing::internal::GetCapturedStdout();
        std::vector<int64_t> bound;
        for (const GLTestCall& call : driver().CallsOf("glVertexAttribPointer"))
            bound.push_back(call.args[0]);
        EXPECT_EQ(bound, c.bound);
        std::vector<int64_t> disabled;
        for (const GLTestCall& call : driver().CallsOf("glDisableVertexAttribArray"))
            disabled.push_back(call.args[0]);
        EXPECT_NE(std::find(disabled.begin(), disabled.end(), 1), disabled.end()) << "channel 3's location";
        EXPECT_EQ(std::find(disabled.begin(), disabled.end(), 0), disabled.end()) << "location 0 stays";
        EXPECT_EQ(out.find("OpenGL warning: Trying to bind too many vertex attributes (got 2 max is 2).\n") !=
                      std::string::npos,
                  c.warns)
            << out;
    }
    // The colour channel reads four normalised bytes from its offset past
    // the first vertex.
    caps().maxVertexAttribs = 15;
    driver().ClearCalls();
    SetVertexInputsGL(api, 0x89, channels, streams, 2, 1, 0);
    const std::vector<GLTestCall> pointers = driver().CallsOf("glVertexAttribPointer");
    ASSERT_EQ(pointers.size(), 2u);
    EXPECT_EQ(pointers[1].args[0], 2);
    // Four components although the channel says 2, because the colour format sets its own size and
    // type.
    EXPECT_EQ(pointers[1].args[1], 4);
    EXPECT_EQ(pointers[1].args[2], static_cast<int64_t>(GL_UNSIGNED_BYTE));
    EXPECT_EQ(pointers[1].args[3], 1);
    // The channel's offset plus two vertices of 16 bytes skipped: 12 + 32 = 44.
    EXPECT_EQ(pointers[1].args[5], 12 + 2 * 16);
}

// The layout read back from a linked program's interface.
class GLParamLayoutTest : public GpuProgramGLESTest
{
protected:
    void SetUp() override
    {
        // The base fixture resets the capabilities, so it has to run before the ones below are
        // switched on.
        GpuProgramGLESTest::SetUp();
        caps().hasUniformBuffer = true;
        GetGraphicsCaps().supportsComputeShaders = true;
        caps().hasTextureBuffer = true;
        // The translation tables are built from the capabilities, so they are rebuilt after those
        // change. Translate returns a const reference, hence the cast.
        const_cast<TranslateGLES&>(api.Translate()).Build(GetGraphicsCaps(), 12);
        m_SavedHooks = GetGfxDeviceHooks();
        // Works on a copy of the current hooks, so only the name interning is replaced and the
        // others stay as they were. TearDown puts the saved set back.
        GfxDeviceHooks hooks = m_SavedHooks;
        hooks.internShaderPropertyName = &Id;
        SetGfxDeviceHooks(&hooks);
    }
    void TearDown() override
    {
        SetGfxDeviceHooks(&m_SavedHooks);
        GpuProgramGLESTest::TearDown();
    }
    GpuProgramParamLayout& Read()
    {
        // Starts from an empty layout, so a second Read does not add to the first. No program 7
        // was created: the recording driver answers from the uniforms and blocks the test planted.
        layout = GpuProgramParamLayout();
        ReadProgramParamLayoutGL(api, 7, layout, nullptr, "Layout/Shader");
        return layout;
    }
    // Names numbered in order of first sight: the layout's ids told apart.
    static int32_t Id(const char* name)
    {
        // The list is static and lasts for the whole process, so the number of a name depends on
        // which tests ran before. Compare with Id(name) and never with a fixed number; a name not
        // seen yet gets a new number, which matches nothing in the layout.
        static std::vector<std::string> seen;
        const auto found = std::find(seen.begin(), seen.end(), name);
        if (found != seen.end())
            return static_cast<int32_t>(found - seen.begin());
        seen.emplace_back(name);
        return static_cast<int32_t>(seen.size() - 1);
    }
    // A block of -1 means a uniform outside any block, reached by location. Members of a block
    // pass -1 as location and give a block index and byte offset instead.
    static GLTestDriver::Uniform Uniform(const char* name, GLint size, GLenum type, GLint location, GLint block = -1,
                                         GLint offset = -1)
    {
        GLTestDriver::Uniform u;
        u.name = name;
        u.size = size;
        u.type = type;
        u.location = location;
        u.block = block;
        u.offset = offset;
        return u;
    }

    GpuProgramParamLayout layout;
    GfxDeviceHooks m_SavedHooks;
};

TEST_F(GLParamLayoutTest, ColumnMatricesArraysAndDepthCompareNames)
{
    // The matrix prefix says how many vectors make one matrix, so the 32 vectors of orvex_Bones
    // become an array of 8. _Colors has size 2 but no [0] in its name and is refused with a log
    // line, and the gl_ name is left out.
    driver().uniforms = {
        Uniform("hlslcc_mtx4x4orvex_ObjectToWorld[0]", 4, GL_FLOAT_VEC4, 3),
        Uniform("hlslcc_mtx4x4orvex_Bones[0]", 32, GL_FLOAT_VEC4, 4),
        // Digits outside 2 to 4: an ordinary vector array.
        Uniform("hlslcc_mtx0x0_Odd[0]", 2, GL_FLOAT_VEC4, 5),
        Uniform("_Colors", 2, GL_FLOAT_VEC4, 6),
        Uniform("gl_DepthRange.near", 1, GL_FLOAT, 7),
        Uniform("_Tint", 1, GL_FLOAT_VEC3, 8),
        Uniform("_Count", 1, GL_INT, 9),
        Uniform("_Transform", 1, GL_FLOAT_MAT2x3, 10),
    };
    LogCapture log;
    const GpuProgramParamLayout& l = Read();
    EXPECT_EQ(log.Count("GLSL: unsupported array parameter '_Colors'"), 1);
    struct Expected
    {
        const char* name;
        int32_t index;
        int32_t arraySize;
        int32_t rows;
        int32_t columns;
        int32_t flags;
    };
    // Names appear without prefix and [0]. GLSL's mat2x3 has 2 columns of 3 rows, so _Transform is
    // expected with 3 rows and 2 columns. An array size of 0 means a single value.
    const Expected expected[] = {
        {"orvex_Bones", 4, 8, 4, 4, 3}, {"hlslcc_mtx0x0_Odd", 5, 2, 1, 4, 0}, {"_Tint", 8, 0, 1, 3, 0},
        {"_Count", 9, 0, 1, 1, 0},      {"_Transform", 10, 0, 3, 2, 1},
    };
    // Five of the eight uniforms are values: the built-in matrix, the refused array and the gl_
    // name are not among them.
    ASSERT_EQ(l.values.values.size(), std::size(expected));
    for (const Expected& e : expected)
    {
        const ValueParameter* found = nullptr;
        for (const ValueParameter& v : l.values.values)
            found = v.name == Id(e.name) ? &v : found;
        ASSERT_NE(found, nullptr) << e.name;
        EXPECT_EQ(found->index, e.index) << e.name;
        EXPECT_EQ(found->arraySize, e.arraySize) << e.name;
        EXPECT_EQ(found->rows, e.rows) << e.name;
        EXPECT_EQ(found->columns, e.columns) << e.name;
        EXPECT_EQ(found->flags & 3, e.flags) << e.name;
    }
    // The built-in matrix goes to its per-draw binding, a single 4 x 4.
    int32_t perDraw = -1;
    ASSERT_TRUE(FindBuiltinPerDrawMatrixParam("orvex_ObjectToWorld", perDraw));
    const BuiltinMatrixBinding& builtin = l.builtinMatrices.matrices[perDraw];
    EXPECT_EQ(builtin.index, 3);
    EXPECT_EQ(builtin.rows, 4);
    EXPECT_EQ(builtin.columns, 4);
}

TEST_F(GLParamLayoutTest, SamplersTakeUnitsInGLOrderAndImagesTheirOwn)
{
    driver().uniforms = {
        Uniform("_MainTex", 1, GL_SAMPLER_2D, 9),
        Uniform("hlslcc_zcmp_ShadowMapTexture", 1, GL_SAMPLER_2D, 2),
        Uniform("_Texels", 1, GL_SAMPLER_BUFFER, 5),
        Uniform("_Output", 1, GL_IMAGE_BUFFER, 6),
    };
    // An image keeps the unit that the driver reports for it, so the test plants 2 here and
    // expects it back in the random-write target.
    driver().uniforms[3].value = 2;
    const GpuProgramParamLayout& l = Read();
    ASSERT_EQ(l.textures.size(), 2u);
    EXPECT_EQ(l.textures[0].name, Id("_MainTex"));
    // Units follow the order in which GL lists the samplers and not their locations: location 9
    // gets unit 0 and location 2 gets unit 1.
    EXPECT_EQ(l.textures[0].textureUnit, 0);
    EXPECT_EQ(l.textures[1].name, Id("_ShadowMapTexture"));
    EXPECT_EQ(l.textures[1].textureUnit, 1);
    EXPECT_EQ(l.textures[1].samplerUnit, -1);
    const std::vector<GLTestCall> units = driver().CallsOf("glUniform1i");
    // Two textures and the buffer texture are each told their unit. The image is not, as its unit
    // is only read.
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0].args, (std::vector<int64_t>{9, 0}));
    EXPECT_EQ(units[1].args, (std::vector<int64_t>{2, 1}));
    ASSERT_EQ(l.buffers.size(), 1u);
    // The buffer texture is the third sampler and so has unit 2, with the top bit added to the
    // index. The cast to unsigned is needed because that bit makes the stored value negative.
    EXPECT_EQ(static_cast<uint32_t>(l.buffers[0].bindIndex), 2u | 0x80000000u);
    ASSERT_EQ(l.randomWriteTargets.size(), 1u);
    EXPECT_EQ(l.randomWriteTargets[0].bindIndex, 2 | (1 << 30));
}

TEST_F(GLParamLayoutTest, UniformBlocksInstancingAndMembersInsideTheirData)
{
    // The second name is one letter short of the instancing prefix, so it must come out as an
    // ordinary buffer.
    driver().uniformBlocks = {
        {"OrvexInstancingProps", 256, 0}, {"OrvexInstancin", 64, 0}, {"OrvexDrawCallInfo", 16, 0}};
    // Each member is checked by its end. _Inside ends at 48 + 16 = 64, exactly the size of its
    // block, and _Outside at 68, past it. _Rows ends at 192 + 4 * 16 = 256 and fits, while
    // _Matrices would end at 160 + 8 * 16 = 288 in a block of 256.
    driver().uniforms = {
        Uniform("_Inside", 1, GL_FLOAT_VEC4, -1, 1, 48),
        Uniform("_Outside", 1, GL_FLOAT_VEC4, -1, 1, 52),
        Uniform("_Rows[0]", 4, GL_FLOAT_VEC4, -1, 0, 192),
        Uniform("hlslcc_mtx4x4_Matrices[0]", 8, GL_FLOAT_VEC4, -1, 0, 160),
    };
    LogCapture log;
    const GpuProgramParamLayout& l = Read();
    ASSERT_EQ(l.constantBuffers.size(), 3u);
    EXPECT_EQ(l.constantBuffers[0].kind, kConstantBufferPerInstance);
    EXPECT_EQ(l.constantBuffers[1].kind, kConstantBufferOrdinary);
    EXPECT_EQ(l.constantBuffers[2].kind, kConstantBufferPerInstance);
    EXPECT_EQ(l.constantBuffers[0].size, 256);
    EXPECT_EQ(driver().Count("glUniformBlockBinding"), 3);
    EXPECT_EQ(l.constantBuffers[1].list.values.size(), 1u);
    EXPECT_EQ(l.constantBuffers[0].list.values.size(), 1u);
    EXPECT_EQ(log.Count("GLSL: parameter '_Outside' of shader 'Layout/Shader' lies outside its uniform block"), 1);
    EXPECT_EQ(log.Count("GLSL: parameter '_Matrices' of shader 'Layout/Shader' lies outside its uniform block"), 1);
}

TEST_F(GLParamLayoutTest, StorageBlocksByBindingWithTheirCounters)
{
    // A counter names its buffer by position in this list, so atomicBuffer 0 means binding 3. That
    // is the value expected for _Particles below.
    driver().atomicCounterBindings = {3};
    GLTestDriver::Uniform counter = Uniform("_Particles_counter", 1, GL_UNSIGNED_INT_ATOMIC_COUNTER, -1, -1, 8);
    counter.atomicBuffer = 0;
    GLTestDriver::Uniform lone = Uniform("_Lone_counter", 1, GL_UNSIGNED_INT_ATOMIC_COUNTER, -1, -1, 12);
    lone.atomicBuffer = 0;
    // _short is shorter than the _counter suffix itself, so the suffix test has to cope with it,
    // and no entry comes from it.
    driver().uniforms = {counter, lone, Uniform("_short", 1, GL_UNSIGNED_INT_ATOMIC_COUNTER, -1, -1, 0)};
    driver().storageBlocks = {{"_Particles", 0, 2}, {"_Other", 0, 0}};
    const GpuProgramParamLayout& l = Read();
    // The list is indexed by binding, so the unused binding 1 gets a placeholder with name -1. A
    // counter whose name without _counter matches a block joins that block's entry; _Lone has no
    // block and is added at the end with bind index -1.
    ASSERT_EQ(l.buffers.size(), 4u);
    // Bindings 0, 1 (no block) and 2, then the counter without a block.
    EXPECT_EQ(l.buffers[0].name, Id("_Other"));
    EXPECT_EQ(l.buffers[0].value, -1);
    EXPECT_EQ(l.buffers[1].name, -1);
    EXPECT_EQ(l.buffers[2].name, Id("_Particles"));
    EXPECT_EQ(l.buffers[2].bindIndex, 2);
    EXPECT_EQ(l.buffers[2].value, 3);
    EXPECT_EQ(l.buffers[2].counterOffset, 8);
    EXPECT_EQ(l.buffers[3].name, Id("_Lone"));
    EXPECT_EQ(l.buffers[3].bindIndex, -1);
    EXPECT_EQ(l.buffers[3].counterOffset, 12);
}

TEST_F(GLParamLayoutTest, TexturesUpToTheCombinedUnitsKeepTheProgramSupported)
{
    // The limit is inclusive: two textures on two units are fine, a third is one too many.
    caps().maxCombinedTextureUnits = 2;
    for (int textures : {2, 3})
    {
        driver().uniforms.clear();
        for (int i = 0; i < textures; ++i)
            driver().uniforms.push_back(Uniform(("_Tex" + std::to_string(i)).c_str(), 1, GL_SAMPLER_2D, i));
        Create(kTwoStages, "Textured");
        EXPECT_EQ(program->IsSupported(), textures == 2) << printed;
        EXPECT_EQ(printed.find("Warning: Shader 'Textured' exceeds the number of texture image units, marking as "
                               "unsupported.\n") != std::string::npos,
                  textures == 3);
        // The program object exists in both turns: going over the limit marks the program
        // unsupported but does not undo the link.
        EXPECT_GT(program->m_Program, 0);
    }
}

// Programs linked and drawn on llvmpipe.
class GpuProgramGLESDeviceTest : public ::testing::TestWithParam<int32_t>
{
protected:
    void SetUp() override
    {
        if (!BeginGLDeviceTest())
            GTEST_SKIP() << "no EGL display with llvmpipe";
    }
    void TearDown() override
    {
        // The device has to go before the driver session it was created in; it is null if SetUp
        // skipped the test.
        if (device != nullptr)
            ORVEX_DELETE(device, kMemGfxDevice);
        EndGLDeviceTest();
    }
    static std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
    static std::string ReadProgram(const char* name)
    {
        // A file that cannot be opened gives an empty string and no error here, so callers that
        // depend on the text check it themselves.
        std::ifstream file(std::string(ORVEX_GL_TEST_PROGRAMS) + "/" + name, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    GfxDeviceGLES* device = nullptr;
};

TEST_P(GpuProgramGLESDeviceTest, ALinkedProgramDrawsItsUniformColour)
{
    testing::internal::CaptureStdout();
    device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(GetParam()));
    std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(device, nullptr) << printed;
    ApiGLES& api = device->Api();
    // Renderer 17 takes desktop GLSL, and the other parameter of the suite, 11, takes the ES text.
    const std::string text = ReadProgram(GetParam() == 17 ? "solid_color.glsl" : "solid_color_es.glsl");
    ASSERT_FALSE(text.empty());
    GpuProgramOwnerGLES owner;
    owner.shaderName = "SolidColor";
    testing::internal::CaptureStdout();
    GpuProgramGLES* program = CreateGpuProgramGLES(api, text.data(), text.size(), owner);
    printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(program->IsSupported()) << printed;
    EXPECT_EQ(owner.channelMask, 1);
    // The layout GL gives back: the colour uniform at its location.
    ASSERT_NE(owner.layout, nullptr);
    ASSERT_EQ(owner.layout->values.values.size(), 1u);
    EXPECT_EQ(owner.layout->values.values[0].columns, 4);
    // The layout was handed to this test through the owner record and is not freed with the
    // program.
    ORVEX_DELETE(owner.layout, kMemShader);

    device->BeginFrame();
    const float clear[4] = {0, 0, 0, 1};
    device->Clear(7, clear, 1.0f, 0);
    // glUniform4fv writes to the program in use, so the program is bound before its colour is set.
    api.UseProgram(static_cast<GLuint>(program->m_Program), false);
    const GLint color = api.gl.glGetUniformLocation(static_cast<GLuint>(program->m_Program), "_Color");
    const float value[4] = {0.25f, 0.75f, 0.5f, 1.0f};
    api.gl.glUniform4fv(color, 1, value);
    // The device sets no viewport before its first camera: the read pixel.
    api.gl.glViewport(0, 0, 1, 1);
    api.DrawArrays(0, 0, 3, 1);
    uint8_t rgba[4] = {};
    EXPECT_TRUE(device->CaptureScreenshot(0, 0, 1, 1, rgba));
    // The uniform in bytes: 0.25 gives 63.75 and so 64, 0.75 gives 191.25 and so 191, 0.5 gives
    // 127.5 and so 128.
    EXPECT_EQ(std::vector<int>(rgba, rgba + 4), (std::vector<int>{64, 191, 128, 255}));
    EXPECT_TRUE(CheckErrorGLES(api, "draw", __FILE__, __LINE__));
    device->EndFrame();

    // A text the compiler refuses prints its log and leaves the program
    // unsupported.
    testing::internal::CaptureStdout();
    const std::string broken = "#ifdef VERTEX\n#version 150\nvoid main() { oops }\n#endif\n#ifdef FRAGMENT\n"
                               "#version 150\nvoid main() {}\n#endif\n";
    GpuProgramOwnerGLES brokenOwner;
    brokenOwner.shaderName = "Broken";
    GpuProgramGLES* failed = CreateGpuProgramGLES(api, broken.data(), broken.size(), brokenOwner);
    // A program that fails to compile hands out no layout, but the program object itself exists
    // and is still deleted below.
    EXPECT_EQ(brokenOwner.layout, nullptr);
    printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(failed->IsSupported());
    EXPECT_NE(printed.find("-------- failed compiling:\nvertex shader\n"), std::string::npos) << printed;
    ORVEX_DELETE(failed, kMemGfxDevice);
    ORVEX_DELETE(program, kMemGfxDevice);
}

TEST_P(GpuProgramGLESDeviceTest, LinkedProgramsComeBackFromTheBinaryCache)
{
    // The parameter and process id in the name keep runs at the same time from sharing a folder.
    const std::filesystem::path root =
        std::filesystem::path(std::getenv("ORVEX_TEST_TMP") != nullptr ? std::getenv("ORVEX_TEST_TMP") : "/tmp") /
        ("gl-binary-cache-" + std::to_string(GetParam()) + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    // Static because the replacement osVersionText has no captures. It is read at each call, so
    // assigning a new text later is enough to play an operating system update.
    static std::string os;
    os = "Test OS 1";
    GLSystemFunctions system = GetGLSystemFunctions();
    system.osVersionText = [] { return CoreString(os.c_str()); };
    SetGLSystemFunctions(system);
    // The system text, the root and the init callback are all in place before the device is
    // created, because the cache is started during creation.
    SetProgramBinaryCacheRoot(root.string());
    SetGLProgramBinaryCacheInit([] { InitProgramBinaryCache(); });
    testing::internal::CaptureStdout();
    device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(GetParam()));
    std::string printed = testing::internal::GetCapturedStdout();
    SetGLProgramBinaryCacheInit(nullptr);
    ASSERT_NE(device, nullptr) << printed;
    ASSERT_TRUE(GetGraphicsCaps().gl.hasProgramBinary) << "llvmpipe offers program binaries";
    const std::filesystem::path folder = root / "OrvexShaderCache";
    ASSERT_EQ(GetProgramBinaryCacheFolder(), folder.string() + "/");
    // The folder is open to its owner alone; group and others have no rights on it.
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    // The signature: the word 1 and the digest of the build's texts.
    uint8_t signature[20];
    ComputeProgramBinaryCacheSignature("Test OS 1", signature);
    EXPECT_EQ(ReadFileBytes(folder / "version"), std::vector<uint8_t>(signature, signature + 20));
    EXPECT_EQ(signature[0], 1);

    ApiGLES& api = device->Api();
    const std::string text = ReadProgram(GetParam() == 17 ? "solid_color.glsl" : "solid_color_es.glsl");
    GLStageTexts stages;
    // The file name comes from the split stage texts, so equal texts share one file. It is 32
    // characters and a terminator.
    SplitGLSLStages(text, stages);
    char name[33];
    GetProgramCacheFileName(stages, name);
    const std::filesystem::path file = folder / name;
    auto create = [&]()
    {
        GpuProgramOwnerGLES owner;
        owner.shaderName = "Cached";
        GpuProgramGLES* program = CreateGpuProgramGLES(api, text.data(), text.size(), owner);
        const bool supported = program->IsSupported() && owner.channelMask == 1;
        // Each program is deleted at once, so a later creation without compiling can only have
        // been served from the file.
        ORVEX_DELETE(program, kMemGfxDevice);
        if (owner.layout != nullptr)
            ORVEX_DELETE(owner.layout, kMemShader);
        return supported;
    };
    struct Step
    {
        const char* what;
        void (*before)(const std::filesystem::path& file);
        bool compiles;
    };
    // The steps work on one file in order, and each depends on what the step before left. The load
    // after the 3-byte file shows that the rebuild also wrote the file anew. The last step opens
    // the file without truncating and overwrites its first four bytes only, so the length stays
    // plausible while the format is unknown.
    const Step steps[] = {
        {"first creation writes the file", [](const std::filesystem::path&) {}, true},
        {"the next creation loads it", [](const std::filesystem::path&) {}, false},
        {"a file of 3 bytes is rebuilt",
         [](const std::filesystem::path& f) { std::ofstream(f, std::ios::binary | std::ios::trunc) << "abc"; }, true},
        {"and rewritten", [](const std::filesystem::path&) {}, false},
        {"an unknown format is rebuilt",
         [](const std::filesystem::path& f)
         {
             std::fstream out(f, std::ios::binary | std::ios::in | std::ios::out);
             out.write("\xEF\xBE\xAD\xDE", 4);
         },
         true},
    };
    for (const Step& step : steps)
    {
        step.before(file);
        const uint32_t compiled = api.ShaderCompileCount();
        EXPECT_TRUE(create()) << step.what;
        // The compile count tells a load from a rebuild, as both give a supported program.
        EXPECT_EQ(api.ShaderCompileCount() != compiled, step.compiles) << step.what;
        // More than 4 bytes: the format word has to be followed by the program binary.
        EXPECT_GT(std::filesystem::file_size(file), 4u) << step.what;
    }
    // One file for the one program text.
    size_t files = 0;
    // Adds 1 for each entry but the signature file.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files += entry.path().filename() != "version";
    EXPECT_EQ(files, 1u);

    // A new OS text empties the folder at the next start.
    os = "Test OS 2";
    // The root is set again before InitProgramBinaryCache to stand for a new start of the process
    // with the changed system text.
    SetProgramBinaryCacheRoot(root.string());
    EXPECT_TRUE(InitProgramBinaryCache());
    EXPECT_FALSE(std::filesystem::exists(file));
    ComputeProgramBinaryCacheSignature("Test OS 2", signature);
    EXPECT_EQ(ReadFileBytes(folder / "version"), std::vector<uint8_t>(signature, signature + 20));
    SetProgramBinaryCacheRoot("");
    std::filesystem::remove_all(root);
}

TEST_P(GpuProgramGLESDeviceTest, TheShaderLayersFactoryMakesGLProgramsForTheDevice)
{
    testing::internal::CaptureStdout();
    device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(GetParam()));
    std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(device, nullptr) << printed;
    // The wiring is what lets the general CreateGpuProgram reach the GL programs. It is removed
    // right after the call, before the first assertion that could leave the test early.
    InstallGLESWiring();
    const GLCaps& caps = GetGraphicsCaps().gl;
    ASSERT_GT(caps.glProgramTypeCount, 0);
    const std::string text = ReadProgram(GetParam() == 17 ? "solid_color.glsl" : "solid_color_es.glsl");
    GpuProgramCreationRecord record;
    // Index 0 is valid because the type count was checked above.
    GpuProgram* program = device->CreateGpuProgram(caps.glProgramTypes[0], text.data(), text.size(), &record);
    UninstallGLESWiring();
    ASSERT_NE(dynamic_cast<GpuProgramGLES*>(program), nullptr);
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ(record.channelMask, 1);
    ASSERT_NE(record.replacementLayout, nullptr);
    EXPECT_EQ(record.replacementLayout->values.values.size(), 1u);
    ORVEX_DELETE(record.replacementLayout, kMemShader);
    // A program made by the device is given back to the device. Its replacement layout belongs to
    // the caller, who has already deleted it.
    device->DestroyGpuProgram(program);
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "program deletion", __FILE__, __LINE__));
}

TEST(BlitProgramTextTest, LevelsChooseTheOutputAndSampling)
{
    // The arguments are level, alpha mode and conversion. Level 1 gets no #version line, and GLSL
    // ES then takes the text as 1.00, where gl_FragColor and texture2D exist.
    const std::string es2 = GetBlitFragmentTextGLES(1, 0, 0);
    EXPECT_NE(es2.find("#define FRAG_COLOR gl_FragColor"), std::string::npos);
    EXPECT_NE(es2.find("#define SAMPLE_TEXTURE_2D texture2D"), std::string::npos);
    EXPECT_EQ(es2.find("#version"), std::string::npos);
    const std::string es3 = GetBlitFragmentTextGLES(2, 1, 1);
    // Position 0 matters, as nothing but blanks and comments may come before #version.
    EXPECT_EQ(es3.find("#version 300 es\n"), 0u);
    EXPECT_NE(es3.find("#define DECLARE_FRAG_COLOR out vec4 fragColor"), std::string::npos);
    EXPECT_NE(es3.find("FRAG_COLOR = vec4(LinearToSRGB(c.rgb), c.a);"), std::string::npos);
    EXPECT_EQ(GetBlitVertexTextGLES(12).find("#version 150\n"), 0u);
    EXPECT_NE(GetBlitFragmentTextGLES(12, 0, 0).find("FRAG_COLOR = vec4(c.rgb, 1.0);"), std::string::npos);
}

TEST_P(GpuProgramGLESDeviceTest, TheBlitProgramDrawsATextureWithAndWithoutSRGBConversion)
{
    testing::internal::CaptureStdout();
    device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(GetParam()));
    std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(device, nullptr) << printed;
    ApiGLES& api = device->Api();
    device->BeginFrame();
    const uint8_t texel[4] = {128, 64, 255, 64};
    GLuint texture = 0;
    api.gl.glGenTextures(1, &texture);
    api.BindTextureOnUnit(0, texture, 0x0DE1);
    api.gl.glTexParameteri(0x0DE1, 0x2801, 0x2600);
    api.gl.glTexParameteri(0x0DE1, 0x2800, 0x2600);
    api.gl.glTexImage2D(0x0DE1, 0, static_cast<GLint>(GL_RGBA8), 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    // The sRGB curve computed here from its formula.
    auto srgb = [](uint8_t value)
    {
        // Worked through for the texel: 128 encodes to 188 and 64 to 137. Values under 0.00313 use
        // the straight part of the curve.
        const double c = value / 255.0;
        const double encoded = c < 0.00313 ? c * 12.92 : std::pow(c, 0.41666) * 1.055 - 0.055;
        return static_cast<int>(std::lround(encoded * 255.0));
    };
    struct Case
    {
        int32_t alphaMode;
        int32_t conversion;
        std::vector<int> expected;
    };
    // Alpha mode 0 writes 1.0 whatever the texel holds, and mode 1 passes its 64 through. The
    // conversion changes red, green and blue only, so alpha stays 64 in the second row.
    const Case cases[] = {
        {0, 0, {128, 64, 255, 255}},
        {1, 1, {srgb(128), srgb(64), 255, 64}},
    };
    for (const Case& c : cases)
    {
        BlitProgramGLES blit;
        ASSERT_TRUE(CreateBlitProgramGLES(blit, *device, api, c.alphaMode, c.conversion));
        const uint32_t compiled = api.ShaderCompileCount();
        // Calling again with a record that is already built must succeed without compiling
        // anything.
        EXPECT_TRUE(CreateBlitProgramGLES(blit, *device, api, c.alphaMode, c.conversion));
        EXPECT_EQ(api.ShaderCompileCount(), compiled) << "built once per record";
        const float clear[4] = {0, 0, 0, 0};
        device->Clear(7, clear, 1.0f, 0);
        const int32_t source[4] = {0, 0, 1, 1};
        const int32_t destination[4] = {0, 0, 1, 1};
        // Set to a size other than the 1x1 of the blit, so that the check after the draw can tell
        // a restored viewport from one left as the blit set it.
        device->SetViewport(Rectf(0.0f, 0.0f, 4.0f, 4.0f));
        BlitTextureGLES(blit, *device, api, 1, 1, texture, 0x0DE1, source, destination);
        EXPECT_EQ(device->GetViewport().width, 4.0f) << "the viewport comes back";
        uint8_t rgba[4] = {};
        EXPECT_TRUE(device->CaptureScreenshot(0, 0, 1, 1, rgba));
        const std::vector<int> got(rgba, rgba + 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1) << "alpha mode " << c.alphaMode << " channel " << i;
        ReleaseBlitProgramGLES(blit, api);
        EXPECT_EQ(blit.program, 0);
        EXPECT_TRUE(CheckErrorGLES(api, "blit", __FILE__, __LINE__));
    }
    // Deleted only after the loop, since both cases sample the same texture.
    api.gl.glDeleteTextures(1, &texture);
    device->EndFrame();
}

TEST(ProgramBinaryCacheTest, AFolderThatIsALinkIsReplacedNotFollowed)
{
    const std::filesystem::path root =
        std::filesystem::path(std::getenv("ORVEX_TEST_TMP") != nullptr ? std::getenv("ORVEX_TEST_TMP") : "/tmp") /
        ("gl-binary-cache-link-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "elsewhere");
    // This file shows whether the link was followed: clearing the cache folder through the link
    // would delete it.
    std::ofstream(root / "elsewhere" / "keep") << "x";
    std::filesystem::create_directory_symlink(root / "elsewhere", root / "OrvexShaderCache");
    SetProgramBinaryCacheRoot(root.string());
    EXPECT_TRUE(InitProgramBinaryCache());
    // The link itself is removed and a real folder takes its place, so the signature lands there
    // and the folder it pointed to keeps its content.
    EXPECT_FALSE(std::filesystem::is_symlink(root / "OrvexShaderCache"));
    EXPECT_TRUE(std::filesystem::exists(root / "elsewhere" / "keep"));
    EXPECT_EQ(std::filesystem::file_size(root / "OrvexShaderCache" / "version"), 20u);
    SetProgramBinaryCacheRoot("");
    std::filesystem::remove_all(root);
}

// Runs each device test once with 17 and once with 11. The tests pick the desktop shader for 17
// and the ES shader for anything else, so a further value needs to suit one of the two.
INSTANTIATE_TEST_SUITE_P(CoreAndES, GpuProgramGLESDeviceTest, ::testing::Values(17, 11));
} // namespace
