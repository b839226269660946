// The legacy download object as scripts see it: a transfer of one URL
// (optionally with post data and request headers, or an asset bundle from
// the download cache by version), read as bytes or text once done. A
// coroutine may yield it to wait for the end. The engine implements the calls
// natively ("OrvexEngine.WWW::<method>").
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Text;

namespace OrvexEngine
{
    public sealed class WWW : IDisposable
    {
        // The engine's transfer, right after the header; cleared when
        // disposed.
#pragma warning disable 649
        internal IntPtr m_Ptr;
#pragma warning restore 649

        public WWW(string url)
        {
            InitWWW(url, null, null);
        }

        public WWW(string url, byte[] postData)
        {
            InitWWW(url, postData, null);
        }

        public WWW(string url, byte[] postData, Dictionary<string, string> headers)
        {
            InitWWW(url, postData, FlattenHeaders(headers));
        }

        internal WWW(string url, Hash128 hash, uint crc)
        {
            INTERNAL_CALL_WWW(this, url, ref hash, crc);
        }

        ~WWW()
        {
            DestroyWWW(false);
        }

        // Aborts a running transfer and lets it go; every later call raises.
        public void Dispose()
        {
            DestroyWWW(true);
            GC.SuppressFinalize(this);
        }

        // An asset bundle of the download cache when that version is there,
        // else downloaded (and stored in the cache).
        public static WWW LoadFromCacheOrDownload(string url, int version)
        {
            return LoadFromCacheOrDownload(url, version, 0);
        }

        public static WWW LoadFromCacheOrDownload(string url, int version, uint crc)
        {
            return new WWW(url, new Hash128(0, 0, 0, (uint)version), crc);
        }

        public static WWW LoadFromCacheOrDownload(string url, Hash128 hash)
        {
            return new WWW(url, hash, 0);
        }

        public static WWW LoadFromCacheOrDownload(string url, Hash128 hash, uint crc)
        {
            return new WWW(url, hash, crc);
        }

        // The downloaded bytes as UTF-8 text; empty when there are none.
        public string text
        {
            get
            {
                byte[] data = bytes;
                return data == null ? null : Encoding.UTF8.GetString(data, 0, data.Length);
            }
        }

        // The response headers by name (case ignored; a later line replaces
        // an earlier one); lines without "name: value" are skipped.
        public Dictionary<string, string> responseHeaders
        {
            get
            {
                var headers = new Dictionary<string, string>(StringComparer.OrdinalIgnoreCase);
                string raw = responseHeadersString;
                if (raw == null)
                    return headers;
                foreach (string line in raw.Split('\n'))
                {
                    int colon = line.IndexOf(':');
                    if (colon <= 0)
                        continue;
                    headers[line.Substring(0, colon).Trim()] = line.Substring(colon + 1).Trim();
                }
                return headers;
            }
        }

        public AudioClip GetAudioClip(bool threeD)
        {
            return GetAudioClip(threeD, false);
        }

        public AudioClip GetAudioClip(bool threeD, bool stream)
        {
            return GetAudioClipInternal(threeD, stream, false, 0);
        }

        public MovieTexture movie
        {
            get { return GetMovieTextureInternal(); }
        }

        static string[] FlattenHeaders(Dictionary<string, string> headers)
        {
            if (headers == null)
                return null;
            var flat = new string[headers.Count * 2];
            int i = 0;
            foreach (KeyValuePair<string, string> header in headers)
            {
                flat[i++] = header.Key;
                flat[i++] = header.Value;
            }
            return flat;
        }

        // Names and values alternate in `headers`.
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InitWWW(string url, byte[] postData, string[] headers);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_WWW(WWW self, string url, ref Hash128 hash, uint crc);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void DestroyWWW(bool cancel);

        // The whole text of a URL, read at once; "" when it cannot be read.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetURL(string url);

        public extern bool isDone
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float progress
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float uploadProgress
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int bytesDownloaded
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int size
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern string url
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern string error
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern string responseHeadersString
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int threadPriority
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern byte[] bytes
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        // The bundle the downloaded data holds; null when it holds none.
        public extern AssetBundle assetBundle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // A new texture with the downloaded PNG or JPEG picture (a small
        // fallback picture when the data are not there or do not decode).
        public Texture2D texture { get { return GetTexture(false); } }
        // The same, its pixels no longer readable by scripts.
        public Texture2D textureNonReadable { get { return GetTexture(true); } }
        // The downloaded picture into an existing texture.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void LoadImageIntoTexture(Texture2D texture);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Texture2D GetTexture(bool markNonReadable);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern AudioClip GetAudioClipInternal(bool threeD, bool stream, bool compressed, int audioType);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern MovieTexture GetMovieTextureInternal();
    }

    // The native input event queue as an opaque handle for scripts that hand
    // it on; zero until the native input system is enabled.
    public sealed class OrvexEventQueueSystem
    {
        public static IntPtr GetGlobalEventQueue()
        {
            IntPtr queue;
            INTERNAL_CALL_GetGlobalEventQueue(out queue);
            return queue;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetGlobalEventQueue(out IntPtr queue);
    }
}
