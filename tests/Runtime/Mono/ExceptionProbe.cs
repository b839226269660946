using System;
using System.Runtime.CompilerServices;

namespace OrvexTests
{
    public static class Native
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UseReleasedBuffer();
    }

    public static class Probe
    {
        public static string CallAndCatch()
        {
            try
            {
                Native.UseReleasedBuffer();
                return "no exception";
            }
            catch (InvalidOperationException e)
            {
                return e.Message;
            }
        }
    }
}
