#pragma once

// The engine's 64 built-in messages, declared together in one unit so that
// their construction order and, after numbering, their indices are the same
// whichever modules are linked. Code refers to a message by its constant and
// never looks a name up. The indices are -1 until MessageHandler::Initialize
// numbers the global list.
//
// Messages whose parameter is an engine class name that class's type record
// through BuiltinMessageClassTypes: the class hands the record below to the
// type registry as its runtime record when it registers, so the message and
// the class's handlers name one record.
//
// Modules must not declare a built-in name again. The classes that hand over
// their record are Component, GameObject, Collider, Collider2D, Joint2D and
// Mesh.

#include "Runtime/ObjectModel/RuntimeTypeRecord.h"
#include "Runtime/ObjectModel/ScriptMessageId.h"

// The runtime records of the engine classes that built-in messages pass.
struct BuiltinMessageClassTypes
{
    static RuntimeTypeRecord Component;
    static RuntimeTypeRecord GameObject;
    static RuntimeTypeRecord Collider;
    static RuntimeTypeRecord Collider2D;
    static RuntimeTypeRecord Joint2D;
    static RuntimeTypeRecord Mesh;
    // The sprite renderer's tiling values travel under a record that is never
    // registered, so it keeps the placeholder name.
    static RuntimeTypeRecord SpriteTiling;
};

enum : uint32_t
{
    kBuiltinMessageCount = 64,
    kBuiltinInterestMaskMessageCount = 12,
};

// Animation assets.
extern ScriptMessageId kOnDidModifyMotion;
extern ScriptMessageId kOnDidDeleteMotion;
extern ScriptMessageId kOnDidModifyAvatar;
extern ScriptMessageId kOnDidModifyAnimatorController;
extern ScriptMessageId kOnDidModifyOverrideClip;
// GameObject.
extern ScriptMessageId kOnLayersChanged;
extern ScriptMessageId kOnDidAddComponent;
extern ScriptMessageId kOnDidRemoveComponent;
// Cameras.
extern ScriptMessageId kOnPreCull;
extern ScriptMessageId kOnPostRender;
extern ScriptMessageId kOnPreRender;
extern ScriptMessageId kOnWillRenderObject;
// 3D physics.
extern ScriptMessageId kOnControllerColliderHit;
extern ScriptMessageId kForceRecreateCollider;
// Renderers.
extern ScriptMessageId kOnBecameVisible;
extern ScriptMessageId kOnBecameInvisible;
// Meshes and sprites.
extern ScriptMessageId kOnDidModifyMeshDelete;
extern ScriptMessageId kOnDidModifyMeshBounds;
extern ScriptMessageId kOnDidModifyMesh;
extern ScriptMessageId kOnMeshFilterChanged;
extern ScriptMessageId kOnSetPolygon2D;
extern ScriptMessageId kOnSpriteTilingPropertyChange;
// Shared by animation, particles and physics.
extern ScriptMessageId kOnAnimatorMove;
extern ScriptMessageId kOnAnimatorMoveBuiltin;
extern ScriptMessageId kOnAnimatorIK;
extern ScriptMessageId kOnParticleCollision;
extern ScriptMessageId kOnParticleTrigger;
extern ScriptMessageId kOnTriggerEnter;
extern ScriptMessageId kOnTriggerExit;
extern ScriptMessageId kOnTriggerStay;
extern ScriptMessageId kOnCollisionEnter;
extern ScriptMessageId kOnCollisionExit;
extern ScriptMessageId kOnCollisionStay;
extern ScriptMessageId kOnJointBreak;
extern ScriptMessageId kOnDidVelocityChange;
// Networking.
extern ScriptMessageId kOnFailedToConnectToMasterServer;
extern ScriptMessageId kOnDisconnectedFromMasterServer;
extern ScriptMessageId kOnMasterServerEvent;
extern ScriptMessageId kOnServerInitialized;
extern ScriptMessageId kOnPlayerConnected;
extern ScriptMessageId kOnConnectedToServer;
extern ScriptMessageId kOnPlayerDisconnected;
extern ScriptMessageId kOnDisconnectedFromServer;
extern ScriptMessageId kOnFailedToConnect;
// 2D physics.
extern ScriptMessageId kOnCollisionEnter2D;
extern ScriptMessageId kOnCollisionExit2D;
extern ScriptMessageId kOnCollisionStay2D;
extern ScriptMessageId kOnTriggerEnter2D;
extern ScriptMessageId kOnTriggerExit2D;
extern ScriptMessageId kOnTriggerStay2D;
extern ScriptMessageId kOnJointBreak2D;
// Scene loading.
extern ScriptMessageId kOnLevelWasLoaded;
// Terrain.
extern ScriptMessageId kOnTerrainChanged;
// Transform.
extern ScriptMessageId kOnRectTransformRemoved;
extern ScriptMessageId kOnRectTransformDimensionsChange;
extern ScriptMessageId kOnTransformChanged;
extern ScriptMessageId kOnBeforeTransformParentChanged;
extern ScriptMessageId kOnTransformParentChanged;
extern ScriptMessageId kOnTransformChildrenChanged;
// UI canvas.
extern ScriptMessageId kOnCanvasGroupChanged;
// Application life cycle.
extern ScriptMessageId kOnApplicationPause;
extern ScriptMessageId kOnApplicationFocus;
extern ScriptMessageId kOnApplicationQuit;
// UI canvas.
extern ScriptMessageId kOnCanvasHierarchyChanged;
