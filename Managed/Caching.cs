// The download cache of asset bundles as scripts see it: the application
// cache's space figures, expiry and readiness, cleaning, and the versions of
// cached URLs. The engine implements the calls natively
// ("OrvexEngine.Caching::<method>").
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    // A 128-bit version hash, laid out as the engine's (four 32-bit words).
    public struct Hash128
    {
        uint m_u32_0;
        uint m_u32_1;
        uint m_u32_2;
        uint m_u32_3;

        public Hash128(uint u32_0, uint u32_1, uint u32_2, uint u32_3)
        {
            m_u32_0 = u32_0;
            m_u32_1 = u32_1;
            m_u32_2 = u32_2;
            m_u32_3 = u32_3;
        }

        // The 32 lower-case hex digits of the 16 bytes in memory order.
        public override string ToString()
        {
            return Internal_Hash128ToString(m_u32_0, m_u32_1, m_u32_2, m_u32_3);
        }

        // The hash of hex text (high nibble first; other characters count as
        // 0, missing digits leave zero bytes).
        public static Hash128 Parse(string hashString)
        {
            Hash128 hash;
            INTERNAL_CALL_Parse(hashString, out hash);
            return hash;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string Internal_Hash128ToString(uint d0, uint d1, uint d2, uint d3);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Parse(string hashString, out Hash128 hash);
    }

    // One cache under the cache root: its name, bytes used and expiry time.
    public struct CacheIndex
    {
        public string name;
        public int bytesUsed;
        public int expires;
    }

    public sealed class Caching
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CleanCache();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CleanNamedCache(string name);

        public static bool IsVersionCached(string url, Hash128 hash)
        {
            return INTERNAL_CALL_IsVersionCached(url, ref hash);
        }
        public static bool MarkAsUsed(string url, Hash128 hash)
        {
            return INTERNAL_CALL_MarkAsUsed(url, ref hash);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_IsVersionCached(string url, ref Hash128 hash);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_MarkAsUsed(string url, ref Hash128 hash);

        public static extern CacheIndex[] index
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern long spaceFree
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern long spaceAvailable
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern long spaceOccupied
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern long spaceUsed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern long maximumAvailableDiskSpace
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int expirationDelay
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool compressionEnabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool ready
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }
}
