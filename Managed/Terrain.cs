// The terrain collider of the scripts: the collider of a terrain's height
// field and its trees, over a TerrainData asset. The engine implements the
// calls natively ("OrvexEngine.<class>::<member>").
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public sealed partial class TerrainCollider : Collider
    {
        public extern TerrainData terrainData
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
