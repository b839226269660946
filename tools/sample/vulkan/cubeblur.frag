#version 450
// The cube blur: a 5 x 5 Gaussian of the source cube at level _Level around
// the face's direction, the taps _Radius / 2 texels (_Texel a texel of the
// level written, as a fraction of the face) times _Scale apart in the plane
// across the direction.
layout(set = 0, binding = 1) uniform samplerCube _MainTex;
layout(set = 0, binding = 2, std140) uniform OrvexCubeBlur
{
    float _Texel;
    float _Scale;
    float _Radius;
    float _Level;
};
layout(location = 0) in vec3 v_Direction;
layout(location = 0) out vec4 out_Color;
void main()
{
    vec3 n = normalize(v_Direction);
    vec3 up = abs(n.y) < 0.999 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
    vec3 t = normalize(cross(up, n));
    vec3 b = cross(n, t);
    float spacing = _Texel * _Radius * 0.5 * _Scale;
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j)
        {
            float w = exp(-0.5 * float(i * i + j * j));
            sum += w * textureLod(_MainTex, n + (t * float(i) + b * float(j)) * spacing, _Level);
            weights += w;
        }
    out_Color = sum / weights;
}
