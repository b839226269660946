using System;
using System.Runtime.CompilerServices;

namespace OrvexTests
{
    public static class Native
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UseReleasedBuffer();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string NativeStackText();
    }

    public static class Probe
    {
        public static string Describe(string text, bool flag, object item)
        {
            return (text ?? "null") + "|" + flag + "|" + (item == null ? "none" : item.GetType().Name);
        }

        public static void Fail(string message)
        {
            throw new InvalidOperationException(message);
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        public static string StackFromManagedCode()
        {
            return Native.NativeStackText();
        }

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
