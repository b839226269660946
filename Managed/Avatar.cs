// The avatar asset, and the descriptions of an avatar's bones: a human
// bone's mapping onto the model's skeleton and a skeleton bone's reference
// transform.
namespace OrvexEngine
{
    public partial class Avatar : Object
    {
    }

    public partial struct HumanBone
    {
    }

    public partial struct SkeletonBone
    {
    }
}
