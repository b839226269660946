/*
 * Turns PNG or JPEG bytes into pixels and puts them into textures. A decoder is opened on a read
 * callback, which parses the header and yields the size; ReadPixels then fills a buffer the caller
 * has sized from it. Library errors jump back into the decoder method that is running, which frees
 * the library state and sets the error flag. The loading functions choose a decoder by the first
 * byte, store rows bottom first, and either write straight into the texture or go through an
 * RGBA32 buffer that is compressed to DXT. LoadImageData puts a small fallback picture into the
 * texture when decoding fails.
 */
#include "Runtime/Textures/ImageDecoding.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/DXTCompression.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureMipMaps.h"

// Hands out the next bytes and moves the cursor; a result below count means the data have ended,
// and after that it returns 0. The bytes are borrowed, so they must outlive each decoder reading
// from this source.
size_t MemoryImageSource::Read(void* user, void* destination, size_t count)
{
    auto* source = static_cast<MemoryImageSource*>(user);
    const size_t taken = std::min(count, source->remaining);
    if (taken != 0)
    {
        std::memcpy(destination, source->data, taken);
        source->data += taken;
        source->remaining -= taken;
    }
    return taken;
}

// The callback is stored before ReadHeader because parsing the header already pulls bytes through
// ReadSource. A missing user pointer counts as an error too, so a callback without state still has
// to pass something.
void ImageDecoder::Open(void* user, ImageReadFunction read)
{
    m_User = user;
    m_Read = read;
    if (user == nullptr || read == nullptr)
    {
        Fail();
        return;
    }
    ReadHeader();
}

// Zeroes the size as well, so a failed decoder reports 0 x 0. It frees nothing: the decoders call
// Destroy beside it to release their library state.
void ImageDecoder::Fail()
{
    m_Error = true;
    m_Width = 0;
    m_Height = 0;
}

size_t ImageDecoder::ReadSource(void* destination, size_t count) const
{
    return m_Read != nullptr ? m_Read(m_User, destination, count) : 0;
}

// --- PNG ------------------------------------------------------------------------

struct PngDecoderState
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    // One destination pointer per picture row. It lives here and not on the stack of ReadPixels
    // because a longjmp out of libpng would skip the vector's destructor.
    std::vector<png_bytep> rows;
};

namespace
{
void PngWarningIgnored(png_structp, png_const_charp) {}

// libpng requires that its error handler does not return. The jump lands at the latest setjmp, in
// ReadHeader or ReadPixels, so each of them must set its own target before calling into the
// library.
void PngErrorToLog(png_structp png, png_const_charp message)
{
    ORVEX_REPORT(kLogModeWarning, 0, "PNG decoding stopped: %s", message);
    png_longjmp(png, 1);
}

// The decoder kept as libpng's io pointer; a short read is a library error
// (and so a jump back into the decoder).
void PngRead(png_structp png, png_bytep data, png_size_t length)
{
    const auto* decoder = static_cast<const ImageDecoder*>(png_get_io_ptr(png));
    if (decoder->ReadSource(data, length) < length)
        png_error(png, "Read Error");
}
} // namespace

PngImageDecoder::PngImageDecoder() : m_State(new PngDecoderState) {}

PngImageDecoder::~PngImageDecoder()
{
    Destroy();
    delete m_State;
}

// Can be called repeatedly: the null pointers make a later call do nothing, and they tell
// ReadPixels that there is nothing left to read.
void PngImageDecoder::Destroy()
{
    if (m_State->png != nullptr)
        png_destroy_read_struct(&m_State->png, m_State->info != nullptr ? &m_State->info : nullptr, nullptr);
    m_State->png = nullptr;
    m_State->info = nullptr;
}

void PngImageDecoder::ReadHeader()
{
    m_State->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorToLog, PngWarningIgnored);
    if (m_State->png == nullptr)
    {
        Fail();
        return;
    }
    m_State->info = png_create_info_struct(m_State->png);
    if (m_State->info == nullptr)
    {
        Destroy();
        Fail();
        return;
    }
    // From here to the end of the function nothing has a destructor.
    if (setjmp(png_jmpbuf(m_State->png)))
    {
        Destroy();
        Fail();
        return;
    }
    // The cast to the base class comes before the conversion to void*, since PngRead turns the
    // pointer back into an ImageDecoder and both ends must agree on the type.
    png_set_read_fn(m_State->png, static_cast<ImageDecoder*>(this), PngRead);
    // Without strict checking, chunks with a wrong checksum are used silently, so a slightly
    // damaged file still gives a picture.
    if (!m_StrictCRC)
        png_set_crc_action(m_State->png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_read_info(m_State->png, m_State->info);
    const png_uint_32 width = png_get_image_width(m_State->png, m_State->info);
    const png_uint_32 height = png_get_image_height(m_State->png, m_State->info);
    // Both sizes are kept as int32_t, hence the upper limit. png_error does not return; it jumps
    // to the setjmp above, which cleans up and fails.
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
        png_error(m_State->png, "Image size out of range");
    m_Width = int32_t(width);
    m_Height = int32_t(height);
}

// Works once per Open: success and failure both end in Destroy, and a further call returns at the
// first test. Only four-byte formats are accepted, because the transforms below are set up to give
// four channels.
void PngImageDecoder::ReadPixels(uint8_t* pixels, int32_t rowBytes, bool flipRows, TextureFormat format)
{
    if (m_Error || m_State->png == nullptr)
        return;
    if ((format != kTexFormatRGBA32 && format != kTexFormatBGRA32 && format != kTexFormatARGB32) || pixels == nullptr ||
        rowBytes <= 0)
    {
        Destroy();
        Fail();
        return;
    }
    // Row pointers first, outside the jump frame.
    const size_t height = size_t(m_Height);
    std::vector<png_bytep>& rows = m_State->rows;
    rows.resize(height);
    // With flipRows the first row decoded goes to the end of the buffer: for a height of 4, row 0
    // is written at offset 3 x rowBytes and row 3 at offset 0.
    for (size_t y = 0; y < height; ++y)
        rows[y] = pixels + size_t(rowBytes) * (flipRows ? height - 1 - y : y);

    png_structp png = m_State->png;
    png_infop info = m_State->info;
    // A new jump target is needed because the one set in ReadHeader belongs to a stack frame that
    // has already returned.
    if (setjmp(png_jmpbuf(png)))
    {
        Destroy();
        Fail();
        return;
    }
    const png_byte colorType = png_get_color_type(png, info);
    // A tRNS chunk counts as alpha because it is expanded to a full alpha channel further down;
    // adding a filler byte as well would be wrong for such files.
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (format == kTexFormatBGRA32)
        png_set_bgr(png);
    // For ARGB32 the fourth byte must come first. Real alpha is moved there by the swap, while a
    // picture without alpha gets an opaque 0xFF put in front; libpng does not treat that filler as
    // alpha, so the swap leaves it in place.
    if (format == kTexFormatARGB32)
    {
        if (!hasAlpha)
            png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
        png_set_swap_alpha(png);
    }
    else if (!hasAlpha)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // These transforms bring each colour type to 8 bits per channel: 16-bit samples are cut down,
    // packed pixels spread to bytes, and palette and grey pictures turned into RGB.
    png_set_strip_16(png);
    png_set_packing(png);
    png_set_palette_to_rgb(png);
    png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0)
        png_set_tRNS_to_alpha(png);
    png_set_gray_to_rgb(png);
    // Gamma is corrected only when the file states one. A file gamma of 0.5 multiplied by the 2.0
    // given here is 1, which leaves the samples as they are.
    double fileGamma = 0.0;
    if (png_get_gAMA(png, info, &fileGamma) != 0)
        png_set_gamma(png, 2.0, fileGamma);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row size is meaningful only after png_read_update_info has applied the transforms. This
    // test keeps libpng from writing past a destination row, for example when 100 pixels need 400
    // bytes and rowBytes is 300.
    if (png_get_rowbytes(png, info) > size_t(rowBytes) || png_get_channels(png, info) != 4)
        png_error(png, "Decoded rows do not fit the destination");
    // An interlaced picture takes several passes over the same row pointers, each adding pixels to
    // what the earlier ones left, so the rows must not be touched between passes.
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(png, rows.data(), nullptr, png_uint_32(height));
    // Reads the chunks after the pixels; an error here still fails the decoder, although the
    // destination is already filled.
    png_read_end(png, nullptr);
    Destroy();
}

// --- JPEG -----------------------------------------------------------------------

namespace
{
constexpr size_t kJpegReadBlock = 65536;

// The library's struct must stay the first member: JpegErrorExit gets a pointer to it and casts
// that to the whole struct to reach the jump buffer. JpegSource relies on the same layout.
struct JpegErrorManager
{
    jpeg_error_mgr library;
    jmp_buf jump;
};

struct JpegSource
{
    jpeg_source_mgr library;
    const ImageDecoder* decoder;
    // The spare bytes hold the two-byte end marker that JpegFillInput appends after a short read,
    // at most 65535 + 2 bytes in total.
    JOCTET buffer[kJpegReadBlock + 4];
};
} // namespace

// The decompressor keeps pointers to the error manager and the source beside it, so this struct
// must not be moved or copied once ReadHeader has run.
struct JpegDecoderState
{
    jpeg_decompress_struct info;
    JpegErrorManager error;
    JpegSource source;
};

namespace
{
void JpegOutputMessage(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    ORVEX_REPORT(kLogModeWarning, 0, "JPEG decoding: %s", text);
}

void JpegErrorExit(j_common_ptr info)
{
    (*info->err->output_message)(info);
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

// Nothing to prepare: ReadHeader sets the buffer to empty, so the library's first request for data
// goes to JpegFillInput.
void JpegInitSource(j_decompress_ptr) {}
void JpegTermSource(j_decompress_ptr) {}

// Always supplies at least two bytes. Data of exactly 65536 bytes fill the first block without a
// marker; the next call reads 0 bytes and delivers the marker alone. Truncated data thus look like
// an early end of the picture.
boolean JpegFillInput(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<JpegSource*>(info->src);
    size_t count = source->decoder->ReadSource(source->buffer, kJpegReadBlock);
    if (count < kJpegReadBlock)
    {
        // The end-of-image marker stops the decoder where the data end.
        source->buffer[count++] = 0xFF;
        source->buffer[count++] = JPEG_EOI;
    }
    source->library.next_input_byte = source->buffer;
    source->library.bytes_in_buffer = count;
    return TRUE;
}

void JpegSkipInput(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr& source = *info->src;
    // Skipping may cross blocks: to skip 100 bytes with 30 buffered, 30 are dropped, the buffer is
    // refilled and 70 are skipped there. The loop also ends past the end of the data, since each
    // refill brings bytes.
    while (size_t(count) > source.bytes_in_buffer)
    {
        count -= long(source.bytes_in_buffer);
        JpegFillInput(info);
    }
    source.next_input_byte += count;
    source.bytes_in_buffer -= size_t(count);
}
} // namespace

JpegImageDecoder::JpegImageDecoder() : m_State(new JpegDecoderState)
{
    // The zeroed state lets the destructor run on a decoder that was never opened.
    std::memset(static_cast<void*>(m_State), 0, sizeof(JpegDecoderState));
}

JpegImageDecoder::~JpegImageDecoder()
{
    Destroy();
    delete m_State;
}

void JpegImageDecoder::Destroy()
{
    // Safe on a structure that was never created (its memory manager is null).
    jpeg_destroy_decompress(&m_State->info);
}

void JpegImageDecoder::ReadHeader()
{
    JpegDecoderState& state = *m_State;
    // The error manager and the jump target must be in place before jpeg_create_decompress, which
    // can already report errors.
    state.info.err = jpeg_std_error(&state.error.library);
    state.error.library.error_exit = JpegErrorExit;
    state.error.library.output_message = JpegOutputMessage;
    // From here to the end of the function nothing has a destructor.
    if (setjmp(state.error.jump))
    {
        Destroy();
        Fail();
        return;
    }
    jpeg_create_decompress(&state.info);
    state.source.decoder = this;
    state.source.library.init_source = JpegInitSource;
    state.source.library.fill_input_buffer = JpegFillInput;
    state.source.library.skip_input_data = JpegSkipInput;
    state.source.library.resync_to_restart = jpeg_resync_to_restart;
    state.source.library.term_source = JpegTermSource;
    state.source.library.bytes_in_buffer = 0;
    state.source.library.next_input_byte = nullptr;
    // Set after jpeg_create_decompress, because that call clears the struct apart from the error
    // manager and the client data.
    state.info.src = &state.source.library;
    if (jpeg_read_header(&state.info, TRUE) != JPEG_HEADER_OK || state.info.image_height == 0 ||
        state.info.image_width == 0)
    {
        Destroy();
        Fail();
        return;
    }
    m_Width = int32_t(state.info.image_width);
    m_Height = int32_t(state.info.image_height);
}

void JpegImageDecoder::ReadPixels(uint8_t* pixels, int32_t rowBytes, bool flipRows, TextureFormat format)
{
    if (m_Error)
        return;
    J_COLOR_SPACE space = JCS_UNKNOWN;
    int32_t components = 0;
    switch (format)
    {
    case kTexFormatRGB24:
        space = JCS_RGB, components = 3;
        break;
    case kTexFormatRGBA32:
        space = JCS_EXT_RGBA, components = 4;
        break;
    case kTexFormatARGB32:
        space = JCS_EXT_ARGB, components = 4;
        break;
    case kTexFormatBGR24:
        space = JCS_EXT_BGR, components = 3;
        break;
    case kTexFormatBGRA32:
        space = JCS_EXT_BGRA, components = 4;
        break;
    default:
        break;
    }
    // Components stay 0 for a format not listed above, which is refused here. The rest checks that
    // a row fits: 100 pixels of RGB24 need rowBytes of at least 300.
    if (components == 0 || pixels == nullptr || int64_t(components) * m_Width > int64_t(rowBytes))
    {
        Destroy();
        Fail();
        return;
    }
    JpegDecoderState& state = *m_State;
    if (setjmp(state.error.jump))
    {
        Destroy();
        Fail();
        return;
    }
    // The output colour space takes effect only when set between reading the header and starting
    // the decompression. A conversion the library does not support raises an error and ends at the
    // setjmp above.
    state.info.out_color_space = space;
    // The size is checked again with the library's own output values, since these decide how much
    // is written and how the flipped row offset is computed.
    if (!jpeg_start_decompress(&state.info) ||
        int64_t(state.info.output_width) * state.info.output_components > int64_t(rowBytes) ||
        state.info.output_height > JDIMENSION(m_Height))
    {
        Destroy();
        Fail();
        return;
    }
    const JDIMENSION height = state.info.output_height;
    while (state.info.output_scanline < height)
    {
        const JDIMENSION line = state.info.output_scanline;
        JSAMPROW row = pixels + size_t(rowBytes) * (flipRows ? height - 1 - line : line);
        // Leaving the loop early leaves scanlines unread; jpeg_finish_decompress then raises an
        // error, so a partial picture ends in Fail and not in success.
        if (jpeg_read_scanlines(&state.info, &row, 1) != 1)
            break;
    }
    jpeg_finish_decompress(&state.info);
    Destroy();
}

// --- Loading into textures ------------------------------------------------------------

namespace
{
constexpr uint8_t W[3] = {255, 255, 255};
constexpr uint8_t R[3] = {255, 0, 0};

// An 8x8 RGB24 picture of a red question mark on white. The strings run from the bottom row up,
// like the rows of the decoded pictures, so the first two hold the dot.
struct FallbackPicture
{
    uint8_t pixels[8 * 8 * 3];
    FallbackPicture()
    {
        static const char* const kRows[8] = {"WWWRRWWW", "WWWRRWWW", "WWWWWWWW", "WWWRRWWW",
                                             "WWWWRRWW", "WRRWWRRW", "WRRWWRRW", "WWRRRRWW"};
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                std::memcpy(pixels + (y * 8 + x) * 3, kRows[y][x] == 'R' ? R : W, 3);
    }
};

bool IsDXTFormat(TextureFormat format)
{
    // A range test, so it depends on the order of the format ids: everything from DXT1 to DXT5
    // counts as DXT.
    return format >= kTexFormatDXT1 && format <= kTexFormatDXT5;
}

// Decodes with an opened decoder into the texture or, when compressing, into
// `buffer` (RGBA32, the whole chain when the texture has mips).
bool DecodeIntoTexture(ImageDecoder& decoder, Texture2D& texture, TextureFormat outputFormat, bool compress,
                       std::vector<uint8_t>& buffer)
{
    if (decoder.HasError())
        return false;
    const int32_t width = decoder.GetWidth();
    const int32_t height = decoder.GetHeight();
    const TextureFormat target = compress ? kTexFormatDXT5 : outputFormat;
    const SharedTextureData* data = texture.GetTextureData();
    // The texture's storage is kept when size and format already match. Otherwise it is set up
    // again before any pixel is decoded, so a later decoding error leaves the texture changed;
    // LoadImageData then replaces it with the fallback picture.
    if (data == nullptr || data->width != width || data->height != height || data->format != target)
    {
        const uint32_t flags = kTextureCreateDontFill | (texture.WantsMipMaps() ? uint32_t(kTextureCreateMipMap) : 0u);
        if (!texture.InitTexture(width, height, target, flags, 1, -1))
            return false;
    }
    if (!compress)
    {
        ImageReference view;
        if (!texture.GetWriteImageReference(view, 0, 0) || view.GetHeight() != height)
            return false;
        // Rows are flipped, so row 0 in memory is the bottom of the picture. The row size of the
        // view is passed on, and the decoder refuses if a row does not fit.
        decoder.ReadPixels(view.GetData(), view.GetRowBytes(), true, outputFormat);
        return !decoder.HasError();
    }
    // Limits the RGBA32 buffer: below 2^27 pixels the first level takes less than 2^29 bytes, and
    // a full mip chain adds about a third. A picture of 16384 x 8192 is exactly 2^27 pixels and is
    // refused.
    if (int64_t(width) * height >= (int64_t(1) << 27))
        return false;
    const int64_t size = texture.HasMipMap() ? CalculateFullMipChainSize(width, height, kTexFormatRGBA32)
                                             : CalculateImageSize(width, height, kTexFormatRGBA32);
    if (size <= 0)
        return false;
    // Only the first level is decoded here; the space behind it stays zero until
    // CompressIntoTexture generates the smaller levels.
    buffer.assign(size_t(size), 0);
    decoder.ReadPixels(buffer.data(), width * 4, true, kTexFormatRGBA32);
    if (decoder.HasError())
    {
        buffer.clear();
        return false;
    }
    return true;
}

// The RGBA32 chain in `buffer` into the DXT data of the texture.
void CompressIntoTexture(Texture2D& texture, std::vector<uint8_t>& buffer, bool highQuality)
{
    SharedTextureData* data = texture.GetUniqueTextureData();
    if (data == nullptr)
        return;
    const int32_t width = data->width;
    const int32_t height = data->height;
    const TextureFormat format = data->format;
    const bool alpha = format == kTexFormatDXT5;
    int32_t levels = 1;
    if (texture.HasMipMap())
    {
        // The mips are made from the uncompressed pixels, before any level is compressed, so no
        // level is derived from lossy DXT data.
        GenerateMipMaps(buffer.data(), buffer.size(), width, height, 1, kTexFormatRGBA32);
        levels = std::min(data->mipCount, CalculateMipMapCount3D(width, height, 1));
    }
    for (int32_t level = 0; level < levels; ++level)
    {
        // The two chains have different offsets for the same level. For an 8x8 picture in DXT5,
        // level 0 takes 256 bytes as RGBA32 and 64 bytes compressed, so level 1 starts at 256 in
        // the buffer and at 64 in the texture.
        const int64_t source = CalculateMipChainSize(width, height, kTexFormatRGBA32, level);
        const int64_t destination = CalculateMipChainSize(width, height, format, level);
        // A side never drops below one pixel: level 2 of an 8x2 picture is 2x1.
        const int32_t w = std::max(width >> level, 1);
        const int32_t h = std::max(height >> level, 1);
        // Stops at the first level that would reach past either buffer; the levels before it are
        // already written.
        if (uint64_t(source + CalculateImageSize(w, h, kTexFormatRGBA32)) > buffer.size() ||
            uint64_t(destination + CalculateImageSize(w, h, format)) > data->GetDataSize())
            break;
        CompressImageDXT(w, h, buffer.data() + source, data->data.data() + destination, alpha, highQuality);
    }
}
} // namespace

const uint8_t* GetImageFallbackPixels()
{
    static const FallbackPicture picture;
    return picture.pixels;
}

// Returns whether the bytes were decoded, not whether the texture is usable: after a failure it
// normally holds the fallback picture. Nothing is uploaded here; LoadImageIntoTexture adds that
// step.
bool LoadImageData(Texture2D& texture, const uint8_t* bytes, size_t count, int32_t compressionMode,
                   bool markNonReadable)
{
    // Compressed loading always targets DXT5, even for JPEG data without alpha, so without support
    // for that format the picture is stored uncompressed.
    if (!GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT5])
        compressionMode = kImageCompressionNone;
    texture.GetUniqueTextureData();
    const bool compress = compressionMode != kImageCompressionNone;

    std::vector<uint8_t> buffer;
    bool decoded = false;
    if (bytes != nullptr && count != 0)
    {
        MemoryImageSource source{bytes, count};
        // A JPEG stream starts with 0xFF and a PNG signature with 0x89. This byte only picks the
        // decoder; the header is checked when it is opened.
        if (bytes[0] == 0xFF)
        {
            JpegImageDecoder decoder;
            decoder.Open(&source, MemoryImageSource::Read);
            decoded = DecodeIntoTexture(decoder, texture, kTexFormatRGB24, compress, buffer);
        }
        else if (bytes[0] == 0x89)
        {
            PngImageDecoder decoder;
            decoder.Open(&source, MemoryImageSource::Read);
            decoded = DecodeIntoTexture(decoder, texture, kTexFormatARGB32, compress, buffer);
        }
    }

    if (!decoded)
    {
        ORVEX_REPORT(kLogModeError, texture.GetInstanceID(),
                     "Texture '%s': the %zu bytes given are not a PNG or JPEG image that can be decoded; it holds "
                     "the 8x8 fallback picture instead",
                     texture.GetName(), count);
        // Drops anything a failed attempt left behind. The texture is set up anew as 8x8 RGB24,
        // which needs 192 bytes.
        buffer.clear();
        if (!texture.InitTexture(8, 8, kTexFormatRGB24, 0, 1))
            return false;
        SharedTextureData* data = texture.GetUniqueTextureData();
        if (data == nullptr || data->GetDataSize() < 8 * 8 * 3)
            return false;
        std::memcpy(data->data.data(), GetImageFallbackPixels(), 8 * 8 * 3);
    }
    else if (!buffer.empty() && IsDXTFormat(texture.GetTextureFormat()))
        CompressIntoTexture(texture, buffer, compressionMode == kImageCompressionHighQuality);

    if (markNonReadable)
        texture.MarkNoLongerReadable();
    return decoded;
}

namespace
{
// DXT data as they are, others with their mips rebuilt; false without data.
bool UploadLoadedImage(Texture2D& texture)
{
    if (texture.GetTextureData() == nullptr)
        return false;
    // The mips of a DXT texture were compressed from the RGBA32 chain, so they must be uploaded
    // untouched.
    if (IsDXTFormat(texture.GetTextureFormat()))
        texture.UpdateImageDataDontTouchMipmap();
    else
        texture.Apply();
    return true;
}
} // namespace

bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* bytes, size_t count, int32_t compressionMode,
                          bool markNonReadable)
{
    const bool loaded = LoadImageData(texture, bytes, count, compressionMode, markNonReadable);
    // The fallback picture is uploaded too, so that the texture shows it.
    return UploadLoadedImage(texture) && loaded;
}

// Returns null when the bytes cannot be decoded: the texture with the fallback picture is
// destroyed, so the caller never gets it. The result is not uploaded here.
Texture2D* CreateTextureFromImageData(const uint8_t* bytes, size_t count, bool markNonReadable)
{
    auto* texture = static_cast<Texture2D*>(
        Object::Produce(&Texture2D::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    // The format the new texture has after Reset decides whether the picture gets compressed.
    const int32_t mode =
        IsDXTFormat(texture->GetTextureFormat()) ? kImageCompressionHighQuality : kImageCompressionNone;
    if (!LoadImageData(*texture, bytes, count, mode, markNonReadable))
    {
        DestroyAndFreeObject(texture);
        return nullptr;
    }
    return texture;
}

// Decodes into plain memory without touching a texture; CreateUploadedTextureFromDecodedImage does
// the second half. The result is cleared first and filled only at the end, so a failure leaves an
// empty image behind.
bool DecodeImageBytes(const uint8_t* bytes, size_t count, DecodedImage& image)
{
    image = DecodedImage();
    if (bytes == nullptr || count == 0 || (bytes[0] != 0xFF && bytes[0] != 0x89))
        return false;
    MemoryImageSource source{bytes, count};
    // Both decoders are constructed but only the one chosen is opened; the other just frees its
    // unused state.
    PngImageDecoder png;
    JpegImageDecoder jpeg;
    ImageDecoder& decoder = bytes[0] == 0xFF ? static_cast<ImageDecoder&>(jpeg) : png;
    const TextureFormat format = bytes[0] == 0xFF ? kTexFormatRGB24 : kTexFormatARGB32;
    decoder.Open(&source, MemoryImageSource::Read);
    const int64_t width = decoder.GetWidth(), height = decoder.GetHeight();
    const int64_t rowBytes = width * GetBytesFromTextureFormat(format);
    // Keeping the total below 2^31 bytes also makes the later cast of rowBytes to int32_t fit. A
    // PNG of 30000 x 30000 needs 3.6 billion bytes at four per pixel and is refused.
    if (decoder.HasError() || width <= 0 || height <= 0 || rowBytes * height >= (int64_t(1) << 31))
        return false;
    std::vector<uint8_t> pixels(size_t(rowBytes * height));
    decoder.ReadPixels(pixels.data(), int32_t(rowBytes), true, format);
    if (decoder.HasError())
        return false;
    image.width = int32_t(width);
    image.height = int32_t(height);
    image.format = format;
    image.pixels.swap(pixels);
    return true;
}

// Keeps the decoded format, without compression. The caller gets null for an invalid image or when
// the texture cannot be set up.
Texture2D* CreateUploadedTextureFromDecodedImage(const DecodedImage& image, bool markNonReadable)
{
    if (!image.IsValid())
        return nullptr;
    auto* texture = static_cast<Texture2D*>(
        Object::Produce(&Texture2D::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    const uint32_t flags = kTextureCreateDontFill | (texture->WantsMipMaps() ? uint32_t(kTextureCreateMipMap) : 0u);
    ImageReference view;
    const size_t rowBytes = size_t(image.width) * size_t(GetBytesFromTextureFormat(image.format));
    if (!texture->InitTexture(image.width, image.height, image.format, flags, 1, -1) ||
        !texture->GetWriteImageReference(view, 0, 0) || view.GetHeight() != image.height ||
        size_t(view.GetRowBytes()) < rowBytes)
    {
        DestroyAndFreeObject(texture);
        return nullptr;
    }
    // Copied row by row because the texture's rows may be longer than the tightly packed rows of
    // the image. No flip is needed: DecodeImageBytes already stored the bottom row first.
    for (int32_t y = 0; y < image.height; ++y)
        std::memcpy(view.GetRow(y), image.pixels.data() + size_t(y) * rowBytes, rowBytes);
    if (markNonReadable)
        texture->MarkNoLongerReadable();
    UploadLoadedImage(*texture);
    return texture;
}

