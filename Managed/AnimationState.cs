// A playing state of a legacy Animation component, as its events name it.
using System;

namespace OrvexEngine
{
    public sealed partial class AnimationState
    {
        internal IntPtr m_Ptr;
    }
}
