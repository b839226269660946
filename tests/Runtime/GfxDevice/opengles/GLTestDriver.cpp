/*
 * Stands in for an OpenGL driver by filling an entry-point table with functions that log their
 * arguments and answer from plain data fields. A macro list, included twice, yields a name table
 * and a shim table with the same slot numbers, which ties a recorded call back to its GL name. The
 * functions carry no context argument, so they all reach their state through one shared driver
 * object. A test sets that object's fields, installs the table or the resolver, runs code against
 * it, then looks calls up by name. ScopedCommandLine is separate and swaps the parsed command
 * line.
 */
#include "GLTestDriver.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/opengles/GLSystem.h"

namespace
{
// Indexed by slot. A reserved slot yields a null entry, so lookups by name have to test for null
// before comparing.
const char* const kNames[kGLFunctionSlotCount] = {
#define GL_SLOT(slot, R, name, P) #name,
#define GL_RESERVED(slot) nullptr,
#include "Runtime/GfxDevice/opengles/GLFunctions.def"
#undef GL_SLOT
#undef GL_RESERVED
};

// Widens one GL argument so that calls of any signature fit the same vector. Signedness is kept: a
// GLint of -1 stays -1, while a GLuint of 0xFFFFFFFF becomes 4294967295. A float of 0.5 is kept as
// 500, and a pointer as its address, not what it points to.
template<class T>
int64_t AsInteger(T value)
{
    if constexpr (std::is_pointer_v<T>)
        return static_cast<int64_t>(reinterpret_cast<intptr_t>(value));
    else if constexpr (std::is_floating_point_v<T>)
    {
        // Thousandths; what has no integer form (a NaN, an infinity, a
        // value past the range) is recorded as the lowest value.
        const double scaled = double(value) * 1000.0;
        // Written as a negated range test because both comparisons are false for a NaN, which
        // therefore takes this branch too. The bound 9.2e18 lies just below the largest int64_t,
        // so the cast after it stays defined.
        if (!(scaled > -9.2e18 && scaled < 9.2e18))
            return std::numeric_limits<int64_t>::min();
        // Truncates toward zero: 0.0015 becomes 1, and anything smaller than a thousandth becomes
        // 0.
        return static_cast<int64_t>(scaled);
    }
    else
        return static_cast<int64_t>(value);
}

// The answer of a plain shim: zero or null for its return type. The void case needs its own
// branch, since R{} could not be returned there.
template<class R>
R Default()
{
    if constexpr (std::is_void_v<R>)
        return;
    else
        return R{};
}

// Takes a whole function type as its second parameter; the specialization splits it into return
// type and arguments, so one template covers every signature in the slot list.
template<int Slot, class F>
struct Shim;
template<int Slot, class R, class... A>
struct Shim<Slot, R(A...)>
{
    static R Call(A... args)
    {
        // The braces around the expanded arguments guarantee evaluation from left to right, so
        // args[0] is the first GL argument.
        GLTestDriver::Current().calls.push_back({Slot, {AsInteger(args)...}});
        return Default<R>();
    }
};

// The list gives the return type and the parenthesized parameter list apart; `R P` joins them into
// the function type Shim expects. The order must match kNames, because both tables are read with
// the same slot.
void* const kShims[kGLFunctionSlotCount] = {
#define GL_SLOT(slot, R, name, P) reinterpret_cast<void*>(&Shim<slot, R P>::Call),
#define GL_RESERVED(slot) nullptr,
#include "Runtime/GfxDevice/opengles/GLFunctions.def"
#undef GL_SLOT
#undef GL_RESERVED
};

// For the hand-written answers below. The number they pass must be the slot of the same function
// in GLFunctions.def, or Count and CallsOf would miss the call.
void Record(int slot, std::vector<int64_t> args)
{
    GLTestDriver::Current().calls.push_back({slot, std::move(args)});
}

// An explicit extensionString wins over the list. From the list, "A" and "B" give "A B", with no
// blank at either end.
std::string JoinedExtensions()
{
    GLTestDriver& d = GLTestDriver::Current();
    if (!d.extensionString.empty())
        return d.extensionString;
    std::string text;
    for (const std::string& e : d.extensions)
        text += (text.empty() ? "" : " ") + e;
    return text;
}

const GLubyte* GetString(GLenum name)
{
    GLTestDriver& d = GLTestDriver::Current();
    Record(219, {name});
    // One buffer per name: callers keep the pointers, as a driver allows.
    static std::string texts[4];
    // The four string names are consecutive values from GL_VENDOR to GL_EXTENSIONS, so the
    // difference indexes `texts`. The range test has to come before that subtraction.
    if (name < gles::GL_VENDOR || name > gles::GL_EXTENSIONS)
        return nullptr;
    std::string& text = texts[name - gles::GL_VENDOR];
    switch (name)
    {
    case gles::GL_VENDOR:
        text = d.vendor;
        break;
    case gles::GL_RENDERER:
        text = d.renderer;
        break;
    case gles::GL_VERSION:
        text = d.version;
        break;
    default:
        // With the flag off the query answers null, as a core profile does; the extensions are
        // then reachable by index through GetStringi.
        if (!d.hasExtensionString)
            return nullptr;
        text = JoinedExtensions();
        break;
    }
    return reinterpret_cast<const GLubyte*>(text.c_str());
}

const GLubyte* GetStringi(GLenum name, GLuint index)
{
    GLTestDriver& d = GLTestDriver::Current();
    // Points straight into the list, so the answer is good until a test changes `extensions`. This
    // query is not recorded.
    if (name != gles::GL_EXTENSIONS || index >= d.extensions.size())
        return nullptr;
    return reinterpret_cast<const GLubyte*>(d.extensions[index].c_str());
}

void GetIntegerv(GLenum name, GLint* value)
{
    GLTestDriver& d = GLTestDriver::Current();
    Record(24, {name});
    if (name == gles::GL_NUM_EXTENSIONS)
    {
        *value = static_cast<GLint>(d.extensions.size());
        return;
    }
    // A name missing from the table leaves *value as the caller set it, so the caller's initial
    // value decides what it sees.
    auto found = d.integers.find(name);
    if (found != d.integers.end())
        *value = found->second;
}

GLenum GetError()
{
    GLTestDriver& d = GLTestDriver::Current();
    // Hands out queued errors oldest first, one per call, then 0. A loop that polls until 0
    // therefore ends once the queue is empty.
    if (d.pendingErrors.empty())
        return 0;
    const GLenum error = d.pendingErrors.front();
    d.pendingErrors.erase(d.pendingErrors.begin());
    return error;
}

void GenNames(GLsizei count, GLuint* names)
{
    // One counter serves textures, framebuffers and vertex arrays, so no two of them share a name.
    // Reset does not touch it: tests should compare names with each other, not with fixed numbers.
    static GLuint next = 100;
    for (GLsizei i = 0; i < count; ++i)
        names[i] = next++;
}

GLenum CheckFramebufferStatus(GLenum target)
{
    Record(145, {target});
    return GLTestDriver::Current().framebufferStatus;
}

GLuint NextObjectName()
{
    // Shaders and programs draw from the same counter, as they share one name space in GL.
    static GLuint next = 500;
    return next++;
}

GLuint CreateShader(GLenum type)
{
    Record(126, {type});
    const GLuint shader = NextObjectName();
    // Remembered because failure is chosen by shader type: GetShaderiv looks the type up again
    // from the name.
    GLTestDriver::Current().shaderTypes[shader] = type;
    return shader;
}

void ShaderSource(GLuint shader, GLsizei count, const GLchar* const* texts, const GLint*)
{
    Record(127, {shader, count});
    std::string& source = GLTestDriver::Current().shaderSources[shader];
    // New source replaces the old one. The pieces are joined as null-terminated strings; the
    // length array is not read.
    source.clear();
    for (GLsizei i = 0; i < count; ++i)
        source += texts[i];
}

// Follows GL's rule for returned strings: `size` counts the terminator, `length` does not.
// "abcdef" with size 4 writes "abc" and a terminator and reports 3. With no room at all, neither
// the buffer nor the length is written.
void CopyText(const std::string& text, GLsizei size, GLsizei* length, GLchar* out)
{
    if (size <= 0)
        return;
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    if (length != nullptr)
        *length = static_cast<GLsizei>(n);
}

void GetShaderiv(GLuint shader, GLenum name, GLint* value)
{
    Record(130, {shader, name});
    GLTestDriver& d = GLTestDriver::Current();
    const GLenum type = d.shaderTypes[shader];
    // Every shader of a listed type fails alike, whatever its source.
    const bool fails = d.failingShaderTypes.count(type) != 0;
    switch (name)
    {
    case gles::GL_COMPILE_STATUS:
        *value = fails ? 0 : 1;
        break;
    // Log lengths include the terminator, so "error" answers 6. A shader that compiles, or an
    // empty log, answers 0.
    case gles::GL_INFO_LOG_LENGTH:
        *value = fails && !d.compileLog.empty() ? static_cast<GLint>(d.compileLog.size() + 1) : 0;
        break;
    case gles::GL_SHADER_SOURCE_LENGTH:
        *value = static_cast<GLint>(d.shaderSources[shader].size() + 1);
        break;
    case gles::GL_SHADER_TYPE:
        *value = static_cast<GLint>(type);
        break;
    default:
        break;
    }
}

void GetShaderInfoLog(GLuint shader, GLsizei size, GLsizei* length, GLchar* out)
{
    Record(131, {shader, size});
    CopyText(GLTestDriver::Current().compileLog, size, length, out);
}

void GetShaderSource(GLuint shader, GLsizei size, GLsizei* length, GLchar* out)
{
    Record(132, {shader, size});
    CopyText(GLTestDriver::Current().shaderSources[shader], size, length, out);
}

GLuint CreateProgram()
{
    Record(133, {});
    return NextObjectName();
}

void GetProgramiv(GLuint program, GLenum name, GLint* value)
{
    Record(25, {program, name});
    GLTestDriver& d = GLTestDriver::Current();
    // The test's table is asked first and so overrides the derived counts and the link status. The
    // answers are the same for every program name; a query known to neither leaves *value alone.
    auto found = d.programIntegers.find(name);
    if (found != d.programIntegers.end())
        *value = found->second;
    else if (name == gles::GL_ACTIVE_UNIFORMS)
        *value = static_cast<GLint>(d.uniforms.size());
    else if (name == gles::GL_ACTIVE_UNIFORM_BLOCKS)
        *value = static_cast<GLint>(d.uniformBlocks.size());
    else if (name == gles::GL_LINK_STATUS)
        *value = 1;
    else if (name == gles::GL_INFO_LOG_LENGTH)
        *value = d.linkLog.empty() ? 0 : static_cast<GLint>(d.linkLog.size() + 1);
}

void GetProgramInfoLog(GLuint program, GLsizei size, GLsizei* length, GLchar* out)
{
    Record(139, {program, size});
    CopyText(GLTestDriver::Current().linkLog, size, length, out);
}

void GetActiveUniform(GLuint, GLuint index, GLsizei size, GLsizei* length, GLint* arraySize, GLenum* type, GLchar* name)
{
    Record(21, {index});
    const GLTestDriver& d = GLTestDriver::Current();
    // An index past the table is recorded but writes nothing to the outputs.
    if (index >= d.uniforms.size())
        return;
    const GLTestDriver::Uniform& u = d.uniforms[index];
    CopyText(u.name, size, length, name);
    *arraySize = u.size;
    *type = u.type;
}

GLint GetUniformLocation(GLuint, const GLchar* name)
{
    // Recorded without arguments. A listed uniform that is a block member answers its own location
    // of -1, the same as an unknown name.
    Record(28, {});
    for (const GLTestDriver::Uniform& u : GLTestDriver::Current().uniforms)
    {
        if (u.name == name)
            return u.location;
    }
    return -1;
}

void GetActiveUniformsiv(GLuint, GLsizei count, const GLuint* indices, GLenum name, GLint* values)
{
    Record(57, {count, name});
    const GLTestDriver& d = GLTestDriver::Current();
    for (GLsizei i = 0; i < count; ++i)
    {
        // Skips a bad index without touching its element, so the other answers keep their
        // positions.
        if (indices[i] >= d.uniforms.size())
            continue;
        const GLTestDriver::Uniform& u = d.uniforms[indices[i]];
        values[i] = name == gles::GL_UNIFORM_OFFSET                ? u.offset
                    : name == gles::GL_UNIFORM_BLOCK_INDEX         ? u.block
                    : name == gles::GL_ATOMIC_COUNTER_BUFFER_INDEX ? u.atomicBuffer
                                                                   : 0;
    }
}

void GetUniformiv(GLuint, GLint location, GLint* value)
{
    Record(27, {location});
    for (const GLTestDriver::Uniform& u : GLTestDriver::Current().uniforms)
    {
        if (u.location == location)
            *value = u.value;
    }
}

void GetActiveUniformBlockName(GLuint, GLuint index, GLsizei size, GLsizei* length, GLchar* name)
{
    Record(60, {index});
    const GLTestDriver& d = GLTestDriver::Current();
    if (index < d.uniformBlocks.size())
        CopyText(d.uniformBlocks[index].name, size, length, name);
}

void GetActiveUniformBlockiv(GLuint, GLuint index, GLenum name, GLint* value)
{
    Record(59, {index, name});
    const GLTestDriver& d = GLTestDriver::Current();
    if (index < d.uniformBlocks.size() && name == gles::GL_UNIFORM_BLOCK_DATA_SIZE)
        *value = d.uniformBlocks[index].size;
}

void GetProgramInterfaceiv(GLuint, GLenum interface, GLenum, GLint* value)
{
    // Whatever property is asked for, the answer is a table size: storage blocks for that
    // interface, atomic counter bindings for any other.
    Record(68, {interface});
    const GLTestDriver& d = GLTestDriver::Current();
    *value = static_cast<GLint>(interface == gles::GL_SHADER_STORAGE_BLOCK ? d.storageBlocks.size()
                                                                           : d.atomicCounterBindings.size());
}

void GetProgramResourceName(GLuint, GLenum, GLuint index, GLsizei size, GLsizei* length, GLchar* name)
{
    Record(69, {index});
    const GLTestDriver& d = GLTestDriver::Current();
    if (index < d.storageBlocks.size())
        CopyText(d.storageBlocks[index].name, size, length, name);
}

void GetProgramResourceiv(GLuint, GLenum interface, GLuint index, GLsizei, const GLenum*, GLsizei, GLsizei*,
                          GLint* values)
{
    // Writes one value, the binding, whichever properties were listed. Callers that ask for
    // several would find the rest untouched.
    Record(70, {interface, index});
    const GLTestDriver& d = GLTestDriver::Current();
    if (interface == gles::GL_SHADER_STORAGE_BLOCK && index < d.storageBlocks.size())
        values[0] = d.storageBlocks[index].binding;
    else if (interface != gles::GL_SHADER_STORAGE_BLOCK && index < d.atomicCounterBindings.size())
        values[0] = d.atomicCounterBindings[index];
}

void BindAttribLocation(GLuint program, GLuint index, const GLchar* name)
{
    Record(0, {program, index});
    GLTestDriver::Current().attributeBindings.emplace_back(program, index, name);
}

wgl::PROC ResolveProc(const char* name)
{
    return reinterpret_cast<wgl::PROC>(GLTestDriver::Resolve(name));
}
} // namespace

GLTestDriver& GLTestDriver::Current()
{
    // Built on first use and kept for the whole process, so state set by one test lasts until
    // Reset.
    static GLTestDriver driver;
    return driver;
}

void GLTestDriver::Reset()
{
    *this = GLTestDriver();
}

int GLTestDriver::SlotOf(const char* name)
{
    for (int slot = 0; slot < kGLFunctionSlotCount; ++slot)
    {
        // Reserved slots have no name and are passed over; strcmp must not see their null.
        if (kNames[slot] != nullptr && std::strcmp(kNames[slot], name) == 0)
            return slot;
    }
    return -1;
}

void* GLTestDriver::Token(const std::string& name)
{
    // The map owns one byte per name, which gives each name its own address and the same one on
    // every request. Tokens are for comparing pointers, not for calling, and they outlive Reset.
    static std::map<std::string, std::unique_ptr<char>> tokens;
    std::unique_ptr<char>& token = tokens[name];
    if (!token)
        token.reset(new char(0));
    return token.get();
}

void* GLTestDriver::Resolve(const char* name)
{
    GLTestDriver& d = Current();
    const int slot = SlotOf(name);
    // An explicitly listed name resolves even if it has no slot; a slot's name resolves while
    // resolveAllCoreNames is on. To hide core functions a test has to turn that flag off, as
    // filling `resolvable` alone does not.
    const bool listed = d.resolvable.count(name) != 0 || (d.resolveAllCoreNames && slot >= 0);
    if (!listed)
        return nullptr;
    if (slot < 0)
        return Token(name);
    // Just these three slots resolve to functions with real answers. Any other name resolves to
    // its recording shim, which returns zero and leaves output pointers unwritten.
    switch (slot)
    {
    case 219:
        return reinterpret_cast<void*>(&GetString);
    case 218:
        return reinterpret_cast<void*>(&GetStringi);
    case 24:
        return reinterpret_cast<void*>(&GetIntegerv);
    default:
        return kShims[slot];
    }
}

void GLTestDriver::InstallShims(ApiGLES& api)
{
    // Fills the whole table first, then replaces the entries that need real answers. The order
    // matters, because this loop would overwrite them again.
    for (int slot = 0; slot < kGLFunctionSlotCount; ++slot)
        api.Slot(slot) = kShims[slot];
    api.gl.glGetString = &GetString;
    api.gl.glGetStringi = &GetStringi;
    api.gl.glGetIntegerv = &GetIntegerv;
    api.gl.glGetError = &GetError;
    api.gl.glGenTextures = &GenNames;
    api.gl.glGenFramebuffers = &GenNames;
    api.gl.glGenVertexArrays = &GenNames;
    api.gl.glCheckFramebufferStatus = &CheckFramebufferStatus;
    api.gl.glCreateShader = &CreateShader;
    api.gl.glShaderSource = &ShaderSource;
    api.gl.glGetShaderiv = &GetShaderiv;
    api.gl.glGetShaderInfoLog = &GetShaderInfoLog;
    api.gl.glGetShaderSource = &GetShaderSource;
    api.gl.glCreateProgram = &CreateProgram;
    api.gl.glGetProgramiv = &GetProgramiv;
    api.gl.glGetProgramInfoLog = &GetProgramInfoLog;
    api.gl.glBindAttribLocation = &BindAttribLocation;
    api.gl.glGetActiveUniform = &GetActiveUniform;
    api.gl.glGetUniformLocation = &GetUniformLocation;
    api.gl.glGetActiveUniformsiv = &GetActiveUniformsiv;
    api.gl.glGetUniformiv = &GetUniformiv;
    api.gl.glGetActiveUniformBlockName = &GetActiveUniformBlockName;
    api.gl.glGetActiveUniformBlockiv = &GetActiveUniformBlockiv;
    api.gl.glGetProgramInterfaceiv = &GetProgramInterfaceiv;
    api.gl.glGetProgramResourceName = &GetProgramResourceName;
    api.gl.glGetProgramResourceiv = &GetProgramResourceiv;
}

void GLTestDriver::InstallResolver()
{
    GLSystemFunctions system;
    // A captureless free function is needed here, since the system table holds plain function
    // pointers.
    system.wglGetProcAddress = &ResolveProc;
    SetGLSystemFunctions(system);
}

int GLTestDriver::Count(const char* name) const
{
    // An unknown name gives slot -1, which no shim records, so a misspelt name counts as 0 calls.
    const int slot = SlotOf(name);
    int count = 0;
    for (const GLTestCall& call : calls)
        count += call.slot == slot;
    return count;
}

std::vector<GLTestCall> GLTestDriver::CallsOf(const char* name) const
{
    const int slot = SlotOf(name);
    std::vector<GLTestCall> out;
    for (const GLTestCall& call : calls)
    {
        if (call.slot == slot)
            out.push_back(call);
    }
    return out;
}

ScopedCommandLine::ScopedCommandLine(std::vector<std::string> options)
{
    m_Storage.push_back("player");
    for (const std::string& option : options)
        m_Storage.push_back("-" + option);
    // Pointers are taken in a second pass because push_back may move the strings, and short
    // strings keep their characters inside the object. m_Storage must stay unchanged while m_Argv
    // is in use.
    for (const std::string& text : m_Storage)
        m_Argv.push_back(text.c_str());
    ParseCommonCommandLineOptions(static_cast<int32_t>(m_Argv.size()), m_Argv.data());
}

ScopedCommandLine::~ScopedCommandLine()
{
    // Parses an empty command line; options in force before the scope are not brought back.
    ParseCommonCommandLineOptions(0, nullptr);
}
