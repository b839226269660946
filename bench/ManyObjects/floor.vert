#version 450
// The floor program's vertex stage: the cube's position through its world
// matrix (one push constant a draw) and the frame's view-projection.
layout(push_constant, std430) uniform PerDraw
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
