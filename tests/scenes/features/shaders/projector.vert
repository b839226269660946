#version 450
// The projector feature scene's vertex stage: the object's position through
// the per-draw matrices as the built-in shaders take it (so the projected
// pass meets the receiver's own depth), and through the projector's
// texture and near-to-far matrices, which map the object's points into the
// projector's frustum.
layout(set = 0, binding = 0, std140) uniform OrvexPerDraw
{
    mat4 orvex_ObjectToWorld;
    mat4 orvex_MatrixVP;
    mat4 orvex_Projector;
    mat4 orvex_ProjectorClip;
};
layout(location = 0) in vec3 in_Position;
layout(location = 0) out vec4 v_Projected;
layout(location = 1) out float v_Depth;
void main()
{
    gl_Position = orvex_MatrixVP * (orvex_ObjectToWorld * vec4(in_Position, 1.0));
    gl_Position.y = -gl_Position.y;
    gl_Position.z = 0.5 * (gl_Position.w - gl_Position.z);
    v_Projected = orvex_Projector * vec4(in_Position, 1.0);
    v_Depth = (orvex_ProjectorClip * vec4(in_Position, 1.0)).x;
}
