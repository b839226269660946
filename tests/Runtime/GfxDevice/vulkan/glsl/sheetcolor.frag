#version 450
// The colour a property sheet overrides; the blue channel stays the
// material's, the alpha is the vertex colour's.
layout(std140, set = 0, binding = 0) uniform Material
{
    vec4 color;
    float blue;
} material;
layout(location = 0) in vec4 v_color;
layout(location = 0) out vec4 result;
void main()
{
    result = vec4(material.color.rg, material.blue, v_color.a);
}
