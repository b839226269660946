// GPU skinning by transform feedback (SkinningGLES.h).

#include "Runtime/GfxDevice/opengles/SkinningGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/GfxDevice/opengles/VertexInputGLES.h"

using namespace gles;

namespace
{
constexpr GLenum kGLInterleavedAttribs = 0x8C8C;
constexpr GLenum kGLPoints = 0x0000;
constexpr GLenum kGLTexture2D = 0x0DE1;
constexpr GLenum kGLNearest = 0x2600;
constexpr GLenum kGLTextureMinFilter = 0x2801;
constexpr GLenum kGLTextureMagFilter = 0x2800;
// The GL format table's RGBA32F entry.
constexpr int32_t kBoneTextureFormat = 27;
constexpr int32_t kUsageUniform = 8;
// Bone indices and weights travel to SetVertexInputsGL in two texture coordinate channels; a
// skinning job passes no real texture coordinates, so the two uses cannot collide.
constexpr int32_t kChannelBoneIndices = kVertexChannelTexCoord1;
constexpr int32_t kChannelBoneWeights = kVertexChannelTexCoord2;

const GLCaps& Caps()
{
    return GetGraphicsCaps().gl;
}

// Decides between the "300 es" and "150" shader dialects in GetSkinningProgram.
bool IsESLevel()
{
    return Caps().glLevel >= 1 && Caps().glLevel <= 4;
}

// Bones that fit a plain uniform array. The limit counts single components, so it is divided by 4
// for vec4s, 10 vec4s are held back, and a bone takes three. With 1024 components: 256 vec4s, 246
// left, 82 bones. A limit of 0 gives a negative capacity, which no bone count passes.
int32_t UniformArrayCapacity()
{
    return (Caps().maxVertexUniforms / 4 - 10) / 3;
}

// A bone takes 48 bytes of the block, three vec4s of 16 bytes each. A block of 16384 bytes holds
// 341 bones, so 336 is the largest multiple of eight that passes.
bool UniformBufferCanHold(int32_t bones)
{
    return Caps().hasUniformBuffer && Caps().maxUniformBlockSize / 48 >= bones;
}

// The caller owns the result: UploadSkinBones stores it in the holder, whose destructor deletes
// it. Every kind but the two uniform ones becomes a texture source.
BoneSourceGLES* CreateBoneSource(ApiGLES& api, int32_t kind)
{
    switch (kind)
    {
    case kBoneSourceUniformArray:
        return ORVEX_NEW(BoneSourceUniformArray, kMemGfxDevice, api);
    case kBoneSourceUniformBuffer:
        return ORVEX_NEW(BoneSourceUniformBuffer, kMemGfxDevice, api);
    default:
        return ORVEX_NEW(BoneSourceTexture, kMemGfxDevice, api);
    }
}

// Writes 12 floats, one matrix row per vec4, with the translation in each w. The fourth row is
// left out; GET_MATRIX in the shader supplies it as (0, 0, 0, 1).
void WriteBone(float* out, const Matrix4x4f& m)
{
    // Rows 0-2 of the column-major matrix.
    for (int r = 0; r < 3; ++r)
    {
        out[r * 4 + 0] = m.m_Data[r];
        out[r * 4 + 1] = m.m_Data[4 + r];
        out[r * 4 + 2] = m.m_Data[8 + r];
        out[r * 4 + 3] = m.m_Data[12 + r];
    }
}
} // namespace

// --- Bone sources ---

float* BoneSourceUniformArray::Map(uint32_t floats)
{
    // The bones stay in CPU memory until Bind, because glUniform4fv writes into the program in use
    // and that is known only when the job runs. The pointer is valid until the next resize.
    m_Data.resize(floats);
    return m_Data.data();
}

void BoneSourceUniformArray::Bind(GLint location)
{
    // The count is in vec4s, not floats: 8 bones are 96 floats and 24 vec4s. A negative location
    // means the linked program has no such uniform.
    if (location >= 0 && !m_Data.empty())
        m_Api->gl.glUniform4fv(location, static_cast<GLsizei>(m_Data.size() / 4), m_Data.data());
}

bool BoneSourceUniformArray::CanHold(int32_t bones) const
{
    // The same strict comparison as in ChooseBoneSourceKind; the two must agree, or a source just
    // chosen could be refused for the same count.
    return bones < UniformArrayCapacity();
}

BoneSourceUniformBuffer::~BoneSourceUniformBuffer()
{
    // At shutdown the buffer manager may be gone before this source, and Get() is then not called.
    if (m_Buffer != nullptr && BufferManagerGLES::Exists())
        BufferManagerGLES::Get().ReleaseBuffer(m_Buffer);
}

float* BoneSourceUniformBuffer::Map(uint32_t floats)
{
    BufferManagerGLES& manager = BufferManagerGLES::Get();
    const uint64_t size = uint64_t(floats) * 4;
    // A buffer still in flight, or too small, is handed back and another acquired, so new bones
    // are not written over data of an earlier draw. Eight bones need 96 floats, 384 bytes.
    if (m_Buffer != nullptr && (m_Buffer->IsInFlight() || m_Buffer->GetSize() < size))
    {
        manager.ReleaseBuffer(m_Buffer);
        m_Buffer = nullptr;
    }
    if (m_Buffer == nullptr)
        m_Buffer = manager.AcquireBuffer(size, kUsageUniform, false);
    if (m_Buffer == nullptr)
        return nullptr;
    // The invalidate flag drops the old contents of the range, so whatever the caller does not
    // write is undefined afterwards.
    void* mapped = m_Buffer->Map(0, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    // After a failed mapping this stays false, and Unmap then leaves the buffer alone.
    m_Mapped = mapped != nullptr;
    return static_cast<float*>(mapped);
}

void BoneSourceUniformBuffer::Unmap()
{
    if (m_Buffer == nullptr || !m_Mapped)
        return;
    m_Buffer->Unmap();
    m_Mapped = false;
    m_Buffer->RecordRender();
}

// The location is not needed: GetSkinningProgram ties the program's block to binding point 0, the
// point used here.
void BoneSourceUniformBuffer::Bind(GLint)
{
    if (m_Buffer != nullptr)
        m_Api->BindUniformBuffer(0, m_Buffer->GetBuffer());
}

void BoneSourceUniformBuffer::AfterDraw()
{
    if (m_Buffer != nullptr)
        m_Buffer->RecordRender();
}

bool BoneSourceUniformBuffer::CanHold(int32_t bones) const
{
    return UniformBufferCanHold(bones);
}

BoneSourceTexture::BoneSourceTexture(ApiGLES& api) : BoneSourceGLES(api)
{
    // Only the names are made here. Each texture gets its storage in the first Unmap that uses it.
    m_Api->gl.glGenTextures(3, m_Textures);
}

BoneSourceTexture::~BoneSourceTexture()
{
    for (GLuint& texture : m_Textures)
    {
        if (texture == 0)
            continue;
        // GL may hand out a deleted name again, so the ApiGLES is told to forget the texture
        // before the name is freed.
        m_Api->ForgetTexture(texture);
        m_Api->gl.glDeleteTextures(1, &texture);
        texture = 0;
    }
}

float* BoneSourceTexture::Map(uint32_t floats)
{
    m_Data.resize(floats);
    // Twelve floats per bone, which is three RGBA texels or one row of the texture.
    m_BoneCount = static_cast<int32_t>(floats / 12);
    return m_Data.data();
}

void BoneSourceTexture::Unmap()
{
    // Uploads into the texture whose turn it is; AfterDraw moves the turn on.
    GLuint texture = m_Textures[m_Current];
    if (texture == 0 || m_BoneCount == 0)
        return;
    const GLFormatRecord& format = m_Api->Translate().GetFormatRecord(kBoneTextureFormat);
    m_Api->BindTextureOnUnit(0, texture, kGLTexture2D);
    if (m_Heights[m_Current] < m_BoneCount)
    {
        m_Api->gl.glTexImage2D(kGLTexture2D, 0, static_cast<GLint>(format.internalFormat), 3, m_BoneCount, 0,
                               format.format, format.type, nullptr);
        // The default minification filter expects mip levels, and without them the texture would
        // be incomplete. Nearest filtering also keeps rows of neighbouring bones from blending.
        m_Api->gl.glTexParameteri(kGLTexture2D, kGLTextureMinFilter, static_cast<GLint>(kGLNearest));
        m_Api->gl.glTexParameteri(kGLTexture2D, kGLTextureMagFilter, static_cast<GLint>(kGLNearest));
        m_Heights[m_Current] = m_BoneCount;
    }
    m_Api->gl.glTexSubImage2D(kGLTexture2D, 0, 0, 0, 3, m_BoneCount, format.format, format.type, m_Data.data());
}

void BoneSourceTexture::Bind(GLint)
{
    m_Api->BindTextureOnUnit(0, m_Textures[m_Current], kGLTexture2D);
}

void BoneSourceTexture::AfterDraw()
{
    m_Api->BindTextureOnUnit(0, 0, kGLTexture2D);
    // Steps through the three textures, so that the next upload goes to a different one than the
    // draw just issued, which the GPU may still be reading.
    m_Current = (m_Current + 1) % 3;
}

bool BoneSourceTexture::CanHold(int32_t bones) const
{
    // Each bone is a row, so the height is what limits the count; the width is always 3.
    return GetGraphicsCaps().maxTextureSize >= bones;
}

GPUSkinningInfoGLES::~GPUSkinningInfoGLES()
{
    // The holder owns its source, while queued jobs keep a plain pointer to it. The queue has to
    // be run or released before the holder goes.
    ORVEX_DELETE(source, kMemGfxDevice);
    source = nullptr;
}

// --- Bone upload ---

int32_t RoundSkinBoneCount(int32_t bones)
{
    // Rounds up to a multiple of eight, at least 8: 0 gives 8, 8 stays 8, 9 gives 16. The count is
    // compiled into the shader and part of the program key, so rounding lets meshes with similar
    // counts share a program.
    const int32_t positive = std::max(bones, 1);
    return (positive + 7) / 8 * 8;
}

// Tries the uniform array first, then the uniform buffer, then the texture, which is returned
// without a check of its size. With 1024 uniform components and blocks of 16384 bytes, 80 bones go
// to the array, 88 to the buffer and 344 to the texture.
int32_t ChooseBoneSourceKind(int32_t rounded)
{
    if (rounded < UniformArrayCapacity())
        return kBoneSourceUniformArray;
    if (UniformBufferCanHold(rounded))
        return kBoneSourceUniformBuffer;
    return kBoneSourceTexture;
}

// Must succeed before QueueSkinning is called for the holder, as it creates the source and sets
// the rounded count the program is chosen by. False means no bones were uploaded.
bool UploadSkinBones(ApiGLES& api, GPUSkinningInfoGLES& holder, const Matrix4x4f* bones, int32_t boneCount)
{
    if (bones == nullptr || boneCount <= 0)
        return false;
    const int32_t rounded = RoundSkinBoneCount(boneCount);
    // A source that can hold the new count is kept, even where ChooseBoneSourceKind would now pick
    // another kind. Deleting it also invalidates the pointer in any job still queued with it.
    if (holder.source != nullptr && rounded != holder.roundedCount && !holder.source->CanHold(rounded))
    {
        ORVEX_DELETE(holder.source, kMemGfxDevice);
        holder.source = nullptr;
    }
    if (holder.source == nullptr)
    {
        const int32_t kind = ChooseBoneSourceKind(rounded);
        // The texture is the last choice, so a count above its size limit fits nowhere. The source
        // stays null, and QueueSkinning refuses the holder.
        if (kind == kBoneSourceTexture && GetGraphicsCaps().maxTextureSize < rounded)
        {
            ORVEX_WARNING("OpenGL: %d bones fit no bone source of this device; the mesh is skinned on the CPU",
                          boneCount);
            holder.roundedCount = 0;
            return false;
        }
        holder.source = CreateBoneSource(api, kind);
    }
    holder.roundedCount = rounded;
    holder.boneCount = boneCount;
    // Space is mapped for the rounded count, since the shader's bone array is declared with that
    // size.
    float* out = holder.source->Map(static_cast<uint32_t>(rounded) * 12u);
    if (out == nullptr)
        return false;
    // Slots past boneCount are not written: 13 bones map 16 slots and leave 13 to 15 as they are.
    // The vertices' bone indices must therefore stay below boneCount.
    const int32_t count = std::min(rounded, boneCount);
    int32_t i = 0;
    // Four bones per turn, the rest one by one: of 13 bones, three turns write 0 to 11 and the
    // loop below writes 12.
    for (; i + 4 <= count; i += 4)
    {
        WriteBone(out + (i + 0) * 12, bones[i + 0]);
        WriteBone(out + (i + 1) * 12, bones[i + 1]);
        WriteBone(out + (i + 2) * 12, bones[i + 2]);
        WriteBone(out + (i + 3) * 12, bones[i + 3]);
    }
    for (; i < count; ++i)
        WriteBone(out + i * 12, bones[i]);
    holder.source->Unmap();
    return true;
}

// --- Programs ---

std::string GenerateSkinningVertexShader(uint32_t flags, int32_t bonesPerVertex, int32_t boneCount, int32_t kind,
                                         bool es)
{
    // Attribute locations are given out without gaps, in the order position, normal, bone indices,
    // weights, tangent. With all of them they are 0 to 4; with one bone per vertex and no normals,
    // the indices get 1 and the tangent 2. RunSkinningQueue has to describe the same set of
    // inputs.
    const bool normals = (flags & kSkinChannelNormal) != 0;
    const bool tangents = (flags & kSkinChannelTangent) != 0;
    const char* precision = es ? " highp " : " ";
    std::string text = "#version ";
    text += es ? "300 es\n" : "150\n";
    // GLSL 1.50 has no layout(location) for vertex inputs without this extension; GLSL ES 3.00 has
    // it built in.
    if (!es)
        text += "#extension GL_ARB_explicit_attrib_location : enable\n";
    text += "const int max_bone_count = " + std::to_string(boneCount) + ";\nconst" + precision +
            "float max_bone_count_inv = 1.0 / float(max_bone_count); \nconst" + precision +
            "float half_texel = 0.5 * max_bone_count_inv; \nlayout(location=" + "0" + ") in vec3 in_vertex;\n";
    int32_t location = 1;
    if (normals)
    {
        text += "layout(location=1) in vec3 in_normal;\n";
        location = 2;
    }
    if (bonesPerVertex == 2 || bonesPerVertex == 4)
    {
        text += "layout(location=" + std::to_string(location) + ") in " + (bonesPerVertex == 2 ? "ivec2" : "ivec4") +
                " in_boneIndices;\n";
        text += "layout(location=" + std::to_string(location + 1) +
                (bonesPerVertex == 2 ? ") in vec2 in_boneWeights;\n" : ") in vec4 in_boneWeights;\n");
        location += 2;
    }
    else
    {
        // With one bone per vertex the index is a single int and no weights are declared; the bone
        // counts in full.
        text += "layout(location=" + std::to_string(location) + ") in " + "int" + " in_boneIndices;\n";
        location += 1;
    }
    if (tangents)
        text += "layout(location=" + std::to_string(location) + ") in vec4 in_tangent;\n";
    text += "out vec3 out_pos;\n";
    if (normals)
        text += "out vec3 out_normal;\n";
    if (tangents)
        text += "out vec4 out_tangent;\n";
    text += "\n";
    if (kind == kBoneSourceUniformArray)
        text += "uniform vec4 bones[max_bone_count*3];\n";
    else if (kind == kBoneSourceUniformBuffer)
        text += "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n";
    else if (es)
        // A vertex shader's samplers default to low precision at ES levels,
        // which would cut the bone matrices to half floats.
        text += "uniform highp sampler2D bones;\n";
    else
        text += "uniform sampler2D bones;\n";
    text += "#define GET_MATRIX(idx) ";
    // The stored rows become the columns of the mat4, so the matrix is transposed and main() must
    // multiply with the vector on the left. For the texture, x picks the centre of one of three
    // texels and y the centre of a row: of 8 bones, bone 3 reads at 3/8 + 1/16 = 0.4375.
    if (kind == kBoneSourceUniformArray)
        text += "mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2]";
    else if (kind == kBoneSourceUniformBuffer)
        text += "mat4( Matrices.bones[int(idx)*3 + 0], Matrices.bones[int(idx)*3 + 1], Matrices.bones[int(idx)*3 + 2]";
    else
        text += "mat4("
                "textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
                "textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
                "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) ";
    text += ", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n";
    // The first bone is always applied and the others only with a weight above zero, which saves
    // their matrix fetches. The weights are not normalised here, so they should add up to one in
    // the skin data.
    if (bonesPerVertex == 2 || bonesPerVertex == 4)
    {
        text += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n";
        text += "\tif(in_boneWeights[1] > 0.0)\n";
        text += "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * in_boneWeights[1] ;\n ";
        if (bonesPerVertex == 4)
        {
            text += "\tif(in_boneWeights[2] > 0.0)\n";
            text += "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.z) * in_boneWeights[2] ;\n ";
            text += "\tif(in_boneWeights[3] > 0.0)\n";
            text += "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.w) * in_boneWeights[3] ;\n ";
        }
    }
    else
        text += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n";
    text += "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n";
    // A w of 0 keeps the translation out of normals and tangents. The results are not normalised
    // again, so scale in a bone changes their length. The tangent's own w passes through
    // unchanged.
    if (normals)
        text += "\tout_normal = ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix).xyz;\n";
    if (tangents)
        text += "\tout_tangent = vec4( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix).xyz, in_tangent.w);\n";
    text += "}\n";
    return text;
}

// Jobs keep the returned pointer, so an entry must outlive the queue that refers to it. A failed
// compile or link returns null and stores no program, so the next call with the same key tries
// again.
const SkinningProgramGLES* SkinningGLES::GetSkinningProgram(ApiGLES& api, uint32_t flags, int32_t bonesPerVertex,
                                                            int32_t boneCount, int32_t kind, bool es)
{
    // Flags take bits 0-7, bones per vertex bits 8-15, the bone count bits 16-47 and the kind bits
    // 48-55. Flags 1 with 4 bones per vertex and 64 bones give 0x400401 below the kind. Anything
    // new that changes the shader text per job needs a place in the key.
    const uint64_t key = uint64_t(flags & 0xFFu) | uint64_t(bonesPerVertex & 0xFF) << 8 |
                         uint64_t(static_cast<uint32_t>(boneCount)) << 16 | uint64_t(kind & 0xFF) << 48;
    auto found = m_Programs.find(key);
    if (found != m_Programs.end())
        return &found->second;
    // One fragment shader serves all programs. Its output is never seen, as rasterization is off,
    // but an ES program does not link without one.
    if (m_Fragment == -1 || m_Fragment == 0)
    {
        std::string fragment = "#version ";
        fragment += es ? "300 es" : "150";
        fragment += "\n\n";
        if (es)
            fragment += "precision lowp float;\n";
        fragment += "out vec4 outcol;\nvoid main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n";
        m_Fragment = static_cast<GLint>(api.CreateShader(4, fragment.c_str()));
        if (!api.CheckShader(m_Fragment))
        {
            ConsolePrintf("ERROR: Unable to compile Transform Feedback fragment shader!\n");
            m_Fragment = -1;
            return nullptr;
        }
    }
    const std::string source = GenerateSkinningVertexShader(flags, bonesPerVertex, boneCount, kind, es);
    GLint vertex = static_cast<GLint>(api.CreateShader(0, source.c_str()));
    if (!api.CheckShader(vertex))
    {
        ConsolePrintf("ERROR: Unable to compile Transform Feedback vertex shader!\n");
        return nullptr;
    }
    GLint program = static_cast<GLint>(api.CreateProgram());
    api.gl.glAttachShader(static_cast<GLuint>(program), static_cast<GLuint>(vertex));
    api.gl.glAttachShader(static_cast<GLuint>(program), static_cast<GLuint>(m_Fragment));
    // The order of the names is the layout of the destination vertex: position, normal, tangent,
    // tightly packed. With all three a vertex takes 12 + 12 + 16 = 40 bytes.
    const char* varyings[3];
    GLsizei varyingCount = 0;
    if ((flags & kSkinChannelPosition) != 0)
        varyings[varyingCount++] = "out_pos";
    if ((flags & kSkinChannelNormal) != 0)
        varyings[varyingCount++] = "out_normal";
    if ((flags & kSkinChannelTangent) != 0)
        varyings[varyingCount++] = "out_tangent";
    // The varyings take effect at link time, so this has to come before LinkProgram.
    api.gl.glTransformFeedbackVaryings(static_cast<GLuint>(program), varyingCount, varyings, kGLInterleavedAttribs);
    api.LinkProgram(static_cast<GLuint>(program));
    if (!api.CheckProgram(program))
    {
        ConsolePrintf("ERROR: Unable to link Transform Feedback shader!\n");
        api.DeleteShader(vertex);
        return nullptr;
    }
    SkinningProgramGLES record;
    record.program = static_cast<GLuint>(program);
    record.vertexShader = vertex;
    if (kind == kBoneSourceUniformBuffer)
    {
        const GLuint block = api.gl.glGetUniformBlockIndex(record.program, "MtxBlock");
        record.boneBinding = static_cast<GLint>(block);
        // 0xFFFFFFFF is GL's invalid index, returned when the program has no active block of that
        // name.
        if (block != 0xFFFFFFFFu)
            api.gl.glUniformBlockBinding(record.program, block, 0);
    }
    else
    {
        record.boneBinding = api.gl.glGetUniformLocation(record.program, "bones");
        if (kind == kBoneSourceTexture)
        {
            // glUniform1i acts on the current program, so this one is made current for a moment
            // and the previous one restored. The sampler then keeps reading unit 0, where
            // BoneSourceTexture binds its texture.
            const GLuint previous = api.CurrentProgram();
            api.UseProgram(record.program, false);
            api.gl.glUniform1i(record.boneBinding, 0);
            api.UseProgram(previous, false);
        }
    }
    return &m_Programs.emplace(key, record).first->second;
}

// --- Jobs ---

bool SkinningGLES::QueueSkinning(ApiGLES& api, GLuint source, uint32_t sourceStride, int32_t vertexCount,
                                 GPUSkinningInfoGLES& holder, GLuint destination, DataBufferGLES* destinationRecord,
                                 GLuint skin, int32_t bonesPerVertex, uint32_t flags, bool flushNow)
{
    // A null source means UploadSkinBones has not succeeded for this holder. The shader generator
    // treats any bones-per-vertex value other than 2 and 4 as one bone, so other values are
    // stopped here.
    if (holder.source == nullptr || source == 0 || destination == 0 || skin == 0 || vertexCount <= 0 ||
        (bonesPerVertex != 1 && bonesPerVertex != 2 && bonesPerVertex != 4))
        return false;
    const SkinningProgramGLES* program =
        GetSkinningProgram(api, flags, bonesPerVertex, holder.roundedCount, holder.source->Kind(), IsESLevel());
    if (program == nullptr)
        return false;
    Job job;
    job.source = source;
    job.sourceStride = sourceStride;
    job.program = program;
    job.destination = destination;
    job.destinationRecord = destinationRecord;
    job.bones = holder.source;
    job.skin = skin;
    job.vertexCount = vertexCount;
    job.bonesPerVertex = bonesPerVertex;
    job.flags = flags;
    // Ordered by program; equal programs keep their order.
    const auto at = std::upper_bound(m_Queue.begin(), m_Queue.end(), program->program,
                                     [](GLuint name, const Job& other) { return name < other.program->program; });
    // Keeps jobs of one program together: with programs 3, 5, 5, 7 queued, another 5 goes in
    // before the 7. Jobs of different programs may thus run in another order than they were
    // queued, so none may read what another writes.
    m_Queue.insert(at, job);
    // Runs everything queued so far, not only this job.
    if (flushNow)
        RunSkinningQueue(api);
    return true;
}

void SkinningGLES::RunSkinningQueue(ApiGLES& api)
{
    if (m_Queue.empty())
        return;
    // Only the captured vertices matter, so nothing is rasterized and the framebuffer stays
    // untouched.
    api.Enable(kCapRasterizerDiscard);
    for (const Job& job : m_Queue)
    {
        api.BindTransformFeedbackBuffer(0, job.destination);
        // The program must be in use before the bones are bound, because the uniform array source
        // uploads into the current program.
        api.UseProgram(job.program->program, false);
        job.bones->Bind(job.program->boneBinding);
        const bool normals = (job.flags & kSkinChannelNormal) != 0;
        const bool tangents = (job.flags & kSkinChannelTangent) != 0;
        VertexChannelsInfo channels;
        uint32_t mask = 1u << kVertexChannelPosition | 1u << kChannelBoneIndices;
        // Stream 0 is the mesh, tightly packed: position at 0, normal at 12, and the tangent at
        // 24, or at 12 when there are no normals.
        channels.channels[kVertexChannelPosition] = {0, 0, kVertexFormatFloat, 3};
        if (normals)
        {
            channels.channels[kVertexChannelNormal] = {0, 12, kVertexFormatFloat, 3};
            mask |= 1u << kVertexChannelNormal;
        }
        if (tangents)
        {
            channels.channels[kVertexChannelTangent] = {0, static_cast<uint8_t>(normals ? 24 : 12), kVertexFormatFloat,
                                                        4};
            mask |= 1u << kVertexChannelTangent;
        }
        uint32_t skinStride = 4;
        if (job.bonesPerVertex == 1)
            channels.channels[kChannelBoneIndices] = {1, 0, kVertexFormatPacked32, 1};
        else
        {
            // Stream 1 is the skin, with float weights first and 4-byte indices after them. Two
            // bones take 8 + 8 = 16 bytes per vertex, four take 16 + 16 = 32, and a single bone is
            // just its 4-byte index.
            const uint8_t count = static_cast<uint8_t>(job.bonesPerVertex);
            const uint8_t indices = job.bonesPerVertex == 2 ? 8 : 16;
            skinStride = job.bonesPerVertex == 2 ? 16u : 32u;
            channels.channels[kChannelBoneWeights] = {1, 0, kVertexFormatFloat, count};
            channels.channels[kChannelBoneIndices] = {1, indices, kVertexFormatPacked32, count};
            mask |= 1u << kChannelBoneWeights;
        }
        const GLVertexStream streams[2] = {{job.source, job.sourceStride}, {job.skin, skinStride}};
        SetVertexInputsGL(api, mask, channels, streams, 0, 2, 0);
        // Drawing points without an index buffer runs each vertex once and in order, so output
        // vertex n belongs to source vertex n.
        api.gl.glBeginTransformFeedback(kGLPoints);
        api.gl.glDrawArrays(kGLPoints, 0, job.vertexCount);
        api.gl.glEndTransformFeedback();
        job.bones->AfterDraw();
        if (job.destinationRecord != nullptr)
            job.destinationRecord->RecordRender();
    }
    // The bindings are undone after the last job, so that later draws do not inherit the discard
    // state or a buffer of this queue.
    m_Queue.clear();
    api.Disable(kCapRasterizerDiscard);
    // Skipped on contexts without uniform buffer binding points.
    if (Caps().maxUniformBufferBindings > 0)
        api.BindUniformBuffer(0, 0);
    api.BindTransformFeedbackBuffer(0, 0);
}

void SkinningGLES::ReleaseSkinningPrograms(ApiGLES& api)
{
    // Jobs point into m_Programs, so they go first. They are dropped without being run.
    m_Queue.clear();
    if (m_Fragment != -1 && m_Fragment != 0)
        api.DeleteShader(m_Fragment);
    // Back to the "none" value, so the next GetSkinningProgram compiles the fragment shader again.
    m_Fragment = -1;
    for (auto& entry : m_Programs)
    {
        GLint program = static_cast<GLint>(entry.second.program);
        // GL only marks a program for deletion while it is current, so it is taken out of use
        // first.
        if (api.CurrentProgram() == entry.second.program)
            api.UseProgram(0, false);
        api.DeleteProgram(program);
        api.DeleteShader(entry.second.vertexShader);
    }
    m_Programs.clear();
}
