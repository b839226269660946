// The colliders and physic materials of the scripts: the engine's collider
// components and PhysicMaterial assets. Their members come with the collider
// script surface.
namespace OrvexEngine
{
    public partial class Collider : Component
    {
    }

    public sealed partial class BoxCollider : Collider
    {
    }

    public sealed partial class SphereCollider : Collider
    {
    }

    public sealed partial class CapsuleCollider : Collider
    {
    }

    public sealed partial class PhysicMaterial : Object
    {
    }
}
