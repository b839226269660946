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

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Raise(int which);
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

        // The class and message of what Native.Raise raised, or "none".
        public static string RaiseAndCatch(int which)
        {
            try
            {
                Native.Raise(which);
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().FullName + ":" + e.Message;
            }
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

    // Shapes for the class and method lookups.
    public class LookupBase
    {
        public void OnlyInBase() {}
        public static int Shaped() { return 1; }
        public int Pick(object value) { return 1; }
        public virtual int Over() { return 1; }
    }

    public class LookupDerived : LookupBase
    {
        public void Shaped(int value) {}
        public int Pick<T>(T value) { return 2; }
        public override int Over() { return 2; }

        public class Inner
        {
            public class Deeper
            {
            }
        }
    }

    // Shapes for the managed method calls.
    public enum CallMode { First = 0, Third = 3 }

    public struct CallPair
    {
        public int x;
        public int y;
    }

    public class CallTarget
    {
        public string name = "target";

        public string Who() { return name; }

        public static string Twelve(bool a, int b, float c, string d, object e, CallPair f, int[] g, CallMode h,
                                    long i, IntPtr j, string k, out string l)
        {
            l = "out:" + d;
            return a + "|" + b + "|" + (int)(c * 10) + "|" + d +
                   "|" + (e == null ? "null" : e.GetType().Name) + "|" + f.x + "," + f.y + "|" + g.Length + "|" + h +
                   "|" + i + "|" + j.ToInt64() + "|" + k;
        }

        public static bool IsPositive(int value)
        {
            if (value == 0)
                throw new ArgumentException("zero");
            return value > 0;
        }

        public static int Twice(int value) { return value * 2; }

        public static string TakesDerived(LookupDerived derived) { return derived == null ? "null" : "derived"; }
    }

    // Two method names whose 32-bit name hashes collide, and constructors.
    public class CachedMessages
    {
        public static string lastCalled = "";

        public void M80580() { lastCalled = "M80580"; }
        public void M278083() { lastCalled = "M278083"; }
    }

    public class CountsConstruction
    {
        public static int constructed;
        public int value;

        public CountsConstruction() { ++constructed; value = 5; }
        public CountsConstruction(int v) { value = v; }
    }

    public class ThrowsInConstructor
    {
        public ThrowsInConstructor() { throw new InvalidOperationException("no construction"); }
    }
}
