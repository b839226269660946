// The foundation (allocator routing, error reports), the physics object and
// its materials.

#include "Kits/PhysX/src/PhysXInternal.h"
#include "Kits/PhysX/src/PhysXMeshes.h"

#include <LinearMath/btAlignedAllocator.h>

#include <cstdio>
#include <cstring>

namespace orvexpx
{
namespace
{
// Keeps the one live foundation and the one live physics object in two globals that the rest of
// the code reaches for. The foundation comes first, since kit memory, rigid-body library memory
// and error reports all go through it. The physics object comes next and owns the material list,
// the joints and at most one scene. Teardown runs the other way: each release refuses while
// something that depends on the object is still alive.
PxFoundation* gFoundation = nullptr;
detail::PhysicsCore* gPhysics = nullptr;

// The rigid-body library's allocations: a header before each block keeps the
// pointer the allocator returned, so any alignment can be served.
void* LibraryAlignedAllocate(size_t size, int alignment)
{
    // The rounding mask below works only for powers of two, so alignment must be one. Small
    // requests are raised to 16, which also leaves the pointer slot itself aligned.
    size_t align = alignment < 16 ? 16 : size_t(alignment);
    size_t extra = align + sizeof(void*);
    void* raw = gFoundation->getAllocatorCallback().allocate(size + extra, "Bullet", __FILE__, __LINE__);
    if (raw == nullptr)
        return nullptr;
    uintptr_t start = reinterpret_cast<uintptr_t>(raw) + sizeof(void*);
    // With 8-byte pointers, align 16 and raw 0x1000, start is 0x1008 and aligned becomes 0x1010,
    // with raw stored at 0x1008. Rounding moves start by at most align - 1 bytes, so the slot and
    // the block always fit in size + extra.
    uintptr_t aligned = (start + align - 1) & ~uintptr_t(align - 1);
    reinterpret_cast<void**>(aligned)[-1] = raw;
    return reinterpret_cast<void*>(aligned);
}

void LibraryAlignedFree(void* pointer)
{
    // Reads the slot just before the block, so it accepts only pointers from
    // LibraryAlignedAllocate. The address handed out usually differs from the one the allocator
    // knows.
    if (pointer != nullptr)
        gFoundation->getAllocatorCallback().deallocate(static_cast<void**>(pointer)[-1]);
}

void* LibraryAllocate(size_t size)
{
    // Goes through the aligned path so that these blocks carry the same header and
    // LibraryAlignedFree can serve both pairs of hooks.
    return LibraryAlignedAllocate(size, 16);
}

} // namespace

namespace detail
{
void* KitAllocate(size_t size, const char* typeName)
{
    // An empty request becomes one byte, so the allocator is never asked for zero. A foundation
    // must exist, as gFoundation is used unchecked.
    return gFoundation->getAllocatorCallback().allocate(size == 0 ? 1 : size, typeName, __FILE__, __LINE__);
}

void KitFree(void* pointer)
{
    // These blocks have no header, so they must not be mixed with those of LibraryAlignedFree.
    if (pointer != nullptr)
        gFoundation->getAllocatorCallback().deallocate(pointer);
}

void ReportError(PxErrorCode::Enum code, const char* file, int line, const char* format, ...)
{
    // Without a foundation there is no callback to report to, so the message is dropped. Otherwise
    // the code must share a bit with the error level mask; a mask of 0 silences everything sent
    // through here.
    if (gFoundation == nullptr || (gFoundation->getErrorLevel() & code) == 0)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters plus the terminator.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    gFoundation->getErrorCallback().reportError(code, text, file, line);
}

bool IsFinite(float v)
{
    return std::isfinite(v);
}

bool IsValidGeometry(const PxGeometry& geometry)
{
    switch (geometry.getType())
    {
    case PxGeometryType::eBOX:
        return static_cast<const PxBoxGeometry&>(geometry).isValid();
    case PxGeometryType::eSPHERE:
        return static_cast<const PxSphereGeometry&>(geometry).isValid();
    case PxGeometryType::eCAPSULE:
        return static_cast<const PxCapsuleGeometry&>(geometry).isValid();
    default:
        // Every type other than the three simple shapes ends up here, including unknown values.
        return IsValidMeshGeometry(geometry);
    }
}

PhysicsCore& PhysicsCore::Get()
{
    // Needs a live physics object; callers that may run without one should test LivePhysics() for
    // null instead.
    return *gPhysics;
}
PhysicsCore* LivePhysics()
{
    return gPhysics;
}

void PhysicsCore::DropMaterialReference(PxMaterial& m)
{
    // The material list accounts for one reference, so a released material lives on until its
    // other holders let go. The caller must not touch m afterwards unless it holds a reference of
    // its own.
    if (--m.mReferences == 0)
        DeleteMaterial(&m);
}

} // namespace detail

using namespace detail;

// --- foundation ----------------------------------------------------------------

PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback)
{
    if (version != PX_PHYSICS_VERSION)
    {
        // Reports straight to the caller's callback, because ReportError stays silent while no
        // foundation exists.
        errorCallback.reportError(PxErrorCode::eINVALID_PARAMETER, "PxCreateFoundation: version mismatch", __FILE__,
                                  __LINE__);
        return nullptr;
    }
    if (gFoundation != nullptr)
    {
        errorCallback.reportError(PxErrorCode::eINVALID_OPERATION, "PxCreateFoundation: a foundation exists already",
                                  __FILE__, __LINE__);
        return nullptr;
    }
    void* p = allocator.allocate(sizeof(PxFoundation), "PxFoundation", __FILE__, __LINE__);
    if (p == nullptr)
        return nullptr;
    gFoundation = new (p) PxFoundation(allocator, errorCallback);
    // The hooks dereference gFoundation, so they are installed only once it is set.
    btAlignedAllocSetCustomAligned(LibraryAlignedAllocate, LibraryAlignedFree);
    btAlignedAllocSetCustom(LibraryAllocate, LibraryAlignedFree);
    return gFoundation;
}

PxFoundation* PxGetFoundation()
{
    return gFoundation;
}

PxU32 PxGetRigidBodyLibraryVersion()
{
    return PxU32(btGetVersion());
}

void PxFoundation::setErrorLevel(PxU32 mask)
{
    mErrorLevel = mask;
}
PxU32 PxFoundation::getErrorLevel() const
{
    return mErrorLevel;
}

void PxFoundation::release()
{
    if (gPhysics != nullptr)
    {
        ORVEXPX_INVALID("PxFoundation::release: the physics object is still alive");
        return;
    }
    // Null restores the library's default functions. This happens before gFoundation is cleared,
    // so the hooks are never left pointing at a missing foundation.
    btAlignedAllocSetCustomAligned(nullptr, nullptr);
    btAlignedAllocSetCustom(nullptr, nullptr);
    // The allocator is fetched first because mAllocator is gone once the destructor has run, yet
    // the memory must go back to that same allocator.
    PxAllocatorCallback& allocator = *mAllocator;
    gFoundation = nullptr;
    this->~PxFoundation();
    allocator.deallocate(this);
}

// --- physics object --------------------------------------------------------------

PxPhysics* PxCreatePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale, bool, void*)
{
    if (&foundation != gFoundation)
    {
        // Uses the callback of the foundation passed in, since ReportError would send the message
        // to the live one.
        foundation.getErrorCallback().reportError(PxErrorCode::eINVALID_PARAMETER,
                                                  "PxCreatePhysics: not the live foundation", __FILE__, __LINE__);
        return nullptr;
    }
    if (version != PX_PHYSICS_VERSION)
    {
        ORVEXPX_REFUSE("PxCreatePhysics: version mismatch");
        return nullptr;
    }
    if (gPhysics != nullptr)
    {
        ORVEXPX_INVALID("PxCreatePhysics: a physics object exists already");
        return nullptr;
    }
    // Written as a negated test so that NaN is refused too: every comparison with NaN is false.
    // Infinity passes the > 0 tests and is caught by IsFinite.
    if (!(scale.length > 0 && scale.mass > 0 && scale.speed > 0) || !IsFinite(scale.length) || !IsFinite(scale.mass) ||
        !IsFinite(scale.speed))
    {
        ORVEXPX_REFUSE("PxCreatePhysics: invalid tolerances scale");
        return nullptr;
    }
    gPhysics = KitNew<PhysicsCore>("PxPhysics");
    if (gPhysics != nullptr)
        gPhysics->scale = scale;
    return gPhysics;
}

const PxTolerancesScale& PxPhysics::getTolerancesScale() const
{
    return static_cast<const PhysicsCore*>(this)->scale;
}

void PxPhysics::release()
{
    PhysicsCore& core = *static_cast<PhysicsCore*>(this);
    if (core.scene != nullptr || core.liveActors != 0)
    {
        ORVEXPX_INVALID("PxPhysics::release: %u actors or a scene are still alive", core.liveActors);
        return;
    }
    // The loop relies on JointCore::Destroy taking the joint out of core.joints; otherwise it
    // would never end.
    while (!core.joints.empty())
        JointCore::Destroy(core.joints.back());
    // Gives up the list's reference to each material. The list must not change during the loop, so
    // it is cleared afterwards.
    for (PxMaterial* m : core.materials)
    {
        PhysicsCore::Unlist(*m);
        PhysicsCore::DropMaterialReference(*m);
    }
    core.materials.clear();
    core.materials.shrink_to_fit();
    gPhysics = nullptr;
    KitDelete(&core);
}

PxMaterial* PxPhysics::createMaterial(float staticFriction, float dynamicFriction, float restitution)
{
    PhysicsCore& core = *static_cast<PhysicsCore*>(this);
    if (!IsFinite(staticFriction) || !IsFinite(dynamicFriction) || !IsFinite(restitution) || staticFriction < 0 ||
        dynamicFriction < 0 || restitution < 0 || restitution > 1)
    {
        ORVEXPX_REFUSE("PxPhysics::createMaterial: invalid values (%g, %g, %g)", double(staticFriction),
                       double(dynamicFriction), double(restitution));
        return nullptr;
    }
    // Counts listed materials only; released ones that are still referenced elsewhere take no
    // place.
    if (core.materials.size() >= PX_MAX_MATERIALS)
    {
        ORVEXPX_INVALID("PxPhysics::createMaterial: more than %u materials", PX_MAX_MATERIALS);
        return nullptr;
    }
    PxMaterial* m = PhysicsCore::NewMaterial();
    if (m == nullptr)
        return nullptr;
    PhysicsCore::SetMaterialValues(*m, staticFriction, dynamicFriction, restitution);
    core.materials.push_back(m);
    return m;
}

PxU32 PxPhysics::getNbMaterials() const
{
    return PxU32(static_cast<const PhysicsCore*>(this)->materials.size());
}

PxU32 PxPhysics::getMaterials(PxMaterial** buffer, PxU32 size, PxU32 start) const
{
    const auto& list = static_cast<const PhysicsCore*>(this)->materials;
    PxU32 n = 0;
    // With 5 materials, start 3 and size 4, entries 3 and 4 are copied and 2 is returned. A start
    // past the end gives 0.
    for (PxU32 i = start; i < list.size() && n < size; ++i)
        buffer[n++] = list[i];
    return n;
}

// --- materials ---------------------------------------------------------------------

namespace
{
bool CheckMaterialValue(float value, float high, const char* what)
{
    // Both limits are inclusive. On refusal the setters leave the old value in place.
    if (IsFinite(value) && value >= 0 && value <= high)
        return true;
    ORVEXPX_REFUSE("PxMaterial::%s: invalid value %g", what, double(value));
    return false;
}

bool CheckCombineMode(PxCombineMode::Enum mode, const char* what)
{
    if (mode <= PxCombineMode::eMAX)
        return true;
    ORVEXPX_REFUSE("PxMaterial::%s: invalid combine mode %u", what, unsigned(mode));
    return false;
}
} // namespace

void PxMaterial::setDynamicFriction(float value)
{
    if (CheckMaterialValue(value, 1e30f, "setDynamicFriction"))
        mDynamicFriction = value;
}

void PxMaterial::setStaticFriction(float value)
{
    if (CheckMaterialValue(value, 1e30f, "setStaticFriction"))
        mStaticFriction = value;
}

void PxMaterial::setRestitution(float value)
{
    if (CheckMaterialValue(value, 1, "setRestitution"))
        mRestitution = value;
}

void PxMaterial::setFrictionCombineMode(PxCombineMode::Enum mode)
{
    if (CheckCombineMode(mode, "setFrictionCombineMode"))
        mFrictionCombine = mode;
}

void PxMaterial::setRestitutionCombineMode(PxCombineMode::Enum mode)
{
    if (CheckCombineMode(mode, "setRestitutionCombineMode"))
        mRestitutionCombine = mode;
}

void PxMaterial::release()
{
    // The list's reference can be given up only once. A second drop would take away a reference
    // that belongs to another holder.
    if (!mListed)
    {
        ORVEXPX_INVALID("PxMaterial::release: released twice");
        return;
    }
    PhysicsCore& core = PhysicsCore::Get();
    for (size_t i = 0; i < core.materials.size(); ++i)
        if (core.materials[i] == this)
        {
            // Erasing keeps the order, so later materials move down one index in getMaterials.
            core.materials.erase(core.materials.begin() + long(i));
            break;
        }
    // Cleared before the drop, which may delete this object; no member may be touched after that.
    mListed = false;
    PhysicsCore::DropMaterialReference(*this);
}

// --- geometry and the default shader ----------------------------------------------------

void PxGeometryHolder::storeAny(const PxGeometry& geometry)
{
    // mType tells which member holds the copy, so the two must change together.
    mType = geometry.getType();
    switch (mType)
    {
    case PxGeometryType::eBOX:
        mBox = static_cast<const PxBoxGeometry&>(geometry);
        break;
    case PxGeometryType::eSPHERE:
        mSphere = static_cast<const PxSphereGeometry&>(geometry);
        break;
    case PxGeometryType::eCAPSULE:
        mCapsule = static_cast<const PxCapsuleGeometry&>(geometry);
        break;
    case PxGeometryType::eCONVEXMESH:
        mConvexMesh = static_cast<const PxConvexMeshGeometry&>(geometry);
        break;
    case PxGeometryType::eTRIANGLEMESH:
        mTriangleMesh = static_cast<const PxTriangleMeshGeometry&>(geometry);
        break;
    case PxGeometryType::eHEIGHTFIELD:
        mHeightField = static_cast<const PxHeightFieldGeometry&>(geometry);
        break;
    default:
        // Overwrites the unknown type stored above, as no member was filled for it.
        mType = PxGeometryType::eINVALID;
        break;
    }
}

PxFilterFlags PxDefaultSimulationFilterShader(PxFilterObjectAttributes attributes0, PxFilterData,
                                              PxFilterObjectAttributes attributes1, PxFilterData,
                                              PxPairFlags& pairFlags, const void*, PxU32)
{
    // One trigger in the pair is enough. The filter data and the constant block are ignored, so
    // every pair gets the default filter flag.
    bool trigger = ((attributes0 | attributes1) & PxFilterObjectFlag::eTRIGGER) != 0;
    pairFlags = trigger ? PxPairFlags(PxPairFlag::eTRIGGER_DEFAULT) : PxPairFlags(PxPairFlag::eCONTACT_DEFAULT);
    return PxFilterFlag::eDEFAULT;
}

bool PxSceneDesc::isValid() const
{
    // Shader data may be null only when its size is 0.
    return cpuDispatcher != nullptr && filterShader != nullptr && gravity.isFinite() &&
           IsFinite(bounceThresholdVelocity) && bounceThresholdVelocity >= 0 &&
           (filterShaderDataSize == 0 || filterShaderData != nullptr);
}

PxScene* PxPhysics::createScene(const PxSceneDesc& desc)
{
    PhysicsCore& core = *static_cast<PhysicsCore*>(this);
    if (core.scene != nullptr)
    {
        ORVEXPX_INVALID("PxPhysics::createScene: a scene exists already (the kit has one rigid-body world)");
        return nullptr;
    }
    if (!desc.isValid())
    {
        ORVEXPX_REFUSE("PxPhysics::createScene: invalid scene description");
        return nullptr;
    }
    // core.scene is set only after the constructor returns, so code run during construction still
    // finds the old null there.
    core.scene = KitNew<SceneCore>("PxScene", desc);
    return core.scene;
}

} // namespace orvexpx
