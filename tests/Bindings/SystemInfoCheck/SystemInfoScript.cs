// The game script of the SystemInfo check: on Start it prints, one
// "check: name=value" line each, what SystemInfo says of this machine and
// the batch-mode device, a property name's id, a native memory round trip,
// what a released safety handle and the profiler do, then "Done".
using System;
using System.Reflection;
using System.Runtime.InteropServices;
using OrvexEngine;
using OrvexEngine.Profiling;
using static CheckScripts.CheckScript;

namespace SystemInfoCheck
{
    public class SystemInfoScript : MonoBehaviour
    {
        static void Print(string name, object value)
        {
            Console.WriteLine("check: " + name + "=" + value);
        }

        void Start()
        {
            PrintSystemInfo();
            PrintNativeMemory();
            PrintSafetyHandle();
            PrintProfiler();
            Print("textAssetWithoutAsset", Try(() => new TextAsset().text).Split(':')[0]);
            Print("textAssetBytesWithoutAsset", Try(() => new TextAsset().bytes).Split(':')[0]);
            Print("propertyName", PropertyNameUtils.PropertyNameFromString("OrvexEngine").id);
            Print("propertyNameOfNull", PropertyNameUtils.PropertyNameFromString(null).id);
            Console.WriteLine("Done");
            Console.Out.Flush();
        }

        static void PrintSystemInfo()
        {
            Print("batteryLevel", SystemInfo.batteryLevel.ToString(System.Globalization.CultureInfo.InvariantCulture));
            Print("batteryStatus", (int)SystemInfo.batteryStatus);
            Print("operatingSystem", SystemInfo.operatingSystem);
            Print("operatingSystemFamily", (int)SystemInfo.operatingSystemFamily);
            Print("processorType", SystemInfo.processorType);
            string identifier = SystemInfo.deviceUniqueIdentifier;
            Print("deviceUniqueIdentifierLength", identifier.Length);
            Print("deviceName", SystemInfo.deviceName);
            Print("deviceModel", SystemInfo.deviceModel);
            Print("deviceType", (int)SystemInfo.deviceType);
            Print("supportsAudio", SystemInfo.supportsAudio);
            Print("graphicsDeviceName", SystemInfo.graphicsDeviceName);
            Print("graphicsDeviceVendor", SystemInfo.graphicsDeviceVendor);
            Print("graphicsDeviceVersion", SystemInfo.graphicsDeviceVersion);
            Print("graphicsDeviceID", SystemInfo.graphicsDeviceID);
            Print("graphicsDeviceVendorID", SystemInfo.graphicsDeviceVendorID);
            Print("graphicsDeviceType", (int)SystemInfo.graphicsDeviceType);
            Print("graphicsUVStartsAtTop", SystemInfo.graphicsUVStartsAtTop);
            Print("graphicsShaderLevel", SystemInfo.graphicsShaderLevel);
            Print("graphicsMultiThreaded", SystemInfo.graphicsMultiThreaded);
            Print("supportsShadows", SystemInfo.supportsShadows);
            Print("supportsRawShadowDepthSampling", SystemInfo.supportsRawShadowDepthSampling);
            Print("supportsMotionVectors", SystemInfo.supportsMotionVectors);
            Print("supportsRenderToCubemap", SystemInfo.supportsRenderToCubemap);
            Print("supportsImageEffects", SystemInfo.supportsImageEffects);
            Print("supports3DTextures", SystemInfo.supports3DTextures);
            Print("supports2DArrayTextures", SystemInfo.supports2DArrayTextures);
            Print("supports3DRenderTextures", SystemInfo.supports3DRenderTextures);
            Print("supportsCubemapArrayTextures", SystemInfo.supportsCubemapArrayTextures);
            Print("copyTextureSupport", SystemInfo.copyTextureSupport);
            Print("supportsComputeShaders", SystemInfo.supportsComputeShaders);
            Print("supportsInstancing", SystemInfo.supportsInstancing);
            Print("supportsSparseTextures", SystemInfo.supportsSparseTextures);
            Print("supportedRenderTargetCount", SystemInfo.supportedRenderTargetCount);
            Print("usesReversedZBuffer", SystemInfo.usesReversedZBuffer);
            Print("npotSupport", SystemInfo.npotSupport);
            Print("maxTextureSize", SystemInfo.maxTextureSize);
            Print("maxCubemapSize", SystemInfo.maxCubemapSize);
            Print("maxRenderTextureSize", SystemInfo.maxRenderTextureSize);
            Print("supportsTextureFormat0", Try(() => SystemInfo.SupportsTextureFormat(0)));
            Print("supportsRenderTextureFormat0", Try(() => SystemInfo.SupportsRenderTextureFormat(0)));
            Print("supportsRenderTextureFormat24", Try(() => SystemInfo.SupportsRenderTextureFormat(24)));
        }

        static void PrintNativeMemory()
        {
            IntPtr source = UnsafeUtility.Malloc(16, 16, Allocator.Persistent);
            IntPtr copy = UnsafeUtility.Malloc(16, 8, Allocator.TempJob);
            for (int i = 0; i < 16; ++i)
                Marshal.WriteByte(source, i, (byte)(i * 7 + 1));
            UnsafeUtility.MemCpy(copy, source, 16);
            int sum = 0;
            for (int i = 0; i < 16; ++i)
                sum += Marshal.ReadByte(copy, i);
            Print("memCpySum", sum);
            Print("aligned16", source.ToInt64() % 16);
            UnsafeUtility.Free(source, Allocator.Persistent);
            UnsafeUtility.Free(copy, Allocator.TempJob);
            Print("mallocNone", UnsafeUtility.Malloc(16, 8, Allocator.None).ToInt64());
            Print("mallocNegative", Try(() => UnsafeUtility.Malloc(-1, 8, Allocator.Temp)).Split(':')[0]);
            Print("mallocAlignment", Try(() => UnsafeUtility.Malloc(8, 12, Allocator.Temp)).Split(':')[0]);
            Print("sizeOfVector3", UnsafeUtility.SizeOfStruct(typeof(Vector3)));
            UnsafeUtility.LogError("container check message", "Check.cs", 7);
        }

        static void PrintSafetyHandle()
        {
            AtomicSafetyHandle handle = AtomicSafetyHandle.Create();
            Print("readBeforeRelease", Try(() => { AtomicSafetyHandle.CheckReadAndThrow(handle); return "ok"; }));
            AtomicSafetyHandle secondary = handle;
            AtomicSafetyHandle.UseSecondaryVersion(ref secondary);
            AtomicSafetyHandle.BumpSecondaryVersion(ref handle);
            Print("secondaryAfterBump", Try(() => { AtomicSafetyHandle.CheckWriteAndThrow(secondary); return "ok"; }));
            AtomicSafetyHandle undisposable = handle;
            AtomicSafetyHandle.PrepareUndisposable(ref undisposable);
            Print("deallocateUndisposable",
                  Try(() => { AtomicSafetyHandle.CheckDeallocateAndThrow(undisposable); return "ok"; }));
            AtomicSafetyHandle.Release(handle);
            Print("readAfterRelease", Try(() => { AtomicSafetyHandle.CheckReadAndThrow(handle); return "ok"; }));
            AtomicSafetyHandle.EnforceAllBufferJobsHaveCompletedAndRelease(handle);
        }

        static void PrintProfiler()
        {
            Profiler.enabled = true;
            Profiler.enableBinaryLog = true;
            Profiler.logFile = "profile.log";
            Profiler.maxNumberOfSamplesPerFrame = 8;
            Profiler.BeginSample("check");
            Profiler.BeginSampleOnly("check");
            Profiler.EndSample();
            Profiler.AddFramesFromFile("profile.data");
            Print("profilerEnabled", Profiler.enabled);
            Print("profilerSupported", Profiler.supported);
            Print("profilerQuiet", Profiler.enableBinaryLog || Profiler.logFile != null ||
                                       Profiler.maxNumberOfSamplesPerFrame != 0 || Profiler.usedHeapSize != 0 ||
                                       Profiler.usedHeapSizeLong != 0 || Profiler.GetMonoHeapSizeLong() != 0 ||
                                       Profiler.GetMonoUsedSizeLong() != 0 ||
                                       Profiler.GetRuntimeMemorySizeLong(null) != 0 ? "no" : "yes");
            Print("allocatedMemoryPositive", Profiler.GetTotalAllocatedMemoryLong() > 0);
            Print("reservedCoversUnused",
                  Profiler.GetTotalReservedMemoryLong() >= Profiler.GetTotalUnusedReservedMemoryLong());
            Print("tempAllocatorSize", Profiler.GetTempAllocatorSize() > 0);
            Print("tempAllocatorRequest", Profiler.SetTempAllocatorRequestedSize(4u << 20));
            Recorder recorder = new Recorder();
            recorder.enabled = true;
            Print("recorder", recorder.enabled + " " + recorder.elapsedNanoseconds + " " + recorder.sampleBlockCount);
            typeof(Recorder).GetMethod("DisposeNative", BindingFlags.Instance | BindingFlags.NonPublic)
                .Invoke(recorder, null);
        }
    }
}
