#version 400
// Instanced meshes (trees): each instance places the mesh by "loc" (position
// and scale) and "rot" (a quaternion xyzw). Alpha-tested, shadowed, with a
// little wind in the upper branches. Lit by the vertex normal: thousands of
// crowns fill much of the view, and a normal map's relief on leaves that
// small is not worth its read on every pixel of them.
uniform vec3 lightDirection;
uniform mat4 shadowMatrix;
uniform float time;
uniform sampler2D diffuseMap;

#pragma vertex_shader
in vec3 vertex;
in vec3 normal;
in vec2 texCoord;
in vec4 loc;
in vec4 rot;
uniform mat4 transform;
out vec3 worldPos;
out vec3 worldNormal;
out vec2 uv;
// The sun's map coordinates are linear in the position: placed per vertex,
// not per pixel
out vec4 sunPos;
out vec3 local;

vec3 rotate(vec4 q, vec3 v) { return v + 2.0 * cross(q.xyz, cross(q.xyz, v) + q.w * v); }

void main() {
    vec3 p = vertex;
    // Sway grows with height; each tree has its own phase
    float phase = loc.x * 0.37 + loc.z * 0.23;
    float bend = max(p.y - 1.5, 0.0);
    p.xz += vec2(sin(time * 1.3 + phase), cos(time * 1.1 + phase * 1.7)) * 0.025 * bend * bend;
    worldPos = loc.xyz + rotate(rot, p * loc.w);
    worldNormal = rotate(rot, normal);
    uv = texCoord;
    sunPos = shadowMatrix * vec4(worldPos, 1.0);
    local = vertex;
    gl_Position = transform * vec4(worldPos, 1.0);
}

#pragma fragment_shader
in vec3 worldPos;
in vec3 worldNormal;
in vec2 uv;
in vec4 sunPos;
in vec3 local;
out vec4 fragment;
#ifndef SHADOW
uniform vec3 camera;
uniform sampler2D shadowMap;

float sunlight(vec4 s, float bias) {
    // No sun's map given (a game without its compositor file): all lit
    if (s.w <= 0.0) return 1.0;
    vec3 c = s.xyz / s.w * 0.5 + 0.5;
    if (c.x <= 0.0 || c.x >= 1.0 || c.y <= 0.0 || c.y >= 1.0 || c.z >= 1.0) return 1.0;
    // The four texels around the point in one gather, compared and blended
    // by where the point lies between them: edges without stair steps. The
    // gather is taken halfway between the four texel centres, so that it
    // picks the same four as the weights whatever the rounding.
    vec2 size = vec2(textureSize(shadowMap, 0));
    vec2 t = c.xy * size - 0.5;
    vec2 f = fract(t);
    vec4 lit4 = step(vec4(c.z - bias), textureGather(shadowMap, (floor(t) + 1.0) / size));
    // Gathered in the order (0, 1), (1, 1), (1, 0), (0, 0)
    float lit = mix(mix(lit4.w, lit4.z, f.x), mix(lit4.x, lit4.y, f.x), f.y);
    vec2 edge = min(c.xy, 1.0 - c.xy);
    return mix(1.0, lit, smoothstep(0.0, 0.08, min(edge.x, edge.y)));
}
#endif

// The leaf cards take their texture from the upper right quarter. The
// texture's coarser levels mix that quarter with the bark and the crown's
// carpet beside it (and, across the repeat, with the opposite edge): their
// average passes the alpha test, and a card seen almost edge-on, which takes
// those levels across its thin side, would draw dark dotted lines. So a card is
// read no coarser than level 2, where every sample of the cards' inset
// corners stays inside the quarter, and a card about two pixels thick or less
// on the screen (the footprint measure errs by up to a factor of 1.4), whose
// leaves would only line up as dots, is not drawn.
bool isCard(vec2 t) { return t.x > 0.5 && t.y < 0.5; }
bool cardSample(inout vec2 dx, inout vec2 dy) {
    vec2 texels = vec2(textureSize(diffuseMap, 0));
    // Texels per pixel along the footprint's longer axis
    float footprint = max(length(dx * texels), length(dy * texels));
    // The cards' coordinates span 0.48 each way
    if (0.48 * texels.x < 3.0 * footprint) return false;
    float coarsest = 4.0; // level 2
    if (footprint > coarsest) {
        dx *= coarsest / footprint;
        dy *= coarsest / footprint;
    }
    return true;
}

#ifndef SHADOW
// A card seen within some ten degrees of edge-on squeezes its leaves into
// streaks along it, however near it stands. The cards lie much like the
// crown's surface, so on the crown's outline, where that surface runs along
// the line of sight, they are seen so, and their streaks run out from the
// crown as broken lines across the sky; the wind turns them in and out of
// that. Such a card is left out: the shell behind it is the outline there.
// n: the card's plane as drawn (the wind bends it), across the position's
// slopes on the screen.
bool edgeOn(vec3 n, vec3 toEye) { return abs(dot(n, toEye)) < 0.17 * length(n) * length(toEye); }
#endif

void main() {
#ifdef SHADOW
    vec2 dx = dFdx(uv), dy = dFdy(uv);
    if (isCard(uv) && !cardSample(dx, dy)) discard;
    if (textureGrad(diffuseMap, uv, dx, dy).a < 0.5) discard;
    fragment = vec4(1.0);
#else
    // The crown's shell is marked by coordinates in the lower right quarter:
    // it tiles the opaque leaf carpet there over its position.
    // Both kinds in one read, with the slopes of the coordinates they use.
    bool shell = uv.x > 0.5 && uv.y > 0.5;
    vec2 raw = vec2(local.x + local.z, local.y) * 1.2;
    vec2 tc = shell ? vec2(0.504) + fract(raw) * 0.492 : uv;
    vec2 dx = shell ? dFdx(raw) * 0.492 : dFdx(uv);
    vec2 dy = shell ? dFdy(raw) * 0.492 : dFdy(uv);
    vec3 plane = cross(dFdx(worldPos), dFdy(worldPos));
    if (isCard(uv) && (!cardSample(dx, dy) || edgeOn(plane, camera - worldPos))) discard;
    vec4 albedo = textureGrad(diffuseMap, tc, dx, dy);
    if (!shell && albedo.a < 0.5) discard;
    vec3 n = normalize(worldNormal);
    // Without a sun given, light from straight above rather than none at all
    vec3 l = lightDirection == vec3(0.0) ? vec3(0.0, 1.0, 0.0) : normalize(lightDirection);
    float wrap = uv.x > 0.5 ? 0.35 : 0.0; // light through the leaves
    // The carpet's alpha holds the relief of its leaves (0.5 dark to 1 lit)
    float relief = shell ? albedo.a * 2.0 - 1.0 : 1.0;
    float direct = clamp((dot(n, l) + wrap) / (1.0 + wrap), 0.0, 1.0) * sunlight(sunPos, 0.004) * (0.4 + 0.8 * relief);
    vec3 ambient = mix(vec3(0.22, 0.2, 0.16), vec3(0.38, 0.47, 0.6), n.y * 0.5 + 0.5) * (0.8 + 0.35 * relief);
    vec3 colour = albedo.rgb * (ambient + direct * vec3(1.15, 1.05, 0.9));
    float fog = smoothstep(60.0, 160.0, length(camera - worldPos));
    fragment = vec4(mix(colour, vec3(0.66, 0.76, 0.86), fog), 1.0);
#endif
}
