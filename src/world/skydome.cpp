/*
 * Builds a sphere mesh and a scattering shader for the sky, and repeats the shader's arithmetic on
 * the processor so that a sky colour can be computed without drawing. With a resource registry,
 * domes take their material from one "SkyDome" entry, so the sun and the constants linked into a
 * dome's parameters are shared through it. setSunDirection feeds both sides: m_sun for getColour
 * and the uniform for drawing. Storing a latitude or a time does not move the sun by itself;
 * updateSun turns the two into a direction. The shader text, scaleFunction and getColour hold the
 * same formulas and have to be changed together.
 */
#include "world/skydome.h"

#include "hardwarebuffer.h"
#include "model/mesh.h"
#include "resources/resources.h"
#include "scene/autovariables.h"
#include "scene/material.h"
#include "scene/shader.h"
#include "scene/shadervars.h"

#include <cmath>
#include <cstdint>

namespace base {

namespace {

// Both stages in one text. Scattering is integrated per vertex with two
// samples; the Mie phase is per pixel so that the sun's disc stays sharp on a
// coarse dome.
const char* const skyShader = R"(#version 330
// The sky seen from the ground: sunlight scattered towards the viewer by air
// (Rayleigh, strongest for short wavelengths) and by haze (Mie, strongest
// close to the sun) inside a shell of air around the planet. Lengths are in
// the planet's units; the viewer stands on its surface at (0, radius, 0).
// Every dome shares these values through the one material.

uniform vec3 sun;          // towards the sun, unit length
uniform vec3 invWave;      // 1 / wavelength^4 of red, green and blue
uniform float radius;      // of the planet
uniform float thickness;   // of the air above it
uniform float scaleDepth;  // share of the thickness over which air thins by e
uniform float brightness;  // of the sun
uniform float asymmetry;   // of the Mie phase: near -1 scatters forwards
uniform float rayleigh;    // scattering constants
uniform float mie;

#pragma vertex_shader
// Scattering is integrated per vertex, with two samples along the view ray
// through the air; the dome is drawn around the camera, at any distance.
in vec3 vertex;
uniform mat4 transform;
uniform vec3 camera;
out vec3 direction;
out vec3 colour1;
out vec3 colour2;
out float alpha;

// colour1 is what the air scatters, colour2 what the haze scatters before its
// phase is applied, alpha how much air the ray crosses (a sky over stars is
// opaque by day).

// Optical depth towards the top of the air from a height, for a ray at an
// angle whose cosine is v to the vertical, relative to that straight up
// (a fit to the integral through air that thins exponentially)
float scale(float v) {
    float x = 1.0 - v;
    return scaleDepth * exp(-0.00287 + x * (0.459 + x * (3.83 + x * (-6.80 + x * 5.25))));
}

void main() {
    float outer = radius + thickness;
    // Below the horizon the sky is that of the horizon
    vec3 ray = normalize(vertex);
    ray.y = max(0.0, ray.y);
    // (not normalised again: the way out through the air depends on it)

    // Where the view ray leaves the air
    float b = radius * ray.y;
    float c = radius * radius - outer * outer;
    float farDistance = -b + sqrt(b * b - c);
    vec3 start = vec3(0.0, radius, 0.0);
    // Optical depth from the viewer along the ray
    float offset = scale(ray.y);

    // Two samples, each in the middle of its half of the ray
    float sampleLength = farDistance * 0.5;
    float scaledLength = sampleLength / thickness;
    vec3 sampleRay = ray * sampleLength;
    vec3 samplePoint = start + sampleRay * 0.5;
    // Light lost per unit of optical depth, 4 pi times the scattering
    // constants, and one over the height over which the air thins by e
    vec3 scatterConstant = invWave * (rayleigh * 12.56637061) + mie * 12.56637061;
    float ssd = 1.0 / (thickness * scaleDepth);

    // Light that reaches each sample from the sun and goes on to the viewer
    vec3 colour = vec3(0.0);
    float density = 0.0;
    for (int i = 0; i < 2; ++i) {
        float height = length(samplePoint);
        float depth = exp(ssd * (radius - height));
        float lightAngle = dot(sun, samplePoint) / height;
        float cameraAngle = dot(ray, samplePoint) / height;
        float scatter = offset + depth * (scale(lightAngle) - scale(cameraAngle));
        colour += exp(-scatter * scatterConstant) * (depth * scaledLength);
        density += depth * scaledLength;
        samplePoint += sampleRay;
    }

    // The dome's centre follows the camera
    gl_Position = transform * vec4(vertex + camera, 1.0);
    // Haze and air scatter their own colours; the phase of the haze is left
    // to each pixel
    colour2 = colour * (mie * brightness);
    colour1 = colour * invWave * (rayleigh * brightness);
    alpha = density * rayleigh * 100.0;
    direction = -vertex;
}

#pragma fragment_shader
in vec3 direction;
in vec3 colour1;
in vec3 colour2;
in float alpha;
out vec4 fragment;

const float ditherKey[16] = float[16](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0,
                                      3.0, 11.0, 1.0, 9.0, 15.0, 7.0, 13.0, 5.0);

vec3 hash(vec3 p) {
    vec3 q = vec3(dot(p, vec3(127.1, 311.7, 74.7)), dot(p, vec3(269.5, 183.3, 246.1)),
                  dot(p, vec3(113.5, 271.9, 124.6)));
    return fract(sin(q) * 43758.5453123);
}

void main() {
    // The Mie phase per pixel keeps the sun's disc sharp on a coarse dome
    vec3 dir = normalize(direction);
    float g = asymmetry;
    float c = dot(sun, vec3(dir.x, min(0.0, dir.y), dir.z));
    float phase = 1.5 * ((1.0 - g * g) / (2.0 + g * g)) * (1.0 + c * c) / pow(1.0 + g * g - 2.0 * g * c, 1.5);
    vec3 rgb = colour1 + phase * colour2;
    // Ordered dither: 8-bit steps would band across the smooth gradient
    ivec2 cell = ivec2(gl_FragCoord.xy) & 3;
    float limit = (ditherKey[cell.x + 4 * cell.y] + 1.0) / 16.0;
    rgb += (vec3(1.0) - step(vec3(limit), rgb)) * 0.004 - 0.002;
    float a = alpha + dot(rgb, vec3(1.0, 2.0, 1.0));
    fragment = vec4(rgb, a);
#ifdef STARS
    vec3 dx = normalize(vec3(-sun.z, 0.0, sun.x));
    vec3 dy = cross(sun, dx);
    vec3 d = vec3(dot(dir, dx), dot(dir, dy), dot(dir, sun));
    for (int i = 1; i <= 3; ++i) {
        vec3 starCell = floor(d * (5.0 * float(i)));
        vec3 r = normalize(starCell + hash(starCell) * 0.8 + 0.1);
        fragment += vec4(max(0.0, 1.0 - length(r - d) * (200.0 * float(i))) * max(0.0, 1.0 - a * 1.2));
    }
#endif
}
)";

// Each name serves twice, as the uniform in the shader and as the script parameter linked to it.
// The defaults below are matched by position, so both arrays must keep the same order and length.
const char* const floatNames[] = {"radius", "thickness", "scaleDepth", "brightness", "asymmetry", "rayleigh", "mie"};
const float floatDefaults[] = {100000.0f, 2000.0f, 0.25f, 30.0f, -0.99f, 0.0035f, 0.001f};

// The shader is reached through the material's pass, so its pointer is fetched before the material
// is deleted.
void destroyMaterial(Material* material) {
    Pass* pass = material->getPass(0);
    Shader* shader = pass ? pass->getShader() : nullptr;
    delete material;
    ShaderAndPartsDeleter()(shader);
}

// The shared material is never loaded from a file; the registry only needs to
// free it, with the shader nobody else owns, when it is torn down.
class SkyMaterialKeeper : public ResourceLoader<Material> {
public:
    Material* load(const char*, ResourceManager<Material>*) override { return nullptr; }
    void free(Material* material) override { destroyMaterial(material); }
};

// The same text is given for both stages. STARS is a compile-time switch, so whether a material
// shows stars is fixed once it has been created here.
Material* createMaterial(bool stars) {
    Material* material = new Material();
    Pass* pass = material->addPass();
    Shader* shader = Shader::create(skyShader, skyShader, stars ? "STARS" : nullptr);
    pass->setShader(shader);
    ShaderVars& vars = pass->getVariables();
    // These two follow the camera automatically; the shader adds the camera position to each
    // vertex, so the dome needs no transform of its own to stay centred on the viewer.
    vars.setAuto("transform", AutoVariableSource::VIEWPROJECTION_MATRIX);
    vars.setAuto("camera", AutoVariableSource::CAMERA_POSITION);
    vars.setVec3("sun", 0.577f, 0.577f, 0.577f);
    // Red is deliberately stronger than 1 / 0.65^4 for a less purple sky
    vars.setVec3("invWave", 5.96f, 9.47f, 19.64f);
    // The count is written out and must match the length of floatNames and floatDefaults.
    for (int i = 0; i < 7; ++i) vars.setFloat(floatNames[i], floatDefaults[i]);
    pass->compile();
    return material;
}

// Processor copy of scale() in the shader, with the scale depth passed as factor. With 0.25, a ray
// straight up (v = 1, x = 0) gives about 0.249 and a level one (v = 0, x = 1) about 3.86, some
// fifteen times as much air. Below the horizon the value climbs steeply, which is what puts out
// the light of a sun that has set.
float scaleFunction(float factor, float v) {
    const float x = 1.0f - v;
    return factor * expf(-0.00287f + x * (0.459f + x * (3.83f + x * (-6.80f + x * 5.25f))));
}

} // namespace

// The base starts without mesh or material because both are made in the body. The sun direction is
// not derived from the initial latitude and time here; updateSun, or setTime with update, does
// that.
SkyDome::SkyDome(bool stars, int segments, int queue, float radius)
    : DrawableMesh((Mesh*)nullptr, (Material*)nullptr, queue), m_latitude(60.0f), m_time(10.0f) {
    m_parameters.makeObject();
    // The links let scripts write straight into the members. Such a write does not pass through a
    // setter, so the sun stays where it is until updateSun runs.
    m_parameters.getOrCreate("latitude").link(&m_latitude);
    m_parameters.getOrCreate("time").link(&m_time);

    // Mesh: rows from +y down to -y, a seam column of its own, one strip
    if (segments < 1) segments = 1;
    // There are twice as many columns as segments, plus the seam. Eight segments give 17 columns
    // and 9 rows, so 153 vertices, and 8 * 17 * 2 = 272 strip indices.
    const int cols = 2 * segments + 1;
    const int rows = segments + 1;
    const size_t vertexCount = (size_t)cols * rows;
    const size_t indexCount = (size_t)segments * cols * 2;
    float* positions = new float[vertexCount * 3];
    // A full turn over 2 * segments and half a turn over segments are the same angle, 22.5 degrees
    // for eight segments, so the cells span equal steps both ways.
    const float azimuthStep = 2.0f * float(PI) / (2.0f * segments);
    const float polarStep = float(PI) / segments;
    for (int i = 0; i < rows; ++i) {
        const float polar = i * polarStep;
        for (int j = 0; j < cols; ++j) {
            // The last column reuses azimuth 0 instead of a computed full turn, whose rounded sine
            // would differ from the first column's and could leave a crack along the seam.
            const float azimuth = (j == cols - 1 ? 0 : j) * azimuthStep;
            float* v = positions + ((size_t)i * cols + j) * 3;
            v[0] = radius * sinf(azimuth) * sinf(polar);
            v[1] = radius * cosf(polar);
            v[2] = radius * cosf(azimuth) * sinf(polar);
        }
    }
    // More vertices than 16-bit indices reach would wrap onto the wrong ones;
    // wider indices are used instead.
    HardwareIndexBuffer* indexBuffer = new HardwareIndexBuffer(HardwareIndexBuffer::INDEX_16);
    // The highest index is vertexCount - 1, so 65536 vertices still fit. 180 segments need 361 *
    // 181 = 65341 vertices and stay narrow; 181 need 363 * 182 = 66066 and take the wide branch.
    if (vertexCount <= 65536) {
        uint16_t* indices = new uint16_t[indexCount];
        size_t n = 0;
        // Each band contributes pairs of a lower and an upper vertex. Bands follow one another
        // without restart indices: the triangles joining them use only points at azimuth 0, which
        // lie in the plane x = 0 through the centre, so a camera at the centre sees them edge-on.
        // Every band has an even number of indices, which keeps the winding the same from band to
        // band.
        for (int j = 0; j < segments; ++j)
            for (int k = 0; k < cols; ++k) {
                indices[n++] = (uint16_t)((j + 1) * cols + k);
                indices[n++] = (uint16_t)(j * cols + k);
            }
        indexBuffer->setData(indices, indexCount, true);
    } else {
        uint32_t* indices = new uint32_t[indexCount];
        size_t n = 0;
        for (int j = 0; j < segments; ++j)
            for (int k = 0; k < cols; ++k) {
                indices[n++] = (uint32_t)((j + 1) * cols + k);
                indices[n++] = (uint32_t)(j * cols + k);
            }
        indexBuffer->setData(indices, indexCount, true);
    }
    HardwareVertexBuffer* vertexBuffer = new HardwareVertexBuffer(HardwareBuffer::STATIC_DRAW);
    vertexBuffer->getFormat().addAttribute(POSITION, FLOAT3);
    vertexBuffer->setData(positions, vertexCount, 3 * sizeof(float), true);
    m_domeMesh = new Mesh();
    // The dome's own reference, given back in the destructor after the drawable has let go of the
    // mesh.
    m_domeMesh->addReference();
    m_domeMesh->setPolygonMode(TRIANGLE_STRIP);
    m_domeMesh->setVertexBuffer(vertexBuffer);
    m_domeMesh->setIndexBuffer(indexBuffer);
    m_domeMesh->calculateBounds();

    // The material: shared through the registry when there is one
    Resources* resources = Resources::getInstance();
    // An entry marked FAILED counts as absent, and a new material is made instead.
    Material* material = nullptr;
    if (resources) {
        ResourceManager<Material>::Entry* entry = resources->materials.getEntry("SkyDome");
        if (entry && entry->count != ResourceManager<Material>::FAILED) material = entry->resource;
    }
    if (!material) {
        // The registry frees the material through the keeper when it has one. Without a registry
        // this dome becomes the owner, and m_ownsMaterial tells the destructor to free it.
        material = createMaterial(stars);
        if (resources)
            resources->materials.add("SkyDome", material, new SkyMaterialKeeper(), 1);
        else
            m_ownsMaterial = true;
    }
    // Before the mesh: binding its buffers may look at the material
    setMaterial(material);
    setMesh(m_domeMesh);
    // The full cube is used rather than the extent of the vertices, which can fall short of the
    // radius: with three segments, x reaches only 0.75 of it.
    m_bounds = BoundingBox(vec3(-radius, -radius, -radius), vec3(radius, radius, radius));

    // The parameters point directly at the uniform values inside the material, so a write changes
    // the sky of every dome using it. The size checks keep a link from treating a value of another
    // shape as a vec3 or a float.
    if (Pass* pass = material->getPass(0)) {
        ShaderVars& vars = pass->getVariables();
        if (float* wave = vars.getFloat("invWave"); wave && vars.getSize("invWave") == 3)
            m_parameters.getOrCreate("wave").link((vec3*)wave);
        for (const char* name : floatNames)
            if (float* value = vars.getFloat(name); value && vars.getSize(name) == 1)
                m_parameters.getOrCreate(name).link(value);
    }

    // Constants for getColour, worked out once. 0.65 gives 1 / 0.65^4 = 5.60 for red and 0.475
    // gives 19.64 for blue. The loss per unit of optical depth is then about 0.26 for red and 0.88
    // for blue, so long paths through the air turn the light red.
    const float waves[3] = {0.65f, 0.57f, 0.475f};
    float inverse[3];
    for (int i = 0; i < 3; ++i) inverse[i] = 1.0f / (waves[i] * waves[i] * waves[i] * waves[i]);
    const vec3 w(inverse[0], inverse[1], inverse[2]);
    m_scatterConstant = w * (4.0f * float(PI) * 0.0035f) +
                        vec3(4.0f * float(PI) * 0.001f, 4.0f * float(PI) * 0.001f, 4.0f * float(PI) * 0.001f);
    m_rayleighWeight = w * (0.0035f * 30.0f);
}

// The material pointer is saved first and used last: the drawable drops the mesh, then the dome's
// reference goes, and the material is destroyed only if no registry holds it.
SkyDome::~SkyDome() {
    // The links point into this dome and into a material that may outlive it
    m_parameters = script::Variable();
    Material* material = m_material;
    setMesh(nullptr);
    if (m_domeMesh) m_domeMesh->dropReference();
    if (m_ownsMaterial) destroyMaterial(material);
}

// The direction is normalised because both the shader and getColour use its dot products as
// cosines. The uniform sits in the material, so among domes sharing it the last call decides the
// drawn sun.
void SkyDome::setSunDirection(const vec3& direction) {
    m_sun = direction.normalised();
    if (Pass* pass = m_material ? m_material->getPass(0) : nullptr) pass->getVariables().setVec3("sun", m_sun);
}

// With update false only the time is stored, so that several values can be changed before a single
// updateSun.
void SkyDome::setTime(bool update, float hours) {
    m_time = hours;
    if (update) updateSun();
}

void SkyDome::updateSun() { setSunDirection(sunDirection(m_latitude, m_time)); }

// Turns the noon direction about the x axis's perpendicular circle: noon has no x part and unit
// length, so the result has unit length too.
vec3 SkyDome::sunDirection(float latitude, float hours) {
    const float lat = latitude * 0.017453292f;
    const vec3 noon(0, sinf(lat), cosf(lat));
    const float a = hours / 24.0f;
    // Subtracting the floor wraps the time to one day and the half puts noon at angle 0. Six
    // o'clock gives (0.25 - 0.5) turns, so the sine is -1 and the sun lies along +x; 30 hours
    // gives (1.25 - 1.5) turns, the same direction.
    const float angle = (a - (0.5f + floorf(a))) * 6.28318530717f;
    return noon * cosf(angle) + vec3(-1, 0, 0) * sinf(angle);
}

// Follows the vertex stage and then the haze phase of the pixel stage for a single direction,
// leaving out dither, alpha and stars.
Colour SkyDome::getColour(const vec3& direction) const {
    const float radius = m_parameters.get("radius").toFloat();
    const float thickness = m_parameters.get("thickness").toFloat();
    const float scaleDepth = m_parameters.get("scaleDepth").toFloat();
    const float brightness = m_parameters.get("brightness").toFloat();
    const float mie = m_parameters.get("mie").toFloat();
    const float g = m_parameters.get("asymmetry").toFloat();

    const float outer = radius + thickness;
    vec3 ray = direction.normalised();
    ray.y = ray.y > 0 ? ray.y : 0;
    const float b = radius * ray.y;
    const float c = radius * radius - outer * outer;
    // The positive root of the ray's crossing with the outer sphere. While thickness is positive,
    // c is negative and the root is real. With radius 100000 and thickness 2000, straight up gives
    // 2000 and the horizon about 20100.
    const float far = -b + sqrtf(b * b - c);
    const vec3 start(0, radius, 0);
    const float offset = scaleFunction(0.25f, ray.y);
    const float sampleLength = far * 0.5f;
    const float scaledLength = sampleLength / thickness;
    const vec3 sampleRay = ray * sampleLength;
    vec3 samplePoint = start + sampleRay * 0.5f;
    // With the default values this is 1 / 500. Straight up, the samples lie at heights 500 and
    // 1500, where the density is e^-1 = 0.37 and e^-3 = 0.05.
    const float ssd = 1.0f / (thickness * scaleDepth);
    vec3 colour;
    for (int i = 0; i < 2; ++i) {
        const float height = samplePoint.length();
        const float depth = expf(ssd * (radius - height));
        const float lightAngle = m_sun.dot(samplePoint) / height;
        const float cameraAngle = ray.dot(samplePoint) / height;
        // Sums two paths: from the viewer to the sample, which is the whole view path less the
        // part beyond the sample, and from the sample to the sun. With sun and ray both overhead
        // the bracket is zero and only offset remains.
        const float scatter = offset + depth * (scaleFunction(0.25f, lightAngle) - scaleFunction(0.25f, cameraAngle));
        const vec3 extinction = m_scatterConstant * -scatter;
        colour += vec3(expf(extinction.x), expf(extinction.y), expf(extinction.z)) * (depth * scaledLength);
        samplePoint += sampleRay;
    }
    const vec3 colour1 = colour * m_rayleighWeight;
    const vec3 colour2 = colour * (mie * brightness);
    // Negated because the shader's direction runs from the dome towards the viewer. Looking into
    // the sun gives -1, where an asymmetry of -0.99 makes the phase about 20000; at a right angle
    // it is about 0.004.
    const float cosine = -m_sun.dot(ray);
    const float phase =
        1.5f * ((1 - g * g) / (2 + g * g)) * (1 + cosine * cosine) / powf(1 + g * g - 2 * g * cosine, 1.5f);
    const vec3 rgb = colour1 + colour2 * phase;
    // Close to the sun the sum goes far above 1, so each channel is capped.
    return Colour(fminf(1.0f, rgb.x), fminf(1.0f, rgb.y), fminf(1.0f, rgb.z), 1.0f);
}

} // namespace base
