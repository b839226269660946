// The rigid body of the scripts: the engine's Rigidbody component. Its
// members come with the rigid-body script surface.
namespace OrvexEngine
{
    public sealed partial class Rigidbody : Component
    {
    }
}
