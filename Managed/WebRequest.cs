// Web requests: the redirect target the native request asks for, and the
// download and upload handler classes scripts derive from. The native
// handlers call the four protected virtuals of DownloadHandler on the main
// thread; a class that does not override one gets the answer given here.
using System;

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
    public partial class DownloadHandler
    {
        // Whether the bytes were taken; false stops the download.
        protected virtual bool ReceiveData(byte[] data, int dataLength) { return true; }
        protected virtual float GetProgress() { return 0.0f; }
        protected virtual void CompleteContent() {}
        protected virtual void ReceiveContentLength(int contentLength) {}
    }

    public partial class DownloadHandlerScript : DownloadHandler
    {
        public DownloadHandlerScript() {}
        public DownloadHandlerScript(byte[] preallocatedBuffer) {}
    }

    public partial class UploadHandler
    {
    }
}
