// Shapes and rigid actors: their rigid-body library objects (a body over a
// compound of the simulation shapes, one object per other shape) and the
// checks of every value they take.

#include "Kits/PhysX/src/PhysXInternal.h"
#include "Kits/PhysX/src/PhysXMeshes.h"

#include <algorithm>

namespace orvexpx
{
using namespace detail;

namespace
{
constexpr float kWakeCounterReset = 0.4f;

btCollisionShape* MakeCollisionShape(const PxGeometryHolder& g)
{
    switch (g.getType())
    {
    case PxGeometryType::eBOX:
        return new btBoxShape(ToBt(g.box().halfExtents));
    case PxGeometryType::eSPHERE:
        return new btSphereShape(g.sphere().radius);
    case PxGeometryType::eCAPSULE:
        return new btCapsuleShapeX(g.capsule().radius, 2 * g.capsule().halfHeight);
    default:
        return MakeMeshCollisionShape(g);
    }
}

bool CheckPose(const PxTransform& pose, const char* what)
{
    if (pose.isValid())
        return true;
    ORVEXPX_REFUSE("%s: invalid pose (non-finite or not a unit rotation)", what);
    return false;
}

bool CheckVector(const PxVec3& v, const char* what)
{
    if (v.isFinite())
        return true;
    ORVEXPX_REFUSE("%s: non-finite vector", what);
    return false;
}

bool CheckScalar(float v, float low, const char* what)
{
    if (IsFinite(v) && v >= low)
        return true;
    ORVEXPX_REFUSE("%s: invalid value %g", what, double(v));
    return false;
}

bool CheckMaterials(PxMaterial* const* materials, PxU32 count, const char* what)
{
    bool ok = materials != nullptr && count >= 1 && count <= 0xFFFF;
    for (PxU32 i = 0; ok && i < count; ++i)
        ok = materials[i] != nullptr;
    if (!ok)
        ORVEXPX_REFUSE("%s: one to 65535 materials are needed", what);
    return ok;
}

PxShapeFlags NormalFlags(PxShapeFlags flags)
{
    if (flags & PxShapeFlag::eTRIGGER_SHAPE)
        flags &= PxShapeFlags(~PxShapeFlag::eSIMULATION_SHAPE);
    return flags;
}
} // namespace

// --- shapes ------------------------------------------------------------------------

ShapeCore* ShapeCore::Create(ActorCore& actor, const PxGeometry& geometry, PxMaterial* const* materials, PxU32 count,
                             PxShapeFlags flags)
{
    if (!IsValidGeometry(geometry))
    {
        ORVEXPX_REFUSE("PxRigidActor::createShape: invalid geometry");
        return nullptr;
    }
    if (!CheckMaterials(materials, count, "PxRigidActor::createShape"))
        return nullptr;
    ShapeCore* s = KitNew<ShapeCore>("PxShape");
    if (s == nullptr)
        return nullptr;
    s->actor = &actor;
    s->id = PhysicsCore::Get().nextShapeId++;
    s->geometry.storeAny(geometry);
    AcquireMeshOf(s->geometry);
    s->collisionShape = MakeCollisionShape(s->geometry);
    s->collisionShape->setUserPointer(s);
    s->flags = NormalFlags(flags);
    s->tag = ObjectTag{&actor, s};
    s->SetMaterialList(materials, count);
    actor.shapes.push_back(s);
    actor.AttachShape(*s);
    return s;
}

void ShapeCore::SetMaterialList(PxMaterial* const* list, PxU32 count)
{
    for (PxU32 i = 0; i < count; ++i)
        PhysicsCore::AddMaterialReference(*list[i]);
    for (PxMaterial* m : materials)
        PhysicsCore::DropMaterialReference(*m);
    materials.assign(list, list + count);
}

void ShapeCore::Destroy(ShapeCore* s)
{
    for (PxMaterial* m : s->materials)
        PhysicsCore::DropMaterialReference(*m);
    delete s->collisionShape;
    ReleaseMeshOf(s->geometry);
    KitDelete(s);
}

PxRigidActor* PxShape::getActor() const
{
    return ShapeCore::Of(*this).actor->actor;
}
PxGeometryType::Enum PxShape::getGeometryType() const
{
    return ShapeCore::Of(*this).geometry.getType();
}

bool PxShape::getBoxGeometry(PxBoxGeometry& geometry) const
{
    const PxGeometryHolder& g = ShapeCore::Of(*this).geometry;
    if (g.getType() != PxGeometryType::eBOX)
        return false;
    geometry = g.box();
    return true;
}

bool PxShape::getSphereGeometry(PxSphereGeometry& geometry) const
{
    const PxGeometryHolder& g = ShapeCore::Of(*this).geometry;
    if (g.getType() != PxGeometryType::eSPHERE)
        return false;
    geometry = g.sphere();
    return true;
}

bool PxShape::getCapsuleGeometry(PxCapsuleGeometry& geometry) const
{
    const PxGeometryHolder& g = ShapeCore::Of(*this).geometry;
    if (g.getType() != PxGeometryType::eCAPSULE)
        return false;
    geometry = g.capsule();
    return true;
}

bool PxShape::getConvexMeshGeometry(PxConvexMeshGeometry& geometry) const
{
    const PxGeometryHolder& g = ShapeCore::Of(*this).geometry;
    if (g.getType() != PxGeometryType::eCONVEXMESH)
        return false;
    geometry = g.convexMesh();
    return true;
}

bool PxShape::getTriangleMeshGeometry(PxTriangleMeshGeometry& geometry) const
{
    const PxGeometryHolder& g = ShapeCore::Of(*this).geometry;
    if (g.getType() != PxGeometryType::eTRIANGLEMESH)
        return false;
    geometry = g.triangleMesh();
    return true;
}

bool PxShape::getHeightFieldGeometry(PxHeightFieldGeometry& geometry) const
{
    const PxGeometryHolder& g = ShapeCore::Of(*this).geometry;
    if (g.getType() != PxGeometryType::eHEIGHTFIELD)
        return false;
    geometry = g.heightField();
    return true;
}

void PxShape::setGeometry(const PxGeometry& geometry)
{
    ShapeCore& s = ShapeCore::Of(*this);
    if (!IsValidGeometry(geometry) || geometry.getType() != s.geometry.getType())
    {
        ORVEXPX_REFUSE("PxShape::setGeometry: invalid geometry or another geometry type");
        return;
    }
    s.actor->DetachShape(s);
    delete s.collisionShape;
    const PxGeometryHolder previous = s.geometry;
    s.geometry.storeAny(geometry);
    AcquireMeshOf(s.geometry);
    ReleaseMeshOf(previous);
    s.collisionShape = MakeCollisionShape(s.geometry);
    s.collisionShape->setUserPointer(&s);
    s.actor->AttachShape(s);
}

void PxShape::setLocalPose(const PxTransform& pose)
{
    ShapeCore& s = ShapeCore::Of(*this);
    if (!CheckPose(pose, "PxShape::setLocalPose"))
        return;
    s.localPose = pose;
    ActorCore& a = *s.actor;
    if (s.childIndex >= 0)
    {
        a.compound->updateChildTransform(s.childIndex, ToBt(a.massPose.getInverse() * pose), true);
        if (a.ChooseBodyShape() && a.scene != nullptr)
            a.scene->Refilter(a.body);
        if (a.scene != nullptr)
            a.scene->world->updateSingleAabb(a.body);
    }
    else
    {
        s.object->setWorldTransform(ToBt(a.GlobalPose() * pose));
        if (a.scene != nullptr)
            a.scene->world->updateSingleAabb(s.object);
    }
}

PxTransform PxShape::getLocalPose() const
{
    return ShapeCore::Of(*this).localPose;
}

void PxShape::setFlag(PxShapeFlag::Enum flag, bool value)
{
    PxShapeFlags flags = ShapeCore::Of(*this).flags;
    setFlags(value ? PxShapeFlags(flags | flag) : PxShapeFlags(flags & ~flag));
}

void PxShape::setFlags(PxShapeFlags flags)
{
    ShapeCore& s = ShapeCore::Of(*this);
    if ((flags & PxShapeFlag::eTRIGGER_SHAPE) && (flags & PxShapeFlag::eSIMULATION_SHAPE))
    {
        ORVEXPX_REFUSE("PxShape::setFlags: a shape cannot be a trigger and a simulation shape");
        return;
    }
    if (flags == s.flags)
        return;
    s.actor->DetachShape(s);
    s.flags = flags;
    s.actor->AttachShape(s);
}

PxShapeFlags PxShape::getFlags() const
{
    return ShapeCore::Of(*this).flags;
}

void PxShape::setSimulationFilterData(const PxFilterData& data)
{
    ShapeCore& s = ShapeCore::Of(*this);
    s.simulationFilter = data;
    if (s.actor->scene != nullptr)
        s.actor->scene->Refilter(s.object != nullptr ? s.object : s.actor->body);
}

PxFilterData PxShape::getSimulationFilterData() const
{
    return ShapeCore::Of(*this).simulationFilter;
}
void PxShape::setQueryFilterData(const PxFilterData& data)
{
    ShapeCore::Of(*this).queryFilter = data;
}
PxFilterData PxShape::getQueryFilterData() const
{
    return ShapeCore::Of(*this).queryFilter;
}

void PxShape::setMaterials(PxMaterial* const* materials, PxU32 count)
{
    if (CheckMaterials(materials, count, "PxShape::setMaterials"))
        ShapeCore::Of(*this).SetMaterialList(materials, count);
}

PxU32 PxShape::getNbMaterials() const
{
    return PxU32(ShapeCore::Of(*this).materials.size());
}

PxU32 PxShape::getMaterials(PxMaterial** buffer, PxU32 size) const
{
    const auto& list = ShapeCore::Of(*this).materials;
    PxU32 n = std::min(size, PxU32(list.size()));
    std::copy(list.begin(), list.begin() + n, buffer);
    return n;
}

void PxShape::setContactOffset(float offset)
{
    ShapeCore& s = ShapeCore::Of(*this);
    if (!IsFinite(offset) || offset <= s.restOffset)
    {
        ORVEXPX_REFUSE("PxShape::setContactOffset: %g is not finite or not above the rest offset", double(offset));
        return;
    }
    s.contactOffset = offset;
}

float PxShape::getContactOffset() const
{
    return ShapeCore::Of(*this).contactOffset;
}

void PxShape::setRestOffset(float offset)
{
    ShapeCore& s = ShapeCore::Of(*this);
    if (!IsFinite(offset) || offset >= s.contactOffset)
    {
        ORVEXPX_REFUSE("PxShape::setRestOffset: %g is not finite or not below the contact offset", double(offset));
        return;
    }
    s.restOffset = offset;
}

float PxShape::getRestOffset() const
{
    return ShapeCore::Of(*this).restOffset;
}

PxBounds3 PxShape::getWorldBounds(float inflation) const
{
    const ShapeCore& s = ShapeCore::Of(*this);
    btVector3 low, high;
    s.collisionShape->getAabb(ToBt(s.actor->GlobalPose() * s.localPose), low, high);
    PxBounds3 tight{FromBt(low), FromBt(high)};
    PxVec3 centre = tight.getCenter(), extents = tight.getExtents() * inflation;
    return PxBounds3{centre - extents, centre + extents};
}

void PxShape::release()
{
    ShapeCore::Of(*this).actor->actor->detachShape(*this, true);
}

// --- actors --------------------------------------------------------------------------

ActorCore* ActorCore::Create(PxActorType::Enum type, const PxTransform& pose)
{
    ActorCore* a = KitNew<ActorCore>("PxActor");
    if (a == nullptr)
        return nullptr;
    a->type = type;
    if (type == PxActorType::eRIGID_STATIC)
    {
        void* p = KitAllocate(sizeof(PxRigidStatic), "PxRigidStatic");
        a->actor = new (p) PxRigidStatic();
        a->pose = pose;
    }
    else
    {
        void* p = KitAllocate(sizeof(PxRigidDynamic), "PxRigidDynamic");
        a->actor = new (p) PxRigidDynamic();
        a->compound = new btCompoundShape(false);
        btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, a->compound, btVector3(1, 1, 1));
        info.m_angularDamping = 0;
        info.m_linearDamping = 0;
        a->body = new btRigidBody(info);
        a->bodyTag = ObjectTag{a, nullptr};
        a->body->setUserPointer(&a->bodyTag);
        a->body->setFlags(0); // no gyroscopic terms
        a->body->setCollisionFlags(a->body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        a->body->setSleepingThresholds(0, 0);
        a->body->forceActivationState(DISABLE_DEACTIVATION);
        a->body->setWorldTransform(ToBt(pose));
        a->body->setInterpolationWorldTransform(ToBt(pose));
        a->body->setGravity(btVector3(0, 0, 0));
    }
    a->actor->mCore = a;
    ++PhysicsCore::Get().liveActors;
    return a;
}

void ActorCore::Destroy(ActorCore* a)
{
    DetachJointsFrom(*a);
    // Each shape leaves the list first: detaching re-indexes the others.
    while (!a->shapes.empty())
    {
        ShapeCore* s = a->shapes.back();
        a->shapes.pop_back();
        a->DetachShape(*s);
        ShapeCore::Destroy(s);
    }
    delete a->body;
    delete a->compound;
    if (a->type == PxActorType::eRIGID_STATIC)
        KitDelete(static_cast<PxRigidStatic*>(a->actor));
    else
        KitDelete(static_cast<PxRigidDynamic*>(a->actor));
    --PhysicsCore::Get().liveActors;
    KitDelete(a);
}

PxTransform ActorCore::GlobalPose() const
{
    if (!IsDynamic())
        return pose;
    return FromBt(body->getWorldTransform()) * massPose.getInverse();
}

void ActorCore::PlaceAt(const PxTransform& p, bool teleport)
{
    if (!IsDynamic())
    {
        pose = p;
        for (ShapeCore* s : shapes)
        {
            s->object->setWorldTransform(ToBt(p * s->localPose));
            if (scene != nullptr)
                scene->world->updateSingleAabb(s->object);
        }
        return;
    }
    btTransform t = ToBt(p * massPose);
    body->setWorldTransform(t);
    if (teleport)
        body->setInterpolationWorldTransform(t);
    if (scene != nullptr)
        scene->world->updateSingleAabb(body);
    SyncFollowers();
    if (scene != nullptr)
        for (ShapeCore* s : shapes)
            if (s->object != nullptr)
                scene->world->updateSingleAabb(s->object);
}

void ActorCore::SyncFollowers()
{
    if (followers == 0)
        return;
    PxTransform p = GlobalPose();
    int state = asleep ? ISLAND_SLEEPING : DISABLE_DEACTIVATION;
    for (ShapeCore* s : shapes)
        if (s->object != nullptr)
        {
            s->object->setWorldTransform(ToBt(p * s->localPose));
            s->object->forceActivationState(state);
        }
}

void ActorCore::SetAwake(bool awake)
{
    if (!IsDynamic())
        return;
    if (IsKinematic())
        awake = true;
    asleep = !awake;
    if (awake)
    {
        wakeCounter = std::max(wakeCounter, kWakeCounterReset);
        body->forceActivationState(DISABLE_DEACTIVATION);
    }
    else
    {
        wakeCounter = 0;
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
        body->forceActivationState(ISLAND_SLEEPING);
    }
    int state = asleep ? ISLAND_SLEEPING : DISABLE_DEACTIVATION;
    for (ShapeCore* s : shapes)
        if (s->object != nullptr)
            s->object->forceActivationState(state);
}

void ActorCore::UpdateChildPoses()
{
    PxTransform inverse = massPose.getInverse();
    for (ShapeCore* s : shapes)
        if (s->childIndex >= 0)
            compound->updateChildTransform(s->childIndex, ToBt(inverse * s->localPose), false);
    compound->recalculateLocalAabb();
    if (ChooseBodyShape() && scene != nullptr)
        scene->Refilter(body);
}

bool ActorCore::ChooseBodyShape()
{
    // One shape at the centre of mass collides as itself: the library's
    // pair algorithms for plain shapes are much cheaper than the compound's.
    btCollisionShape* wanted = compound;
    if (compound->getNumChildShapes() == 1)
    {
        const btTransform& t = compound->getChildTransform(0);
        if (t.getOrigin() == btVector3(0, 0, 0) && t.getBasis() == btMatrix3x3::getIdentity())
            wanted = compound->getChildShape(0);
    }
    if (body->getCollisionShape() == wanted)
        return false;
    body->setCollisionShape(wanted);
    return true;
}

void ActorCore::ApplyMassState()
{
    int collisionFlags = body->getCollisionFlags();
    if (IsKinematic())
    {
        body->setMassProps(0, btVector3(0, 0, 0));
        body->setLinearFactor(btVector3(1, 1, 1));
        collisionFlags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    }
    else
    {
        // A mass of 0 is an infinite mass that still moves with its velocity.
        body->setMassProps(mass == 0 ? 1 : mass, ToBt(inertia));
        body->setLinearFactor(mass == 0 ? btVector3(0, 0, 0) : btVector3(1, 1, 1));
        collisionFlags &= ~btCollisionObject::CF_KINEMATIC_OBJECT;
    }
    body->setCollisionFlags(collisionFlags);
    bool noGravity = (actorFlags & PxActorFlag::eDISABLE_GRAVITY) != 0;
    body->setFlags(noGravity ? BT_DISABLE_WORLD_GRAVITY : 0);
    body->setGravity(noGravity || scene == nullptr ? btVector3(0, 0, 0) : ToBt(scene->gravity));
    body->updateInertiaTensor();
}

void ActorCore::AttachShape(ShapeCore& s)
{
    if (IsDynamic() && s.IsSimulation())
    {
        compound->addChildShape(ToBt(massPose.getInverse() * s.localPose), s.collisionShape);
        s.childIndex = compound->getNumChildShapes() - 1;
        ChooseBodyShape();
        if (scene != nullptr)
            scene->Refilter(body);
        return;
    }
    btCollisionObject* o = new btCollisionObject();
    o->setCollisionShape(s.collisionShape);
    o->setUserPointer(&s.tag);
    int collisionFlags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (!s.IsSimulation())
        collisionFlags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (!IsDynamic())
        collisionFlags |= btCollisionObject::CF_STATIC_OBJECT;
    o->setCollisionFlags(collisionFlags);
    o->setWorldTransform(ToBt(GlobalPose() * s.localPose));
    o->forceActivationState(!IsDynamic() || asleep ? ISLAND_SLEEPING : DISABLE_DEACTIVATION);
    s.object = o;
    followers += IsDynamic() ? 1 : 0;
    if (scene != nullptr)
    {
        scene->MarkStale(this, &s);
        scene->AddObject(o);
    }
}

void ActorCore::DetachShape(ShapeCore& s)
{
    if (s.childIndex >= 0)
    {
        compound->removeChildShapeByIndex(s.childIndex);
        s.childIndex = -1;
        // The last child took the freed index.
        for (ShapeCore* other : shapes)
            if (other->childIndex >= 0)
                for (int i = 0; i < compound->getNumChildShapes(); ++i)
                    if (compound->getChildShape(i) == other->collisionShape)
                        other->childIndex = i;
        ChooseBodyShape();
        if (scene != nullptr)
            scene->Refilter(body);
        return;
    }
    if (s.object != nullptr)
    {
        if (scene != nullptr)
            scene->RemoveObject(s.object);
        delete s.object;
        s.object = nullptr;
        followers -= IsDynamic() ? 1 : 0;
    }
}

// --- PxRigidActor --------------------------------------------------------------------------

PxScene* PxRigidActor::getScene() const
{
    return core().scene;
}

void PxRigidActor::setGlobalPose(const PxTransform& pose, bool autowake)
{
    ActorCore& a = core();
    if (!CheckPose(pose, "PxRigidActor::setGlobalPose"))
        return;
    a.PlaceAt(pose, true);
    if (a.IsDynamic() && autowake && a.scene != nullptr)
        a.SetAwake(true);
}

PxTransform PxRigidActor::getGlobalPose() const
{
    return core().GlobalPose();
}

PxShape* PxRigidActor::createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU32 materialCount,
                                   PxShapeFlags flags)
{
    return ShapeCore::Create(core(), geometry, materials, materialCount, flags);
}

void PxRigidActor::detachShape(PxShape& shape, bool wakeOnLostTouch)
{
    ActorCore& a = core();
    ShapeCore& s = ShapeCore::Of(shape);
    auto at = std::find(a.shapes.begin(), a.shapes.end(), &s);
    if (at == a.shapes.end())
    {
        ORVEXPX_REFUSE("PxRigidActor::detachShape: the shape is not on this actor");
        return;
    }
    if (a.scene != nullptr)
        a.scene->ForgetShape(s, false, wakeOnLostTouch);
    a.DetachShape(s);
    a.shapes.erase(at);
    ShapeCore::Destroy(&s);
}

PxU32 PxRigidActor::getNbShapes() const
{
    return PxU32(core().shapes.size());
}

PxU32 PxRigidActor::getShapes(PxShape** buffer, PxU32 size, PxU32 start) const
{
    const auto& list = core().shapes;
    PxU32 n = 0;
    for (PxU32 i = start; i < list.size() && n < size; ++i)
        buffer[n++] = list[i];
    return n;
}

void PxRigidActor::setActorFlag(PxActorFlag::Enum flag, bool value)
{
    ActorCore& a = core();
    a.actorFlags = value ? PxActorFlags(a.actorFlags | flag) : PxActorFlags(a.actorFlags & ~flag);
    if (a.IsDynamic() && flag == PxActorFlag::eDISABLE_GRAVITY)
        a.ApplyMassState();
}

PxActorFlags PxRigidActor::getActorFlags() const
{
    return core().actorFlags;
}

void PxRigidActor::release()
{
    ActorCore& a = core();
    if (a.scene != nullptr && a.scene->stepping)
    {
        ORVEXPX_INVALID("PxRigidActor::release: the scene is simulating");
        return;
    }
    if (a.scene != nullptr)
        a.scene->removeActor(*this, true);
    ActorCore::Destroy(&a);
}

namespace
{
bool BelowActorLimit(const char* what)
{
    const PhysicsCore& core = PhysicsCore::Get();
    if (core.actorLimit == 0 || core.liveActors < core.actorLimit)
        return true;
    ORVEXPX_REFUSE("%s: the limit of %u actors is reached", what, core.actorLimit);
    return false;
}
} // namespace

void PxPhysics::setActorLimit(PxU32 limit)
{
    PhysicsCore::Get().actorLimit = limit;
}
PxU32 PxPhysics::getActorLimit() const
{
    return PhysicsCore::Get().actorLimit;
}

PxRigidStatic* PxPhysics::createRigidStatic(const PxTransform& pose)
{
    if (!CheckPose(pose, "PxPhysics::createRigidStatic") || !BelowActorLimit("PxPhysics::createRigidStatic"))
        return nullptr;
    ActorCore* a = ActorCore::Create(PxActorType::eRIGID_STATIC, pose);
    return a == nullptr ? nullptr : static_cast<PxRigidStatic*>(a->actor);
}

PxRigidDynamic* PxPhysics::createRigidDynamic(const PxTransform& pose)
{
    if (!CheckPose(pose, "PxPhysics::createRigidDynamic") || !BelowActorLimit("PxPhysics::createRigidDynamic"))
        return nullptr;
    ActorCore* a = ActorCore::Create(PxActorType::eRIGID_DYNAMIC, pose);
    return a == nullptr ? nullptr : static_cast<PxRigidDynamic*>(a->actor);
}

// --- PxRigidDynamic ----------------------------------------------------------------------------

void PxRigidDynamic::setCMassLocalPose(const PxTransform& pose)
{
    ActorCore& a = core();
    if (!CheckPose(pose, "PxRigidDynamic::setCMassLocalPose"))
        return;
    PxTransform actorPose = a.GlobalPose();
    a.massPose = pose;
    a.UpdateChildPoses();
    a.PlaceAt(actorPose, true);
}

PxTransform PxRigidDynamic::getCMassLocalPose() const
{
    return core().massPose;
}

void PxRigidDynamic::setMass(float mass)
{
    ActorCore& a = core();
    if (!CheckScalar(mass, 0, "PxRigidDynamic::setMass"))
        return;
    a.mass = mass;
    a.ApplyMassState();
}

float PxRigidDynamic::getMass() const
{
    return core().mass;
}

void PxRigidDynamic::setMassSpaceInertiaTensor(const PxVec3& inertia)
{
    ActorCore& a = core();
    if (!CheckVector(inertia, "PxRigidDynamic::setMassSpaceInertiaTensor"))
        return;
    if (inertia.x < 0 || inertia.y < 0 || inertia.z < 0)
    {
        ORVEXPX_REFUSE("PxRigidDynamic::setMassSpaceInertiaTensor: negative component");
        return;
    }
    a.inertia = inertia;
    a.ApplyMassState();
}

PxVec3 PxRigidDynamic::getMassSpaceInertiaTensor() const
{
    return core().inertia;
}

void PxRigidDynamic::setLinearVelocity(const PxVec3& velocity, bool autowake)
{
    ActorCore& a = core();
    if (!CheckVector(velocity, "PxRigidDynamic::setLinearVelocity"))
        return;
    a.body->setLinearVelocity(ToBt(velocity));
    if (autowake && a.scene != nullptr && velocity.magnitudeSquared() > 0)
        a.SetAwake(true);
}

PxVec3 PxRigidDynamic::getLinearVelocity() const
{
    return FromBt(core().body->getLinearVelocity());
}

void PxRigidDynamic::setAngularVelocity(const PxVec3& velocity, bool autowake)
{
    ActorCore& a = core();
    if (!CheckVector(velocity, "PxRigidDynamic::setAngularVelocity"))
        return;
    a.body->setAngularVelocity(ToBt(velocity));
    if (autowake && a.scene != nullptr && velocity.magnitudeSquared() > 0)
        a.SetAwake(true);
}

PxVec3 PxRigidDynamic::getAngularVelocity() const
{
    return FromBt(core().body->getAngularVelocity());
}

namespace
{
bool CheckForce(ActorCore& a, const PxVec3& v, PxForceMode::Enum mode, const char* what)
{
    if (!CheckVector(v, what))
        return false;
    if (mode > PxForceMode::eACCELERATION)
    {
        ORVEXPX_REFUSE("%s: invalid force mode %u", what, unsigned(mode));
        return false;
    }
    if (a.IsKinematic() || a.scene == nullptr)
    {
        ORVEXPX_INVALID("%s: the body is kinematic or outside a scene", what);
        return false;
    }
    return true;
}
} // namespace

void PxRigidDynamic::addForce(const PxVec3& force, PxForceMode::Enum mode, bool autowake)
{
    ActorCore& a = core();
    if (!CheckForce(a, force, mode, "PxRigidDynamic::addForce"))
        return;
    btVector3 f = ToBt(force);
    switch (mode)
    {
    case PxForceMode::eFORCE:
        a.body->applyCentralForce(f);
        break;
    case PxForceMode::eACCELERATION:
        a.body->applyCentralForce(f * a.mass);
        break;
    case PxForceMode::eIMPULSE:
        a.body->applyCentralImpulse(f);
        break;
    case PxForceMode::eVELOCITY_CHANGE:
        a.body->setLinearVelocity(a.body->getLinearVelocity() + f * a.body->getLinearFactor());
        break;
    }
    if (autowake)
        a.SetAwake(true);
}

void PxRigidDynamic::addTorque(const PxVec3& torque, PxForceMode::Enum mode, bool autowake)
{
    ActorCore& a = core();
    if (!CheckForce(a, torque, mode, "PxRigidDynamic::addTorque"))
        return;
    btVector3 t = ToBt(torque);
    // Velocity changes and accelerations act in the mass frame so that a
    // frozen axis stays frozen.
    btMatrix3x3 frame = a.body->getWorldTransform().getBasis();
    btVector3 frozen(a.inertia.x > 0 ? 1 : 0, a.inertia.y > 0 ? 1 : 0, a.inertia.z > 0 ? 1 : 0);
    switch (mode)
    {
    case PxForceMode::eFORCE:
        a.body->applyTorque(t);
        break;
    case PxForceMode::eIMPULSE:
        a.body->applyTorqueImpulse(t);
        break;
    case PxForceMode::eACCELERATION:
        a.body->applyTorque(frame * ((frame.transpose() * t) * ToBt(a.inertia)));
        break;
    case PxForceMode::eVELOCITY_CHANGE:
        a.body->setAngularVelocity(a.body->getAngularVelocity() + frame * ((frame.transpose() * t) * frozen));
        break;
    }
    if (autowake)
        a.SetAwake(true);
}

void PxRigidDynamic::setLinearDamping(float damping)
{
    if (CheckScalar(damping, 0, "PxRigidDynamic::setLinearDamping"))
        core().linearDamping = damping;
}

float PxRigidDynamic::getLinearDamping() const
{
    return core().linearDamping;
}

void PxRigidDynamic::setAngularDamping(float damping)
{
    if (CheckScalar(damping, 0, "PxRigidDynamic::setAngularDamping"))
        core().angularDamping = damping;
}

float PxRigidDynamic::getAngularDamping() const
{
    return core().angularDamping;
}

void PxRigidDynamic::setMaxAngularVelocity(float velocity)
{
    if (CheckScalar(velocity, 0, "PxRigidDynamic::setMaxAngularVelocity"))
        core().maxAngularVelocity = velocity;
}

float PxRigidDynamic::getMaxAngularVelocity() const
{
    return core().maxAngularVelocity;
}

void PxRigidDynamic::setMaxDepenetrationVelocity(float velocity)
{
    if (CheckScalar(velocity, 0, "PxRigidDynamic::setMaxDepenetrationVelocity"))
        core().maxDepenetrationVelocity = velocity;
}

float PxRigidDynamic::getMaxDepenetrationVelocity() const
{
    return core().maxDepenetrationVelocity;
}

void PxRigidDynamic::setSleepThreshold(float threshold)
{
    if (CheckScalar(threshold, 0, "PxRigidDynamic::setSleepThreshold"))
        core().sleepThreshold = threshold;
}

float PxRigidDynamic::getSleepThreshold() const
{
    return core().sleepThreshold;
}

void PxRigidDynamic::setWakeCounter(float seconds)
{
    ActorCore& a = core();
    if (!CheckScalar(seconds, 0, "PxRigidDynamic::setWakeCounter"))
        return;
    if (seconds > 0 && a.asleep)
        a.SetAwake(true);
    a.wakeCounter = seconds;
}

float PxRigidDynamic::getWakeCounter() const
{
    return core().wakeCounter;
}
bool PxRigidDynamic::isSleeping() const
{
    return core().asleep;
}

void PxRigidDynamic::wakeUp()
{
    ActorCore& a = core();
    a.wakeCounter = kWakeCounterReset;
    a.SetAwake(true);
}

void PxRigidDynamic::putToSleep()
{
    if (!core().IsKinematic())
        core().SetAwake(false);
}

void PxRigidDynamic::setSolverIterationCounts(PxU32 positionIterations, PxU32 velocityIterations)
{
    if (positionIterations < 1 || positionIterations > 255 || velocityIterations < 1 || velocityIterations > 255)
    {
        ORVEXPX_REFUSE("PxRigidDynamic::setSolverIterationCounts: counts must lie in 1..255");
        return;
    }
    core().positionIterations = positionIterations;
    core().velocityIterations = velocityIterations;
}

void PxRigidDynamic::getSolverIterationCounts(PxU32& positionIterations, PxU32& velocityIterations) const
{
    positionIterations = core().positionIterations;
    velocityIterations = core().velocityIterations;
}

void PxRigidDynamic::setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value)
{
    PxRigidBodyFlags flags = core().bodyFlags;
    setRigidBodyFlags(value ? PxRigidBodyFlags(flags | flag) : PxRigidBodyFlags(flags & ~flag));
}

void PxRigidDynamic::setRigidBodyFlags(PxRigidBodyFlags flags)
{
    ActorCore& a = core();
    bool wasKinematic = a.IsKinematic();
    a.bodyFlags = flags;
    if (a.IsKinematic() == wasKinematic)
        return;
    a.hasTarget = false;
    if (a.scene != nullptr)
    {
        // The library keeps kinematic and dynamic bodies in separate lists;
        // the pairs are filtered anew with the kinematic attribute.
        a.scene->MarkStale(&a, nullptr);
        a.scene->RemoveBody(a);
        a.ApplyMassState();
        a.scene->AddBody(a);
    }
    else
        a.ApplyMassState();
    a.SetAwake(true);
}

PxRigidBodyFlags PxRigidDynamic::getRigidBodyFlags() const
{
    return core().bodyFlags;
}

void PxRigidDynamic::setKinematicTarget(const PxTransform& target)
{
    ActorCore& a = core();
    if (!CheckPose(target, "PxRigidDynamic::setKinematicTarget"))
        return;
    if (!a.IsKinematic() || a.scene == nullptr)
    {
        ORVEXPX_INVALID("PxRigidDynamic::setKinematicTarget: the body is not kinematic or outside a scene");
        return;
    }
    a.target = target;
    a.hasTarget = true;
}

bool PxRigidDynamic::getKinematicTarget(PxTransform& target) const
{
    if (!core().hasTarget)
        return false;
    target = core().target;
    return true;
}

} // namespace orvexpx
