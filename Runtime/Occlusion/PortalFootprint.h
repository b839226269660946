#pragma once

// A portal's screen footprint: the face of its widened box the view sees,
// the box projected to a rectangle of coverage pixels, and the box's
// silhouette rasterized conservatively (a pixel is set when any part of it
// may show the portal) into the target cell's coverage mask, ANDed with the
// source cell's.
//
// Clip coordinates come from the view state's world-to-clip matrix, whose
// columns C0..C2 take the world axes and C3 the translation; the rasterizer
// works on the homogeneous (x, y, w). A coverage pixel of a normalised
// coordinate c is c * 32 + 32.
//
// Non-finite projections: a portal whose projected corners are not all
// finite takes the source cell's rectangle and is not rasterized; the
// caller passes the source mask on as for face -1 (more visibility, never
// less).
//
// Threading: pure functions over the caller's masks.

#include <cstdint>
#include <xmmintrin.h>

struct CoverageMask;
struct OcclusionViewState;

// The approximate reciprocal (about 12 bits) of the projections; a w of
// exactly 0 is taken as 1. Inline: the box tests take it for every corner.
inline float FastReciprocal(float w)
{
    return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(w == 0.0f ? 1.0f : w)));
}

// The six edge records of the faces (2a + s), four 3-vectors each.
struct FaceSilhouetteTable
{
    float records[6][4][3];
};

void BuildFaceSilhouetteTable(const OcclusionViewState& view, FaceSilhouetteTable& table);

// The face to project, or -1 when the view lies within the box's extent.
// Ungated perspective portals work in the tile's quantised units (the
// rectangle's bounds, the camera and the margin), gated ones in world units
// with the widened box; orthographic views take the portal's own face bits
// (ungated) or the view's dominant axis code (gated).
int32_t ChooseUngatedPortalFace(uint32_t axis, const float rectMin[3], const float rectMax[3], const float camera[3],
                                const float margin[3]);
int32_t ChooseGatedPortalFace(const float boxMin[3], const float boxMax[3], const float camera[3]);
int32_t ChooseOrthographicPortalFace(bool gated, uint32_t portalWord0, int32_t dominantAxisCode);

// The near-face corners as rows of four lanes and the face-axis edge.
struct PortalQuad
{
    float x[4];
    float y[4];
    float w[4];
    float edge[4];
};

// The pixel rectangle of the box seen from face `face` (x0, y0, x1, y1;
// empty when x0 >= x1 or y0 >= y1), intersected with the source rectangle
// in pixels; false when the corners' projections are not all finite (the
// rectangle is then the source's).
bool ProjectPortalBox(const OcclusionViewState& view, const float boxMin[3], const float boxMax[3], int32_t face,
                      bool nearCrossing, const int32_t sourcePixels[4], int32_t rect[4], PortalQuad& quad);

// The paths of the rasterizer, chosen by the rectangle's 4 x 4 blocks;
// every path gives the same mask. kEveryPixel, never chosen, tests every
// pixel against every edge: the definition the others keep to.
enum class RasterPath : int32_t
{
    kAutomatic = 0,
    kFewBlocks,
    kBlockRows,
    kTiles,
    kEveryPixel,
};

// ORs the inside pixels (all four edge functions negative) that the source
// mask sets into the target (grown to the rectangle's span); true when a
// target bit changed.
bool RasterizePortal(CoverageMask& target, const int32_t rect[4], const PortalQuad& quad, const float faceRecord[4][3],
                     const CoverageMask& source, RasterPath path = RasterPath::kAutomatic);
