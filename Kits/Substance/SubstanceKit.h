#pragma once

// The procedural texture engine and its linker: the calling surface the
// procedural materials use. Every operation answers 0 on success and one of
// the SubstanceKitResult codes otherwise.
//
// Engine: one context per process (main thread), handles on the worker. A
// handle is made from a linked package (the format below); values and outputs
// are queued on it and substanceHandleRun renders the queued outputs
// synchronously on the calling thread, calling back on that same thread:
// pixel memory through callback 5 (one block per output, every level), 2 for
// each finished output, 9 with an image request for each image input a
// generator reads, 3 while the run's memory need exceeds a non-zero budget.
//
// Linked package: a 16-byte header (magic "OSLP", format version 1, total
// length including the header, 0) followed by a JSON document:
//   {"graphs": [{"inputs": [{"uid", "identifier", "internalType", "default"}],
//                "outputs": [{"uid", "format", "mipmaps", "generator"}]}]}
// Special inputs: "$outputsize" (two log2 sides, internal type 8),
// "$randomseed" (internal type 4), "$time" (internal type 0); an output is
// 2^a x 2^b for its graph's "$outputsize" (a, b), 256 x 256 without one.
// Generators are objects with a "kind", drawn at texel (x, y) of a w x h
// level 0, row 0 first, each channel value v written as the byte
// floor(clamp(v, 0, 1) x 255 + 0.5):
//   "solid" {"input": uid of a numeric input}: its value as the colour (one
//     component as grey);
//   "checker" {"cells", "colors": two RGBA} or, read at render, "cellsInput"
//     (uid of an integer input, clamped to 1..4096) and "colorInputs" (two
//     uids of four-component inputs): cell (x x cells / w, y x cells / h),
//     integer division, takes the first colour when its coordinates' sum is
//     even, else the second;
//   "gradient" {"from", "to": RGBA}: from + (to - from) x x / (w - 1);
//   "noise" {"scale"} (seeded by "$randomseed", moved by "$time");
//   "copy" {"input": uid of an image input}.
// Lower levels are 2 x 2 box averages (rounded) of the level above; DXT
// outputs compress each level's 4 x 4 blocks. Output
// formats: 0 RGBA8, 1 DXT1, 17 DXT5; mipmaps 0 asks for the full chain.
// A linked graph may also hold "fixed": inputs whose values the linker baked
// in (same shape, "default" the fixed value; not queried nor queued), and
// shuffled outputs, which have no "generator" but "channels": four objects
// {"generator", "channel": 0..3 read from it, "min", "max"} for red, green,
// blue and alpha, and "levels": 1 to remap each channel's [0, 1] to
// [min, max] (byte = round(clamp(min + (max - min) x source / 255) x 255)),
// 0 to copy the source byte. Each graph has its own special inputs.
// Because the length is in the header, a handle can be made from stored
// bytes with size 0. Inputs and outputs share one UID space. Every count,
// name length and side is bounded when read, and documents nesting deeper
// than 16 are refused.
//
// Package (what the linker is pushed): a 16-byte header (magic "OSPK",
// format version 1, total length, 0) followed by a JSON document of graphs
// by prototype name, each with the inputs and outputs of the linked format:
//   {"graphs": {"<prototype>": {"inputs": [...], "outputs": [...]}, ...}}
// A push adds every graph of the package to the link. A UID (input or output)
// that is already in the link is renumbered: inputs first, then outputs, in
// document order, each takes the next UID above every UID of the link and the
// package, and callback 4 reports (kind, old UID, new UID), kind 1 for an
// input and 0 for an output, after the push succeeded. A shuffled output
// (substanceLinkerHandleAddShuffledOutput, mode 2, kit format 0, 1 or 17)
// reads its four channels from outputs of the link and takes the next UID
// above every UID in the link; its graph is its red source's. Fixing an
// input bakes its value in. Linking writes the linked format with the
// selected outputs only, graphs in push order; the bytes stay valid until the
// next link or the handle's destruction.

#include <cstddef>
#include <cstdint>

enum SubstanceKitResult : unsigned int
{
    kSubstanceOk = 0,
    kSubstanceErrorInvalidArgument = 1,
    kSubstanceErrorBadPackage = 2,
    kSubstanceErrorIndexOutOfRange = 3,
    kSubstanceErrorOutOfMemory = 4,
    kSubstanceErrorBadVersion = 5,
    kSubstanceErrorNotFound = 6,
    kSubstanceErrorNoLinker = 7,
    kSubstanceErrorTypeMismatch = 8,
};

enum
{
    kSubstanceEngineVersion = 0x10004,
    kSubstanceLinkerVersion = 0x10001,
    kSubstanceLinkedPackageMagic = 0x504C534F, // "OSLP"
    kSubstanceLinkedPackageVersion = 1,
    kSubstanceLinkedHeaderSize = 16,
    kSubstancePackageMagic = 0x4B50534F, // "OSPK"
    kSubstancePackageVersion = 1,
    kSubstanceLinkerEngineKind = 19,
};

// Callback indices of substanceContextBindCallback.
enum SubstanceCallbackIndex
{
    kSubstanceCallbackOutputCompleted = 2,
    kSubstanceCallbackMemoryBudget = 3,
    kSubstanceCallbackMalloc = 5,
    kSubstanceCallbackFree = 6,
    kSubstanceCallbackInputImage = 9,
    kSubstanceCallbackNoOp = 10,
};

// Flags of the queue operations.
enum
{
    kSubstanceQueueByUID = 0x2,
    kSubstanceQueueHint = 0x800,
};

// substanceHandleTakeOutputs' selection mode.
enum
{
    kSubstanceTakeByUID = 2,
};

// Kit pixel formats.
enum
{
    kSubstancePixelRGBA8 = 0,
    kSubstancePixelDXT1 = 1,
    kSubstancePixelDXT5 = 17,
};

// Internal (value) types of inputs.
enum
{
    kSubstanceInputFloat = 0,
    kSubstanceInputFloat2 = 1,
    kSubstanceInputFloat3 = 2,
    kSubstanceInputFloat4 = 3,
    kSubstanceInputInteger = 4,
    kSubstanceInputImage = 5,
    kSubstanceInputInteger2 = 8,
    kSubstanceInputInteger3 = 9,
    kSubstanceInputInteger4 = 10,
};

struct SubstanceContext;
struct SubstanceHandle;
struct SubstanceLinkerContext;
struct SubstanceLinkerHandle;

struct SubstanceInputDesc
{
    uint32_t inputId;     // the input's UID
    uint32_t inputType;   // its internal type
    float defaultValue[4]; // integers are stored as floats; none for images
};

struct SubstanceOutputDesc
{
    uint32_t outputId;
    uint32_t level0Width;
    uint32_t level0Height;
    uint32_t format;
    uint32_t mipmapCount; // as stored: 0 = the full chain
    uint32_t state;       // 0 nothing held, 1 queued, 2 a rendered image waits to be taken
};

// An image handed over by substanceHandleTakeOutputs. The pixel block comes
// from callback 5 and belongs to the taker, who frees it. The same 16-byte
// record is the value of an image input: the host keeps it and, when the
// kit's request arrives, points it at pixels in the requested format.
struct SubstanceOutputImage
{
    void* buffer;
    uint16_t level0Width;
    uint16_t level0Height;
    uint8_t pixelFormat;
    uint8_t channelsOrder;
    uint8_t mipmapCount; // levels in the block
    uint8_t reserved;
};
static_assert(sizeof(SubstanceOutputImage) == 16, "output image record");

// An image input's request (24 bytes): the kit fills width, height, format and
// mipmap count from what the generator needs; the host answers through the
// input's image record (or fills buffer with width x height RGBA8 pixels),
// valid until the run ends.
struct SubstanceTextureInputRequest
{
    void* buffer;        // 0
    uint32_t reserved;   // 8
    uint32_t width;      // 12
    uint32_t height;     // 16
    uint8_t pixelFormat; // 20
    uint8_t mipmapCount; // 21
    uint8_t padding[2];
};
static_assert(sizeof(SubstanceTextureInputRequest) == 24, "image request record");
static_assert(offsetof(SubstanceTextureInputRequest, width) == 12, "image request width");
static_assert(offsetof(SubstanceTextureInputRequest, mipmapCount) == 21, "image request mipmaps");

// The resource budget (88 bytes): bytes 4..35 one per core (9 used, 1 not),
// bytes 68..71 the memory budget in bytes (0 no limit).
struct SubstanceHardResources
{
    uint8_t reserved0[4];
    uint8_t cpusUse[32];
    uint8_t reserved1[32];
    uint32_t systemMemoryBudget;
    uint8_t reserved2[16];
};
static_assert(sizeof(SubstanceHardResources) == 88, "resource record");
static_assert(offsetof(SubstanceHardResources, systemMemoryBudget) == 68, "budget word");

// Callback signatures, by index.
typedef void (*SubstanceOutputCompletedFunction)(SubstanceHandle* handle, unsigned int outputIndex, size_t jobUserData);
typedef void (*SubstanceMemoryBudgetFunction)(SubstanceHandle* handle, size_t budget, size_t need);
typedef void* (*SubstanceMallocFunction)(size_t bytesCount, size_t alignment);
typedef void (*SubstanceFreeFunction)(void* pointer);
typedef void (*SubstanceInputImageFunction)(SubstanceHandle* handle, unsigned int inputIndex,
                                            SubstanceTextureInputRequest* image);
typedef void (*SubstanceNoOpFunction)();

// Engine.
unsigned int substanceContextCreate(SubstanceContext** context, void* userData, unsigned int version, void* reserved);
unsigned int substanceContextBindCallback(SubstanceContext* context, unsigned int index, void* function);
unsigned int substanceContextDestroy(SubstanceContext* context);
void* substanceContextGetUserData(const SubstanceContext* context);
unsigned int substanceHandleInit(SubstanceHandle** handle, SubstanceContext* context, const void* bytes, size_t size,
                                 void* reserved);
unsigned int substanceHandleQueryInput(const SubstanceHandle* handle, unsigned int index, SubstanceInputDesc* out);
unsigned int substanceHandleQueryOutput(const SubstanceHandle* handle, unsigned int index, SubstanceOutputDesc* out);
unsigned int substanceHandleQueueInputValue(SubstanceHandle* handle, unsigned int flags, unsigned int inputIndex,
                                            unsigned int type, const void* value, size_t userData);
unsigned int substanceHandleQueueOutputs(SubstanceHandle* handle, unsigned int flags, const unsigned int* outputs,
                                         unsigned int count, size_t userData);
unsigned int substanceHandleRun(SubstanceHandle* handle, size_t userData);
unsigned int substanceHandleDropPendingJobs(SubstanceHandle* handle);
unsigned int substanceHandleSetResourceBudget(SubstanceHandle* handle, void* reserved0,
                                              const SubstanceHardResources* resources, void* reserved1,
                                              void* reserved2);
unsigned int substanceHandleTakeOutputs(SubstanceHandle* handle, unsigned int mode, unsigned int outputId,
                                        unsigned int count, SubstanceOutputImage* out);
unsigned int substanceHandleDestroy(SubstanceHandle* handle);

// Linker.
// kind 0 an output, 1 an input.
typedef void (*SubstanceLinkerUIDChangedFunction)(unsigned int kind, unsigned int oldUID, unsigned int newUID);

// One channel of a shuffled output; the record handed to
// substanceLinkerHandleAddShuffledOutput is four of them (red, green, blue,
// alpha) followed by the levels flag (int32, 1 on).
struct SubstanceChannelDesc
{
    uint32_t sourceUID;
    uint32_t channel; // 0 red, 1 green, 2 blue, 3 alpha
    float levelMinimum;
    float levelMaximum;
};
struct SubstanceShuffleDesc
{
    SubstanceChannelDesc channels[4];
    int32_t levels;
};
static_assert(sizeof(SubstanceShuffleDesc) == 68, "shuffle record");
enum
{
    kSubstanceLinkerCallbackUIDChanged = 4,
    Substance_Linker_Select_Select = 1,
    Substance_Linker_Select_Clear = 2,
};
unsigned int substanceLinkerContextCreate(SubstanceLinkerContext** context, unsigned int version,
                                          unsigned int engineKind);
unsigned int substanceLinkerContextBindCallback(SubstanceLinkerContext* context, unsigned int index, void* function);
unsigned int substanceLinkerContextDestroy(SubstanceLinkerContext* context);
unsigned int substanceLinkerHandleCreate(SubstanceLinkerHandle** handle, SubstanceLinkerContext* context);
unsigned int substanceLinkerHandleDestroy(SubstanceLinkerHandle* handle);
unsigned int substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const void* bytes, size_t size);
unsigned int substanceLinkerHandleAddShuffledOutput(SubstanceLinkerHandle* handle, unsigned int* newUID,
                                                    unsigned int format, unsigned int mipmaps, unsigned int mode,
                                                    const void* channels);
unsigned int substanceLinkerHandleFixInputValue(SubstanceLinkerHandle* handle, unsigned int inputUID,
                                                const float* values);
unsigned int substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, unsigned int mode,
                                                unsigned int uid);
unsigned int substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const void** bytes, size_t* size);
