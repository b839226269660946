// The table through which playables find the scene objects their assets
// name by property: the native table behind `table` looks a property name
// up.
using System;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public struct ExposedPropertyResolver
    {
        internal IntPtr table;

        internal static Object ResolveReferenceInternal(IntPtr ptr, PropertyName name, out bool isValid)
        {
            return INTERNAL_CALL_ResolveReferenceInternal(ptr, ref name, out isValid);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Object INTERNAL_CALL_ResolveReferenceInternal(IntPtr ptr, ref PropertyName name,
                                                                    out bool isValid);
    }
}
