/*
 * Supplies the GL scalar types at global scope and the enumerant values inside namespace gles, as
 * typed constants and not macros. GL headers define the same GL_ names as macros, so including one
 * ahead of this header would turn the declarations into syntax errors. The values are fixed by the
 * GL interface and are meant for the driver as they are, so none may be renumbered. Some values
 * repeat across groups, so a number means something only together with the call that takes it.
 */
#pragma once

// The GL scalar types and the enumerant values the OpenGL back end uses,
// spelled out here so that no header of the back end needs a GL header.

#include <cstdint>

typedef uint32_t GLenum;
typedef uint32_t GLuint;
typedef int32_t GLint;
typedef int32_t GLsizei;
typedef uint8_t GLboolean;
typedef float GLfloat;
typedef double GLdouble;
typedef uint32_t GLbitfield;
typedef intptr_t GLintptr;
typedef intptr_t GLsizeiptr;
typedef char GLchar;
typedef uint8_t GLubyte;
typedef uint64_t GLuint64;
// An opaque pointer: the struct is not defined here, so a fence can be passed around and compared
// with null but not looked into.
typedef struct GLsyncTag* GLsync;
typedef void (*GLDEBUGPROC)(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                            const GLchar* message, const void* user);

namespace gles
{
// The markers of the back end: a missing GL context and an enumerant the
// device lacks.
constexpr uintptr_t kNoContext = 0xDEADDEAD;
constexpr GLenum kInvalidEnum = 0xBEEFBEEF;

// glGetError hands out one recorded flag per call and clears it, so draining the errors means
// calling until this value comes back.
constexpr GLenum GL_NO_ERROR = 0;
constexpr GLenum GL_INVALID_ENUM = 0x0500;
constexpr GLenum GL_INVALID_VALUE = 0x0501;
constexpr GLenum GL_INVALID_OPERATION = 0x0502;
constexpr GLenum GL_STACK_OVERFLOW = 0x0503;
constexpr GLenum GL_STACK_UNDERFLOW = 0x0504;
constexpr GLenum GL_OUT_OF_MEMORY = 0x0505;
constexpr GLenum GL_INVALID_FRAMEBUFFER_OPERATION = 0x0506;

constexpr GLenum GL_VENDOR = 0x1F00;
constexpr GLenum GL_RENDERER = 0x1F01;
constexpr GLenum GL_VERSION = 0x1F02;
constexpr GLenum GL_EXTENSIONS = 0x1F03;
// Core profiles refuse GL_EXTENSIONS as one string: there the count is read with this name and
// each extension fetched by index with glGetStringi.
constexpr GLenum GL_NUM_EXTENSIONS = 0x821D;
constexpr GLenum GL_MAJOR_VERSION = 0x821B;
constexpr GLenum GL_MINOR_VERSION = 0x821C;

constexpr GLenum GL_BLEND = 0x0BE2;
constexpr GLenum GL_CULL_FACE = 0x0B44;
constexpr GLenum GL_DEBUG_OUTPUT = 0x92E0;
constexpr GLenum GL_DEBUG_OUTPUT_SYNCHRONOUS = 0x8242;
constexpr GLenum GL_DEPTH_TEST = 0x0B71;
constexpr GLenum GL_DITHER = 0x0BD0;
constexpr GLenum GL_FRAMEBUFFER_SRGB = 0x8DB9;
// Desktop GL, like GL_POLYGON_OFFSET_LINE: core ES has neither, and enabling one there raises
// GL_INVALID_ENUM and changes nothing.
constexpr GLenum GL_LINE_SMOOTH = 0x0B20;
constexpr GLenum GL_MULTISAMPLE = 0x809D;
constexpr GLenum GL_POLYGON_OFFSET_FILL = 0x8037;
constexpr GLenum GL_POLYGON_OFFSET_LINE = 0x2A02;
constexpr GLenum GL_RASTERIZER_DISCARD = 0x8C89;
constexpr GLenum GL_SAMPLE_ALPHA_TO_COVERAGE = 0x809E;
constexpr GLenum GL_SCISSOR_TEST = 0x0C11;
constexpr GLenum GL_STENCIL_TEST = 0x0B90;
constexpr GLenum GL_TEXTURE_CUBE_MAP_SEAMLESS = 0x884F;
constexpr GLenum GL_PROGRAM_POINT_SIZE = 0x8642;

constexpr GLenum GL_FRONT = 0x0404;
constexpr GLenum GL_BACK = 0x0405;
constexpr GLenum GL_FRONT_AND_BACK = 0x0408;
constexpr GLenum GL_CW = 0x0900;
constexpr GLenum GL_LINE = 0x1B01;
constexpr GLenum GL_FILL = 0x1B02;
// First of a run: clip distance n is GL_CLIP_DISTANCE0 + n, so number 2 is 0x3002.
constexpr GLenum GL_CLIP_DISTANCE0 = 0x3000;
constexpr GLenum GL_PATCH_VERTICES = 0x8E72;
constexpr GLenum GL_PATCHES = 0x000E;
constexpr GLenum GL_FALSE = 0;
constexpr GLenum GL_TRUE = 1;

// The eight comparisons are consecutive. In the low three bits less is 1, equal 2 and greater 4,
// so GL_LEQUAL is 0x0200 + 1 + 2 = 0x0203.
constexpr GLenum GL_NEVER = 0x0200;
constexpr GLenum GL_LESS = 0x0201;
constexpr GLenum GL_EQUAL = 0x0202;
constexpr GLenum GL_LEQUAL = 0x0203;
constexpr GLenum GL_GREATER = 0x0204;
constexpr GLenum GL_NOTEQUAL = 0x0205;
constexpr GLenum GL_GEQUAL = 0x0206;
constexpr GLenum GL_ALWAYS = 0x0207;
constexpr GLenum GL_ZERO = 0;
constexpr GLenum GL_ONE = 1;
constexpr GLenum GL_KEEP = 0x1E00;
constexpr GLenum GL_REPLACE = 0x1E01;
// Clamps at the top: in an 8-bit stencil 255 stays 255, where GL_INCR_WRAP takes it to 0. GL_DECR
// and GL_DECR_WRAP differ in the same way at 0.
constexpr GLenum GL_INCR = 0x1E02;
constexpr GLenum GL_DECR = 0x1E03;
constexpr GLenum GL_INVERT = 0x150A;
constexpr GLenum GL_INCR_WRAP = 0x8507;
constexpr GLenum GL_DECR_WRAP = 0x8508;
constexpr GLenum GL_FUNC_ADD = 0x8006;

constexpr GLenum GL_ARRAY_BUFFER = 0x8892;
constexpr GLenum GL_ELEMENT_ARRAY_BUFFER = 0x8893;
// The copy targets serve no draw, so a buffer can be bound here for a copy or a map without
// disturbing the vertex or index binding.
constexpr GLenum GL_COPY_READ_BUFFER = 0x8F36;
constexpr GLenum GL_COPY_WRITE_BUFFER = 0x8F37;
constexpr GLenum GL_DISPATCH_INDIRECT_BUFFER = 0x90EE;
constexpr GLenum GL_DRAW_INDIRECT_BUFFER = 0x8F3F;
constexpr GLenum GL_UNIFORM_BUFFER = 0x8A11;
constexpr GLenum GL_TRANSFORM_FEEDBACK_BUFFER = 0x8C8E;
constexpr GLenum GL_SHADER_STORAGE_BUFFER = 0x90D2;
constexpr GLenum GL_ATOMIC_COUNTER_BUFFER = 0x92C0;

constexpr GLenum GL_TEXTURE0 = 0x84C0;
constexpr GLenum GL_TEXTURE_2D = 0x0DE1;
constexpr GLenum GL_UNPACK_ROW_LENGTH = 0x0CF2;
// Row starts are rounded up to this many bytes, 4 by default: a row of 5 three-byte pixels has 15
// bytes and is read as 16. Tightly packed rows of that kind need 1.
constexpr GLenum GL_UNPACK_ALIGNMENT = 0x0CF5;
constexpr GLenum GL_PACK_ALIGNMENT = 0x0D05;

// Binding here sets the read and the draw binding together; the two names below set one each, as a
// blit between two framebuffers needs.
constexpr GLenum GL_FRAMEBUFFER = 0x8D40;
constexpr GLenum GL_READ_FRAMEBUFFER = 0x8CA8;
constexpr GLenum GL_DRAW_FRAMEBUFFER = 0x8CA9;
// Attachment n is this value plus n. Such names fit framebuffer objects; the window's own buffers
// are named GL_COLOR, GL_DEPTH and GL_STENCIL when they are invalidated.
constexpr GLenum GL_COLOR_ATTACHMENT0 = 0x8CE0;
constexpr GLenum GL_FRAMEBUFFER_COMPLETE = 0x8CD5;

constexpr GLenum GL_RED_BITS = 0x0D52;
constexpr GLenum GL_GREEN_BITS = 0x0D53;
constexpr GLenum GL_BLUE_BITS = 0x0D54;
constexpr GLenum GL_ALPHA_BITS = 0x0D55;
constexpr GLenum GL_DEPTH_BITS = 0x0D56;
constexpr GLenum GL_STENCIL_BITS = 0x0D57;
constexpr GLenum GL_SAMPLE_BUFFERS = 0x80A8;
constexpr GLenum GL_SAMPLES = 0x80A9;
constexpr GLenum GL_COVERAGE_BUFFERS_NV = 0x8ED3;
constexpr GLenum GL_COVERAGE_SAMPLES_NV = 0x8ED4;

// Bits of one clear mask, to be joined with |: all three give 0x4500.
constexpr GLbitfield GL_DEPTH_BUFFER_BIT = 0x0100;
constexpr GLbitfield GL_STENCIL_BUFFER_BIT = 0x0400;
constexpr GLbitfield GL_COLOR_BUFFER_BIT = 0x4000;

constexpr GLenum GL_POINTS = 0;
constexpr GLenum GL_LINES = 1;
constexpr GLenum GL_LINE_STRIP = 3;
constexpr GLenum GL_TRIANGLES = 4;
constexpr GLenum GL_TRIANGLE_STRIP = 5;

constexpr GLenum GL_BYTE = 0x1400;
constexpr GLenum GL_UNSIGNED_BYTE = 0x1401;
constexpr GLenum GL_UNSIGNED_SHORT = 0x1403;
constexpr GLenum GL_UNSIGNED_INT = 0x1405;
constexpr GLenum GL_FLOAT = 0x1406;
constexpr GLenum GL_HALF_FLOAT = 0x140B;
// The ES 2.0 extension has its own number for half floats and does not know 0x140B, so the choice
// must follow the context's level.
constexpr GLenum GL_HALF_FLOAT_OES = 0x8D61;
constexpr GLenum GL_RGBA = 0x1908;
constexpr GLenum GL_RGBA8 = 0x8058;

constexpr GLenum GL_DEBUG_SOURCE_APPLICATION = 0x824A;
constexpr GLenum GL_DEBUG_TYPE_OTHER = 0x8251;
constexpr GLenum GL_DEBUG_SEVERITY_NOTIFICATION = 0x826B;

constexpr GLenum GL_VERTEX_SHADER = 0x8B31;
constexpr GLenum GL_FRAGMENT_SHADER = 0x8B30;
constexpr GLenum GL_GEOMETRY_SHADER = 0x8DD9;
constexpr GLenum GL_TESS_EVALUATION_SHADER = 0x8E87;
constexpr GLenum GL_TESS_CONTROL_SHADER = 0x8E88;
constexpr GLenum GL_COMPUTE_SHADER = 0x91B9;
constexpr GLenum GL_HIGH_FLOAT = 0x8DF2;
constexpr GLenum GL_COMPILE_STATUS = 0x8B81;
constexpr GLenum GL_LINK_STATUS = 0x8B82;
// The length counts the closing null character, and 0 means that there is no log.
constexpr GLenum GL_INFO_LOG_LENGTH = 0x8B84;
constexpr GLenum GL_SHADER_SOURCE_LENGTH = 0x8B88;
constexpr GLenum GL_SHADER_TYPE = 0x8B4F;
// Set it before the link: it tells the driver that the binary will be fetched and takes effect at
// the next link.
constexpr GLenum GL_PROGRAM_BINARY_RETRIEVABLE_HINT = 0x8257;
constexpr GLenum GL_GEOMETRY_INPUT_TYPE = 0x8917;
constexpr GLenum GL_TESS_CONTROL_OUTPUT_VERTICES = 0x8E75;
constexpr GLenum GL_LINE_LOOP = 2;
constexpr GLenum GL_INT = 0x1404;
constexpr GLenum GL_FLOAT_VEC2 = 0x8B50;
constexpr GLenum GL_FLOAT_VEC3 = 0x8B51;
constexpr GLenum GL_FLOAT_VEC4 = 0x8B52;
constexpr GLenum GL_INT_VEC2 = 0x8B53;
constexpr GLenum GL_INT_VEC3 = 0x8B54;
constexpr GLenum GL_INT_VEC4 = 0x8B55;
constexpr GLenum GL_BOOL = 0x8B56;
constexpr GLenum GL_BOOL_VEC2 = 0x8B57;
constexpr GLenum GL_BOOL_VEC3 = 0x8B58;
constexpr GLenum GL_BOOL_VEC4 = 0x8B59;
constexpr GLenum GL_UNSIGNED_INT_VEC2 = 0x8DC6;
constexpr GLenum GL_UNSIGNED_INT_VEC3 = 0x8DC7;
constexpr GLenum GL_UNSIGNED_INT_VEC4 = 0x8DC8;
constexpr GLenum GL_FLOAT_MAT2 = 0x8B5A;
constexpr GLenum GL_FLOAT_MAT3 = 0x8B5B;
constexpr GLenum GL_FLOAT_MAT4 = 0x8B5C;
// Columns come first: GL_FLOAT_MAT2x3 has 2 columns of 3 rows, 6 floats, and is not the same type
// as GL_FLOAT_MAT3x2.
constexpr GLenum GL_FLOAT_MAT2x3 = 0x8B65;
constexpr GLenum GL_FLOAT_MAT2x4 = 0x8B66;
constexpr GLenum GL_FLOAT_MAT3x2 = 0x8B67;
constexpr GLenum GL_FLOAT_MAT3x4 = 0x8B68;
constexpr GLenum GL_FLOAT_MAT4x2 = 0x8B69;
constexpr GLenum GL_FLOAT_MAT4x3 = 0x8B6A;
constexpr GLenum GL_UNSIGNED_INT_ATOMIC_COUNTER = 0x92DB;
constexpr GLenum GL_SAMPLER_2D = 0x8B5E;
constexpr GLenum GL_SAMPLER_BUFFER = 0x8DC2;
constexpr GLenum GL_IMAGE_2D = 0x904D;
constexpr GLenum GL_IMAGE_3D = 0x904E;
constexpr GLenum GL_IMAGE_CUBE = 0x9050;
constexpr GLenum GL_IMAGE_BUFFER = 0x9051;
constexpr GLenum GL_IMAGE_2D_ARRAY = 0x9053;
constexpr GLenum GL_INT_IMAGE_2D = 0x9058;
constexpr GLenum GL_INT_IMAGE_3D = 0x9059;
constexpr GLenum GL_INT_IMAGE_CUBE = 0x905B;
constexpr GLenum GL_INT_IMAGE_BUFFER = 0x905C;
constexpr GLenum GL_INT_IMAGE_2D_ARRAY = 0x905E;
constexpr GLenum GL_UNSIGNED_INT_IMAGE_2D = 0x9063;
constexpr GLenum GL_UNSIGNED_INT_IMAGE_3D = 0x9064;
constexpr GLenum GL_UNSIGNED_INT_IMAGE_CUBE = 0x9066;
constexpr GLenum GL_UNSIGNED_INT_IMAGE_BUFFER = 0x9067;
constexpr GLenum GL_UNSIGNED_INT_IMAGE_2D_ARRAY = 0x9069;
constexpr GLenum GL_ACTIVE_UNIFORMS = 0x8B86;
constexpr GLenum GL_ACTIVE_UNIFORM_BLOCKS = 0x8A36;
constexpr GLenum GL_UNIFORM_BLOCK_DATA_SIZE = 0x8A40;
// Comes back as -1 for a uniform outside any block, so the result needs a signed GLint.
constexpr GLenum GL_UNIFORM_BLOCK_INDEX = 0x8A3A;
constexpr GLenum GL_UNIFORM_OFFSET = 0x8A3B;
constexpr GLenum GL_ATOMIC_COUNTER_BUFFER_INDEX = 0x92DA;
constexpr GLenum GL_ACTIVE_RESOURCES = 0x92F5;
constexpr GLenum GL_SHADER_STORAGE_BLOCK = 0x92E6;
constexpr GLenum GL_BUFFER_BINDING = 0x9302;

constexpr GLenum GL_BUFFER = 0x82E0;
constexpr GLenum GL_SHADER = 0x82E1;
constexpr GLenum GL_PROGRAM = 0x82E2;
constexpr GLenum GL_VERTEX_ARRAY = 0x8074;
constexpr GLenum GL_QUERY = 0x82E3;
// Labels set through EXT_debug_label name object types by these values, the KHR_debug calls by the
// ones above; the two sets are not interchangeable.
constexpr GLenum GL_BUFFER_OBJECT_EXT = 0x9151;
constexpr GLenum GL_SHADER_OBJECT_EXT = 0x8B48;
constexpr GLenum GL_PROGRAM_OBJECT_EXT = 0x8B40;
constexpr GLenum GL_VERTEX_ARRAY_OBJECT_EXT = 0x9154;
constexpr GLenum GL_QUERY_OBJECT_EXT = 0x9153;
constexpr GLenum GL_TRANSFORM_FEEDBACK = 0x8E22;
constexpr GLenum GL_SAMPLER = 0x82E6;
constexpr GLenum GL_TEXTURE = 0x1702;
constexpr GLenum GL_RENDERBUFFER = 0x8D41;

constexpr GLenum GL_MAX_TEXTURE_SIZE = 0x0D33;
constexpr GLenum GL_STEREO = 0x0C33;
constexpr GLenum GL_MAX_CUBE_MAP_TEXTURE_SIZE = 0x851C;
constexpr GLenum GL_MAX_RENDERBUFFER_SIZE = 0x84E8;
constexpr GLenum GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT = 0x84FF;
constexpr GLenum GL_MAX_VERTEX_ATTRIBS = 0x8869;
constexpr GLenum GL_NUM_PROGRAM_BINARY_FORMATS = 0x87FE;
constexpr GLenum GL_PROGRAM_BINARY_FORMATS = 0x87FF;
constexpr GLenum GL_PROGRAM_BINARY_LENGTH = 0x8741;
constexpr GLenum GL_MAX_ARRAY_TEXTURE_LAYERS = 0x88FF;
constexpr GLenum GL_MAX_UNIFORM_BUFFER_BINDINGS = 0x8A2F;
constexpr GLenum GL_MAX_UNIFORM_BLOCK_SIZE = 0x8A30;
// Counted in single components, while GL_MAX_VERTEX_UNIFORM_VECTORS counts groups of four: 4096
// here match 1024 vectors there.
constexpr GLenum GL_MAX_VERTEX_UNIFORM_COMPONENTS = 0x8B4A;
constexpr GLenum GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS = 0x8B4C;
constexpr GLenum GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS = 0x8B4D;
constexpr GLenum GL_MAX_COLOR_ATTACHMENTS = 0x8CDF;
constexpr GLenum GL_MAX_SAMPLES = 0x8D57;
constexpr GLenum GL_MAX_VERTEX_UNIFORM_VECTORS = 0x8DFB;
constexpr GLenum GL_MAX_TRANSFORM_FEEDBACK_BUFFERS = 0x8E70;
constexpr GLenum GL_MAX_IMAGE_UNITS = 0x8F38;
constexpr GLenum GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS = 0x90DD;
constexpr GLenum GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS = 0x92DC;
constexpr GLenum GL_MAX_SAMPLES_IMG = 0x9135;
constexpr GLenum GL_CCW = 0x0901;
constexpr GLenum GL_STREAM_DRAW = 0x88E0;
constexpr GLenum GL_STATIC_DRAW = 0x88E4;
constexpr GLenum GL_STATIC_COPY = 0x88E6;
constexpr GLenum GL_DYNAMIC_DRAW = 0x88E8;
constexpr GLbitfield GL_MAP_READ_BIT = 0x0001;
constexpr GLbitfield GL_MAP_WRITE_BIT = 0x0002;
constexpr GLbitfield GL_MAP_INVALIDATE_RANGE_BIT = 0x0004;
constexpr GLbitfield GL_MAP_INVALIDATE_BUFFER_BIT = 0x0008;
constexpr GLbitfield GL_MAP_FLUSH_EXPLICIT_BIT = 0x0010;
// The caller must keep off ranges the GPU still uses, by fences for instance; joined with
// GL_MAP_READ_BIT the map call fails with GL_INVALID_OPERATION.
constexpr GLbitfield GL_MAP_UNSYNCHRONIZED_BIT = 0x0020;
constexpr GLenum GL_SYNC_GPU_COMMANDS_COMPLETE = 0x9117;
// The fence had already passed when the wait began; GL_CONDITION_SATISFIED means that it passed
// during the wait. Both are success, so test for both.
constexpr GLenum GL_ALREADY_SIGNALED = 0x911A;
constexpr GLenum GL_TIMEOUT_EXPIRED = 0x911B;
constexpr GLenum GL_CONDITION_SATISFIED = 0x911C;
constexpr GLenum GL_WAIT_FAILED = 0x911D;
constexpr GLenum GL_COLOR = 0x1800;
constexpr GLenum GL_DEPTH = 0x1801;
constexpr GLenum GL_STENCIL = 0x1802;
constexpr GLenum GL_DEPTH_ATTACHMENT = 0x8D00;
constexpr GLenum GL_STENCIL_ATTACHMENT = 0x8D20;
// The draw binding: GL_DRAW_FRAMEBUFFER_BINDING has the same value.
constexpr GLenum GL_FRAMEBUFFER_BINDING = 0x8CA6;
constexpr GLenum GL_READ_FRAMEBUFFER_BINDING = 0x8CAA;
} // namespace gles
