// The floor of the many-objects frame on OpenGL: a plain OpenGL 3.3 core
// program over GLX that draws the player's cube (24 vertices, 36 indices)
// N times in a 640 x 480 X window, the grid of bench/ManyObjects/ManyObjects.cs
// seen from its camera, with one program, one mat4 uniform (the cube's
// world-view-projection, set before its draw) and one glDrawElements a cube.
// Per frame: clear colour and depth, the N draws, glXSwapBuffers with a swap
// interval of 0.
//
//   bench_gl_draws <cubes> [frames]
// prints "floor: cubes=<N> frames=<F> ms_per_frame=<ms>" after 30 frames of
// warm-up (the frames' mean interval, as the player's script measures it);
// bench/ManyObjects/many_objects_bench.py --opengl runs it beside the player
// on the OpenGL and the Vulkan device.
//
//   bench_gl_draws <cubes> <frames> lit
// draws the same cubes as the player's material asks: the lit program, its
// matrices in a per-draw uniform block (DrawCubes says how).
//
//   bench_gl_draws programs [count]
// makes the player's lit program (a vertex and a fragment stage) <count>
// times from its texts (compile and link) and as often from the binary the
// driver gave for it (glProgramBinary), and prints
// "programs: count=<N> compile_ms=<ms> binary_ms=<ms>": what a program read
// back from the binary cache saves at creation. Each compiled text ends in
// a comment of its own, so the driver's own shader cache never answers it.
//
// Without a display (or without GLX 3.3 core) it prints why and exits with 77.

#include <X11/Xlib.h>

#include <GL/glx.h>
#include <GL/glxext.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const int kWidth = 640;
const int kHeight = 480;
const int kWarmUp = 30;
const int kSkipped = 77;

// The GL 3.3 entry points the floor uses (GLX gives them by name).
#define GL_FLOOR_FUNCTIONS(X)                                                                                          \
    X(PFNGLCREATESHADERPROC, glCreateShader)                                                                           \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                                                                           \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                                                                         \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                                                             \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                                                                   \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                                                                           \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                                                         \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                                                                           \
    X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)                                                               \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                                                             \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                                                           \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                                                         \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                                                               \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                                                               \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                                                                   \
    X(PFNGLPROGRAMPARAMETERIPROC, glProgramParameteri)                                                                 \
    X(PFNGLGETPROGRAMBINARYPROC, glGetProgramBinary)                                                                   \
    X(PFNGLPROGRAMBINARYPROC, glProgramBinary)                                                                         \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                                                                     \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                                                     \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                                                               \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                                                                               \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                                                               \
    X(PFNGLBUFFERDATAPROC, glBufferData)                                                                               \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                                                         \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                                                             \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)                                                     \
    X(PFNGLGETUNIFORMBLOCKINDEXPROC, glGetUniformBlockIndex)                                                           \
    X(PFNGLUNIFORMBLOCKBINDINGPROC, glUniformBlockBinding)                                                             \
    X(PFNGLBINDBUFFERBASEPROC, glBindBufferBase)                                                                       \
    X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                                                                         \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                                                                 \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)

struct Functions
{
#define GL_FLOOR_MEMBER(type, name) type name = nullptr;
    GL_FLOOR_FUNCTIONS(GL_FLOOR_MEMBER)
#undef GL_FLOOR_MEMBER
    bool Load()
    {
        bool all = true;
#define GL_FLOOR_LOAD(type, name)                                                                                      \
    name = reinterpret_cast<type>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(#name)));                      \
    all = all && name != nullptr;
        GL_FLOOR_FUNCTIONS(GL_FLOOR_LOAD)
#undef GL_FLOOR_LOAD
        return all;
    }
};

// Column-major 4 x 4 matrices, as GLSL reads them.
struct Matrix
{
    float m[16] = {};
};

Matrix Multiply(const Matrix& a, const Matrix& b)
{
    Matrix r;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[k * 4 + row] * b.m[column * 4 + k];
            r.m[column * 4 + row] = sum;
        }
    return r;
}

// The script's camera: at (0, 1, -10) looking along +z (a left-handed world),
// 60 degrees vertical field, near 0.3, far 1000, GL's depth of -1 to 1.
Matrix ViewProjection()
{
    const float f = 1.0f / std::tan(30.0f * 3.14159265f / 180.0f);
    const float aspect = static_cast<float>(kWidth) / static_cast<float>(kHeight);
    const float nearPlane = 0.3f, farPlane = 1000.0f;
    Matrix projection;
    projection.m[0] = f / aspect;
    projection.m[5] = f;
    projection.m[10] = (farPlane + nearPlane) / (farPlane - nearPlane);
    projection.m[11] = 1.0f;
    projection.m[14] = -2.0f * nearPlane * farPlane / (farPlane - nearPlane);
    Matrix view;
    view.m[0] = view.m[5] = view.m[10] = view.m[15] = 1.0f;
    view.m[13] = -1.0f;
    view.m[14] = 10.0f;
    return Multiply(projection, view);
}

// The script's grid: a square of cells over x -5..5, y -4..6, cubes 0.6 of a
// cell; each cube's world-view-projection.
std::vector<Matrix> CubeTransforms(int cubes, const Matrix& viewProjection)
{
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(cubes))));
    const float cell = 10.0f / static_cast<float>(side);
    const float size = cell * 0.6f;
    std::vector<Matrix> transforms(static_cast<size_t>(cubes));
    for (int i = 0; i < cubes; ++i)
    {
        Matrix w;
        w.m[0] = w.m[5] = w.m[10] = size;
        w.m[15] = 1.0f;
        w.m[12] = -5.0f + cell * (static_cast<float>(i % side) + 0.5f);
        w.m[13] = -4.0f + cell * (static_cast<float>(i / side) + 0.5f);
        transforms[static_cast<size_t>(i)] = Multiply(viewProjection, w);
    }
    return transforms;
}

// The player's built-in cube: four vertices a face (position, normal,
// texture coordinates), two triangles a face.
void CubeMesh(std::vector<float>& vertices, std::vector<uint16_t>& indices)
{
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {1.0f, -1.0f})
        {
            float n[3] = {}, u[3] = {}, v[3] = {};
            n[axis] = sign;
            u[(axis + 1) % 3] = -sign;
            v[(axis + 2) % 3] = 1.0f;
            const uint16_t first = static_cast<uint16_t>(vertices.size() / 8);
            const float corners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
            for (const auto& c : corners)
            {
                for (int k = 0; k < 3; ++k)
                    vertices.push_back(n[k] * 0.5f + u[k] * (c[0] - 0.5f) + v[k] * (c[1] - 0.5f));
                vertices.insert(vertices.end(), {n[0], n[1], n[2], c[0], c[1]});
            }
            for (int corner : {0, 2, 1, 0, 3, 2})
                indices.push_back(static_cast<uint16_t>(first + corner));
        }
}

const char* const kFloorVertex = "#version 330 core\n"
                                 "uniform mat4 u_Transform;\n"
                                 "layout(location = 0) in vec3 in_Position;\n"
                                 "void main() { gl_Position = u_Transform * vec4(in_Position, 1.0); }\n";
const char* const kFloorFragment = "#version 330 core\n"
                                   "out vec4 o_Color;\n"
                                   "void main() { o_Color = vec4(1.0); }\n";

// The program creation case: a lit program of the player's size (a block
// of matrices, a light, a texture and the diffuse term).
const char* const kLitVertex = "#version 330 core\n"
                               "layout(std140) uniform PerDraw { mat4 world; mat4 viewProjection; };\n"
                               "layout(location = 0) in vec3 in_Position;\n"
                               "layout(location = 1) in vec3 in_Normal;\n"
                               "layout(location = 2) in vec2 in_TexCoord0;\n"
                               "out vec3 v_Normal;\n"
                               "out vec2 v_TexCoord0;\n"
                               "void main()\n"
                               "{\n"
                               "    vec4 position = world * vec4(in_Position, 1.0);\n"
                               "    v_Normal = normalize(mat3(world) * in_Normal);\n"
                               "    v_TexCoord0 = in_TexCoord0;\n"
                               "    gl_Position = viewProjection * position;\n"
                               "}\n";
const char* const kLitFragment = "#version 330 core\n"
                                 "uniform sampler2D u_MainTex;\n"
                                 "layout(std140) uniform Lit { vec4 color; vec4 lightDirection; vec4 lightColor; "
                                 "vec4 ambient; };\n"
                                 "in vec3 v_Normal;\n"
                                 "in vec2 v_TexCoord0;\n"
                                 "out vec4 o_Color;\n"
                                 "void main()\n"
                                 "{\n"
                                 "    vec4 albedo = texture(u_MainTex, v_TexCoord0) * color;\n"
                                 "    float lit = max(0.0, dot(normalize(v_Normal), -lightDirection.xyz));\n"
                                 "    o_Color = vec4(albedo.rgb * (ambient.rgb + lightColor.rgb * lit), albedo.a);\n"
                                 "}\n";

struct FloorWindow
{
    Display* display = nullptr;
    ::Window window = 0;
    GLXContext context = nullptr;
    Functions gl;

    // False (with the reason printed) when there is no display or no 3.3
    // core context.
    bool Open()
    {
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return Fail("no X display");
        const int attributes[] = {GLX_X_RENDERABLE,
                                  True,
                                  GLX_DRAWABLE_TYPE,
                                  GLX_WINDOW_BIT,
                                  GLX_RENDER_TYPE,
                                  GLX_RGBA_BIT,
                                  GLX_DOUBLEBUFFER,
                                  True,
                                  GLX_RED_SIZE,
                                  8,
                                  GLX_GREEN_SIZE,
                                  8,
                                  GLX_BLUE_SIZE,
                                  8,
                                  GLX_DEPTH_SIZE,
                                  24,
                                  None};
        int count = 0;
        GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
        if (configs == nullptr || count == 0)
            return Fail("no GLX frame-buffer configuration");
        const GLXFBConfig config = configs[0];
        XFree(configs);
        XVisualInfo* visual = glXGetVisualFromFBConfig(display, config);
        if (visual == nullptr)
            return Fail("no GLX visual");
        XSetWindowAttributes set{};
        set.colormap = XCreateColormap(display, RootWindow(display, visual->screen), visual->visual, AllocNone);
        window = XCreateWindow(display, RootWindow(display, visual->screen), 0, 0, kWidth, kHeight, 0, visual->depth,
                               InputOutput, visual->visual, CWColormap, &set);
        XFree(visual);
        XStoreName(display, window, "GL draws floor");
        XMapWindow(display, window);
        XSync(display, False);
        auto create = reinterpret_cast<PFNGLXCREATECONTEXTATTRIBSARBPROC>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
        if (create == nullptr)
            return Fail("no glXCreateContextAttribsARB");
        const int version[] = {
            GLX_CONTEXT_MAJOR_VERSION_ARB,    3,   GLX_CONTEXT_MINOR_VERSION_ARB, 3, GLX_CONTEXT_PROFILE_MASK_ARB,
            GLX_CONTEXT_CORE_PROFILE_BIT_ARB, None};
        context = create(display, config, nullptr, True, version);
        if (context == nullptr || !glXMakeCurrent(display, window, context))
            return Fail("no OpenGL 3.3 core context");
        if (!gl.Load())
            return Fail("missing OpenGL 3.3 entry points");
        auto interval = reinterpret_cast<PFNGLXSWAPINTERVALEXTPROC>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")));
        auto intervalMesa = reinterpret_cast<PFNGLXSWAPINTERVALMESAPROC>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")));
        if (interval != nullptr)
            interval(display, window, 0);
        else if (intervalMesa != nullptr)
            intervalMesa(0);
        return true;
    }

    bool Fail(const char* why)
    {
        std::printf("bench_gl_draws: skipped: %s\n", why);
        return false;
    }

    GLuint Stage(GLenum kind, const char* text)
    {
        const GLuint shader = gl.glCreateShader(kind);
        gl.glShaderSource(shader, 1, &text, nullptr);
        gl.glCompileShader(shader);
        GLint compiled = 0;
        gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        if (compiled == 0)
        {
            char log[1024] = {};
            gl.glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
            std::fprintf(stderr, "bench_gl_draws: compile failed: %s\n", log);
            std::exit(1);
        }
        return shader;
    }

    // A linked program of the two texts (retrievable when asked).
    GLuint Program(const char* vertex, const char* fragment, bool retrievable)
    {
        const GLuint program = gl.glCreateProgram();
        const GLuint v = Stage(GL_VERTEX_SHADER, vertex);
        const GLuint f = Stage(GL_FRAGMENT_SHADER, fragment);
        gl.glAttachShader(program, v);
        gl.glAttachShader(program, f);
        if (retrievable)
            gl.glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
        gl.glLinkProgram(program);
        gl.glDeleteShader(v);
        gl.glDeleteShader(f);
        GLint linked = 0;
        gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked == 0)
        {
            std::fprintf(stderr, "bench_gl_draws: link failed\n");
            std::exit(1);
        }
        return program;
    }

    void Close()
    {
        if (context != nullptr)
        {
            glXMakeCurrent(display, None, nullptr);
            glXDestroyContext(display, context);
        }
        if (window != 0)
            XDestroyWindow(display, window);
        if (display != nullptr)
            XCloseDisplay(display);
    }
};

// The "lit" mode's fixed state: the lit program's material block (one
// colour, a light, the ambient) and its white 1 x 1 texture, bound once (the
// player's cube materials are copies of one material, so their block never
// changes between draws); one buffer a cube for its per-draw block.
struct LitState
{
    GLuint material = 0;
    GLuint texture = 0;
    std::vector<GLuint> perDraw;
};

LitState SetUpLit(FloorWindow& w, GLuint program, int cubes)
{
    Functions& gl = w.gl;
    LitState lit;
    gl.glUniformBlockBinding(program, gl.glGetUniformBlockIndex(program, "PerDraw"), 0);
    gl.glUniformBlockBinding(program, gl.glGetUniformBlockIndex(program, "Lit"), 1);
    const float material[16] = {1.0f, 1.0f, 1.0f, 1.0f, 0.3f, -0.8f, 0.5f, 0.0f,
                                1.0f, 0.96f, 0.84f, 1.0f, 0.2f, 0.2f, 0.25f, 1.0f};
    gl.glGenBuffers(1, &lit.material);
    gl.glBindBuffer(GL_UNIFORM_BUFFER, lit.material);
    gl.glBufferData(GL_UNIFORM_BUFFER, sizeof material, material, GL_STATIC_DRAW);
    gl.glBindBufferBase(GL_UNIFORM_BUFFER, 1, lit.material);
    lit.perDraw.resize(static_cast<size_t>(cubes));
    gl.glGenBuffers(cubes, lit.perDraw.data());
    for (GLuint buffer : lit.perDraw)
    {
        gl.glBindBuffer(GL_UNIFORM_BUFFER, buffer);
        gl.glBufferData(GL_UNIFORM_BUFFER, 2 * sizeof(Matrix), nullptr, GL_DYNAMIC_DRAW);
    }
    const uint8_t white[4] = {255, 255, 255, 255};
    gl.glActiveTexture(GL_TEXTURE0);
    glGenTextures(1, &lit.texture);
    glBindTexture(GL_TEXTURE_2D, lit.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    gl.glUniform1i(gl.glGetUniformLocation(program, "u_MainTex"), 0);
    return lit;
}

// The world matrices of the script's grid (CubeTransforms with an identity
// view-projection).
std::vector<Matrix> CubeWorlds(int cubes)
{
    Matrix identity;
    identity.m[0] = identity.m[5] = identity.m[10] = identity.m[15] = 1.0f;
    return CubeTransforms(cubes, identity);
}

// mode "lit": what the player's material asks per cube instead of the one
// mat4 uniform: the lit program (normal and texture coordinates read, the
// texture sampled, the diffuse term), its world and view-projection matrices
// in a per-draw uniform block written with glBufferSubData into a buffer of
// the cube's own (the device's constant buffers move on to another pooled
// buffer while the one the last draw read is in flight) and bound before the
// draw.
int DrawCubes(FloorWindow& w, int cubes, int frames, bool litMode)
{
    Functions& gl = w.gl;
    const GLuint program = litMode ? w.Program(kLitVertex, kLitFragment, false)
                                   : w.Program(kFloorVertex, kFloorFragment, false);
    const GLint transform = gl.glGetUniformLocation(program, "u_Transform");
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    CubeMesh(vertices, indices);
    GLuint vertexArray = 0, buffers[2] = {};
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);
    gl.glGenBuffers(2, buffers);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                    GL_STATIC_DRAW);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)), indices.data(),
                    GL_STATIC_DRAW);
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
    gl.glEnableVertexAttribArray(0);
    if (litMode)
    {
        gl.glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 8 * sizeof(float),
                                 reinterpret_cast<const void*>(3 * sizeof(float)));
        gl.glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 8 * sizeof(float),
                                 reinterpret_cast<const void*>(6 * sizeof(float)));
        gl.glEnableVertexAttribArray(1);
        gl.glEnableVertexAttribArray(2);
    }
    gl.glUseProgram(program);
    const LitState lit = litMode ? SetUpLit(w, program, cubes) : LitState();
    const std::vector<Matrix> worlds = litMode ? CubeWorlds(cubes) : std::vector<Matrix>();
    const Matrix viewProjection = ViewProjection();
    glViewport(0, 0, kWidth, kHeight);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glClearColor(0.19f, 0.3f, 0.47f, 1.0f);
    const std::vector<Matrix> transforms = CubeTransforms(cubes, viewProjection);
    std::chrono::steady_clock::time_point start;
    for (int frame = 0; frame < kWarmUp + frames; ++frame)
    {
        if (frame == kWarmUp)
        {
            glFinish();
            start = std::chrono::steady_clock::now();
        }
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (size_t i = 0; i < transforms.size(); ++i)
        {
            if (litMode)
            {
                const Matrix block[2] = {worlds[i], viewProjection};
                gl.glBindBuffer(GL_UNIFORM_BUFFER, lit.perDraw[i]);
                gl.glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof block, block);
                gl.glBindBufferBase(GL_UNIFORM_BUFFER, 0, lit.perDraw[i]);
            }
            else
                gl.glUniformMatrix4fv(transform, 1, GL_FALSE, transforms[i].m);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, nullptr);
        }
        glXSwapBuffers(w.display, w.window);
    }
    // The last frame counts once it is drawn.
    glFinish();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    const GLenum error = glGetError();
    std::printf("floor: cubes=%d frames=%d ms_per_frame=%.3f\n", cubes, frames, spent.count() / frames);
    gl.glDeleteBuffers(2, buffers);
    if (litMode)
    {
        gl.glDeleteBuffers(static_cast<GLsizei>(lit.perDraw.size()), lit.perDraw.data());
        gl.glDeleteBuffers(1, &lit.material);
        glDeleteTextures(1, &lit.texture);
    }
    gl.glDeleteVertexArrays(1, &vertexArray);
    gl.glDeleteProgram(program);
    if (error != GL_NO_ERROR)
    {
        std::fprintf(stderr, "bench_gl_draws: GL error 0x%x\n", error);
        return 1;
    }
    return 0;
}

int MakePrograms(FloorWindow& w, int count)
{
    Functions& gl = w.gl;
    // The binary the driver gives for the program, as the cache stores it.
    const GLuint first = w.Program(kLitVertex, kLitFragment, true);
    GLint length = 0;
    gl.glGetProgramiv(first, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0)
    {
        std::printf("bench_gl_draws: skipped: the driver gives no program binary\n");
        gl.glDeleteProgram(first);
        return kSkipped;
    }
    std::vector<uint8_t> binary(static_cast<size_t>(length));
    GLenum format = 0;
    gl.glGetProgramBinary(first, length, nullptr, &format, binary.data());
    gl.glDeleteProgram(first);

    auto time = [count](auto make)
    {
        glFinish();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i)
            make();
        glFinish();
        const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
        return spent.count() / count;
    };
    int variant = 0;
    const double compile = time(
        [&]
        {
            const std::string tail = "// " + std::to_string(++variant) + "\n";
            const std::string vertex = kLitVertex + tail, fragment = kLitFragment + tail;
            gl.glDeleteProgram(w.Program(vertex.c_str(), fragment.c_str(), false));
        });
    bool loaded = true;
    const double fromBinary = time(
        [&]
        {
            const GLuint program = gl.glCreateProgram();
            gl.glProgramBinary(program, format, binary.data(), length);
            GLint linked = 0;
            gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
            loaded = loaded && linked != 0;
            gl.glDeleteProgram(program);
        });
    if (!loaded)
    {
        std::fprintf(stderr, "bench_gl_draws: the driver refused its own program binary\n");
        return 1;
    }
    std::printf("programs: count=%d compile_ms=%.3f binary_ms=%.3f\n", count, compile, fromBinary);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const bool programs = argc > 1 && std::strcmp(argv[1], "programs") == 0;
    const int first = programs ? (argc > 2 ? std::atoi(argv[2]) : 50) : (argc > 1 ? std::atoi(argv[1]) : 1000);
    const int frames = !programs && argc > 2 ? std::atoi(argv[2]) : 200;
    const bool litMode = !programs && argc > 3 && std::strcmp(argv[3], "lit") == 0;
    if (first <= 0 || frames <= 0 || (!programs && argc > 3 && !litMode))
    {
        std::fprintf(stderr, "usage: bench_gl_draws <cubes> [frames [lit]] | bench_gl_draws programs [count]\n");
        return 2;
    }
    FloorWindow window;
    if (!window.Open())
    {
        window.Close();
        return kSkipped;
    }
    const int result = programs ? MakePrograms(window, first) : DrawCubes(window, first, frames, litMode);
    window.Close();
    return result;
}
