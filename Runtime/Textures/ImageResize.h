#pragma once

// The filtered resize of blit mode 3 (ImageReference::BlitImage). It works
// in one of a few working formats (Alpha8, RGB24, BGR24, RGBA32, BGRA32,
// ARGB32, RGBFloat, ARGBFloat, RGBAFloat), converting in and out of it with
// mode-0 blits through temporary images, and resamples separably with both
// edges clamped, in linear space, with alpha taken as premultiplied (no
// alpha-weighted filtering). Per axis, enlarging uses the cubic B-spline and
// shrinking the Mitchell filter (B = C = 1/3); shrinking half and float data
// uses a widened Mitchell filter instead, k(x) = 27/35 (m(x) + 2/27) for
// |x| < 2, whose lobes stay positive so that bright values do not ring into
// negative ones.
//
// 8-bit data and enlarged float data go through stb_image_resize; float
// data shrunk on an axis goes through the resampler here, which places its
// samples the same way. Working memory is temporary (label TempAlloc). When
// it cannot run (no working format, parameters refused) the destination
// keeps its contents. Any thread.

#include "Runtime/Textures/TextureFormat.h"

class ImageReference;

// The working format for a source and destination format; kTexFormatUnknown
// when there is none.
TextureFormat ChooseResizeWorkFormat(TextureFormat source, TextureFormat destination);
// The resize itself; equal sizes give a plain mode-0 blit.
void ResizeImageFiltered(const ImageReference& source, ImageReference& destination);
// The widened Mitchell filter.
float WidenedMitchellFilter(float x);
