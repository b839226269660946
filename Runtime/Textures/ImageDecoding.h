#pragma once

// PNG (libpng) and JPEG (libjpeg-turbo) decoding from a caller's byte source,
// and the loading of image bytes into a Texture2D.
//
// A decoder is opened on a source (a user pointer and a read function), reads
// the header at once and then, on request, the pixels into rows of a given
// byte length in one of the byte formats it supports; any failure sets its
// error flag, zeroes width and height and makes later reads do nothing. Both
// libraries report errors by longjmp: the frames between each setjmp and the
// library calls hold no objects with destructors, and every row count and row
// length the library asks for is checked against the destination first.
// Library messages go to the engine log.
//
// Loading (LoadImageData): the first byte picks the codec (0xFF JPEG into
// RGB24, 0x89 PNG into ARGB32); the texture is re-initialised for the decoded
// size unless it already holds pixels of that size and format, or, with a
// compression mode on a device that samples DXT5, decoded to RGBA32 and
// compressed into DXT5 with its mips. Bytes that do not decode leave the
// 8 x 8 fallback picture (a red question mark on white, bottom row first)
// in the texture, log an error and return false.
//
// Threading: main thread (the texture is changed); the decoders on any thread.
//
// Where the pieces live (image files): PNG and JPEG decoding into textures
// (the decoders over a byte source, the 8 x 8 fallback picture, DXT5
// compression on load): Runtime/Textures/ImageDecoding.h; the PNG, JPEG and
// EXR encoders (libpng, libjpeg-turbo, tinyexr): declared in Image.h, in
// ImageEncoding.cpp; the Texture2D operations behind the script calls
// (readback, EncodeTo, Compress, 32-bit writes):
// Texture2DScriptOperations.cpp; the rectangle packer, GenerateAtlas and
// PackTextures: TextureAtlas.h (in orvex_textures, below the sprite code that
// packs atlases too). Their script calls: Bindings/Texture2DBindings.cpp,
// Managed/Texture2D.cs; the texture base class's calls, the readable check
// every texture class's pixel calls make and the bodies several classes
// register under their own names: Bindings/TextureBindings.h,
// Managed/Texture.cs. Hostile script arguments of the texture and mesh groups:
// tests/Bindings/ResourceBindingsTests.cpp.

#include <cstddef>
#include <vector>
#include <cstdint>

#include "Runtime/Textures/TextureFormat.h"

class Texture2D;

// Delivers up to `count` bytes into `destination`; returns how many.
typedef size_t (*ImageReadFunction)(void* user, void* destination, size_t count);

// A byte source over memory: each read takes what is left, at most the count.
struct MemoryImageSource
{
    const uint8_t* data = nullptr;
    size_t remaining = 0;

    static size_t Read(void* user, void* destination, size_t count);
};

class ImageDecoder
{
public:
    virtual ~ImageDecoder() = default;
    // Stores the source and reads the header; a null user sets the error
    // flag without reading.
    void Open(void* user, ImageReadFunction read);
    // `pixels`: height rows of `rowBytes` bytes (the last row first when
    // `flipRows`). Formats the decoder does not write set the error flag.
    virtual void ReadPixels(uint8_t* pixels, int32_t rowBytes, bool flipRows, TextureFormat format) = 0;

    bool HasError() const { return m_Error; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    // The bytes the source delivers (the libraries' read callbacks).
    size_t ReadSource(void* destination, size_t count) const;

protected:
    virtual void ReadHeader() = 0;
    // Called by failures: the flag, and no size.
    void Fail();

    bool m_Error = false;
    int32_t m_Width = 0;
    int32_t m_Height = 0;

private:
    void* m_User = nullptr;
    ImageReadFunction m_Read = nullptr;
};

struct PngDecoderState;
struct JpegDecoderState;

// Writes RGBA32, BGRA32 and ARGB32 (opaque alpha added when the file has
// none); palettes, low-bit grey, transparency chunks and 16-bit samples are
// expanded or stripped to 8-bit channels, interlaced files de-interlaced, the
// gamma chunk applied against a screen gamma of 2.0. Damaged chunk checksums
// fail the decode unless the strict-CRC flag is cleared before Open.
class PngImageDecoder : public ImageDecoder
{
public:
    PngImageDecoder();
    ~PngImageDecoder() override;
    PngImageDecoder(const PngImageDecoder&) = delete;
    PngImageDecoder& operator=(const PngImageDecoder&) = delete;
    void SetStrictCRC(bool strict) { m_StrictCRC = strict; }
    void ReadPixels(uint8_t* pixels, int32_t rowBytes, bool flipRows, TextureFormat format) override;

private:
    void ReadHeader() override;
    void Destroy();

    PngDecoderState* m_State = nullptr;
    bool m_StrictCRC = true;
};

// Writes RGB24, RGBA32, ARGB32, BGR24 and BGRA32. The source is read in
// blocks of 65536 bytes; a short read ends the block with an end-of-image
// marker, so a truncated file decodes as far as its data go.
class JpegImageDecoder : public ImageDecoder
{
public:
    JpegImageDecoder();
    ~JpegImageDecoder() override;
    JpegImageDecoder(const JpegImageDecoder&) = delete;
    JpegImageDecoder& operator=(const JpegImageDecoder&) = delete;
    void ReadPixels(uint8_t* pixels, int32_t rowBytes, bool flipRows, TextureFormat format) override;

private:
    void ReadHeader() override;
    void Destroy();

    JpegDecoderState* m_State = nullptr;
};

// Compression modes of the loaders.
enum ImageCompressionMode : int32_t
{
    kImageCompressionNone = 0,
    kImageCompressionNormal = 1,
    kImageCompressionHighQuality = 2,
};

// Decodes into the texture (see the top of this file); with
// `markNonReadable`, the texture's pixels can no longer be read by scripts.
// False when the bytes did not decode (the fallback picture is loaded) or
// even the fallback could not be created.
bool LoadImageData(Texture2D& texture, const uint8_t* bytes, size_t count, int32_t compressionMode,
                   bool markNonReadable);
// LoadImageData, then the upload: DXT data as they are, others with their
// mips rebuilt. Nothing is uploaded when the load fails.
bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* bytes, size_t count, int32_t compressionMode,
                          bool markNonReadable);
// A new registered Texture2D holding the decoded bytes, or null (the texture
// destroyed again) when they do not decode.
Texture2D* CreateTextureFromImageData(const uint8_t* bytes, size_t count, bool markNonReadable);
// The decode split from the texture, for a decode off the main thread (a
// download's worker) and the texture made on it later: a PNG into ARGB32, a
// JPEG into RGB24, rows bottom first, as LoadImageData decodes them.
struct DecodedImage
{
    int32_t width = 0;
    int32_t height = 0;
    TextureFormat format = kTexFormatARGB32;
    std::vector<uint8_t> pixels;
    bool IsValid() const { return width > 0 && height > 0 && !pixels.empty(); }
};
// Any thread. False (the image left empty) when the bytes do not decode.
bool DecodeImageBytes(const uint8_t* bytes, size_t count, DecodedImage& image);
// Main thread: a new registered Texture2D holding the image, uploaded as
// LoadImageIntoTexture uploads; null for an empty image.
Texture2D* CreateUploadedTextureFromDecodedImage(const DecodedImage& image, bool markNonReadable);

// The 8 x 8 RGB24 fallback picture, rows in memory order.
const uint8_t* GetImageFallbackPixels();
