#version 450
// The cube copy: the source cube in the face's direction at level _Level.
layout(set = 0, binding = 1) uniform samplerCube _MainTex;
layout(set = 0, binding = 2, std140) uniform OrvexCubeCopy
{
    float _Level;
};
layout(location = 0) in vec3 v_Direction;
layout(location = 0) out vec4 out_Color;
void main()
{
    out_Color = textureLod(_MainTex, v_Direction, _Level);
}
