#pragma once

// GPU skinning on the OpenGL device by transform feedback: a generated
// vertex program reads the rest-pose vertices and the bone weights, blends
// the bone matrices and writes positions (and normals and tangents) into a
// destination buffer with rasterization off.
//
// Bone matrices reach the program through one of three bone sources, chosen
// by the rounded bone count: a uniform array (kind 0), a uniform buffer
// (kind 1) or a float texture (kind 2, three textures used in turn). Every
// bone is 12 floats: the first three rows of its matrix, each a vec4.
// Programs are cached by channel flags, bones per vertex, bone count and
// source kind; one fragment shader serves them all.
//
// Threading: the thread that owns the device's GL context.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GpuSkinning.h"
#include "Runtime/GfxDevice/opengles/GLTypesGLES.h"

class ApiGLES;
class DataBufferGLES;

// Channel flags of a skinning job: positions, normals, tangents.
constexpr uint32_t kSkinChannelPosition = 0x1;
constexpr uint32_t kSkinChannelNormal = 0x2;
constexpr uint32_t kSkinChannelTangent = 0x80;

enum BoneSourceKindGLES : int32_t
{
    kBoneSourceUniformArray = 0,
    kBoneSourceUniformBuffer = 1,
    kBoneSourceTexture = 2,
};

class BoneSourceGLES
{
public:
    explicit BoneSourceGLES(ApiGLES& api) : m_Api(&api) {}
    virtual ~BoneSourceGLES() = default;
    BoneSourceGLES(const BoneSourceGLES&) = delete;
    BoneSourceGLES& operator=(const BoneSourceGLES&) = delete;

    // Room for `floats` floats (12 a bone); null when none could be made.
    virtual float* Map(uint32_t floats) = 0;
    virtual void Unmap() = 0;
    // The program's bone uniform location (kinds 0 and 2) or block index.
    virtual void Bind(GLint binding) = 0;
    virtual void AfterDraw() = 0;
    virtual bool CanHold(int32_t bones) const = 0;
    virtual int32_t Kind() const = 0;

protected:
    ApiGLES* m_Api;
};

class BoneSourceUniformArray : public BoneSourceGLES
{
public:
    using BoneSourceGLES::BoneSourceGLES;
    float* Map(uint32_t floats) override;
    void Unmap() override {}
    void Bind(GLint location) override;
    void AfterDraw() override {}
    bool CanHold(int32_t bones) const override;
    int32_t Kind() const override { return kBoneSourceUniformArray; }

private:
    std::vector<float> m_Data;
};

class BoneSourceUniformBuffer : public BoneSourceGLES
{
public:
    using BoneSourceGLES::BoneSourceGLES;
    ~BoneSourceUniformBuffer() override;
    float* Map(uint32_t floats) override;
    void Unmap() override;
    void Bind(GLint blockIndex) override;
    void AfterDraw() override;
    bool CanHold(int32_t bones) const override;
    int32_t Kind() const override { return kBoneSourceUniformBuffer; }

private:
    DataBufferGLES* m_Buffer = nullptr;
    bool m_Mapped = false;
};

class BoneSourceTexture : public BoneSourceGLES
{
public:
    explicit BoneSourceTexture(ApiGLES& api);
    ~BoneSourceTexture() override;
    float* Map(uint32_t floats) override;
    void Unmap() override;
    void Bind(GLint location) override;
    void AfterDraw() override;
    bool CanHold(int32_t bones) const override;
    int32_t Kind() const override { return kBoneSourceTexture; }
    int32_t Current() const { return m_Current; }

private:
    GLuint m_Textures[3] = {};
    int32_t m_Heights[3] = {};
    int32_t m_Current = 0;
    int32_t m_BoneCount = 0;
    std::vector<float> m_Data;
};

// The device's bone object of one skinned mesh.
struct GPUSkinningInfoGLES : GPUSkinningInfo
{
    ~GPUSkinningInfoGLES() override;
    BoneSourceGLES* source = nullptr;
    // The bone count rounded up to a multiple of 8, as last uploaded.
    int32_t roundedCount = 0;
};

// The bone count rounded up to a multiple of 8 (at least 8).
int32_t RoundSkinBoneCount(int32_t bones);
// The kind a new source for `rounded` bones takes.
int32_t ChooseBoneSourceKind(int32_t rounded);
// Writes the bones into the mesh's source, replacing a source that cannot
// hold the rounded count. False (with one warning) when no kind can.
bool UploadSkinBones(ApiGLES& api, GPUSkinningInfoGLES& holder, const Matrix4x4f* bones, int32_t boneCount);

// The vertex program text of a combination.
std::string GenerateSkinningVertexShader(uint32_t flags, int32_t bonesPerVertex, int32_t boneCount, int32_t kind,
                                         bool es);

struct SkinningProgramGLES
{
    GLuint program = 0;
    GLint vertexShader = -1;
    // The bone uniform's location, or the bone block's index (kind 1).
    GLint boneBinding = -1;
};

class SkinningGLES
{
public:
    SkinningGLES() = default;
    SkinningGLES(const SkinningGLES&) = delete;
    SkinningGLES& operator=(const SkinningGLES&) = delete;

    // The cached or new program; null after a compile or link failure
    // (printed).
    const SkinningProgramGLES* GetSkinningProgram(ApiGLES& api, uint32_t flags, int32_t bonesPerVertex,
                                                  int32_t boneCount, int32_t kind, bool es);
    // One job: the source vertices (GL buffer and stride), the mesh's bone
    // object, the destination buffer and the skin data (weights and
    // indices). False when it cannot be skinned here (no program).
    bool QueueSkinning(ApiGLES& api, GLuint source, uint32_t sourceStride, int32_t vertexCount,
                       GPUSkinningInfoGLES& holder, GLuint destination, DataBufferGLES* destinationRecord, GLuint skin,
                       int32_t bonesPerVertex, uint32_t flags, bool flushNow);
    void RunSkinningQueue(ApiGLES& api);
    void ReleaseSkinningPrograms(ApiGLES& api);

    size_t ProgramCount() const { return m_Programs.size(); }
    size_t QueuedCount() const { return m_Queue.size(); }

private:
    struct Job
    {
        GLuint source = 0;
        uint32_t sourceStride = 0;
        const SkinningProgramGLES* program = nullptr;
        GLuint destination = 0;
        DataBufferGLES* destinationRecord = nullptr;
        BoneSourceGLES* bones = nullptr;
        GLuint skin = 0;
        int32_t vertexCount = 0;
        int32_t bonesPerVertex = 1;
        uint32_t flags = 0;
    };
    std::map<uint64_t, SkinningProgramGLES> m_Programs;
    GLint m_Fragment = -1;
    std::vector<Job> m_Queue;
};
