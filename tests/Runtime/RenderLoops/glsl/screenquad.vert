#version 450
// The G-buffer check's deferred shading passes (one light, the resolve):
// the quad's position through the per-draw matrices; the check reads no
// pixel they draw.
layout(set = 0, binding = 0, std140) uniform OrvexPerDraw
{
    mat4 orvex_ObjectToWorld;
    mat4 orvex_MatrixVP;
};
layout(location = 0) in vec3 in_Position;
void main()
{
    gl_Position = orvex_MatrixVP * (orvex_ObjectToWorld * vec4(in_Position, 1.0));
    // Vulkan's clip space, as in forwardlit.vert.
    gl_Position.y = -gl_Position.y;
    gl_Position.z = 0.5 * (gl_Position.w - gl_Position.z);
}
