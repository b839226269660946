// The terrain data asset of the scripts: a terrain's heightmap, splat maps,
// details and trees.
namespace OrvexEngine
{
    public sealed partial class TerrainData : Object
    {
    }
}
