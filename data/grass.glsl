#version 330
// Grass blades: quads standing on the ground whose tops sway in the wind and
// which thin out towards the edge of their range.
uniform vec3 lightDirection;
uniform mat4 shadowMatrix;
uniform float time;
uniform vec3 camera;
uniform sampler2D diffuseMap;
uniform mat4 model;

#pragma vertex_shader
in vec3 vertex;
in vec3 normal;
in vec3 tangent;
in vec2 texCoord;
uniform mat4 viewProjection;
out vec3 worldPos;
out vec2 uv;
// What is the same all along a blade or affine in its position is found per
// vertex: the sun's map position, the sunlight on its ground and how far it
// has faded
out vec4 sunPos;
out float facing;
out float cutoff;
void main() {
#ifdef SHADOW
    // Blades cast no shadow: nothing of them reaches the rasteriser
    gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
    worldPos = vec3(0.0);
    uv = vec2(0.0);
    sunPos = vec4(0.0);
    facing = 0.0;
    cutoff = 1.0;
    return;
#endif
    vec3 p = (model * vec4(vertex, 1.0)).xyz;
    float top = 1.0 - texCoord.y;
    float phase = p.x * 0.31 + p.z * 0.17;
    vec2 wind = vec2(sin(time * 1.9 + phase), cos(time * 1.4 + phase * 1.3)) * 0.6 + vec2(0.5, 0.2) * sin(time * 0.5 + p.x * 0.05);
    p.xz += wind * 0.16 * top;
    worldPos = p;
    uv = texCoord;
    sunPos = shadowMatrix * vec4(p, 1.0);
    // Without a sun given, light from straight above rather than none at all
    vec3 l = lightDirection == vec3(0.0) ? vec3(0.0, 1.0, 0.0) : normalize(lightDirection);
    facing = max(dot(normalize(normal), l), 0.0);
    cutoff = 0.45 + 0.55 * smoothstep(13.0, 20.0, length(camera - p));
    gl_Position = viewProjection * vec4(p, 1.0);
}

#pragma fragment_shader
in vec3 worldPos;
in vec2 uv;
in vec4 sunPos;
in float facing;
in float cutoff;
out vec4 fragment;
#ifndef SHADOW
uniform sampler2D shadowMap;
float sunlight(vec4 s) {
    // No sun's map given (a game without its compositor file): all lit
    if (s.w <= 0.0) return 1.0;
    vec3 c = s.xyz / s.w * 0.5 + 0.5;
    if (c.x <= 0.0 || c.x >= 1.0 || c.y <= 0.0 || c.y >= 1.0 || c.z >= 1.0) return 1.0;
    return step(c.z - 0.004, texture(shadowMap, c.xy).r);
}
#endif
void main() {
    // The pyramid's chamber and vaults have a stone floor sunk below the
    // ground: inside their walls the ground and its grass must not show.
    if (abs(worldPos.x) < 7.5 && abs(worldPos.z) < 7.5) discard;
    vec4 albedo = texture(diffuseMap, uv);
    if (albedo.a < cutoff) discard;
#ifdef SHADOW
    fragment = vec4(1.0);
#else
    float direct = facing * sunlight(sunPos);
    // Darker at the roots, where the blades shade each other
    float occlusion = mix(0.55, 1.0, 1.0 - uv.y);
    vec3 ambient = vec3(0.36, 0.42, 0.48);
    vec3 colour = albedo.rgb * occlusion * (ambient + direct * vec3(1.1, 1.05, 0.85));
    fragment = vec4(colour, 1.0);
#endif
}
