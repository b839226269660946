/*
 * Keeps a mesh reference on a component and pushes it to the renderer side through a replaceable
 * table of function pointers. Loading, setting, instancing and the add-component message all end
 * in AssignMeshToRenderer, which hands over the current instance id and then broadcasts the
 * change, so listeners run after the renderer call has returned. Destruction sends id 0 instead.
 * InstantiateMeshForOwner decides by owner id and vertex bytes whether a mesh is reused, copied or
 * taken over.
 */
#include "Runtime/Meshes/MeshFilter.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshHooks.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"

namespace
{
void NoRendererMesh(GameObject&, int32_t) {}

const MeshHooks kDefaultMeshHooks = {&NoRendererMesh};
// Never null: it starts at the defaults and SetMeshHooks maps null back to them, so callers use it
// without a test. Only the pointer is kept, so an installed table must stay alive while it is set.
const MeshHooks* s_MeshHooks = &kDefaultMeshHooks;

void HandleDidAddComponent(Object* receiver, int32_t, MessageData&)
{
    // The cast holds because the callback is registered for MeshFilter's type.
    static_cast<MeshFilter*>(receiver)->AssignMeshToRenderer();
}
} // namespace

void SetMeshHooks(const MeshHooks* hooks)
{
    s_MeshHooks = hooks != nullptr ? hooks : &kDefaultMeshHooks;
}

const MeshHooks& GetMeshHooks()
{
    return *s_MeshHooks;
}

ORVEX_IMPLEMENT_CLASS(MeshFilter, 33, .initCallback = MeshFilter::InitializeClass,
                      .postInitCallback = MeshFilter::PostInitializeClass)
IMPLEMENT_OBJECT_SERIALIZE(MeshFilter)

void MeshFilter::InitializeClass()
{
    RegisterSerializedFieldRename("MeshFilter", "m_LodMesh", "m_Mesh");
}

// The handler joins once the messages are numbered.
void MeshFilter::PostInitializeClass()
{
    // With a negative index nothing is registered, and the filter then does not react to added
    // components.
    if (kOnDidAddComponent.GetMessageIndex() >= 0)
        GetMessageHandler().RegisterMessageCallback(MeshFilter::GetTypeStatic(), kOnDidAddComponent,
                                                    HandleDidAddComponent, kOnDidAddComponent.GetParameterType());
}

template<class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // This string is also the target of the rename registered in InitializeClass; the two must
    // change together.
    transfer.Transfer(m_Mesh, "m_Mesh");
}

void MeshFilter::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Transfer writes m_Mesh directly, past SetSharedMesh, so the renderer has to be told here.
    AssignMeshToRenderer();
}

void MeshFilter::PrepareForGameObjectDestruction()
{
    Super::PrepareForGameObjectDestruction();
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    // Only the renderer loses the mesh; m_Mesh keeps its reference.
    s_MeshHooks->setRendererMesh(*gameObject, 0);
    SendMeshFilterChanged();
}

void MeshFilter::SendMeshFilterChanged()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    MessageData data;
    gameObject->SendMessageAny(kOnMeshFilterChanged, data);
}

void MeshFilter::AssignMeshToRenderer()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    s_MeshHooks->setRendererMesh(*gameObject, m_Mesh.GetInstanceID());
    SendMeshFilterChanged();
}

void MeshFilter::SetSharedMesh(const PPtr<Object>& mesh)
{
    // Stored first, because AssignMeshToRenderer reads m_Mesh. Setting the same mesh again still
    // notifies.
    m_Mesh = mesh;
    AssignMeshToRenderer();
}

void MeshFilter::SetMesh(Mesh* mesh)
{
    SetSharedMesh(PPtr<Object>::FromInstanceID(mesh != nullptr ? mesh->GetInstanceID() : 0));
}

Mesh* MeshFilter::GetInstantiatedMesh()
{
    Object* shared = m_Mesh.Resolve();
    // The setter accepts a reference to any Object, so a resolved object that is no Mesh counts as
    // no mesh.
    Mesh* mesh =
        shared != nullptr && shared->IsDerivedFrom(Mesh::GetTypeStatic()) ? static_cast<Mesh*>(shared) : nullptr;
    Mesh* instance = InstantiateMeshForOwner(mesh, this);
    // An equal id means the mesh was already owned or was taken over in place, so the reference
    // stands and nobody is notified. On null the old reference stays.
    if (instance == nullptr || instance->GetInstanceID() == m_Mesh.GetInstanceID())
        return instance;
    m_Mesh.SetInstanceID(instance->GetInstanceID());
    AssignMeshToRenderer();
    return instance;
}

Mesh* InstantiateMeshForOwner(Mesh* mesh, Object* owner)
{
    // Without an owner the id is 0, so a mesh whose owner is 0 comes back unchanged.
    const int32_t ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
    if (mesh != nullptr && mesh->GetOwner() == ownerID)
        return mesh;
    if (!IsPlayModeActive())
        ORVEX_REPORT(kLogModeError, ownerID,
                     "Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak meshes. "
                     "Please use MeshFilter.sharedMesh instead.");
    if (mesh != nullptr && mesh->GetVertexData().GetDataPtr() != nullptr)
    {
        Mesh* copy =
            static_cast<Mesh*>(Object::Produce(&Mesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        if (copy == nullptr)
            return nullptr;
        CopySerializedData(*mesh, *copy);
        copy->SetName((CoreString(mesh->GetName()) + " Instance").c_str());
        // The owner id makes the next call with this owner return the copy at once.
        copy->SetOwner(ownerID);
        return copy;
    }
    // An existing mesh without vertex bytes is changed in place, so its other users see the new
    // name and owner too.
    Mesh* taken = mesh;
    if (taken == nullptr)
    {
        taken =
            static_cast<Mesh*>(Object::Produce(&Mesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        if (taken == nullptr)
            return nullptr;
        taken->Reset();
    }
    const char* name = "";
    if (owner != nullptr)
    {
        const Component* component =
            owner->IsDerivedFrom(Component::GetTypeStatic()) ? static_cast<const Component*>(owner) : nullptr;
        name = component != nullptr && component->GetGameObjectPtr() != nullptr
                   ? component->GetGameObjectPtr()->GetName()
                   : owner->GetType()->className;
    }
    taken->SetName(name);
    taken->SetOwner(ownerID);
    taken->AwakeAfterLoad(4);
    return taken;
}
