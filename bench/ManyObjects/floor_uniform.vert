#version 450
// The floor program's vertex stage in its uniform mode: the cube's world
// matrix and the frame's view-projection from a dynamic uniform buffer (one
// offset a draw).
layout(set = 0, binding = 0, std140) uniform PerDraw
{
    mat4 world;
    mat4 viewProjection;
};
layout(location = 0) in vec3 in_Position;
void main()
{
    gl_Position = viewProjection * (world * vec4(in_Position, 1.0));
    // +y up in the window: Vulkan's framebuffer y points down.
    gl_Position.y = -gl_Position.y;
}
