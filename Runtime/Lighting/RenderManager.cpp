#include "Runtime/Lighting/RenderManager.h"

#include <algorithm>

#include "Runtime/Cameras/Camera.h"

namespace
{
Camera* ResolveCamera(int32_t instanceID)
{
    return PPtr<Camera>::FromInstanceID(instanceID).Resolve();
}

void Erase(std::vector<int32_t>& list, int32_t id)
{
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

// Before the first listed camera of strictly greater depth (compared as
// doubles); entries that no longer resolve are passed over.
void InsertByDepth(std::vector<int32_t>& list, const Camera& camera)
{
    const double depth = camera.GetSettings().depth;
    auto at = std::find_if(list.begin(), list.end(), [depth](int32_t id) {
        const Camera* listed = ResolveCamera(id);
        return listed != nullptr && double(listed->GetSettings().depth) > depth;
    });
    list.insert(at, camera.GetInstanceID());
}
} // namespace

void RenderManager::AddCamera(Camera& camera)
{
    const int32_t id = camera.GetInstanceID();
    Erase(m_Onscreen, id);
    Erase(m_Offscreen, id);
    InsertByDepth(camera.GetTargetTexture() != nullptr ? m_Offscreen : m_Onscreen, camera);
}

void RenderManager::RemoveCamera(Camera& camera)
{
    const int32_t id = camera.GetInstanceID();
    Erase(m_Onscreen, id);
    Erase(m_Offscreen, id);
    if (m_CurrentCamera == id)
        m_CurrentCamera = m_Onscreen.empty() ? 0 : m_Onscreen.front();
}

bool RenderManager::IsRegistered(const Camera& camera) const
{
    const int32_t id = camera.GetInstanceID();
    return std::find(m_Onscreen.begin(), m_Onscreen.end(), id) != m_Onscreen.end() ||
           std::find(m_Offscreen.begin(), m_Offscreen.end(), id) != m_Offscreen.end();
}

Camera* RenderManager::GetCurrentCamera() const
{
    return ResolveCamera(m_CurrentCamera);
}

void RenderManager::SetCurrentCameraOnly(Camera* camera)
{
    m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : 0;
}

void RenderManager::SetCurrentCamera(Camera* camera, CameraStackState* stack)
{
    SetCurrentCameraOnly(camera);
    m_CurrentCameraStack = stack;
}

void RenderManager::Clear()
{
    m_Onscreen.clear();
    m_Offscreen.clear();
    m_CurrentCamera = 0;
    m_CurrentCameraStack = nullptr;
}

RenderManager& GetRenderManager()
{
    static RenderManager s_Manager;
    return s_Manager;
}
