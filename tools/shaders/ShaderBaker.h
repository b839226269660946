#pragma once

// Makes shader assets for tests, fuzz seeds and the shader tools: a sample
// parsed form, binary sub-program entries whose code bytes are readable
// markers ("vs:FOG_EXP": the stage, then the keywords), one program blob per
// compiler platform (entry count, offset and size of each entry, the
// entries), LZ4-compressed into the asset's block tables, and the object's
// bytes as the player reads them, alone or inside a serialized file.
//
// The player never writes compiled programs (its write leaves the tables
// empty), so the bytes are laid out here through the same stream writer, field
// by field in the asset's order.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Shaders/SerializedShader.h"

struct BakedEntryParameter
{
    std::string name;
    int32_t type = 0;
    int32_t rows = 1;
    int32_t columns = 4;
    // Non-zero: a matrix.
    int32_t isMatrix = 0;
    int32_t arraySize = 0;
    int32_t index = 0;
};

struct BakedEntryGroup
{
    std::string name;
    int32_t size = 0;
    std::vector<BakedEntryParameter> parameters;
};

struct BakedEntryBinding
{
    std::string name;
    int32_t kind = 0;
    int32_t index = 0;
    uint32_t extra = 0;
};

// One binary sub-program entry.
struct BakedEntry
{
    int32_t programType = 0;
    std::vector<std::string> keywords;
    std::string code;
    int32_t sourceMap = 0;
    std::vector<std::pair<int32_t, int32_t>> channels;
    // Group 0 holds the top-level parameters.
    std::vector<BakedEntryGroup> groups;
    std::vector<BakedEntryBinding> bindings;
};

std::vector<uint8_t> WriteBinaryEntry(const BakedEntry& entry);
// Word 0 the count, then offset and size per entry, then the entries.
std::vector<uint8_t> WriteProgramBlob(const std::vector<std::vector<uint8_t>>& entries);

// One stored block: a platform and its program blob (compressed on writing).
struct BakedPlatform
{
    uint32_t platform = 0;
    std::vector<uint8_t> programBlob;
};

// The sample shader's parsed form: three properties, one sub-shader with a
// normal pass (vertex and fragment programs, two keyword variants each, blob
// indices 0..3) and a grab pass, tags, a fallback and a dependency.
void MakeSampleParsedForm(SerializedShader& form);
// The four entries the sample's sub-programs name, for one platform: program
// types of that platform, markers "vs", "vs:FOG_EXP", "ps", "ps:FOG_EXP".
std::vector<std::vector<uint8_t>> MakeSampleEntries(uint32_t platform);

// The four block tables and the compressed bytes as stored.
struct BakedBlockTables
{
    std::vector<uint32_t> platforms;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> compressedLengths;
    std::vector<uint32_t> decompressedLengths;
    std::vector<uint8_t> compressedBlob;
};
// Each platform's program blob compressed, the blocks one after another.
BakedBlockTables CompressPlatforms(const std::vector<BakedPlatform>& platforms);

// The bytes of a Shader object (little-endian) with the tables as given, or
// with every platform's block compressed. `localDependencies` are the path
// ids of the shaders its dependency list names, in the object's own file.
std::vector<uint8_t> WriteShaderObject(const char* name, SerializedShader& form, const BakedBlockTables& tables,
                                       bool baked, const std::vector<int64_t>& localDependencies = {});
std::vector<uint8_t> WriteShaderObject(const char* name, SerializedShader& form,
                                       const std::vector<BakedPlatform>& platforms, bool baked,
                                       const std::vector<int64_t>& localDependencies = {});
// A serialized file holding Shader objects under the path ids given, with
// the class's type tree; the one-object form puts it at path id 1.
struct BakedShaderObject
{
    int64_t pathID = 0;
    std::vector<uint8_t> bytes;
};
std::vector<uint8_t> WriteShaderFile(const std::vector<BakedShaderObject>& objects);
std::vector<uint8_t> WriteShaderFile(const std::vector<uint8_t>& objectBytes);

// The engine's three built-in shaders, each with one sub-shader whose passes
// carry a vertex and a fragment program per platform (markers "vs:<tag>"
// and "ps:<tag>", the tag naming the shader and the pass):
// "Internal-ErrorShader.shader" ("Hidden/InternalErrorShader", one pass,
// tag "error") and "Internal-Clear.shader" ("Hidden/Internal-Clear", eight
// passes, tags "clear0".."clear7": pass i writes colour when bit 0 is set,
// depth when bit 1 is, and stencil when bit 2 is) and "Font.shader"
// ("Orvex/Font", tag "font": the fonts' materials, and through them text
// meshes and screen texts: the vertex colour covered by the alpha of the
// glyph atlas "_MainTex", an alpha-only texture; position, colour and the
// first texture coordinate, alpha blended over the target, not culled, depth
// always passing and not written, in the transparent queue).
void MakeErrorShaderParsedForm(SerializedShader& form);
void MakeClearShaderParsedForm(SerializedShader& form);
inline constexpr char kFontShaderName[] = "Orvex/Font";
void MakeFontShaderParsedForm(SerializedShader& form);
// The default material's shader of the extra built-in resources: one pass
// (tag "default") drawing the colour property "_Color" (white by default),
// unlit, depth tested and written, back faces culled.
inline constexpr char kDefaultShaderName[] = "Orvex/Default Unlit";
void MakeDefaultShaderParsedForm(SerializedShader& form);
// The unlit shader that realtime GI sees: the default shader's pass (tag
// "unlitgi") and a META pass (tag "meta", position and the second texture
// coordinate, drawn over the target) writing "_Color" as albedo or
// "_EmissionColor" (black by default) as emission.
inline constexpr char kUnlitGIShaderName[] = "Orvex/Unlit GI";
void MakeUnlitGIShaderParsedForm(SerializedShader& form);
// The hidden shaders the engine looks up by name, each one pass drawn over
// the target (no culling, depth always passing and not written) sampling the
// texture property "_MainTex": the GUI texture shader (tag "guitexture",
// position, colour and first texture coordinate, source alpha blended; the
// splash screen's and the GUI layer's quads) and the blit's copy (tag
// "blitcopy", position and first texture coordinate).
inline constexpr char kGUITextureShaderName[] = "Hidden/Internal-GUITexture";
inline constexpr char kBlitCopyShaderName[] = "Hidden/BlitCopy";
void MakeGUITextureShaderParsedForm(SerializedShader& form);
void MakeBlitCopyShaderParsedForm(SerializedShader& form);
// The realtime GI debug view's three shaders, one pass each drawn over the
// target (no culling, depth always passing and not written): the texture
// (tag "gidebugtextureuv", position and first texture coordinate, "_MainTex"
// decoded by "_Decode_HDR" and "_ConvertToLinearSpace"), the plain colour
// (tag "unlitcolor", "_Color") and the UV layout (tag "gidebuguv1", the mesh
// placed by its second texture coordinate under "orvex_LightmapST" or, unless
// "_StaticUV1", "orvex_DynamicLightmapST", in "_Color").
inline constexpr char kGIDebugTextureUVShaderName[] = "Hidden/GIDebug/TextureUV";
inline constexpr char kUnlitColorShaderName[] = "Unlit/Color";
inline constexpr char kGIDebugUV1sAsPositionsShaderName[] = "Hidden/GIDebug/UV1sAsPositions";
void MakeGIDebugTextureUVShaderParsedForm(SerializedShader& form);
void MakeUnlitColorShaderParsedForm(SerializedShader& form);
void MakeGIDebugUV1sAsPositionsShaderParsedForm(SerializedShader& form);
// The immediate-mode GUI's three shaders, one pass each drawn over the
// target (no culling, depth always passing and not written) of position,
// colour and the first texture coordinate, each clipped by the global clip
// texture "_GUIClipTexture" under the clip stack's matrix: the blit (tag
// "guitextureblit", "_MainTex" times twice the vertex colour, written as it
// is), the clip (tag "guitextureclip", "_MainTex" times the vertex colour,
// alpha blended; style backgrounds and images)
// and the text clip (tag "guitextureclipText", the font texture "_MainTex"'s
// alpha over "_Color", alpha blended).
inline constexpr char kGUITextureBlitShaderName[] = "Hidden/Internal-GUITextureBlit";
inline constexpr char kGUITextureClipShaderName[] = "Hidden/Internal-GUITextureClip";
inline constexpr char kGUITextureClipTextShaderName[] = "Hidden/Internal-GUITextureClipText";
void MakeGUITextureBlitShaderParsedForm(SerializedShader& form);
void MakeGUITextureClipShaderParsedForm(SerializedShader& form);
void MakeGUITextureClipTextShaderParsedForm(SerializedShader& form);
// The cube face passes' shaders, drawn the same way over each face of a cube
// render texture (position, and the corner's direction as a three-component
// first texture coordinate): the copy (tag "cubecopy", cube "_MainTex" at
// level "_Level"), the blur (tag "cubeblur", the same with "_Texel",
// "_Scale" and "_Radius") and the blend (tag "cubeblend", cubes "_TexA" and
// "_TexB" mixed by "_value").
inline constexpr char kCubeCopyShaderName[] = "Hidden/CubeCopy";
inline constexpr char kCubeBlurShaderName[] = "Hidden/CubeBlur";
inline constexpr char kCubeBlendShaderName[] = "Hidden/CubeBlend";
void MakeCubeCopyShaderParsedForm(SerializedShader& form);
void MakeCubeBlurShaderParsedForm(SerializedShader& form);
void MakeCubeBlendShaderParsedForm(SerializedShader& form);
// The graphics settings' light halo and lens flare shaders, each one
// additive pass (One One) drawn over the target of position, colour and the
// first texture coordinate: the halo (tag "halo", the colour falling off
// from the quad's centre) and the flare (tag "flare", the global texture
// "_FlareTexture" tinted by the colour).
inline constexpr char kHaloShaderName[] = "Hidden/Internal-Halo";
inline constexpr char kFlareShaderName[] = "Hidden/Internal-Flare";
void MakeHaloShaderParsedForm(SerializedShader& form);
void MakeFlareShaderParsedForm(SerializedShader& form);
// The video playback's decode shader: seven conversion passes of the video
// planes (or an RGBA texture) into the target, drawn over it without
// blending, named as the playback looks them up ("YCbCr_TO_RGB1",
// "YCbCrA_TO_RGBAFull", "YCbCrA_TO_RGBA", "Flip_RGBA_To_RGBA",
// "Flip_RGBASplit_To_RGBA", "Flip_SemiPlanarYCbCr_To_RGB1",
// "Flip_SemiPlanarYCbCrA_To_RGBA"), and "Composite_RGBA_TO_RGBA", the RGBA
// texture alpha blended over the target at the opacity "_AlphaParam";
// position and the first texture coordinate; textures "_MainTex",
// "_SecondTex", "_ThirdTex".
inline constexpr char kVideoDecodeBuiltinShaderName[] = "Hidden/VideoDecode";
void MakeVideoDecodeShaderParsedForm(SerializedShader& form);
// The graphics settings' deferred shading shader: pass 0 ("deferredlight")
// draws one light over the G-buffer's pixels (blend factors from the
// material's "_SrcBlend" and "_DstBlend", depth not written; variants of the
// light types "DIRECTIONAL", "POINT" and "SPOT", each also with
// "ORVEX_HDR_ON"), pass 1 ("deferredfinal") turns the low dynamic range
// light buffer "_LightBuffer" into colours where the stencil holds
// "_StencilNonBackground".
inline constexpr char kDeferredShadingShaderName[] = "Hidden/Internal-DeferredShading";
void MakeDeferredShadingShaderParsedForm(SerializedShader& form);
// The graphics settings' legacy deferred lighting shader: one light over the
// normals prepass's pixels into the light buffer, pass 0 ("prepasslight",
// low dynamic range, the buffer multiplied by 2^-light) and pass 1
// ("prepasslighthdr", added), each for "DIRECTIONAL", "POINT" and "SPOT".
inline constexpr char kPrePassLightingShaderName[] = "Hidden/Internal-PrePassLighting";
void MakePrePassLightingShaderParsedForm(SerializedShader& form);
// The data's lit default shader ("Default-Material" draws with it), drawn
// by the forward render loop: "_Color" (white) times "_MainTex" (white), lit
// from the position, normal and first texture coordinate. Passes: the
// forward base pass (LightMode ForwardBase, tag "FORWARD"; variants without
// keywords and "SHADOWS_DEPTH"), the additive pass of each further light
// (ForwardAdd, "FORWARD_DELTA", One One, depth not written; variants
// "DIRECTIONAL", "DIRECTIONAL SHADOWS_DEPTH", "POINT", "SPOT", "SPOT
// SHADOWS_DEPTH"), the shadow caster (ShadowCaster, "SHADOWCASTER",
// depth only), the G-buffer pass of deferred shading (Deferred,
// "DEFERRED"; variants without keywords and "ORVEX_HDR_ON") and the legacy
// deferred base and final passes (PrePassBase, "PREPASSBASE"; PrePassFinal,
// "PREPASSFINAL" without keywords and with "ORVEX_HDR_ON"). Sub-program j of the sub-shader (counted over its passes'
// variants) has the blob entries 2j (vertex) and 2j + 1 (fragment).
inline constexpr char kLitShaderName[] = "Orvex/Default Lit";
void MakeLitShaderParsedForm(SerializedShader& form);
// The transparent "_MainTex" x vertex colour x "_Color" (tag "sprite" and
// "unlittransparent"): position, colour and the first texture coordinate,
// alpha blended, not culled, depth tested and not written, in the
// transparent queue. The sprite shader's material is the graphics
// settings' default sprite material; the unlit transparent one suits
// particles, lines and trails.
inline constexpr char kSpriteShaderName[] = "Sprites/Default";
inline constexpr char kUnlitTransparentShaderName[] = "Orvex/Unlit Transparent";
void MakeSpriteShaderParsedForm(SerializedShader& form);
void MakeUnlitTransparentShaderParsedForm(SerializedShader& form);
// The canvases' default shader (tag "uidefault"): the sprite shader's
// texture x vertex colour x "_Color", alpha blended and not culled, its
// depth test the global "orvex_GUIZTestMode" (4 through cameras, 8 for
// the overlay pass). Canvas::GetDefaultCanvasMaterial finds it by name.
inline constexpr char kUIDefaultShaderName[] = "UI/Default";
void MakeUIDefaultShaderParsedForm(SerializedShader& form);
// The gradient skybox (tag "skybox", position and the sky mesh's 3D first
// texture coordinate): "_GroundColor" below to "_SkyColor" above by the
// view direction's height.
inline constexpr char kSkyboxShaderName[] = "Skybox/Gradient";
void MakeSkyboxShaderParsedForm(SerializedShader& form);
// The names of the keywords set in `keywords`, sorted byte-wise.
std::vector<std::string> KeywordNames(const ShaderKeywordBits& keywords);
// The channels the vertex program of a built-in form's pass is fed (those
// of its first vertex record; none without one).
const ParserBindChannels& BuiltinVertexChannels(const SerializedPass& pass);
// The program blob of a built-in form for one platform: entry 2j the vertex
// and 2j + 1 the fragment program of the form's sub-program j (one per pass
// without variants).
std::vector<uint8_t> MakeBuiltinProgramBlob(const SerializedShader& form, uint32_t platform);
// The built-in resource file ("Library/orvex default resources" of a data
// folder): the three shaders at their table ids (17, 68 and 10101), each with a block
// per platform given.
std::vector<uint8_t> WriteBuiltinResourcesFile(const std::vector<uint32_t>& platforms);
// A platform whose programs are compiled elsewhere: every pass of the two
// forms also gets, after the baker's own records, one record per stage of
// `programType` with the same blob indices (2i vertex, 2i + 1 fragment),
// and the platform's block is what `makeBlob` answers for the form. With
// `kBuiltinOwnRecords` as the type no record is added: the block answers the
// baker's own Direct3D 11 records.
inline constexpr int32_t kBuiltinOwnRecords = 0;
struct BuiltinExternalPlatform
{
    uint32_t platform = 0;
    int32_t programType = 0;
    std::vector<uint8_t> (*makeBlob)(const SerializedShader& form) = nullptr;
};
std::vector<uint8_t> WriteBuiltinResourcesFile(const std::vector<uint32_t>& platforms,
                                               const std::vector<BuiltinExternalPlatform>& external);
// The three shaders of that file, each under its table id, as the file stores
// them (for a writer that adds other objects beside them).
std::vector<BakedShaderObject> WriteBuiltinShaderObjects(const std::vector<uint32_t>& platforms,
                                                         const std::vector<BuiltinExternalPlatform>& external);
// One built-in form's Shader object as the built-in files store it: a block
// per platform given, then the external ones.
std::vector<uint8_t> WriteBuiltinShaderObject(void (*make)(SerializedShader&), const std::vector<uint32_t>& platforms,
                                              const std::vector<BuiltinExternalPlatform>& external,
                                              const std::vector<int64_t>& localDependencies = {});
// The five block tables of a stored Shader object (little-endian), read
// through the engine's stream reader in the object's field order; false when
// the bytes end early.
bool ReadShaderObjectTables(const std::vector<uint8_t>& objectBytes, BakedBlockTables& tables);
