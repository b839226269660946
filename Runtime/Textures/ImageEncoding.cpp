// PNG (libpng), JPEG (libjpeg-turbo) and EXR (tinyexr) encoding of images in
// memory. Images keep their bottom row first; the files get it last, so the
// picture stands upright. libpng and libjpeg report errors by longjmp:
// nothing with a destructor lives in the frames between setjmp and the calls
// that may jump, apart from the output vector owned by the caller, which the
// library callbacks only append to.

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <png.h>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <tinyexr.h>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Textures/Image.h"

namespace
{
void AppendBytes(std::vector<uint8_t>& out, const uint8_t* data, size_t length)
{
    const size_t needed = out.size() + length;
    // Grows by at least half, since reserving exactly `needed` would reallocate on every small
    // library write once full: 100 bytes added to a full 4096 give max(4196, 6144) = 6144.
    if (needed > out.capacity())
        out.reserve(std::max(needed, out.capacity() + out.capacity() / 2));
    out.insert(out.end(), data, data + length);
}

// The image itself when it is in `format`, else a mode-0 copy converted into
// `scratch`; null when the image cannot be converted.
const ImageReference* InFormat(const ImageReference& image, TextureFormat format, Image& scratch)
{
    // The result points either at the caller's image or at `scratch`, so `scratch` has to outlive
    // it.
    if (image.GetFormat() == format)
        return &image;
    scratch.ReformatImage(image.GetWidth(), image.GetHeight(), format, true);
    if (!scratch.IsValidImage())
        return nullptr;
    scratch.BlitImage(image, kImageBlitCopy);
    return &scratch;
}

// --- PNG ------------------------------------------------------------------------

void PngAppend(png_structp png, png_bytep data, png_size_t length)
{
    AppendBytes(*static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png)), data, length);
}

// A vector needs no flush, but a null callback would select libpng's default, which treats the io
// pointer as a FILE.
void PngFlushNothing(png_structp) {}

// libpng requires its error callback not to return. The jump lands in the setjmp of EncodePNGRows,
// which frees both structs and returns false.
void PngWriteError(png_structp png, png_const_charp message)
{
    ORVEX_REPORT(kLogModeWarning, 0, "PNG encoding stopped: %s", message);
    png_longjmp(png, 1);
}

void PngWarningIgnored(png_structp, png_const_charp) {}

// `rows` belongs to the caller and arrives as a bare pointer, so a jump back into this frame skips
// no destructor. `png` and `info` are set before setjmp and stay unchanged until the final
// destroy, which keeps their values defined after a jump.
bool EncodePNGRows(const ImageReference& image, std::vector<uint8_t>& out, png_bytep* rows)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngWriteError, PngWarningIgnored);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, PngAppend, PngFlushNothing);
    // Level 1 is zlib's fastest; PNG is lossless, so this costs file size and not picture quality.
    png_set_compression_level(png, 1);
    // EncodeImageToPNG passes RGB24 or RGBA32 and nothing else, so an image that is not RGB24 has
    // four channels.
    const int colorType = image.GetFormat() == kTexFormatRGB24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA;
    png_set_IHDR(png, info, png_uint_32(image.GetWidth()), png_uint_32(image.GetHeight()), 8, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Row pointers of `image`, last row first.
std::vector<uint8_t*> RowsLastFirst(const ImageReference& image)
{
    // For height 3 the pointers go to image rows 2, 1, 0. The cast is needed because
    // png_write_image takes non-const rows, though it only reads them.
    std::vector<uint8_t*> rows(size_t(image.GetHeight()));
    for (int32_t y = 0; y < image.GetHeight(); ++y)
        rows[size_t(y)] = const_cast<uint8_t*>(image.GetRow(image.GetHeight() - 1 - y));
    return rows;
}

// --- JPEG -----------------------------------------------------------------------

constexpr size_t kJpegOutputBlock = 65535;

// `library` must stay the first member: libjpeg hands back a pointer to it, and
// JpegEncodeErrorExit casts that to the whole struct to reach `jump`.
struct JpegEncodeError
{
    jpeg_error_mgr library;
    jmp_buf jump;
};

struct JpegDestination
{
    // Must stay first too, as the callbacks cast `info->dest` back to JpegDestination.
    jpeg_destination_mgr library;
    std::vector<uint8_t>* out;
    // Block of kJpegOutputBlock bytes, owned by EncodeImageToJPG.
    JOCTET* buffer;
};

void JpegEncodeMessage(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    ORVEX_REPORT(kLogModeWarning, 0, "JPEG encoding: %s", text);
}

// libjpeg relies on this never returning. The message goes out first, while the compress object
// still exists; EncodeJPGRows destroys it after the jump.
void JpegEncodeErrorExit(j_common_ptr info)
{
    (*info->err->output_message)(info);
    std::longjmp(reinterpret_cast<JpegEncodeError*>(info->err)->jump, 1);
}

void JpegInitDestination(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<JpegDestination*>(info->dest);
    destination->library.next_output_byte = destination->buffer;
    destination->library.free_in_buffer = kJpegOutputBlock;
}

// Takes the whole block without looking at `free_in_buffer`, because libjpeg calls this when the
// buffer is full and may not have updated the fields. TRUE reports that room was made; FALSE would
// suspend the compressor.
boolean JpegEmptyBuffer(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<JpegDestination*>(info->dest);
    AppendBytes(*destination->out, destination->buffer, kJpegOutputBlock);
    destination->library.next_output_byte = destination->buffer;
    destination->library.free_in_buffer = kJpegOutputBlock;
    return TRUE;
}

// Called from jpeg_finish_compress for the last, partly filled block: with 65000 bytes still free,
// 535 are appended.
void JpegTermDestination(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<JpegDestination*>(info->dest);
    AppendBytes(*destination->out, destination->buffer, kJpegOutputBlock - destination->library.free_in_buffer);
}

// Lives on the heap and is reached by reference, so the setjmp rule that changed locals lose their
// values does not apply to it.
struct JpegEncoder
{
    jpeg_compress_struct info;
    JpegEncodeError error;
    JpegDestination destination;
};

bool EncodeJPGRows(JpegEncoder& encoder, const ImageReference& image, int32_t quality)
{
    // jpeg_std_error fills in the whole table, so the two replacements have to follow it.
    encoder.info.err = jpeg_std_error(&encoder.error.library);
    encoder.error.library.error_exit = JpegEncodeErrorExit;
    encoder.error.library.output_message = JpegEncodeMessage;
    // Set before jpeg_create_compress because that call can already report an error.
    if (setjmp(encoder.error.jump))
    {
        jpeg_destroy_compress(&encoder.info);
        return false;
    }
    jpeg_create_compress(&encoder.info);
    // jpeg_create_compress zeroes the struct except for `err` and `client_data`, so the
    // destination can only be attached after it.
    encoder.destination.library.init_destination = JpegInitDestination;
    encoder.destination.library.empty_output_buffer = JpegEmptyBuffer;
    encoder.destination.library.term_destination = JpegTermDestination;
    encoder.info.dest = &encoder.destination.library;
    encoder.info.image_width = JDIMENSION(image.GetWidth());
    encoder.info.image_height = JDIMENSION(image.GetHeight());
    encoder.info.input_components = 3;
    encoder.info.in_color_space = JCS_RGB;
    // Reads `in_color_space`, so that comes first, and resets the quality, so jpeg_set_quality
    // comes after.
    jpeg_set_defaults(&encoder.info);
    // libjpeg clamps the quality to 1..100. FALSE lets table entries pass 255 at low quality: at
    // quality 1 an entry of 16 is scaled to 800, beyond what baseline JPEG allows.
    jpeg_set_quality(&encoder.info, quality, FALSE);
    jpeg_start_compress(&encoder.info, TRUE);
    // jpeg_write_scanlines advances `next_scanline`, which ends the loop; at height 4, scanline 0
    // takes image row 3.
    while (encoder.info.next_scanline < encoder.info.image_height)
    {
        JSAMPROW row = const_cast<JSAMPROW>(image.GetRow(image.GetHeight() - 1 - int32_t(encoder.info.next_scanline)));
        jpeg_write_scanlines(&encoder.info, &row, 1);
    }
    jpeg_finish_compress(&encoder.info);
    jpeg_destroy_compress(&encoder.info);
    return true;
}

// --- EXR ------------------------------------------------------------------------

int32_t ExrCompression(uint32_t flags)
{
    // The first match wins: ZIP and PIZ set together give ZIP. With none of the three the file is
    // uncompressed.
    if ((flags & kEXRCompressZIP) != 0)
        return TINYEXR_COMPRESSIONTYPE_ZIP;
    if ((flags & kEXRCompressRLE) != 0)
        return TINYEXR_COMPRESSIONTYPE_RLE;
    if ((flags & kEXRCompressPIZ) != 0)
        return TINYEXR_COMPRESSIONTYPE_PIZ;
    return TINYEXR_COMPRESSIONTYPE_NONE;
}
} // namespace

bool EncodeImageToPNG(const ImageReference& image, std::vector<uint8_t>& out)
{
    out.clear();
    if (!image.IsValidImage())
        return false;
    Image scratch;
    const ImageReference* source =
        InFormat(image, HasAlphaTextureFormat(image.GetFormat()) ? kTexFormatRGBA32 : kTexFormatRGB24, scratch);
    if (source == nullptr)
        return false;
    out.reserve(4096);
    // Kept in this frame, outside the one that is jumped into, so the vector is destroyed normally
    // after a failure too.
    std::vector<uint8_t*> rows = RowsLastFirst(*source);
    // A failure midway leaves part of a file in `out`; clearing it also makes the return value
    // false.
    if (!EncodePNGRows(*source, out, rows.data()))
        out.clear();
    return !out.empty();
}

bool EncodeImageToJPG(const ImageReference& image, std::vector<uint8_t>& out, int32_t quality)
{
    out.clear();
    if (!image.IsValidImage())
        return false;
    Image scratch;
    const ImageReference* source = InFormat(image, kTexFormatRGB24, scratch);
    if (source == nullptr)
        return false;
    std::vector<JOCTET> buffer(kJpegOutputBlock);
    auto* encoder = new JpegEncoder;
    // `new` leaves the plain fields unset. Zeroing gives jpeg_destroy_compress a null memory
    // manager to skip if creation itself fails.
    std::memset(static_cast<void*>(encoder), 0, sizeof(JpegEncoder));
    encoder->destination.out = &out;
    encoder->destination.buffer = buffer.data();
    if (!EncodeJPGRows(*encoder, *source, quality))
        out.clear();
    delete encoder;
    return !out.empty();
}

bool WriteImageToPNGFile(const ImageReference& image, const CoreString& path)
{
    std::vector<uint8_t> bytes;
    if (!EncodeImageToPNG(image, bytes))
        return false;
    return WriteBytesToFile(bytes.data(), bytes.size(), path);
}

bool EncodeImageToEXR(const ImageReference& image, std::vector<uint8_t>& out, uint32_t flags)
{
    if (!image.IsValidImage())
        return false;
    const bool alpha = HasAlphaTextureFormat(image.GetFormat()) && image.GetFormat() != kTexFormatRGBFloat;
    Image scratch;
    // Either float format is read in place; other formats go through a converted copy, which keeps
    // alpha if the source has it.
    const ImageReference* source = image.GetFormat() == kTexFormatRGBAFloat || image.GetFormat() == kTexFormatRGBFloat
                                       ? &image
                                       : InFormat(image, alpha ? kTexFormatRGBAFloat : kTexFormatRGBFloat, scratch);
    if (source == nullptr)
        return false;
    const bool sourceAlpha = source->GetFormat() == kTexFormatRGBAFloat;
    // `stride` is the step between source pixels in floats, `channels` the number of planes
    // written.
    const int32_t stride = sourceAlpha ? 4 : 3;
    const int32_t channels = sourceAlpha && alpha ? 4 : 3;
    const int32_t width = source->GetWidth();
    const int32_t height = source->GetHeight();
    // Widened before multiplying: 50000 x 50000 is 2500000000, too large for int32_t.
    const size_t planeSize = size_t(width) * size_t(height);

    // Planes A, B, G, R (or B, G, R), top row first.
    std::vector<float> planes(planeSize * size_t(channels));
    for (int32_t y = 0; y < height; ++y)
    {
        const auto* row = reinterpret_cast<const float*>(source->GetRow(height - 1 - y));
        for (int32_t x = 0; x < width; ++x)
        {
            const float* pixel = row + size_t(x) * size_t(stride);
            const size_t at = size_t(y) * size_t(width) + size_t(x);
            for (int32_t c = 0; c < channels; ++c)
            {
                // Channel c of the file: A (3), B (2), G (1), R (0) with alpha; B, G, R without.
                const int32_t component = channels == 4 ? 3 - c : 2 - c;
                // In a 2 x 2 RGBA image, c = 1, x = 1, y = 0 writes planes[1 * 4 + 1] from
                // component 2 (blue) of image row 1.
                planes[size_t(c) * planeSize + at] = pixel[component];
            }
        }
    }

    // EXR keeps its channels sorted by name, hence this order.
    static const char* const kNames[4] = {"A", "B", "G", "R"};
    std::vector<EXRChannelInfo> infos(static_cast<size_t>(channels));
    // The planes in memory are floats; the output type is what the file stores. Half floats end at
    // 65504, so brighter values need kEXRFloat.
    std::vector<int32_t> inputTypes(size_t(channels), TINYEXR_PIXELTYPE_FLOAT);
    std::vector<int32_t> outputTypes(size_t(channels),
                                     (flags & kEXRFloat) != 0 ? TINYEXR_PIXELTYPE_FLOAT : TINYEXR_PIXELTYPE_HALF);
    std::vector<unsigned char*> planePointers(static_cast<size_t>(channels));
    for (int32_t c = 0; c < channels; ++c)
    {
        std::memset(&infos[size_t(c)], 0, sizeof(EXRChannelInfo));
        // Three channels start at kNames[1], leaving out "A". The memset before this supplies the
        // terminator that strncpy may omit.
        std::strncpy(infos[size_t(c)].name, kNames[4 - channels + c], 255);
        planePointers[size_t(c)] = reinterpret_cast<unsigned char*>(planes.data() + size_t(c) * planeSize);
    }

    // Header and image borrow the vectors' storage, so the vectors must last through the save, and
    // FreeEXRHeader must not be called: it would free() that storage.
    EXRHeader header;
    InitEXRHeader(&header);
    header.num_channels = channels;
    header.channels = infos.data();
    header.pixel_types = inputTypes.data();
    header.requested_pixel_types = outputTypes.data();
    header.compression_type = ExrCompression(flags);
    EXRImage exr;
    InitEXRImage(&exr);
    exr.num_channels = channels;
    exr.images = planePointers.data();
    exr.width = width;
    exr.height = height;

    unsigned char* memory = nullptr;
    const char* error = nullptr;
    const size_t size = SaveEXRImageToMemory(&exr, &header, &memory, &error);
    if (error != nullptr)
        FreeEXRErrorMessage(error);
    if (size == 0 || memory == nullptr)
    {
        std::free(memory);
        return false;
    }
    // tinyexr allocates the result with malloc, so it is copied out and released with std::free.
    out.insert(out.begin(), memory, memory + size);
    std::free(memory);
    return !out.empty();
}
