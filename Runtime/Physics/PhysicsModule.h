#pragma once

// The 3D physics module: the process-wide kit objects (foundation, physics
// object, the one scene and its default material number 0), the kit
// callbacks the engine installs (allocator under the "Physics" label, the
// error report, the CPU dispatcher over the engine's job workers, the
// completion task of the fixed step), the scene's creation and release, and
// the module's start-up and clean-up (the PhysicsManager class's
// initialisation and clean-up callbacks).
//
// Without a kit physics object (a failed start-up, or before it and after the
// clean-up) every accessor answers null and the physics code skips its work.
//
// Threading: main thread, except the allocator and error callback (any kit
// thread) and the dispatched tasks (job workers, or the main thread while it
// waits for them).
// Ownership: the module owns every kit object here; the static callback
// objects outlive them.

#include <atomic>
#include <cstdint>

#include "Kits/PhysX/include/PxScene.h"

namespace orvexpx
{
class PxPhysics;
class PxScene;
class PxMaterial;
} // namespace orvexpx

// The kit's allocator: 16-byte aligned blocks under the "Physics" label.
class PhysicsAllocator : public orvexpx::PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char* typeName, const char* filename, int line) override;
    void deallocate(void* ptr) override;
};

// The kit's error report: debug and performance warnings are dropped; every
// other report is logged as an error "[Physics.PhysX] " + the kit's text
// (cut at 10239 characters) with the kit's file and line; a debug info report
// is first written as a plain log line too.
class PhysicsErrorCallback : public orvexpx::PxErrorCallback
{
public:
    void reportError(orvexpx::PxErrorCode::Enum code, const char* message, const char* file, int line) override;
};

// Runs each submitted kit task as one engine job (task, then its release).
class PhysicsCpuDispatcher : public orvexpx::PxCpuDispatcher
{
public:
    void submitTask(orvexpx::PxBaseTask& task) override;
    // The job workers plus the main thread.
    orvexpx::PxU32 getWorkerCount() const override;
};

// The task a scene's step finishes with: running it sets the done flag the
// main thread waits on (running queued jobs meanwhile).
class PhysicsCompletionTask : public orvexpx::PxLightCpuTask
{
public:
    // Count 1, no continuation, done flag clear.
    void Prepare(orvexpx::PxScene& scene);
    void run() override { m_Done.store(true); }
    const char* getName() const override { return "Completion Task"; }
    bool IsDone() const { return m_Done.load(); }
    orvexpx::PxScene* GetScene() const { return m_Scene; }
    // Drops the task's first reference through the scene's task manager,
    // then runs engine jobs on this thread until the task ran.
    void WaitUntilDone();

private:
    std::atomic<bool> m_Done{false};
    orvexpx::PxScene* m_Scene = nullptr;
};

orvexpx::PxPhysics* GetPhysicsSDK();
orvexpx::PxFoundation* GetPhysicsFoundation();
orvexpx::PxScene* GetPhysicsScene();
// The kit's material number 0 (null without a physics object).
orvexpx::PxMaterial* GetDefaultPhysicsMaterial();
PhysicsCompletionTask& GetPhysicsCompletionTask();
PhysicsErrorCallback& GetPhysicsErrorCallback();
bool IsPhysicsModuleInitialized();

// The kit's scene with CCD always, adaptive force and PCM as asked, the
// module's dispatcher and filter shader, gravity (0, -9.81, 0); creates
// material number 0 on first use (friction 1, 1, restitution 0.01) or gives
// it those values again.
void CreatePhysicsScene(bool enableAdaptiveForce, bool enablePCM);
void ReleasePhysicsScene();

// The PhysicsManager class's initialisation and clean-up.
void InitializePhysicsModule();
void CleanupPhysicsModule();
