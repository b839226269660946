#version 450
// The billboard feature scene's vertex stage: each vertex of the asset's
// flat mesh (its first texture coordinate, 0..1 each way) placed around
// the instance's position (the vertex position; the world matrix is the
// identity for billboards) upright and facing the camera: across along the
// camera's billboard tangent by the asset's width, centred, and up from
// its bottom by its height. The instance's scale is not used.
layout(set = 0, binding = 0, std140) uniform OrvexPerDraw
{
    mat4 orvex_ObjectToWorld;
    mat4 orvex_MatrixVP;
    vec4 orvex_BillboardTangent;
    vec4 orvex_BillboardSize;
};
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec2 in_TexCoord0;
void main()
{
    vec3 world = (orvex_ObjectToWorld * vec4(in_Position, 1.0)).xyz;
    world += orvex_BillboardTangent.xyz * ((in_TexCoord0.x - 0.5) * orvex_BillboardSize.x);
    world.y += orvex_BillboardSize.z + in_TexCoord0.y * orvex_BillboardSize.y;
    gl_Position = orvex_MatrixVP * vec4(world, 1.0);
    gl_Position.y = -gl_Position.y;
    gl_Position.z = 0.5 * (gl_Position.w - gl_Position.z);
}
