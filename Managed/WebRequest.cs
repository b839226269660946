// Web requests: OrvexWebRequest, one HTTP exchange sent once, with the
// download handler that takes the response body and the upload handler that
// gives the request body; the redirect target the native request asks for.
// Each object keeps its native object right after the header, set by its
// creating call and cleared by Dispose or the finaliser; every other call on
// a disposed object raises NullReferenceException "<class> has already been
// destroyed". The native handlers call the four protected virtuals of
// DownloadHandler on the main thread; a class that does not override one
// gets the answer given here. The engine implements the calls natively
// ("OrvexEngine.Networking.<class>::<method>").
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;

namespace OrvexEngineInternal
{
    public static partial class WebRequestUtils
    {
        // A relative location resolved against the base; an absolute one as
        // given.
        public static string RedirectTo(string baseUri, string location)
        {
            Uri target;
            if (Uri.TryCreate(location, UriKind.Absolute, out target) && !location.StartsWith("/"))
                return location;
            return new Uri(new Uri(baseUri), location).AbsoluteUri;
        }
    }
}

namespace OrvexEngine.Networking
{
    [StructLayout(LayoutKind.Sequential)]
    public partial class OrvexWebRequest : IDisposable
    {
#pragma warning disable 649
        internal IntPtr m_Ptr;
#pragma warning restore 649

        public const string kHttpVerbGET = "GET";
        public const string kHttpVerbHEAD = "HEAD";
        public const string kHttpVerbPOST = "POST";
        public const string kHttpVerbPUT = "PUT";
        public const string kHttpVerbCREATE = "CREATE";
        public const string kHttpVerbDELETE = "DELETE";

        public OrvexWebRequest()
        {
            InternalCreate();
        }

        public OrvexWebRequest(string url) : this()
        {
            this.url = url;
        }

        public OrvexWebRequest(string url, string method) : this(url)
        {
            this.method = method;
        }

        public OrvexWebRequest(string url, string method, DownloadHandler downloadHandler, UploadHandler uploadHandler)
            : this(url, method)
        {
            this.downloadHandler = downloadHandler;
            this.uploadHandler = uploadHandler;
        }

        ~OrvexWebRequest()
        {
            InternalDestroy();
        }

        // Aborts a request still running and lets the native request go.
        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        public static OrvexWebRequest Get(string url)
        {
            return new OrvexWebRequest(url, kHttpVerbGET, new DownloadHandlerBuffer(), null);
        }

        public static OrvexWebRequest Post(string url, byte[] body)
        {
            return new OrvexWebRequest(url, kHttpVerbPOST, new DownloadHandlerBuffer(), new UploadHandlerRaw(body));
        }

        // Sends the request once; the operation is done with it.
        public AsyncOperation SendWebRequest()
        {
            return InternalBegin();
        }

        public void Abort()
        {
            InternalAbort();
        }

        // GET, POST, PUT and HEAD by number (ASCII case ignored); any other
        // verb as given.
        public string method
        {
            get
            {
                switch (InternalGetMethod())
                {
                    case 0: return kHttpVerbGET;
                    case 1: return kHttpVerbPOST;
                    case 2: return kHttpVerbPUT;
                    case 3: return kHttpVerbHEAD;
                    default: return InternalGetCustomMethod();
                }
            }
            set
            {
                if (string.IsNullOrEmpty(value))
                    throw new ArgumentException("Cannot set an OrvexWebRequest's method to an empty or null string");
                switch (value.ToUpperInvariant())
                {
                    case kHttpVerbGET: InternalSetMethod(0); break;
                    case kHttpVerbPOST: InternalSetMethod(1); break;
                    case kHttpVerbPUT: InternalSetMethod(2); break;
                    case kHttpVerbHEAD: InternalSetMethod(3); break;
                    default: InternalSetCustomMethod(value.ToUpperInvariant()); break;
                }
            }
        }

        public string url
        {
            get { return InternalGetUrl(); }
            set { InternalSetUrl(value); }
        }

        public extern string error { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool useHttpContinue
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern long responseCode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float uploadProgress { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isModifiable { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isDone { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isError { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float downloadProgress { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern ulong uploadedBytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern ulong downloadedBytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int redirectLimit
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool chunkedTransfer
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern UploadHandler uploadHandler
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern DownloadHandler downloadHandler
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string GetRequestHeader(string name);

        public void SetRequestHeader(string name, string value)
        {
            if (string.IsNullOrEmpty(name))
                throw new ArgumentException("Cannot set a Request Header with a null or empty name");
            InternalSetRequestHeader(name, value);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string GetResponseHeader(string name);

        // The last response's headers, null while there are none to show.
        public Dictionary<string, string> GetResponseHeaders()
        {
            string[] names = InternalGetResponseHeaderKeys();
            if (names == null)
                return null;
            Dictionary<string, string> headers = new Dictionary<string, string>(names.Length, StringComparer.OrdinalIgnoreCase);
            foreach (string name in names)
                headers[name] = GetResponseHeader(name);
            return headers;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalCreate();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalDestroy();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern AsyncOperation InternalBegin();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalAbort();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalSetMethod(int method);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalSetCustomMethod(string method);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int InternalGetMethod();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern string InternalGetCustomMethod();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern int InternalGetError();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern string InternalGetUrl();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalSetUrl(string url);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalSetRequestHeader(string name, string value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern string[] InternalGetResponseHeaderKeys();
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial class DownloadHandler : IDisposable
    {
#pragma warning disable 649
        internal IntPtr m_Ptr;
#pragma warning restore 649

        internal DownloadHandler() {}

        ~DownloadHandler()
        {
            InternalDestroy();
        }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        public extern bool isDone { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public byte[] data { get { return GetData(); } }
        public string text { get { return GetText(); } }

        // The received bytes of the kinds that keep them; null otherwise.
        protected virtual byte[] GetData() { return null; }

        protected virtual string GetText()
        {
            byte[] bytes = GetData();
            return bytes != null && bytes.Length > 0 ? Encoding.UTF8.GetString(bytes) : "";
        }

        // Whether the bytes were taken; false stops the download.
        protected virtual bool ReceiveData(byte[] data, int dataLength) { return true; }
        protected virtual float GetProgress() { return 0.0f; }
        protected virtual void CompleteContent() {}
        protected virtual void ReceiveContentLength(int contentLength) {}

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void InternalCreateBuffer();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void InternalCreateScript();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void InternalCreateTexture(bool readable);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void InternalCreateAssetBundle(string url, uint crc);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void INTERNAL_CALL_InternalCreateAssetBundle(string url, ref Hash128 hash, uint crc);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalDestroy();
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class DownloadHandlerBuffer : DownloadHandler
    {
        public DownloadHandlerBuffer()
        {
            InternalCreateBuffer();
        }

        protected override byte[] GetData() { return InternalGetData(); }
        protected override string GetText() { return InternalGetText(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern byte[] InternalGetData();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern string InternalGetText();
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial class DownloadHandlerScript : DownloadHandler
    {
        public DownloadHandlerScript()
        {
            InternalCreateScript();
        }

        // Every delivery reuses the array (at most its length per call).
        public DownloadHandlerScript(byte[] preallocatedBuffer)
        {
            if (preallocatedBuffer == null || preallocatedBuffer.Length < 1)
                throw new ArgumentException("Cannot create a preallocated-buffer DownloadHandlerScript backed by a null or zero-length array");
            InternalCreateScript();
            InternalSetPreallocatedBuffer(preallocatedBuffer);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalSetPreallocatedBuffer(byte[] buffer);
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class DownloadHandlerTexture : DownloadHandler
    {
        public DownloadHandlerTexture()
        {
            InternalCreateTexture(true);
        }

        public DownloadHandlerTexture(bool readable)
        {
            InternalCreateTexture(readable);
        }

        // Raises InvalidOperationException until the download is done.
        public Texture2D texture { get { return InternalGetTexture(); } }

        protected override byte[] GetData() { return InternalGetData(); }

        public static Texture2D GetContent(OrvexWebRequest www)
        {
            return ((DownloadHandlerTexture)www.downloadHandler).texture;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Texture2D InternalGetTexture();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern byte[] InternalGetData();
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class DownloadHandlerAssetBundle : DownloadHandler
    {
        public DownloadHandlerAssetBundle(string url, uint crc)
        {
            InternalCreateAssetBundle(url, crc);
        }

        public DownloadHandlerAssetBundle(string url, uint version, uint crc)
        {
            Hash128 hash = new Hash128(0, 0, 0, version);
            INTERNAL_CALL_InternalCreateAssetBundle(url, ref hash, crc);
        }

        public DownloadHandlerAssetBundle(string url, Hash128 hash, uint crc)
        {
            INTERNAL_CALL_InternalCreateAssetBundle(url, ref hash, crc);
        }

        public extern AssetBundle assetBundle { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        protected override byte[] GetData() { throw new NotSupportedException("Raw data access is not supported for asset bundles"); }
        protected override string GetText() { throw new NotSupportedException("String access is not supported for asset bundles"); }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class DownloadHandlerAudioClip : DownloadHandler
    {
        public DownloadHandlerAudioClip(string url, AudioType audioType)
        {
            InternalCreateAudioClip(url, audioType);
        }

        public extern AudioClip audioClip { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        protected override byte[] GetData() { return InternalGetData(); }
        protected override string GetText() { throw new NotSupportedException("String access is not supported for audio clips"); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalCreateAudioClip(string url, AudioType audioType);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern byte[] InternalGetData();
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial class UploadHandler : IDisposable
    {
#pragma warning disable 649
        internal IntPtr m_Ptr;
#pragma warning restore 649

        internal UploadHandler() {}

        ~UploadHandler()
        {
            InternalDestroy();
        }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        public byte[] data { get { return GetData(); } }
        public string contentType
        {
            get { return GetContentType(); }
            set { SetContentType(value); }
        }
        public float progress { get { return GetProgress(); } }

        internal virtual byte[] GetData() { return null; }
        internal virtual string GetContentType() { return "None"; }
        internal virtual void SetContentType(string newContentType) {}
        internal virtual float GetProgress() { return 0.5f; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void InternalCreateRaw(byte[] data);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalDestroy();
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class UploadHandlerRaw : UploadHandler
    {
        // A private copy of the bytes; an empty array is refused.
        public UploadHandlerRaw(byte[] data)
        {
            InternalCreateRaw(data);
        }

        internal override byte[] GetData() { return InternalGetData(); }
        internal override string GetContentType() { return InternalGetContentType(); }
        internal override void SetContentType(string newContentType) { InternalSetContentType(newContentType); }
        internal override float GetProgress() { return InternalGetProgress(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern string InternalGetContentType();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalSetContentType(string newContentType);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern byte[] InternalGetData();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float InternalGetProgress();
    }
}
