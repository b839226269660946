#version 450
// The tree pixel check's mesh tree: each vertex scaled by the tree's
// instance scale, bent by the tree's bend matrix, placed by the node.
layout(set = 0, binding = 0, std140) uniform OrvexPerDraw
{
    mat4 orvex_ObjectToWorld;
    mat4 orvex_MatrixVP;
};
layout(set = 0, binding = 1, std140) uniform TreeValues
{
    mat4 _TerrainEngineBendTree;
    vec4 _TreeInstanceScale;
};
layout(location = 0) in vec3 in_Position;
void main()
{
    vec4 bent = _TerrainEngineBendTree * vec4(in_Position * _TreeInstanceScale.xyz, 1.0);
    gl_Position = orvex_MatrixVP * (orvex_ObjectToWorld * vec4(bent.xyz, 1.0));
    gl_Position.y = -gl_Position.y;
    gl_Position.z = 0.5 * (gl_Position.w - gl_Position.z);
}
