#version 450
// The floor program's fragment stage in its uniform mode with "colour": the
// colour from the fragment stage's own dynamic uniform buffer, as a
// material's colour property reaches the player's unlit shader.
layout(set = 0, binding = 1, std140) uniform PerMaterial
{
    vec4 color;
};
layout(location = 0) out vec4 o_Color;
void main()
{
    o_Color = color;
}
