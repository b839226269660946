// The game's sorting layers: each has a unique id (0 is "Default"), a name
// and a value (its place relative to "Default"), in the order the tag
// manager keeps them.
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public struct SortingLayer
    {
        int m_Id;

        public int id { get { return m_Id; } }
        public string name { get { return IDToName(m_Id); } }
        public int value { get { return GetLayerValueFromID(m_Id); } }

        // Every layer, in the tag manager's order.
        public static SortingLayer[] layers
        {
            get
            {
                int[] ids = GetSortingLayerIDsInternal();
                SortingLayer[] layers = new SortingLayer[ids.Length];
                for (int i = 0; i < ids.Length; ++i)
                    layers[i].m_Id = ids[i];
                return layers;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetLayerValueFromID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetLayerValueFromName(string name);
        // 0 (the default layer) is always valid.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsValid(int id);
        // 0 for a name no layer has.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int NameToID(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string IDToName(int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int[] GetSortingLayerIDsInternal();
    }
}
