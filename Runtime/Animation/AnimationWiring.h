#pragma once

// The animation library (orvex_animation: Runtime/Animation with Core/,
// Director/ and Playables/): the animation components, the skeletal animation
// core, the playable graphs and the director, and the animation playables.
// Their parts call each other both ways, so they are one library, as the
// rendering library is.
//
// The one wiring entry ("animation" in the player's wiring list,
// Runtime/PlayerLoop/Player/PlayerWiring.cpp). Installing writes the director
// manager's ten player-loop slots: the frame and fixed clocks with new frame
// identifiers (orders 34 and 39), the seven phases (42, 47, 60, 63, 65, 73
// with the late pass after it, 91 for the render phase while the loop runs and
// the device is valid) and the post-late-update slot (76), which does no work
// in the player; it also writes the legacy Animation components' fixed-step
// and frame slots and sets the animation output's target resolver (the
// Animator's). Before the engine cleans up and when the script assemblies
// reload, the pending commands run and the script callback cache is reset.
// Uninstalling clears all of it. The module's other start-up steps run
// elsewhere (below), so this entry keeps only the player-loop slots, the
// director's callbacks and the resolver.
//
// Start-up is split by when each part can run (AnimationModule.h). The nine
// classes are one entry of the static class list (RegisterAnimationModule, the
// classes themselves declared unlisted), so they register in their fixed order
// whatever the link order. What needs only the classes (the field renames of
// the blob records, the human curve names and trait tables, the behaviour
// message slots; the Animation's network-sync interface) belongs to the
// Animator and Animation class callbacks, so every suite that starts the
// object model has it. The module's own entries in
// Bindings/AnimationBindings.cpp (AnimationModuleInitialize /
// AnimationModuleCleanup) publish the module interface object (class bindings
// to the generic binding cache, the skinned meshes' bone lookup and pose
// fence), install the skinning hook, and mark script class caches
// (state-machine behaviour, shared between animators); they run after the
// wiring list in the player. The Animator's class initialisation registers its
// message handlers and has every script reload clear all Animators' bindings.
//
// Internal calls: they register as the module's fixed list of tables
// (Bindings/AnimationBindings.h, one registration function a table, the
// terminator-only tables kept as functions that register nothing), the avatar
// mask's table after them; the module's internal-call entry walks that list
// and nothing else, so the order lives in one place whichever file a table's
// bodies are in. The director playables' six tables stand in it as one entry,
// registered by Bindings/AnimationPlayableBindings.cpp.
//
// Blobs: the blob arena of the library's records lives with the blob machinery
// in Runtime/Serialization/SerializedFile. BlobAllocator there is the
// interface every blob reader and creator allocates through; an owner that
// keeps records declares a ChainedBlobAllocator (the chained arena) or a
// LinearBlobAllocator (a caller buffer). The blob builder and its size pass
// are stream kinds driven by the records' own transfers, laying records out as
// they are in memory; CopyBlob builds through it.
//
// The animation runtime's own cache of managed classes lives in Core/, not
// with the module caches of Bindings/ModuleScriptingClasses.h, since the
// runtime reads it and nothing includes the bindings; it follows their rules
// (built on first use, a class cache around reloads, missing entries null).
// The pose math computes its reciprocal and reciprocal-square-root estimates
// in software (one function each), so results are the same on every machine.
//
// The legacy Animation reaches the scripts through one function pointer, the
// event delivery (SetAnimationEventDelivery, installed by the class's
// initialisation with the script delivery), so its time advance runs and is
// tested without the scripting runtime; its event tests live with the Mono
// suite (tests/Runtime/Animation/AnimationEventDeliveryTests.cpp, compiled
// into orvex_mono_tests with its scripts in the behaviour fixture). A legacy
// AnimationState is a tracked reference, not an engine object: the state keeps
// the ManagedObjectHandle of its one script object (made by
// Scripting::GetOrCreateWrapperForHandle, from the bindings and from the event
// conversion), and its Destroy clears that object's native pointer and lets
// the handle go, so a script still holding a removed state is refused
// ("GetRef") instead of reaching freed memory.
//
// Moving a character between its full and optimised Transform hierarchy is
// AnimatorUtility.h, over the Animator's avatar root; changing the Animator's
// hierarchy flag tears it down, and its next preparation binds it anew.
//
// Playables: the animation playables live in Playables/: the AnimationPlayable
// base with its evaluation records (AnimationNodeState.h, over the node state,
// avatar input and clip entries of the controller's records:
// Core/AnimatorRecords.h, RuntimeAnimatorController.h), the mixers, the clip
// playable, the controller playable and the animation output. The
// state-machine playables of Core/ (StateMachinePlayables.h) are these
// animation playables: its clip playable is AnimationClipPlayable, its state
// and layer-state mixers are AnimationMixerPlayables, its pose-hold input is
// the pose snapshot. Each playable keeps its records in its own arena,
// released with its memory; evaluation temporaries come from a scoped
// "TempJobAlloc" arena. The Animator meets them through the output's target
// resolver (AnimationOutputTarget, installed by this wiring) and
// PrepareAnimationMemory (its memory pass on the main thread before the
// evaluation jobs); the output's phase callbacks are the batch's stages
// (AnimatorManager.h) in the same library; the playable suites drive the
// playables over a binding-set fake
// (tests/Runtime/Animation/AnimationPlayableTestSupport.h). The Animator's own
// graph, avatar data and bindings are in Animator.h (AnimatorGraph.cpp), its
// batch steps beside the batch (AnimatorManager.cpp). A state machine that
// sets its clips' times steps their playback state itself
// (AnimationClipPlayable::StepPlaybackState, with the loop flag across a
// loop), since a set time skips the advance that would. The behaviour messages
// go through BehaviourMessageHooks, filled by AnimatorBehaviourScripting.h
// from the Animator's class initialisation (the method-cache slots 22-28 and
// the managed call) and by stand-ins in the suites without the scripting
// runtime; its Mono suite is
// tests/Runtime/Animation/AnimatorBehaviourMessagesTests.cpp in
// orvex_mono_tests.
//
// The Animator's script surface (parameters, layers and states forwarded to
// the controller playables below its playables, the pose controls over its
// avatar data, target matching, the recorder and the statistics) is the
// component's own code (AnimatorParameters.cpp, AnimatorIK.cpp,
// AnimatorRecording.cpp); its internal calls are
// Bindings/AnimatorBindings.cpp, registered from the module's internal-call
// entry.
//
// Root motion: the built-in root motion reaches a CharacterController or
// Rigidbody only as the data of "OnAnimatorMoveBuiltin": the Animator's record
// and the receivers' have one layout (delta position, rotation, gravity
// weight, handled flag), and neither library includes the other. The root
// record carries the motion: the evaluation job moves it by the step's world
// delta, the built-in move (when no "OnAnimatorMove" or behaviour took the
// step) puts the Transform there, and afterwards the record follows the
// Transform, so a script's or a body's own move is the next step's start.
// Replaying a recording the Transform takes the restored record, and the
// seek's pending delta is the step's time.
//
// Avatars built at run time: the builder and the human set-up are core code
// (Core/AvatarBuilder.h, HumanSetup.h) over live Transforms; the script
// description's layout belongs to the bindings, so
// HumanDescription::FromScript is declared with the description and defined in
// Bindings/AvatarBindings.cpp. The human pose handler (HumanPoseHandler.h)
// borrows its avatar's constant: it keeps the avatar's instance id and
// Avatar::GetAssetVersion (bumped by every replacement of the constant) and
// answers false once either no longer matches, in place of a link in the
// avatar's user list, which only engine objects can join.
//
// Skinning from the pose: skinned meshes whose bones have no Transforms (an
// Animator without its transform hierarchy) take their matrices from the
// Animator's pose through two seams: the animation module interface resolves
// the mesh's bone name hashes to avatar-skeleton nodes
// (GetSkeletonBoneIndices) and copies the Animator's pose of those nodes into
// the job data on the main thread (CaptureAnimatorPose, after completing the
// Animator's own job fence), both answering "none" by default; the job
// function is the hook SetSkinnedMeshAnimationFunction
// (Runtime/ObjectModel/Interfaces/ModuleSlots.h), filled by the module's
// initialisation, over job data the rendering library defines
// (Runtime/Renderers/SkinnedMeshAnimatorJob.h), which this library includes
// downwards. The job reads only its copy, so an Animator destroyed or
// evaluated again while skinning jobs run is never read by them, and no second
// fence is needed. The renderer finds its Animator by class id on its game
// object and above; the skinned renderer manager's plan keeps the binding and
// listens to the Animator's object events, any of which drops the plan; its
// bone matrices for bounds come from the same copy run on the main thread. The
// pose is the avatar output's global skeleton pose (Animator::GetSkeletonPose,
// null until m_SkeletonPoseOutputReady), filled by the avatar steps
// (AnimatorHumanSteps.cpp) that the batch's evaluation, humanoid and write
// jobs call in blocks of their own.
//
// Where the pieces live (under Runtime/Animation; a bare name is in the folder
// named last in its item):
// - data (blob records, clips, avatar binding, controllers):
//   Core/AnimationRecords.h.
// - skeleton poses Core/Skeleton.h (their 4-wide math PoseMath.h), muscle
//   space MuscleSpace.h, limb inverse kinematics LimbIK.h, value arrays
//   ValueArrayOps.h, the human trait HumanTrait.h, human pose operations
//   HumanPoseOps.h, human pose retargeting HumanPose.h, humanoid inverse
//   kinematics HumanIK.h, blob copies BlobCopy.h, the avatar constant check
//   AvatarConstantCheck.h, the human set-up from the reference pose
//   HumanSetup.h, the avatar builder AvatarBuilder.h, clip sampling and the
//   muscle clip check ClipEvaluation.h (clips put together ClipBuilding.h),
//   clip root motion ClipMotion.h, clip set bindings ClipSetBindings.h.
// - the layer state machine (transitions, step, state playback)
//   Core/StateMachine.h over its records and creators StateMachineRecords.h
//   and the state playables it drives StateMachinePlayables.h (animation
//   playables); skeleton transforms to and from animated values along a chain
//   SkeletonPoseValues.h; the blend kinds' weights BlendTreeWeights.h, the
//   controller's working memory and workspace ControllerMemory.h, the avatar's
//   working memory and root-motion integration AvatarMemory.h, the Animator's
//   avatar and node records AnimatorRecords.h, the recording buffer
//   AnimatorRecorder.h.
// - the animation playables Playables/AnimationPlayable.h (node states
//   AnimationNodeState.h, mixers AnimationMixerPlayable.h and
//   AnimationLayerMixerPlayable.h, offset and motion deltas
//   AnimationOffsetPlayable.h, the clip AnimationClipPlayable.h, the
//   controller AnimatorControllerPlayable.h with its behaviour messages
//   AnimatorBehaviours.h and their scripting AnimatorBehaviourScripting.h, the
//   output AnimationPlayableOutput.h).
// - the clip's stored form AnimationClipTransfer.cpp; the Avatar asset
//   Avatar.h (its human pose handler HumanPoseHandler.h) and the avatar mask
//   AvatarMask.h; the controller assets AnimatorController.h and
//   AnimatorOverrideController.h over the interface
//   RuntimeAnimatorController.h (which builds the shared clip set,
//   AnimationSetBindings::Create).
// - the module's object GenericAnimationBindings.h, which hands the classes'
//   own animation bindings to the generic binding cache GenericBindingCache.h
//   as its custom binders (one registry: curve bindings resolved to component
//   and script fields by sorted per-class property tables); the Animator's
//   curve bindings and their writers AnimatorCurveBindings.h; the managed animation
//   classes Core/AnimationScriptingClasses.h.
// - playable graphs and the director Director/PlayableHandle.h.
// - the legacy Animation component, its manager and hooks Animation.h (its
//   states AnimationState.h, event delivery to scripts
//   AnimationEventDelivery.h, run-time clip editing AnimationClip.h
//   (AnimationClipEditing.cpp), sampling a clip onto a game object
//   ClipSampling.h).
//
// Threading: main thread, outside any frame.

void InstallAnimationWiring();
void UninstallAnimationWiring();
