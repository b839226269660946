/*
 * Bounces particles off physics colliders after they have moved. Update brings each particle into
 * world space, casts a ray back over its last step, and on a hit writes the new velocity and
 * position back in the emitter's space. It may then send messages, and lastly takes off energy and
 * removes dead particles from the same array. Because message handlers can destroy objects or
 * change that array, pointers are checked by instance ID and fetched again after sending.
 */
#include "Runtime/Particles/Legacy/WorldParticleCollider.h"

#include <cmath>

#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/PhysicsModuleInterface.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Particles/Legacy/LegacyParticleSupport.h"

namespace
{
// The other object travels as a raw pointer in the message and may be null when the hit had no
// collider; a null receiver is skipped.
void SendCollision(GameObject* receiver, GameObject* other)
{
    if (receiver == nullptr)
        return;
    MessageData data;
    data.type = &BuiltinMessageClassTypes::GameObject;
    data.data = reinterpret_cast<intptr_t>(other);
    receiver->SendMessageAny(kOnParticleCollision, data);
}

bool IsLive(int32_t instanceID, const Object* expected)
{
    // Only the address is compared and expected is never dereferenced, so this works for a pointer
    // whose object is already gone.
    return FindObjectInInstanceIDMap(instanceID) == expected;
}
} // namespace

ORVEX_IMPLEMENT_CLASS(WorldParticleCollider, 76)
IMPLEMENT_OBJECT_SERIALIZE(WorldParticleCollider)

template<class TransferFunction>
void WorldParticleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_BounceFactor, "m_BounceFactor");
    transfer.Transfer(m_CollisionEnergyLoss, "m_CollisionEnergyLoss");
    transfer.Transfer(m_CollidesWith, "m_CollidesWith");
    transfer.Transfer(m_SendCollisionMessage, "m_SendCollisionMessage");
    // The bool before this is a single byte; the alignment is part of the stored layout and must
    // stay between it and the next float.
    transfer.Align();
    transfer.Transfer(m_MinKillVelocity, "m_MinKillVelocity");
    if constexpr (TransferFunction::IsReading())
    {
        LegacyStoredValues values;
        values.Check(m_BounceFactor, 0.5f);
        // The limits run both ways: Update subtracts this value, so a negative one adds energy at
        // each hit.
        values.Check(m_CollisionEnergyLoss, 0.0f, -LegacyStoredValues::kCountLimit, LegacyStoredValues::kCountLimit);
        values.Check(m_MinKillVelocity, 0.0f);
        values.Report(transfer, GetType()->className, GetName());
    }
}

void WorldParticleCollider::Reset()
{
    Super::Reset();
    m_MinKillVelocity = 0.0f;
    m_BounceFactor = 0.5f;
    m_CollisionEnergyLoss = 0.0f;
    // All bits set, so the mask keeps nothing out of the raycast.
    m_CollidesWith.m_Bits = 0xFFFFFFFFu;
    m_SendCollisionMessage = false;
}

void WorldParticleCollider::Update(ParticleArray& particles, ParticleEmitterInfo& info, float deltaTime)
{
    PhysicsModuleInterface* physics = GetPhysicsModuleInterface();
    GameObject* gameObject = GetGameObjectPtr();
    if (physics == nullptr || gameObject == nullptr)
        return;
    // Squared once so that the loop can compare squared speeds without a root.
    const float kill2 = m_MinKillVelocity * m_MinKillVelocity;
    const bool local = !info.useWorldSpace;
    // Stays the identity for world-space particles or without a transform.
    Matrix4x4f M;
    if (local)
        if (const Transform* transform = static_cast<const Transform*>(gameObject->QueryTransform()))
            M = transform->GetLocalToWorldMatrixNoScale();
    const Matrix3x3f R(M);
    // With no scale in the matrix, R is a pure rotation and its transpose is its inverse. That
    // gives the way back to local space: Rt times (p - T).
    Matrix3x3f Rt = R;
    Rt.Transpose();
    const Vector3f T = M.GetPosition();
    // The emitter owns the array: a handler that destroys it (or this
    // collider) ends the pass.
    const ParticleEmitter* emitter =
        static_cast<const ParticleEmitter*>(gameObject->QueryComponentByType(ParticleEmitter::GetTypeStatic()));
    const int32_t emitterID = emitter != nullptr ? emitter->GetInstanceID() : 0;
    // The IDs are read now because they could not be read from a destroyed object later.
    const int32_t selfID = GetInstanceID();
    // This collider, its game object and the emitter all still live.
    auto StillThere = [this](int32_t self, int32_t emitterInstance, const ParticleEmitter* owner) {
        // The order matters: this collider is proved live before its game object is asked for. An
        // emitter that was not found at the start is not checked.
        return IsLive(self, this) && GetGameObjectPtr() != nullptr &&
               (owner == nullptr || IsLive(emitterInstance, owner));
    };

    // The header has no increment: i moves on only when the particle stays, since a removal puts
    // another particle in the same slot.
    for (uint32_t i = 0; i < particles.size();)
    {
        ParticleRecord* particle = &particles[i];
        Vector3f p = local ? M.MultiplyPoint3(particle->position) : particle->position;
        Vector3f v = local ? R.MultiplyVector3(particle->velocity) : particle->velocity;
        const float s = particle->size;
        const Vector3f step = v * deltaTime;
        // The particle has already moved, so the ray starts where it was one step ago.
        const Vector3f origin = p - step;
        const float length = Magnitude(step);
        // Guards the division by length below; the negated form also skips NaN. Such particles are
        // left as they are, without energy loss or a kill test.
        if (!(length >= 1e-5f))
        {
            ++i;
            continue;
        }
        PhysicsRaycastHit hit;
        // The extra half size lets the particle's edge touch, not just its centre.
        if (!physics->Raycast(origin, step / length, length + 0.5f * s, m_CollidesWith.m_Bits, 0, &hit))
        {
            ++i;
            continue;
        }
        const Vector3f n = hit.normal;
        // Damped first, then mirrored about the normal. Velocity (3, -4, 0) on a floor with normal
        // (0, 1, 0) and factor 0.5 gives w = (1.5, -2, 0), and the result is (1.5, 2, 0).
        const Vector3f w = v * m_BounceFactor;
        v = w - n * (2.0f * Dot(n, w));
        // Slightly more than half the size, so a particle of size 1 ends 0.51 from the surface
        // instead of touching it.
        p = hit.point + n * (0.51f * s);
        if (local)
        {
            particle->velocity = Rt.MultiplyVector3(v);
            particle->position = Rt.MultiplyVector3(p - T);
        }
        else
        {
            particle->velocity = v;
            particle->position = p;
        }
        // The bounce is already stored at this point, so a handler's own changes to the particle
        // are not overwritten afterwards.
        if (m_SendCollisionMessage)
        {
            GameObject* other = hit.collider != nullptr ? hit.collider->GetGameObjectPtr() : nullptr;
            const int32_t otherID = other != nullptr ? other->GetInstanceID() : 0;
            const int32_t ownID = gameObject->GetInstanceID();
            SendCollision(gameObject, other);
            // The live test must come first: if the emitter is gone, so is the array, and its size
            // may not be read.
            if (!StillThere(selfID, emitterID, emitter) || i >= particles.size())
                return;
            // Both objects must still live, one as the receiver and the other as the content of
            // the message.
            if (other != nullptr && IsLive(otherID, other) && IsLive(ownID, gameObject))
                SendCollision(other, gameObject);
            if (!StillThere(selfID, emitterID, emitter) || i >= particles.size())
                return;
            // A handler may have made the array reallocate, so the old particle pointer cannot be
            // used again.
            gameObject = GetGameObjectPtr();
            particle = &particles[i];
        }
        particle->energy -= m_CollisionEnergyLoss;
        // The speed tested is the one after the bounce. With a kill velocity of 0 the second test
        // is never true, and only energy removes particles.
        if (particle->energy <= 0.0f || SqrMagnitude(particle->velocity) < kill2)
        {
            *particle = particles.back();
            // The last particle has filled the gap, which avoids shifting the rest but changes
            // their order. Leaving i alone makes that particle the next one tested.
            particles.pop_back();
            continue;
        }
        // The bounce moved this particle, so the box must grow to hold its new place; the
        // renderer's bounds start from this box.
        info.aabb.Encapsulate(particle->position);
        ++i;
    }
}
