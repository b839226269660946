// The 2D physics components of the scripts: the engine's Rigidbody2D, the 2D
// colliders and the 2D physics material. Their members come with the 2D
// script surface.
namespace OrvexEngine
{
    public sealed partial class Rigidbody2D : Component
    {
    }

    public partial class Collider2D : Behaviour
    {
    }

    public sealed partial class BoxCollider2D : Collider2D
    {
    }

    public sealed partial class CircleCollider2D : Collider2D
    {
    }

    public sealed partial class CapsuleCollider2D : Collider2D
    {
    }

    public sealed partial class PhysicsMaterial2D : Object
    {
    }
}
