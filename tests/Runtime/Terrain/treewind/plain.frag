#version 450
// The tree wind scene's fragment stage: the wind quality as grey (the scene
// is never drawn; the shader only declares the property).
layout(set = 0, binding = 1, std140) uniform TreeWind
{
    float _WindQuality;
};
layout(location = 0) out vec4 out_Color;
void main()
{
    out_Color = vec4(_WindQuality, _WindQuality, _WindQuality, 1.0);
}
