// Layer numbers and names, through the tag manager's 32 layers.
using System;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public partial struct LayerMask
    {
        // A layer outside 0..31 logs "Layer index out of bounds" and gives "".
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string LayerToName(int layer);
        // The layer of exactly that name, or -1.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int NameToLayer(string layerName);
    }
}
