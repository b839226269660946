#version 450
// The vertex stage of the overlay canvas probe: the canvas vertex's position
// through the per-draw matrices, its colour passed on.
layout(set = 0, binding = 0, std140) uniform OrvexPerDraw
{
    mat4 orvex_ObjectToWorld;
    mat4 orvex_MatrixVP;
};
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Color;
layout(location = 0) out vec4 v_Color;
void main()
{
    gl_Position = orvex_MatrixVP * (orvex_ObjectToWorld * vec4(in_Position, 1.0));
    // Vulkan's clip space turned as the engine's programs turn it (+y up on
    // the target, depth 1 at the near plane).
    gl_Position.y = -gl_Position.y;
    gl_Position.z = 0.5 * (gl_Position.w - gl_Position.z);
    v_Color = in_Color;
}
