#version 450
// The deferred light passes: one light over the pixels of the G-buffer of
// deferred shading, or of the normals prepass of legacy deferred lighting
// (LEGACY; the stencil marks them), read where the fragment lies. The point
// comes back from the depth copy's value along the fragment's ray: the view
// depth is 1 / (_ZBufferParams.z x value + _ZBufferParams.w), which the
// camera writes for the device's own depth (1 at the near plane to 0 at the
// far one where the depth is reversed, 0 to 1 otherwise); the
// light is the lit shader's: colour x max(0, n . l) x attenuation, times
// albedo (LEGACY: without, the final pass multiplies it in). Directional
// lights shine along -_LightDir; point and spot lights fall off by the
// engine's normalised curve of the squared distance times _LightPos.w (one
// over the squared range), a spot light in front of it (along _LightDir)
// and within the disc of radius 1/2 around (1/2, 1/2) of
// orvex_WorldToLight's projection. In low dynamic range the buffer
// multiplies by 2^-light (the final pass takes -log2); with ORVEX_HDR_ON
// the light is added. The data is drawn in gamma colour space: the light's
// colour comes linear and goes through the sRGB curve, as the forward
// passes get it.
layout(set = 0, binding = 3) uniform sampler2D _CameraDepthTexture;
#ifdef LEGACY
layout(set = 0, binding = 4) uniform sampler2D _CameraNormalsTexture;
#else
layout(set = 0, binding = 2) uniform sampler2D _CameraGBufferTexture0;
layout(set = 0, binding = 4) uniform sampler2D _CameraGBufferTexture2;
#endif
layout(set = 0, binding = 5, std140) uniform OrvexDeferredLight
{
    mat4 orvex_CameraToWorld;
    mat4 orvex_WorldToLight;
    vec4 _ZBufferParams;
    vec4 _LightPos;
    vec4 _LightDir;
    vec4 _LightColor;
};
layout(location = 0) in vec3 v_Ray;
layout(location = 0) out vec4 out_Color;

float LinearToGamma(float value)
{
    if (value <= 0.0)
        return 0.0;
    if (value <= 0.0031308)
        return value * 12.92;
    if (value < 1.0)
        return 1.055 * pow(value, 1.0 / 2.4) - 0.055;
    return pow(value, 1.0 / 2.2);
}

float Falloff(float x)
{
    float a = 1.0 / (1.0 + 25.0 * x);
    if (x < 0.64000004)
        return a;
    if (x > 1.0)
        return 0.0;
    return a * (1.0 - (x - 0.64000004) / 0.35999995);
}

void main()
{
    ivec2 at = ivec2(gl_FragCoord.xy);
#ifdef LEGACY
    vec3 albedo = vec3(1.0);
    vec3 n = normalize(texelFetch(_CameraNormalsTexture, at, 0).rgb * 2.0 - 1.0);
#else
    vec3 albedo = texelFetch(_CameraGBufferTexture0, at, 0).rgb;
    vec3 n = normalize(texelFetch(_CameraGBufferTexture2, at, 0).rgb * 2.0 - 1.0);
#endif
    float stored = texelFetch(_CameraDepthTexture, at, 0).r;
    float depth = 1.0 / (_ZBufferParams.z * stored + _ZBufferParams.w);
    vec3 world = (orvex_CameraToWorld * vec4(v_Ray * (depth / v_Ray.z), 1.0)).xyz;
#if defined(POINT) || defined(SPOT)
    vec3 toLight = _LightPos.xyz - world;
    vec3 l = normalize(toLight);
    float attenuation = Falloff(dot(toLight, toLight) * _LightPos.w);
#ifdef SPOT
    vec4 lightSpace = orvex_WorldToLight * vec4(world, 1.0);
    vec2 cone = lightSpace.xy / lightSpace.w - 0.5;
    attenuation *= dot(-toLight, _LightDir.xyz) > 0.0 && dot(cone, cone) < 0.25 ? 1.0 : 0.0;
#endif
#else
    vec3 l = -_LightDir.xyz;
    float attenuation = 1.0;
#endif
    vec3 color = vec3(LinearToGamma(_LightColor.r), LinearToGamma(_LightColor.g), LinearToGamma(_LightColor.b));
    vec3 light = albedo * color * max(0.0, dot(n, l)) * attenuation;
#ifdef ORVEX_HDR_ON
    out_Color = vec4(light, 1.0);
#else
    out_Color = vec4(exp2(-light), 1.0);
#endif
}
