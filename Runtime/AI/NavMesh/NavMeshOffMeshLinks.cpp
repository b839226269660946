// Off-mesh link records: adding and removing them, attaching their ends to
// polygons (point links snap, wide links clip their end segments against
// the polygons they cross), their settings, and the points where an agent
// enters and leaves one.

#include <algorithm>
#include <cmath>

#include "Runtime/AI/NavGeometry.h"
#include "Runtime/AI/NavMesh/NavMesh.h"
#include "Runtime/Meshes/Intersection.h"

namespace orvex
{
namespace
{
// Keeps off-mesh links attached to the polygons under their ends. Adding a record fills it in and
// attaches it at once; the same attach step runs again when a tile arrives, and detaching clears
// both directions before a record is freed or a wide link is rebuilt. Every attachment puts a link
// in the record's own chain, and where that end may be entered, one in the polygon's chain, all
// from the shared link pool. The traversal queries read the record's chain to tell which end an
// agent comes from.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.00001f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

// The crossings of a wide link's end segment with the collected polygons.
class SegmentPolyCollector : public PolygonQueryCallback
{
public:
    SegmentPolyCollector(const NavMesh& navMesh, const Vector3f& a, const Vector3f& b)
        : m_NavMesh(navMesh), m_A(a), m_B(b)
    {
    }
    // Clips the segment against each polygon in the tile's own frame, since polygon vertices are
    // stored there. Hits add up over several calls, and those beyond the capacity are left out.
    void Process(const NavMeshTile* tile, const NavMeshPolyRef* refs, const NavMeshPoly* const* polys,
                 int count) override
    {
        const Vector3f a = NavMeshTile::WorldToLocal(tile, m_A);
        const Vector3f b = NavMeshTile::WorldToLocal(tile, m_B);
        for (int i = 0; i < count && hitCount < kCapacity; ++i)
        {
            Vector3f verts[kNavMeshVertsPerPoly];
            const int n = m_NavMesh.GetPolyGeometry(refs[i], verts, nullptr, 0);
            float tmin, tmax;
            int entry, exit;
            if (n == 0 || !IntersectSegmentPoly2D(tmin, tmax, entry, exit, a, b, verts, n))
                continue;
            tmin = std::min(1.0f, std::max(0.0f, tmin));
            tmax = std::min(1.0f, std::max(0.0f, tmax));
            // A segment that only touches a polygon gives an empty range and no hit.
            if (tmin < tmax)
            {
                hits[hitCount].ref = refs[i];
                hits[hitCount].tmin = tmin;
                hits[hitCount].tmax = tmax;
                ++hitCount;
            }
        }
        (void)polys;
    }

    static const int kCapacity = 32;
    struct Hit
    {
        NavMeshPolyRef ref;
        // Fractions along the segment from a to b, kept within 0 to 1 with tmin below tmax.
        float tmin, tmax;
    } hits[kCapacity];
    int hitCount = 0;

private:
    const NavMesh& m_NavMesh;
    Vector3f m_A, m_B;
};

// Packs a fraction into a byte, rounding down, so two close fractions can fall on the same step.
uint8_t SpanOf(float fraction)
{
    if (!(fraction > 0.0f))
        return 0;
    return fraction >= 1.0f ? 255 : uint8_t(fraction * 255.0f);
}
} // namespace

// Returns the ref of the new link, or 0 when no record is free. An end that finds no polygon
// doesn't make it fail; the record stays active and can be attached later.
NavMeshPolyRef NavMesh::AddOffMeshLink(const OffMeshLinkParams& params, float radius, float height)
{
    const int32_t index = AllocOffMeshLink();
    if (index < 0)
        return 0;
    OffMeshLinkRecord& r = m_OffMeshLinks[index];
    // The salt has to outlive the clearing below, as it makes refs to this record differ from
    // those of its earlier use.
    const uint32_t salt = r.salt;
    std::memset(static_cast<void*>(&r), 0, sizeof(r));
    r.salt = salt;
    r.next = m_ActiveOffMeshLinkHead;
    m_ActiveOffMeshLinkHead = index;

    r.ends[0].pos = params.startPoint;
    r.ends[1].pos = params.endPoint;
    Vector3f direction = NormalizeOrZero(params.endPoint - params.startPoint);
    // Ends at the same place have no direction, so z is used to get a usable axis.
    if (Magnitude(direction) < 0.00001f)
        direction = Vector3f(0.0f, 0.0f, 1.0f);
    r.up = params.up;
    // The axis runs across the link. With up along y and the direction along z it is the x axis,
    // and a width of 2 then widens the bounds by 1 to each side in x.
    r.axis = Cross(params.up, direction);
    r.forward = Cross(r.axis, params.up);
    r.width = params.width;
    r.costOverride = params.costOverride;
    r.bidirectional = params.bidirectional;
    r.flags = params.flags;
    r.area = params.area;
    r.linkType = params.linkType;
    r.owner = params.owner;
    r.agentTypeID = params.agentTypeID;
    r.bounds = MinMaxAABB();
    if (params.width > 0.0f)
    {
        const Vector3f half = NormalizeOrZero(r.axis) * (params.width * 0.5f);
        for (const Vector3f& p : {params.startPoint, params.endPoint})
        {
            r.bounds.Encapsulate(p + half);
            r.bounds.Encapsulate(p - half);
        }
    }
    else
    {
        r.bounds.Encapsulate(params.startPoint);
        r.bounds.Encapsulate(params.endPoint);
    }
    // Clearing left 0 here, which can be a real link index. This must be set before attaching,
    // which adds to the chain and, for wide links, first walks it.
    r.linkHead = -1;
    AttachOffMeshLink(index, radius, height);
    BumpChangeCounter();
    return EncodeOffMeshRef(salt, uint32_t(index));
}

// Connects the ends to the polygons now present and can be called again for the same link. A point
// link only tries the ends still unattached, while a wide link is torn down and built anew because
// its segments may cross several tiles.
void NavMesh::AttachOffMeshLink(int32_t index, float radius, float height)
{
    if (index < 0 || index >= m_OffMeshLinkCapacity)
        return;
    const NavMeshPolyRef self = EncodeOffMeshRef(m_OffMeshLinks[index].salt, uint32_t(index));
    if (!(m_OffMeshLinks[index].width > 0.0f))
    {
        for (int e = 0; e < 2; ++e)
        {
            OffMeshLinkRecord& r = m_OffMeshLinks[index];
            if (r.ends[e].connectedRef != 0)
                continue;
            Vector3f point;
            const NavMeshPolyRef ref =
                FindNearestPolygonUnfiltered(r.agentTypeID, r.ends[e].pos, Vector3f(radius, height, radius), &point);
            if (ref == 0 || !IsRefValid(ref))
                continue;
            // The search box reaches further at its corners than the radius allows. With a radius
            // of 0.5, a point off by 0.4 in both x and z lies in the box, but 0.32 exceeds 0.25
            // and it is refused.
            if (SqrDistance2D(r.ends[e].pos, point) > radius * radius || std::fabs(r.ends[e].pos.y - point.y) > height)
                continue;
            r.ends[e].segA = r.ends[e].segB = point;
            r.ends[e].connectedRef = ref;
            // The link back from the polygon is what lets an agent step onto the link. End 0
            // always gets it, end 1 only if the link works both ways.
            const bool back = e == 0 || (r.bidirectional & 1) != 0;
            AddLink(&m_OffMeshLinks[index].linkHead, ref, uint8_t(e), kNavMeshInsideTile, 0, 0);
            if (back)
                if (int32_t* head = LinkHeadOf(ref))
                    AddLink(head, self, uint8_t(e), kNavMeshInsideTile, 0, 0);
        }
        return;
    }
    // Old links must go first, or each new attach would add duplicates.
    DetachOffMeshLink(index);
    for (int e = 0; e < 2; ++e)
    {
        OffMeshLinkRecord& r = m_OffMeshLinks[index];
        Vector3f d = NormalizeOrZero(r.axis);
        // The second segment runs the other way from the first. With the axis along x and a width
        // of 2, segA lies at -1 on end 0 and at +1 on end 1, which is why the exit uses 1 - t.
        if (e == 1)
            d = -d;
        r.ends[e].segA = r.ends[e].pos - d * (r.width * 0.5f);
        r.ends[e].segB = r.ends[e].pos + d * (r.width * 0.5f);
        MinMaxAABB box;
        box.Encapsulate(r.ends[e].segA);
        box.Encapsulate(r.ends[e].segB);
        // The end segment may be level, so the box is stretched by the height both ways to reach
        // polygons above and below it.
        box.m_Min.y -= height;
        box.m_Max.y += height;
        SegmentPolyCollector collector(*this, r.ends[e].segA, r.ends[e].segB);
        CollectPolygonsInBox(r.agentTypeID, box.GetCenter(), box.GetExtent(), collector);
        for (int k = 0; k < collector.hitCount; ++k)
        {
            const SegmentPolyCollector::Hit& hit = collector.hits[k];
            if (!IsRefValid(hit.ref))
                continue;
            OffMeshLinkRecord& rec = m_OffMeshLinks[index];
            rec.ends[e].connectedRef = hit.ref;
            const uint8_t spanMin = SpanOf(hit.tmin);
            const uint8_t spanMax = SpanOf(hit.tmax);
            // A crossing too narrow for one step is dropped: 0.5 to 0.501 packs to 127 on both
            // sides.
            if (spanMin >= spanMax)
                continue;
            AddLink(&rec.linkHead, hit.ref, uint8_t(e), kNavMeshInsideTile, spanMin, spanMax);
            if (e == 0 || (rec.bidirectional & 1) != 0)
                if (int32_t* head = LinkHeadOf(hit.ref))
                    AddLink(head, self, uint8_t(e), kNavMeshInsideTile, spanMin, spanMax);
        }
    }
}

// Removes all links of the record and those leading back to it, and marks both ends as unattached.
// The record stays in the active list with its settings.
void NavMesh::DetachOffMeshLink(int32_t index)
{
    if (index < 0 || index >= m_OffMeshLinkCapacity)
        return;
    OffMeshLinkRecord& r = m_OffMeshLinks[index];
    const NavMeshPolyRef self = EncodeOffMeshRef(r.salt, uint32_t(index));
    int32_t at = r.linkHead;
    // The chain is cut off before the walk, so the entries are freed here and nowhere else.
    r.linkHead = -1;
    while (at != -1)
    {
        const int32_t next = m_Links[at].next;
        while (RemoveLinkTo(m_Links[at].target, self))
        {
        }
        FreeLink(at);
        at = next;
    }
    r.ends[0].connectedRef = 0;
    r.ends[1].connectedRef = 0;
}

// Detaches the link, moves its record from the active to the free list and changes the salt, so
// the old ref no longer equals the ref of this record.
NavMeshStatus NavMesh::RemoveOffMeshLink(NavMeshPolyRef ref)
{
    if (GetOffMeshLinkByRef(ref) == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    const int32_t index = int32_t(DecodeRefIndex(ref));
    DetachOffMeshLink(index);
    // Out of the active list.
    int32_t* link = &m_ActiveOffMeshLinkHead;
    while (*link != -1 && *link != index)
        link = &m_OffMeshLinks[*link].next;
    if (*link == index)
        *link = m_OffMeshLinks[index].next;
    OffMeshLinkRecord& r = m_OffMeshLinks[index];
    // The salt stays within 16 bits and skips 0: 65535 is followed by 1.
    r.salt = (r.salt + 1) & 0xFFFF;
    if (r.salt == 0)
        r.salt = 1;
    r.next = m_FreeOffMeshLinkHead;
    m_FreeOffMeshLinkHead = index;
    BumpChangeCounter();
    return kNavMeshSuccess;
}

// Cuts the active links off from one tile, in both directions, and leaves their links to other
// tiles alone.
void NavMesh::DetachOffMeshLinksFromTile(NavMeshPolyRef tileRef)
{
    const uint32_t tileIndex = DecodeRefTile(tileRef);
    for (int32_t i = m_ActiveOffMeshLinkHead; i != -1; i = m_OffMeshLinks[i].next)
    {
        OffMeshLinkRecord& r = m_OffMeshLinks[i];
        if (r.ends[0].connectedRef == 0 && r.ends[1].connectedRef == 0)
            continue;
        const NavMeshPolyRef self = EncodeOffMeshRef(r.salt, uint32_t(i));
        int32_t at = r.linkHead;
        while (at != -1)
        {
            // The entry is freed by the removal further down, so next is taken first.
            const int32_t next = m_Links[at].next;
            const NavMeshPolyRef target = m_Links[at].target;
            if (!IsOffMeshRef(target) && DecodeRefTile(target) == tileIndex)
            {
                while (RemoveLinkTo(target, self))
                {
                }
                // Removes the record's own link through RemoveLinkTo rather than FreeLink, which
                // also marks that end as unattached so that a point link can be attached again
                // later.
                RemoveLinkTo(self, target);
            }
            at = next;
        }
    }
}

// Attaches the links of the tile's agent type whose bounds meet the tile, using the surface's
// agent radius and climb as the search reach.
void NavMesh::ConnectOffMeshLinksToTile(const NavMeshTile* tile)
{
    const SurfaceRecord* surface = GetSurface(tile->surfaceId);
    if (surface == nullptr || m_ActiveOffMeshLinkHead == -1)
        return;
    const NavMeshDataHeader& h = *tile->header;
    MinMaxAABB tileBounds(Vector3f(h.bmin[0], h.bmin[1], h.bmin[2]), Vector3f(h.bmax[0], h.bmax[1], h.bmax[2]));
    // The header bounds are in the tile's frame, while link positions are in world space.
    if (tile->hasPlacement)
    {
        Matrix4x4f placement;
        placement.SetTR(tile->position, tile->rotation);
        tileBounds = TransformMinMaxAABB(tileBounds, placement);
    }
    const float radius = surface->settings.agentRadius;
    const float climb = surface->settings.agentClimb;
    for (int32_t i = m_ActiveOffMeshLinkHead; i != -1; i = m_OffMeshLinks[i].next)
    {
        const OffMeshLinkRecord& r = m_OffMeshLinks[i];
        if (r.agentTypeID == h.agentTypeId && IntersectMinMaxAABB(r.bounds, tileBounds, nullptr))
            AttachOffMeshLink(i, radius, climb);
    }
}

NavMeshStatus NavMesh::SetOffMeshLinkCostOverride(NavMeshPolyRef ref, float cost)
{
    OffMeshLinkRecord* r = MutableOffMeshLink(ref);
    if (r == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    // Any negative cost, and NaN, is stored as -1.
    r->costOverride = cost >= 0.0f ? cost : -1.0f;
    BumpChangeCounter();
    return kNavMeshSuccess;
}

NavMeshStatus NavMesh::SetOffMeshLinkFlags(NavMeshPolyRef ref, uint32_t flags)
{
    OffMeshLinkRecord* r = MutableOffMeshLink(ref);
    if (r == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    r->flags = flags;
    BumpChangeCounter();
    return kNavMeshSuccess;
}

NavMeshStatus NavMesh::GetOffMeshLinkOwner(NavMeshPolyRef ref, void** owner) const
{
    const OffMeshLinkRecord* r = GetOffMeshLinkByRef(ref);
    if (r == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    *owner = r->owner;
    return kNavMeshSuccess;
}

// Changing the owner leaves the change counter as it is, unlike a change of cost or flags.
NavMeshStatus NavMesh::SetOffMeshLinkOwner(NavMeshPolyRef ref, void* owner)
{
    OffMeshLinkRecord* r = MutableOffMeshLink(ref);
    if (r == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    r->owner = owner;
    return kNavMeshSuccess;
}

// Gives the end attached to the previous polygon as the start and the other as the end. These are
// the positions set when the link was added, not the snapped points. On failure both outputs are
// left untouched.
NavMeshStatus NavMesh::GetOffMeshLinkEnds(NavMeshPolyRef previous, NavMeshPolyRef link, Vector3f& start,
                                          Vector3f& end) const
{
    const OffMeshLinkRecord* r = GetOffMeshLinkByRef(link);
    if (r == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    for (const NavMeshPolyLink* l = GetLink(r->linkHead); l != nullptr; l = GetNextLink(l))
        if (l->target == previous)
        {
            // The lowest bit of edgeIndex holds the end, as written when the link was attached.
            const int e = l->edgeIndex & 1;
            start = r->ends[e].pos;
            end = r->ends[1 - e].pos;
            return kNavMeshSuccess;
        }
    return kNavMeshFailure;
}

// Finds where an agent enters and leaves the link between two polygons, both of which must be
// attached to it. Point links give their fixed ends; wide links let the agent keep its place
// across the width.
NavMeshStatus NavMesh::GetOffMeshLinkTraversePoints(NavMeshPolyRef previous, NavMeshPolyRef link, NavMeshPolyRef next,
                                                    const Vector3f& agentPos, Vector3f& start, Vector3f& end) const
{
    const OffMeshLinkRecord* r = GetOffMeshLinkByRef(link);
    if (r == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    const NavMeshPolyLink* s = nullptr;
    const NavMeshPolyLink* x = nullptr;
    for (const NavMeshPolyLink* l = GetLink(r->linkHead); l != nullptr; l = GetNextLink(l))
    {
        if (s == nullptr && l->target == previous)
            s = l;
        if (x == nullptr && l->target == next)
            x = l;
    }
    if (s == nullptr || x == nullptr)
        return kNavMeshFailure;
    const int entry = s->edgeIndex & 1;
    const OffMeshLinkEnd& in = r->ends[entry];
    const OffMeshLinkEnd& out = r->ends[1 - entry];
    if (!(r->width > 0.0f))
    {
        start = in.pos;
        end = out.pos;
        return kNavMeshSuccess;
    }
    float t;
    // Only t is wanted here: how far along the entry segment the agent stands.
    PointSegmentDistSqr2D(agentPos, in.segA, in.segB, t);
    // Held to the stretch that crosses the previous polygon. With a span of 64 to 191, a t of 0.1
    // is raised to about 0.25.
    const float entryT =
        std::min(std::max(t, std::max(s->spanMin / 255.0f, 0.0f)), std::min(s->spanMax / 255.0f, 1.0f));
    // The exit segment runs the opposite way, so 1 - t keeps the agent on the same side; the
    // limits are those of the next polygon. For a t of 0.1 and a span of 64 to 191, 0.9 is lowered
    // to about 0.75.
    const float exitT =
        std::min(std::max(1.0f - t, std::max(x->spanMin / 255.0f, 0.0f)), std::min(x->spanMax / 255.0f, 1.0f));
    start = Lerp3(in.segA, in.segB, entryT);
    end = Lerp3(out.segA, out.segB, exitT);
    return kNavMeshSuccess;
}

// Takes the first link to the target out of the owner's chain and returns whether there was one,
// so callers repeat it until it fails to remove all of them. The owner may be a polygon or an
// off-mesh link.
bool NavMesh::RemoveLinkTo(NavMeshPolyRef owner, NavMeshPolyRef target)
{
    int32_t* head = LinkHeadOf(owner);
    if (head == nullptr)
        return false;
    int32_t* at = head;
    while (*at != -1)
    {
        NavMeshPolyLink& link = m_Links[*at];
        if (link.target == target)
        {
            // The slot is overwritten next, so the index is saved for FreeLink.
            const int32_t index = *at;
            *at = link.next;
            // The end is read from the link and so must be cleared before the entry is freed. An
            // end left marked as attached would be skipped when a point link is attached again.
            if (IsOffMeshRef(owner))
                MutableOffMeshLink(owner)->ends[link.edgeIndex & 1].connectedRef = 0;
            FreeLink(index);
            return true;
        }
        at = &link.next;
    }
    return false;
}
} // namespace orvex
