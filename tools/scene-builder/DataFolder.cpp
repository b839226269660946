#include "tools/scene-builder/DataFolder.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/BuiltinResourceManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture2D.h"
#include "tools/scene-builder/D3D12BuiltinPrograms.h"
#include "tools/shaders/ShaderBaker.h"
#if ORVEX_SAMPLE_VULKAN_PROGRAMS
#include "tools/sample/GLSamplePrograms.h"
#include "tools/sample/VulkanSamplePrograms.h"
#endif

std::string SceneFileName(size_t index)
{
    return "level" + std::to_string(index);
}

std::string SharedAssetsFileName(size_t index)
{
    return "sharedassets" + std::to_string(index) + ".assets";
}

namespace
{
// The default material's shader (the lit one), the sprite shader and the
// fonts' shader ("Font.shader" of the built-in resources).
const int64_t kDefaultShaderID = 10301;
const int64_t kFontShaderID = 10101;
const int64_t kSpriteShaderID = 10310;

// The hidden shaders of the extra resources: those the engine finds by name
// through the script mapper of the global managers, and those a built-in
// shader record of the graphics settings names. A table, so that further
// built-in shaders are one line each.
struct HiddenShader
{
    int64_t pathID;
    void (*make)(SerializedShader&);
    // The graphics settings' record, or -1: listed by name.
    int32_t builtinRecord = -1;
};
const HiddenShader kHiddenShaders[] = {
    {10302, &MakeGUITextureShaderParsedForm},
    {10303, &MakeBlitCopyShaderParsedForm},
    {10304, &MakeCubeCopyShaderParsedForm},
    {10305, &MakeCubeBlurShaderParsedForm},
    {10306, &MakeCubeBlendShaderParsedForm},
    {10307, &MakeHaloShaderParsedForm, kBuiltinShaderLightHalo},
    {10308, &MakeFlareShaderParsedForm, kBuiltinShaderLensFlare},
    {10314, &MakeGUITextureBlitShaderParsedForm},
    {10315, &MakeGUITextureClipShaderParsedForm},
    {10316, &MakeGUITextureClipTextShaderParsedForm},
    {10320, &MakeDeferredShadingShaderParsedForm, kBuiltinShaderDeferredShading},
    {10321, &MakePrePassLightingShaderParsedForm, kBuiltinShaderLegacyDeferredLighting},
    {10322, &MakeVideoDecodeShaderParsedForm},
    {10323, &MakeGIDebugTextureUVShaderParsedForm},
    {10324, &MakeUnlitColorShaderParsedForm},
    {10325, &MakeGIDebugUV1sAsPositionsShaderParsedForm},
};
// The shaders of the extra resources materials may use, by name.
struct MaterialShader
{
    const char* name;
    int64_t pathID;
    void (*make)(SerializedShader&);
};
const MaterialShader kMaterialShaders[] = {
    {kLitShaderName, kDefaultShaderID, &MakeLitShaderParsedForm},
    {kDefaultShaderName, 10309, &MakeDefaultShaderParsedForm},
    {kSpriteShaderName, kSpriteShaderID, &MakeSpriteShaderParsedForm},
    {kUnlitTransparentShaderName, 10311, &MakeUnlitTransparentShaderParsedForm},
    {kSkyboxShaderName, 10312, &MakeSkyboxShaderParsedForm},
    {kUIDefaultShaderName, 10317, &MakeUIDefaultShaderParsedForm},
    {kUnlitGIShaderName, 10326, &MakeUnlitGIShaderParsedForm},
};
// The graphics settings' default sprite material, drawn with the sprite
// shader: what a sprite without a material of its own draws with.
const int64_t kSpriteMaterialID = 10313;
const char kSpriteMaterialName[] = "Sprites-Default";

// The splash screen's engine logo in the default resources: its texture and
// its sprite, both named "OrvexSplash-cube.png".
const int64_t kSplashLogoTextureID = 10403;
const int64_t kSplashLogoSpriteID = 10404;
const char kSplashLogoName[] = "OrvexSplash-cube.png";
const int32_t kSplashLogoSide = 128;
// The light volumes of the built-in resources, and the radius that keeps a
// sphere of 24 x 16 facets outside the unit sphere (the facets come as close
// as cos(pi / 24) cos(pi / 32) of it).
const std::pair<int64_t, const char*> kLightVolumeSpheres[] = {{10211, "icosphere.fbx"}, {10212, "icosahedron.fbx"}};
const float kLightVolumeSphereRadius = 1.02f;
const int64_t kLightVolumePyramidID = 10213;

bool FillPyramidMesh(Mesh& mesh)
{
    const Vector3f apex(0.0f, 0.0f, 0.0f);
    const Vector3f base[4] = {Vector3f(-1.0f, -1.0f, 1.0f), Vector3f(1.0f, -1.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f),
                              Vector3f(-1.0f, 1.0f, 1.0f)};
    std::vector<Vector3f> positions, normals;
    std::vector<int32_t> indices;
    const auto triangle = [&](const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& outward)
    {
        for (const Vector3f& corner : {a, b, c})
        {
            indices.push_back(int32_t(positions.size()));
            positions.push_back(corner);
            normals.push_back(outward);
        }
    };
    for (int32_t i = 0; i < 4; ++i)
    {
        const Vector3f& a = base[i];
        const Vector3f& b = base[(i + 1) % 4];
        // Away from the pyramid's centre.
        triangle(apex, a, b, (apex + a + b) / 3.0f - Vector3f(0.0f, 0.0f, 0.75f));
    }
    const Vector3f back(0.0f, 0.0f, 1.0f);
    triangle(base[0], base[1], base[2], back);
    triangle(base[0], base[2], base[3], back);
    const std::vector<float> uv(positions.size() * 2, 0.0f);
    return FillMesh(mesh, positions, normals, uv, indices);
}

// The built-in cube the scene's cube draws: side 1 around the origin, four
// vertices a face (position, the face's normal, texture coordinates over the
// whole face) and two triangles a face, wound clockwise as seen from outside
// (the front faces of the engine's left-handed world). Seen from outside a
// face, u runs to the right and v up, so a texture reads as it is: in the
// left-handed world right x up points into the face, u x v = -n.
bool FillBuiltinCubeMesh(Mesh& mesh)
{
    std::vector<Vector3f> positions, normals;
    std::vector<float> uv;
    std::vector<int32_t> indices;
    const Vector3f axes[3] = {Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)};
    for (int32_t axis = 0; axis < 3; ++axis)
        for (float sign : {1.0f, -1.0f})
        {
            const Vector3f n = axes[axis] * sign;
            const Vector3f u = axes[(axis + 1) % 3] * -sign;
            const Vector3f v = axes[(axis + 2) % 3];
            const int32_t first = int32_t(positions.size());
            for (const auto& [a, b] : {std::pair(0.0f, 0.0f), {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}})
            {
                positions.push_back(n * 0.5f + u * (a - 0.5f) + v * (b - 0.5f));
                normals.push_back(n);
                uv.insert(uv.end(), {a, b});
            }
            for (int32_t corner : {0, 2, 1, 0, 3, 2})
                indices.push_back(first + corner);
        }
    const uint32_t count = uint32_t(positions.size());
    return mesh.SetVertices(positions.data(), count) && mesh.SetNormals(normals.data(), count) &&
           mesh.SetUV(0, uv.data(), 2, count) &&
           mesh.SetIndicesForSubMesh(indices.data(), uint32_t(indices.size()), -1, kPrimitiveTriangles, true);
}

// The engine logo's art: a white cube seen from a corner on transparent
// pixels, its top face opaque and the two side faces fainter.
void SplashLogoPixel(uint8_t* pixel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const float dx = float(x) + 0.5f - float(width) * 0.5f;
    const float dy = float(y) + 0.5f - float(height) * 0.5f;
    const float radius = float(width) * 0.45f;
    const float slope = 0.57735026f; // tan 30 degrees
    const float halfWidth = radius * 0.8660254f;
    const float ax = dx < 0.0f ? -dx : dx;
    const bool inside = ax <= halfWidth && (dy < 0.0f ? -dy : dy) <= radius - ax * slope;
    uint8_t alpha = 0;
    if (inside)
        alpha = dy >= ax * slope ? 255 : (dx < 0.0f ? 170 : 110);
    pixel[0] = pixel[1] = pixel[2] = 255;
    pixel[3] = alpha;
}

bool s_VulkanProgramsFailed = false;

#if ORVEX_SAMPLE_VULKAN_PROGRAMS
// Why the last Vulkan block was not made (a game shader reports it itself).
std::string s_VulkanProgramError;
bool s_BakingGameShader = false;

std::vector<uint8_t> VulkanBlock(const SerializedShader& form)
{
    std::string error;
    std::vector<uint8_t> blob = MakeVulkanBuiltinProgramBlob(form, &error);
    if (!blob.empty())
        return blob;
    s_VulkanProgramError = error;
    if (!s_BakingGameShader)
    {
        s_VulkanProgramsFailed = true;
        std::fprintf(stderr, "data folder: no Vulkan programs for '%s': %s\n", form.m_Name.c_str(), error.c_str());
    }
    return blob;
}

// The GL shader compiler platforms and the program types their devices
// take at every level: OpenGL core 4.5 (type 6) and OpenGL ES 3 (type 4).
constexpr uint32_t kShaderCompPlatformGLCore = 15;
constexpr uint32_t kShaderCompPlatformGLES3 = 9;
constexpr int32_t kGpuProgramTypeGLCore = 6;
constexpr int32_t kGpuProgramTypeGLES3 = 4;

std::vector<uint8_t> GLBlock(const SerializedShader& form, int32_t type, bool es)
{
    std::string error;
    std::vector<uint8_t> blob = MakeGLBuiltinProgramBlob(form, type, es, &error);
    if (blob.empty())
    {
        s_VulkanProgramsFailed = true;
        std::fprintf(stderr, "data folder: no OpenGL programs for '%s': %s\n", form.m_Name.c_str(), error.c_str());
    }
    return blob;
}

std::vector<uint8_t> GLCoreBlock(const SerializedShader& form)
{
    return GLBlock(form, kGpuProgramTypeGLCore, false);
}

std::vector<uint8_t> GLES3Block(const SerializedShader& form)
{
    return GLBlock(form, kGpuProgramTypeGLES3, true);
}
#endif

// The platforms of the built-in shaders: Direct3D 9 from the baker, the
// Direct3D family's block (read by the Direct3D 11 and 12 devices) with the
// programs of tools/dxbc-writer on the baker's own records, and Vulkan,
// OpenGL core and OpenGL ES 3 when the build compiled the GLSL sources of
// tools/sample/vulkan/.
const std::vector<uint32_t> kBuiltinPlatforms = {kShaderCompPlatformD3D9};
std::vector<BuiltinExternalPlatform> BuiltinExternalPlatforms()
{
    std::vector<BuiltinExternalPlatform> external;
    external.push_back({kShaderCompPlatformD3D11, kBuiltinOwnRecords, &MakeD3D12BuiltinProgramBlob});
#if ORVEX_SAMPLE_VULKAN_PROGRAMS
    external.push_back({kShaderCompPlatformVulkan, kGpuProgramTypeVulkan, &VulkanBlock});
    external.push_back({kShaderCompPlatformGLCore, kGpuProgramTypeGLCore, &GLCoreBlock});
    external.push_back({kShaderCompPlatformGLES3, kGpuProgramTypeGLES3, &GLES3Block});
#endif
    return external;
}

bool s_Scripting = false;

// The game shader being baked: the baker makes forms through a function
// without context.
struct GameShaderForm
{
    std::string name;
    bool uv = false;
    std::vector<std::pair<std::string, std::string>> properties;
    std::vector<std::pair<std::string, std::string>> dependencies;
    std::vector<std::string> channels;
    bool twoSided = false;
};
GameShaderForm s_GameShader;

void MakeGameShaderForm(SerializedShader& form)
{
    // The default shader's opaque pass, under the game's name and with its
    // properties.
    MakeDefaultShaderParsedForm(form);
    form.m_Name = s_GameShader.name.c_str();
    form.m_PropInfo.m_Props.clear();
    for (const auto& [name, kind] : s_GameShader.properties)
    {
        SerializedProperty& property = form.m_PropInfo.m_Props.emplace_back();
        property.m_Name = name.c_str();
        property.m_Description = name.c_str();
        property.m_Type = kind == "color"    ? kSerializedPropertyColor
                          : kind == "vector" ? kSerializedPropertyVector
                          : kind == "float"  ? kSerializedPropertyFloat
                                             : kSerializedPropertyTexture;
        if (property.m_Type == kSerializedPropertyColor)
            for (float& value : property.m_DefValue)
                value = 1.0f;
        if (property.m_Type == kSerializedPropertyTexture)
        {
            property.m_DefTexture.m_DefaultName = "white";
            property.m_DefTexture.m_TexDim = 2;
        }
    }
    for (const auto& [role, shader] : s_GameShader.dependencies)
    {
        SerializedShaderDependency& dependency = form.m_Dependencies.emplace_back();
        dependency.from = role.c_str();
        dependency.to = shader.c_str();
    }
    // The first texture coordinates beside the position (the channels the
    // built-in textured passes bind).
    if (s_GameShader.uv)
        for (SerializedSubShader& subShader : form.m_SubShaders)
            for (SerializedPass& pass : subShader.m_Passes)
                for (SerializedSubProgram& record : pass.m_Programs[1].m_SubPrograms)
                    record.m_Channels.Bind(3, 13);
    if (s_GameShader.twoSided)
        for (SerializedSubShader& subShader : form.m_SubShaders)
            for (SerializedPass& pass : subShader.m_Passes)
                pass.m_State.culling.val = 0.0f;
    // Further channels at the next input locations (12 + location).
    int32_t location = s_GameShader.uv ? 2 : 1;
    for (const std::string& channel : s_GameShader.channels)
    {
        const int32_t source = channel == "normal" ? 1 : channel == "color" ? 2 : channel == "uv1" ? 4 : 7;
        for (SerializedSubShader& subShader : form.m_SubShaders)
            for (SerializedPass& pass : subShader.m_Passes)
                for (SerializedSubProgram& record : pass.m_Programs[1].m_SubPrograms)
                    record.m_Channels.Bind(source, 12 + location);
        ++location;
    }
}
} // namespace

bool FillMesh(Mesh& mesh, const std::vector<Vector3f>& positions, const std::vector<Vector3f>& normals,
              const std::vector<float>& uv, std::vector<int32_t> indices)
{
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
    {
        const Vector3f& a = positions[size_t(indices[i])];
        const Vector3f face = Cross(positions[size_t(indices[i + 1])] - a, positions[size_t(indices[i + 2])] - a);
        const Vector3f outward =
            normals[size_t(indices[i])] + normals[size_t(indices[i + 1])] + normals[size_t(indices[i + 2])];
        if (Dot(face, outward) < 0.0f)
            std::swap(indices[i + 1], indices[i + 2]);
    }
    const uint32_t count = uint32_t(positions.size());
    return mesh.SetVertices(positions.data(), count) && mesh.SetNormals(normals.data(), count) &&
           mesh.SetUV(0, uv.data(), 2, count) &&
           mesh.SetIndicesForSubMesh(indices.data(), uint32_t(indices.size()), -1, kPrimitiveTriangles, true);
}

bool FillSphereMesh(Mesh& mesh, float radius)
{
    std::vector<Vector3f> positions, normals;
    std::vector<float> uv;
    std::vector<int32_t> indices;
    // 24 segments around, 16 from pole to pole.
    const int32_t around = 24, rings = 16;
    const float pi = 3.14159265358979f;
    for (int32_t j = 0; j <= rings; ++j)
        for (int32_t i = 0; i <= around; ++i)
        {
            const float theta = pi * float(j) / float(rings), phi = 2.0f * pi * float(i) / float(around);
            const Vector3f n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
            positions.push_back(n * radius);
            normals.push_back(n);
            uv.insert(uv.end(), {float(i) / float(around), 1.0f - float(j) / float(rings)});
        }
    for (int32_t j = 0; j < rings; ++j)
        for (int32_t i = 0; i < around; ++i)
        {
            const int32_t corner = j * (around + 1) + i;
            if (j != 0)
                indices.insert(indices.end(), {corner, corner + 1, corner + around + 1});
            if (j != rings - 1)
                indices.insert(indices.end(), {corner + 1, corner + around + 2, corner + around + 1});
        }
    return FillMesh(mesh, positions, normals, uv, indices);
}

std::vector<uint8_t> BakeGameShader(const std::string& name, bool uv,
                                    const std::vector<std::pair<std::string, std::string>>& properties,
                                    const std::vector<GameShaderDependency>& dependencies,
                                    std::vector<uint32_t> vertex, std::vector<uint32_t> fragment, std::string& error,
                                    const std::vector<std::string>& channels, bool twoSided)
{
#if ORVEX_SAMPLE_VULKAN_PROGRAMS
    s_GameShader = {name, uv, properties, {}, channels, twoSided};
    std::vector<int64_t> pathIDs;
    for (const GameShaderDependency& dependency : dependencies)
    {
        s_GameShader.dependencies.emplace_back(dependency.role, dependency.shader);
        pathIDs.push_back(dependency.pathID);
    }
    SetVulkanGameProgram(name, std::move(vertex), std::move(fragment));
    s_VulkanProgramError.clear();
    s_BakingGameShader = true;
    std::vector<uint8_t> bytes =
        WriteBuiltinShaderObject(&MakeGameShaderForm, kBuiltinPlatforms, BuiltinExternalPlatforms(), pathIDs);
    s_BakingGameShader = false;
    if (!s_VulkanProgramError.empty())
    {
        error = "no Vulkan program from its stages: " + s_VulkanProgramError;
        return {};
    }
    return bytes;
#else
    (void)name, (void)uv, (void)properties, (void)dependencies, (void)vertex, (void)fragment, (void)channels,
        (void)twoSided;
    error = "this build has no Vulkan programs (no glslangValidator when it was configured)";
    return {};
#endif
}

void SetGameShaderGLSL(const std::string& name, const std::string& vertex, const std::string& fragment)
{
#if ORVEX_SAMPLE_VULKAN_PROGRAMS
    SetGLGameProgram(name, vertex, fragment);
#else
    (void)name, (void)vertex, (void)fragment;
#endif
}

std::vector<uint32_t> BuiltinVertexModule()
{
#if ORVEX_SAMPLE_VULKAN_PROGRAMS
    return BuiltinVulkanVertexModule();
#else
    return {};
#endif
}

std::vector<BuiltinShaderEntry> BuiltinMaterialShaders()
{
    std::vector<BuiltinShaderEntry> entries;
    for (const MaterialShader& shader : kMaterialShaders)
        entries.push_back({shader.name, shader.pathID});
    return entries;
}

// --- the store ---

void DataStore::Bind(int32_t instanceID, const std::string& file, int64_t pathID)
{
    const Location location{file, pathID};
    m_ByID[instanceID] = location;
    m_ByLocation[location] = instanceID;
}

int32_t DataStore::Placeholder(const std::string& file, int64_t pathID)
{
    const Location location{file, pathID};
    auto found = m_ByLocation.find(location);
    if (found != m_ByLocation.end())
        return found->second;
    const int32_t id = m_NextPlaceholder++;
    Bind(id, file, pathID);
    return id;
}

void DataStore::SetCurrentFile(const std::string& file, std::vector<std::string> externals)
{
    m_Current = file;
    m_Externals = std::move(externals);
}

int32_t DataStore::LocalFileIDToInstanceID(int32_t fileID, int64_t pathID)
{
    if (pathID == 0 || fileID < 0 || size_t(fileID) > m_Externals.size())
        return 0;
    return Placeholder(fileID == 0 ? m_Current : m_Externals[size_t(fileID) - 1], pathID);
}

void DataStore::InstanceIDToFileAndPathID(int32_t instanceID, int32_t& fileID, int64_t& pathID)
{
    fileID = 0;
    pathID = 0;
    auto found = m_ByID.find(instanceID);
    if (found == m_ByID.end())
        return;
    const Location& location = found->second;
    if (location.file == m_Current)
    {
        pathID = location.pathID;
        return;
    }
    for (size_t i = 0; i < m_Externals.size(); ++i)
        if (m_Externals[i] == location.file)
        {
            fileID = int32_t(i + 1);
            pathID = location.pathID;
            return;
        }
}

Object* DataStore::FindOrProduceObjectThreaded(int32_t instanceID)
{
    return InstanceIDToObject(instanceID);
}

// --- the contents ---

DataFolderContents::~DataFolderContents()
{
    for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
        DestroyAndFreeObject(*it);
}

DataFile& DataFolderContents::AddFile(const std::string& name, const std::string& path)
{
    DataFile& file = m_Files.emplace_back();
    file.name = name;
    file.path = path;
    return file;
}

DataFile* DataFolderContents::FindFile(const std::string& name)
{
    for (DataFile& file : m_Files)
        if (file.name == name)
            return &file;
    return nullptr;
}

uint64_t DataFolderContents::AppendResource(const std::string& name, const std::vector<uint8_t>& bytes)
{
    auto found =
        std::find_if(m_Resources.begin(), m_Resources.end(),
                     [&](const std::pair<std::string, std::vector<uint8_t>>& file) { return file.first == name; });
    std::vector<uint8_t>& file =
        found != m_Resources.end() ? found->second : m_Resources.emplace_back(name, std::vector<uint8_t>()).second;
    file.resize((file.size() + 15) & ~size_t(15), 0);
    const uint64_t offset = file.size();
    file.insert(file.end(), bytes.begin(), bytes.end());
    return offset;
}

Object* DataFolderContents::Make(const char* className, DataFile& file, int64_t pathID, const char* what)
{
    const RuntimeTypeRecord* type = GetTypeRegistry().FindTypeByName(className);
    if (type == nullptr || type->isAbstract)
    {
        std::printf("data folder: %s \"%s\" is not registered in this build: not written\n", what, className);
        return nullptr;
    }
    Object* object = Object::Produce(type, 0, kMemBaseObject, kObjectCreateRegisterLocked);
    object->Reset();
    m_Made.push_back(object);
    file.objects.push_back({object, pathID, {}});
    m_Store.Bind(object->GetInstanceID(), file.name, pathID);
    return object;
}

void DataFolderContents::MakeBuiltinResources(ScriptMapper* mapper, GraphicsSettings* graphics)
{
    DataFile& extra = AddFile(kExtraResourcesFile, kBuiltinExtraResourceFilePath);
    DataFile& builtin = AddFile(kDefaultResourcesFile, kBuiltinResourceFilePath);
    extra.typeTrees = true;
    builtin.typeTrees = true;
    MakeExtraResources(extra, mapper, graphics);
    MakeDefaultResources(builtin);
}

// The built-in resource file beside the data ("Library/orvex default
// resources"): the error and clear shaders the player loads at graphics
// start-up and the fonts' shader, with the Direct3D 11, Direct3D 9 and (when the build compiled
// the GLSL sources of tools/sample/vulkan/) Vulkan program blocks, the
// built-in cube mesh scenes refer to, the GUI's default font and game skin,
// and the splash screen's engine logo.
void DataFolderContents::MakeDefaultResources(DataFile& builtin)
{
    const bool ownNames = !HasShaderPropertyNameMap();
    if (ownNames)
        FastPropertyName::StaticInitialize();
    Shader* fontShader = nullptr;
    for (const BakedShaderObject& baked : WriteBuiltinShaderObjects(kBuiltinPlatforms, BuiltinExternalPlatforms()))
        if (Object* shader = Make("Shader", builtin, baked.pathID, "asset class"))
        {
            builtin.objects.back().bytes = baked.bytes;
            if (baked.pathID == kFontShaderID)
                fontShader = static_cast<Shader*>(shader);
        }
    // The font's material names its atlas by property name.
    MakeDefaultFont(builtin, fontShader);
    if (ownNames)
        FastPropertyName::StaticDestroy();

    if (Mesh* cube = static_cast<Mesh*>(Make("Mesh", builtin, kBuiltinCubeMeshID, "asset class")))
    {
        cube->SetName(kBuiltinCubeMeshName);
        if (!FillBuiltinCubeMesh(*cube))
            std::fprintf(stderr, "data folder: the built-in cube mesh could not be filled\n");
    }
    // The volumes deferred point lights are drawn as, scaled by the range:
    // spheres whose facets stay outside the unit sphere.
    for (const auto& [pathID, name] : kLightVolumeSpheres)
        if (Mesh* sphere = static_cast<Mesh*>(Make("Mesh", builtin, pathID, "asset class")))
        {
            sphere->SetName(name);
            if (!FillSphereMesh(*sphere, kLightVolumeSphereRadius))
                std::fprintf(stderr, "data folder: the %s light volume could not be filled\n", name);
        }
    // A spot light's: the apex at the origin, the square base of half side 1
    // at z = 1 (the light's range and the cone's width scale it).
    if (Mesh* pyramid = static_cast<Mesh*>(Make("Mesh", builtin, kLightVolumePyramidID, "asset class")))
    {
        pyramid->SetName("pyramid.fbx");
        if (!FillPyramidMesh(*pyramid))
            std::fprintf(stderr, "data folder: the pyramid.fbx light volume could not be filled\n");
    }

    MakeBuiltinSkin(builtin);

    Texture2D* texture = static_cast<Texture2D*>(Make("Texture2D", builtin, kSplashLogoTextureID, "asset class"));
    if (texture == nullptr || !texture->InitTexture(kSplashLogoSide, kSplashLogoSide, kTexFormatRGBA32, 0))
        return;
    texture->SetName(kSplashLogoName);
    SharedTextureData* data = texture->GetTextureData();
    uint8_t* cursor = data->data.data();
    for (int32_t y = 0; y < kSplashLogoSide; ++y)
        for (int32_t x = 0; x < kSplashLogoSide; ++x, cursor += 4)
            SplashLogoPixel(cursor, x, y, kSplashLogoSide, kSplashLogoSide);
    Sprite* sprite = static_cast<Sprite*>(Make("Sprite", builtin, kSplashLogoSpriteID, "asset class"));
    if (sprite == nullptr)
        return;
    sprite->SetName(kSplashLogoName);
    const Rectf rect(0.0f, 0.0f, float(kSplashLogoSide), float(kSplashLogoSide));
    sprite->CreateFromTexture(texture, rect, Vector2f(0.5f, 0.5f), 100.0f, 0, 0, Vector4f(0.0f, 0.0f, 0.0f, 0.0f), 0.0f,
                              false, nullptr);
}

// The extra built-in resources: the shaders materials may name and the
// default material (white) on the first of them, then the hidden shaders,
// each listed under its name by the script mapper or named by its record of
// the graphics settings; all baked with the built-in shaders' platforms.
void DataFolderContents::MakeExtraResources(DataFile& extra, ScriptMapper* mapper, GraphicsSettings* graphics)
{
    Shader* defaultShader = nullptr;
    Shader* spriteShader = nullptr;
    for (const MaterialShader& entry : kMaterialShaders)
    {
        Shader* shader = static_cast<Shader*>(Make("Shader", extra, entry.pathID, "asset class"));
        if (shader == nullptr)
            continue;
        shader->SetName(entry.name);
        extra.objects.back().bytes =
            WriteBuiltinShaderObject(entry.make, kBuiltinPlatforms, BuiltinExternalPlatforms());
        // Scripts find them by name too (Shader.Find).
        if (mapper != nullptr)
            mapper->GetShaders().Add(PPtr<Shader>(shader), CoreString(entry.name));
        if (entry.pathID == kDefaultShaderID)
            defaultShader = shader;
        else if (entry.pathID == kSpriteShaderID)
            spriteShader = shader;
    }
    MakeWhiteMaterial(extra, kDefaultMaterialID, kDefaultMaterialName, defaultShader);
    if (Material* sprites = MakeWhiteMaterial(extra, kSpriteMaterialID, kSpriteMaterialName, spriteShader))
        if (graphics != nullptr)
            graphics->m_SpritesDefaultMaterial = sprites;
    for (const HiddenShader& hidden : kHiddenShaders)
    {
        Shader* shader = static_cast<Shader*>(Make("Shader", extra, hidden.pathID, "asset class"));
        if (shader == nullptr)
            continue;
        SerializedShader form;
        hidden.make(form);
        shader->SetName(form.m_Name.c_str());
        extra.objects.back().bytes =
            WriteBuiltinShaderObject(hidden.make, kBuiltinPlatforms, BuiltinExternalPlatforms());
        if (hidden.builtinRecord >= 0)
        {
            if (graphics != nullptr)
                graphics->GetBuiltinShaderSetting(hidden.builtinRecord).m_Shader = PPtr<Shader>(shader);
        }
        else if (mapper != nullptr)
            mapper->GetShaders().Add(PPtr<Shader>(shader), CoreString(form.m_Name.c_str()));
    }
}

// A material of `shader` with a white "_Color".
Material* DataFolderContents::MakeWhiteMaterial(DataFile& extra, int64_t pathID, const char* name, Shader* shader)
{
    Material* material = static_cast<Material*>(Make("Material", extra, pathID, "asset class"));
    if (material == nullptr)
        return nullptr;
    material->SetName(name);
    material->SetShader(shader);
    material->GetSavedProperties().m_Colors[GetPropertyNameId("_Color")] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    return material;
}

SerializedFileWriter LayOutDataFile(DataStore& store, const DataFile& file, bool typeTrees)
{
    store.SetCurrentFile(file.name, file.externals);
    SerializedFileWriter writer;
    writer.typeTrees = typeTrees || file.typeTrees;
    std::vector<PlacedObject> ordered = file.objects;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const PlacedObject& a, const PlacedObject& b) { return a.pathID < b.pathID; });
    for (const PlacedObject& placed : ordered)
    {
        writer.AddObject(*placed.object, placed.pathID);
        if (!placed.bytes.empty())
            writer.objects.back().bytes = placed.bytes;
        // A script's records name the script asset among the file's script
        // types.
        MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(placed.object);
        if (behaviour == nullptr || behaviour->GetScript() == nullptr)
            continue;
        ScriptTypeReference script;
        store.InstanceIDToFileAndPathID(behaviour->GetScript()->GetInstanceID(), script.localFileIndex, script.pathID);
        int16_t index = -1;
        for (size_t i = 0; i < writer.scriptTypes.size(); ++i)
            if (writer.scriptTypes[i].localFileIndex == script.localFileIndex &&
                writer.scriptTypes[i].pathID == script.pathID)
                index = int16_t(i);
        if (index < 0)
        {
            writer.scriptTypes.push_back(script);
            index = int16_t(writer.scriptTypes.size() - 1);
        }
        writer.types[size_t(writer.objects.back().type)].scriptTypeIndex = index;
    }
    const uint32_t noGUID[4] = {0, 0, 0, 0};
    for (const std::string& external : file.externals)
        writer.AddExternal(external.c_str(), noGUID);
    return writer;
}

bool DataFolderContents::Write(const std::string& dataFolder, bool typeTrees)
{
    for (const DataFile& file : m_Files)
    {
        const std::string path = dataFolder + "/" + file.path;
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos && slash > dataFolder.size())
            mkdir(path.substr(0, slash).c_str(), 0755);
        // A fresh file: an old entry (a link among them) is replaced, not
        // written through.
        unlink(path.c_str());
        if (!LayOutDataFile(m_Store, file, typeTrees).WriteToFile(path.c_str()))
        {
            std::fprintf(stderr, "data folder: cannot write %s\n", path.c_str());
            return false;
        }
    }
    for (const auto& [name, bytes] : m_Resources)
    {
        const std::string path = dataFolder + "/" + name;
        unlink(path.c_str());
        FILE* out = std::fopen(path.c_str(), "wb");
        const bool written = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        if (out == nullptr || std::fclose(out) != 0 || !written)
        {
            std::fprintf(stderr, "data folder: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return !s_VulkanProgramsFailed;
}

// --- the scripting runtime ---

bool IsScriptingRunning()
{
    return s_Scripting;
}

bool HasManagedAssemblies(const std::string& dataFolder)
{
    struct stat info;
    const std::string engine = dataFolder + "/Managed/" + kEngineAssembly;
    return stat(engine.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string AbsoluteFolder(const std::string& folder)
{
    char absolute[PATH_MAX];
    return realpath(folder.c_str(), absolute) != nullptr ? std::string(absolute) : std::string();
}

bool StartScripting(const std::string& dataFolder, const char* tool)
{
    if (s_Scripting)
    {
        SetFileSystemCurrentDirectory(dataFolder.c_str());
        return true;
    }
    dynamic_array<CoreString> folders;
    folders.push_back(CoreString(kSystemMonoAssemblyFolder));
    if (!LoadMono(folders, CoreString(kSystemMonoConfigFolder), CoreString(kSystemMonoLibraryName)))
    {
        std::fprintf(stderr, "%s: the scripting runtime did not start\n", tool);
        return false;
    }
    SetFileSystemCurrentDirectory(dataFolder.c_str());
    s_Scripting = true;
    return true;
}
