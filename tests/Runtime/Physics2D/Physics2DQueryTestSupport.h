#pragma once

// The 2D query suites' fixture: no gravity, the start-in-colliders setting
// off, the real tessellator, and helpers that place box and circle colliders.

#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DTestSupport.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"

namespace physics2dtest
{
class Physics2DQueryFixture : public TessellatingPhysics2DFixture
{
protected:
    void SetUp() override
    {
        TessellatingPhysics2DFixture::SetUp();
        m_Settings->SetGravity(Vector2f(0, 0));
        m_Settings->SetQueriesStartInColliders(false);
    }

    BoxCollider2D& Box(const char* name, const Vector3f& position, const Vector2f& size = Vector2f(1, 1))
    {
        BoxCollider2D& box = Get<BoxCollider2D>(Spawn(name, {"BoxCollider2D"}, position));
        box.SetSize(size);
        return box;
    }

    CircleCollider2D& Circle(const char* name, const Vector3f& position, float radius)
    {
        CircleCollider2D& circle = Get<CircleCollider2D>(Spawn(name, {"CircleCollider2D"}, position));
        circle.SetRadius(radius);
        return circle;
    }
};
} // namespace physics2dtest
