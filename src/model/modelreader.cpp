// Reader of the engine's XML model files (root element "model"). Everything
// in a file is text; number lists are checked against the counts the file
// declares, and nothing declared by the file is trusted for a memory access.

#include "model/animation.h"
#include "model/model.h"
#include "model/skeleton.h"
#include "model/wavefront.h"
#include "readingfile.h"
#include "xml/numbers.h"
#include "xml/xml.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace base {

namespace {

bool isTag(const XMLElement& e) { return e.getType() == XML::TAG && e.getName(); }

// Reads up to max numbers of element text into out (cleared first). One
// number past max is looked for, so that a text holding too many numbers can
// be told from an exact one: the result is then max + 1.
size_t readFloats(const char* text, std::vector<float>& out, size_t max) {
    out.clear();
    if (!text) return 0;
    const char* p = text;
    while (out.size() <= max) {
        char* end;
        float v = strtof(p, &end);
        if (end == p) break;
        if (out.size() == max) return max + 1;
        out.push_back(v);
        p = end;
    }
    return out.size();
}

size_t readInts(const char* text, std::vector<long>& out, size_t max) {
    out.clear();
    if (!text) return 0;
    const char* p = text;
    while (out.size() <= max) {
        char* end;
        long v = strtol(p, &end, 10);
        if (end == p) break;
        if (out.size() == max) return max + 1;
        out.push_back(v);
        p = end;
    }
    return out.size();
}

// An upper bound on the numbers a text can hold: each takes at least one
// character and all but the last a separator.
size_t numberCapacity(const char* text) { return text ? (strlen(text) + 1) / 2 : 0; }

// An integer attribute, read as the attribute getters read it into out (left
// as it is when the attribute is missing). False, with a message, when the
// number lies outside [low, high]: an integer that does not fit would wrap.
bool readInt(const XMLElement& e, const char* attribute, int low, int high, int& out) {
    const char* text = e.attribute(attribute, (const char*)nullptr);
    if (!text || readNumber(text, out, low, high)) return true;
    ReadingFile::report("Error: invalid %s '%s' in '%s'\n", attribute, text, e.getName());
    return false;
}

// A count attribute: not negative and within an int; 0 when missing or refused.
int readCount(const XMLElement& e, const char* attribute) {
    int n = 0;
    return readInt(e, attribute, 0, INT_MAX, n) ? n : 0;
}

void incorrectCount(const char* element) {
    ReadingFile::report("Error: mesh has incorrect number of '%s' values\n", element);
}

// Numbers read from a text that are no finite number ("nan", "inf", or past
// the largest float) become the numbers of `otherwise` (0 when null): one
// such vertex or weight poisons every bound, test and transform it reaches.
// Says once which file, element and owner held them; false when any did.
bool keepFinite(float* values, size_t count, const float* otherwise, const char* element, const char* owner,
                const char* instead) {
    bool refused = false;
    for (size_t i = 0; i < count; ++i) {
        if (std::isfinite(values[i])) continue;
        values[i] = otherwise ? otherwise[i] : 0.f;
        refused = true;
    }
    if (refused)
        ReadingFile::report("Error: %s%s'%s' of '%s' holds numbers that are not finite; %s\n",
                            ReadingFile::currentOr(""), ReadingFile::current() ? ": " : "", element, owner, instead);
    return !refused;
}

// Layout node numbers ("%f %f %f" and the like) that are no finite number
// leave the node's default in place of all of them, with the message of a
// refused attribute
template<size_t N>
void keepFinite(const XMLElement& e, const char* attribute, float* const (&values)[N], const float (&defaults)[N],
                int read) {
    bool usable = true;
    for (int i = 0; i < read && i < (int)N; ++i) usable = usable && std::isfinite(*values[i]);
    if (usable) return;
    refuseAttribute(e, attribute, e.attribute(attribute, ""));
    for (size_t i = 0; i < N; ++i) *values[i] = defaults[i];
}

char* copyText(const char* text) { return text && text[0] ? strdup(text) : nullptr; }

struct Stream {
    const XMLElement* element;
    int floats;
    size_t offset; // bytes
};

// Whether the texts back a count of n records of the streams. Some stream
// alone must come near holding all n (room for a fourth of its numbers, or
// for all but a few hundred): then a shorter stream is that stream's own
// fault, and its attribute stays zero. A count beyond every stream is a
// claim the file cannot back (memory it would take, vertices it would draw).
// The zeros of short streams may take at most ZERO_FILL times the numbers
// the texts could hold: otherwise a few bytes of empty elements beside one
// long stream would cost memory with their product.
bool fitsData(size_t n, const std::vector<Stream>& streams) {
    constexpr size_t ZERO_FILL = 16;
    // Without streams there is nothing to read: a few hundred vertices of no
    // size are near enough
    size_t capacity = 0, perVertex = 0, backed = streams.empty() ? 256 : 0;
    for (const Stream& s : streams) {
        const size_t held = numberCapacity(s.element->getText());
        capacity += held;
        perVertex += (size_t)s.floats;
        backed = std::max(backed, (4 * held + 256) / (size_t)s.floats);
    }
    return n <= backed && n <= ZERO_FILL * (4 * capacity + 256) / std::max<size_t>(perVertex, 1);
}

void freeMorph(MorphTarget& t) {
    free(t.name);
    delete[] t.indices;
    delete[] t.vertices;
    delete[] t.normals;
    t = MorphTarget();
}

MorphTarget readMorph(const XMLElement& e, std::vector<float>& floats, std::vector<long>& ints, int vertexCount,
                      bool& valid) {
    MorphTarget t;
    t.name = strdup(e.attribute("name", ""));
    int size = readCount(e, "size");
    const XMLElement& indices = e.child("indices");
    const XMLElement& vertices = e.child("vertices");
    const XMLElement& normals = e.child("normals");
    valid = indices.isValid() && vertices.isValid() && normals.isValid();
    // The arrays are sized by what the file really holds, never by "size" alone.
    if (!valid || (size_t)size > numberCapacity(indices.getText())) {
        valid = false;
        return t;
    }
    t.count = size;
    t.indices = new uint16_t[size];
    t.vertices = new vec3[size]();
    t.normals = new vec3[size]();
    valid = readInts(indices.getText(), ints, size) == (size_t)size;
    for (int i = 0; valid && i < size; ++i) {
        valid = ints[i] >= 0 && ints[i] < vertexCount;
        // The indices are 16-bit: a larger vertex number would wrap and the
        // target would move some other vertex
        if (valid && ints[i] > UINT16_MAX) {
            ReadingFile::report("Error: %s%smorph target '%s' names vertex %ld, past the 65535 its indices hold\n",
                                ReadingFile::currentOr(""), ReadingFile::current() ? ": " : "", t.name, ints[i]);
            valid = false;
        }
        t.indices[i] = (uint16_t)ints[i];
    }
    valid = valid && readFloats(vertices.getText(), floats, 3 * (size_t)size) == 3 * (size_t)size;
    if (valid) keepFinite(floats.data(), 3 * (size_t)size, nullptr, "vertices", t.name, "read as 0");
    for (int i = 0; valid && i < size; ++i) t.vertices[i] = vec3(&floats[3 * i]);
    valid = valid && readFloats(normals.getText(), floats, 3 * (size_t)size) == 3 * (size_t)size;
    if (valid) keepFinite(floats.data(), 3 * (size_t)size, nullptr, "normals", t.name, "read as 0");
    for (int i = 0; valid && i < size; ++i) t.normals[i] = vec3(&floats[3 * i]);
    return t;
}

void readSkin(const XMLElement& skin, Mesh* mesh, size_t vertexCount, std::vector<float>& floats,
              std::vector<long>& ints) {
    int groups = readCount(skin, "size");
    // Skin indices are 16-bit, so no weight can name a group past 65535; a
    // larger size would only allocate names and matrices that nothing uses.
    if (groups > 65536) {
        ReadingFile::report("Error: invalid size %d in '%s'\n", groups, skin.getName());
        groups = 65536;
    }
    int w = 0;
    readInt(skin, "weightspervertex", INT_MIN, INT_MAX, w);
    // The vertex format has no attribute type for more than four weights, and
    // users of the mesh choose skinned materials by the count: any other count
    // leaves the mesh unskinned.
    const bool weightCountValid = w >= 1 && w <= 4;
    mesh->initSkin(groups, weightCountValid ? w : 0);
    int group = 0;
    const XMLElement* weights = nullptr;
    const XMLElement* indices = nullptr;
    for (const XMLElement& c : skin) {
        if (!isTag(c)) continue;
        if (c == "group") {
            if (group < groups)
                mesh->setSkinGroupName(group, c.attribute("name", ""));
            else if (group == groups)
                ReadingFile::report("Error: skin has more groups than its size %d\n", groups);
            ++group;
        } else if (c == "weights")
            weights = &c;
        else if (c == "indices")
            indices = &c;
    }
    if (!weights || !indices) {
        ReadingFile::report("Error: Skin data missing\n");
        return;
    }
    if (!weightCountValid) {
        ReadingFile::report("Error: invalid skin weights per vertex %d\n", w);
        return;
    }
    // A vertex count far beyond what the texts could hold is not allocated for
    if (!fitsData(vertexCount, {Stream{weights, w, 0}, Stream{indices, w, 0}})) {
        incorrectCount("weights");
        incorrectCount("indices");
        return;
    }
    const size_t n = vertexCount * w;
    const size_t record = (size_t)w * 6;
    unsigned char* data = new unsigned char[vertexCount * record]();
    if (readFloats(weights->getText(), floats, n) != n) {
        incorrectCount("weights");
        floats.resize(std::min(floats.size(), n));
    }
    keepFinite(floats.data(), floats.size(), nullptr, "weights", "skin", "read as 0");
    for (size_t i = 0; i < floats.size(); ++i) memcpy(data + (i / w) * record + (i % w) * 4, &floats[i], 4);
    if (readInts(indices->getText(), ints, n) != n) {
        incorrectCount("indices");
        ints.resize(std::min(ints.size(), n));
    }
    bool outOfRange = false;
    for (size_t i = 0; i < ints.size(); ++i) {
        // A skin index picks a group's matrix: one past the groups would read
        // beyond the matrix array, so such weights bind to group 0.
        long g = ints[i];
        if (g < 0 || g >= groups) {
            outOfRange = true;
            g = 0;
        }
        uint16_t v = (uint16_t)g;
        memcpy(data + (i / w) * record + (size_t)w * 4 + (i % w) * 2, &v, 2);
    }
    if (outOfRange) ReadingFile::report("Error: skin indices out of range\n");

    HardwareVertexBuffer* buffer = new HardwareVertexBuffer(HardwareBuffer::STATIC_DRAW);
    buffer->getFormat().addAttribute(SKIN_WEIGHTS, FLOAT1 + (w - 1), size_t(0));
    buffer->getFormat().addAttribute(SKIN_INDICES, SHORT1 + (w - 1), size_t(w) * 4);
    buffer->setData(data, vertexCount, record, true);
    mesh->setSkinBuffer(buffer);
}

void readPolygons(const XMLElement& e, Mesh* mesh, size_t vertexCount, std::vector<long>& ints) {
    const size_t wanted = 3 * (size_t)readCount(e, "size");
    size_t read = readInts(e.getText(), ints, wanted);
    if (read != wanted) {
        incorrectCount("polygons");
        ints.resize(std::min(read, wanted) / 3 * 3);
    }
    // Keep the triangles whose vertex numbers all exist.
    size_t kept = 0;
    long largest = 0;
    for (size_t i = 0; i + 2 < ints.size(); i += 3) {
        bool valid = true;
        for (int k = 0; k < 3; ++k) valid = valid && ints[i + k] >= 0 && (size_t)ints[i + k] < vertexCount;
        if (!valid) continue;
        for (int k = 0; k < 3; ++k) {
            largest = std::max(largest, ints[i + k]);
            ints[kept++] = ints[i + k];
        }
    }
    if (kept < ints.size()) ReadingFile::report("Error: mesh polygons refer to vertices past the end\n");
    ints.resize(kept);

    // The width must hold the largest vertex number, whatever the index count.
    HardwareIndexBuffer* buffer = new HardwareIndexBuffer(HardwareIndexBuffer::typeFor(largest));
    switch (buffer->getIndexType()) {
    case HardwareIndexBuffer::INDEX_8: {
        uint8_t* out = new uint8_t[kept];
        for (size_t i = 0; i < kept; ++i) out[i] = (uint8_t)ints[i];
        buffer->setData(out, kept, true);
        break;
    }
    case HardwareIndexBuffer::INDEX_16: {
        uint16_t* out = new uint16_t[kept];
        for (size_t i = 0; i < kept; ++i) out[i] = (uint16_t)ints[i];
        buffer->setData(out, kept, true);
        break;
    }
    default: {
        uint32_t* out = new uint32_t[kept];
        for (size_t i = 0; i < kept; ++i) out[i] = (uint32_t)ints[i];
        buffer->setData(out, kept, true);
        break;
    }
    }
    mesh->setIndexBuffer(buffer);
}

Mesh* readMesh(const XMLElement& e) {
    HardwareVertexBuffer* vb = new HardwareVertexBuffer(HardwareBuffer::STATIC_DRAW);
    std::vector<Stream> streams;
    std::vector<const XMLElement*> morphElements;
    const XMLElement* polygons = nullptr;
    const XMLElement* skin = nullptr;
    std::vector<float> floats;
    std::vector<long> ints;
    size_t offset = 0;
    int vertexCount = readCount(e, "size");

    for (const XMLElement& c : e) {
        if (!isTag(c)) continue;
        int semantic = -1, count = 0;
        if (c == "vertices")
            semantic = POSITION, count = 3;
        else if (c == "normals")
            semantic = NORMAL, count = 3;
        else if (c == "texcoords")
            semantic = TEXCOORD, count = 2;
        else if (c == "tangents") {
            semantic = TANGENT;
            count = 3;
            if (!readInt(c, "elements", INT_MIN, INT_MAX, count)) continue;
            if (count < 1 || count > 4) {
                ReadingFile::report("Error: invalid tangent size %d\n", count);
                continue;
            }
        } else if (c == "colours") {
            const char* type = c.attribute("type", "rgba");
            semantic = COLOUR;
            if (strcmp(type, "rgb") == 0)
                count = 3;
            else if (strcmp(type, "rgba") == 0)
                count = 4;
            else {
                ReadingFile::report("Error: invalid vertex colour format\n");
                continue;
            }
        } else if (c == "morph") {
            morphElements.push_back(&c);
        } else if (c == "polygons") {
            if (!polygons) polygons = &c;
        } else if (c == "skin") {
            if (!skin) skin = &c;
        }
        if (semantic < 0) continue;
        vb->getFormat().addAttribute(semantic, FLOAT1 + (count - 1), offset);
        streams.push_back(Stream{&c, count, offset});
        offset += 4 * (size_t)count;
    }

    // A claimed size far beyond what the texts could hold is not allocated
    // for (nor drawn, as vertices without data): every stream is wrong and the
    // mesh gets no vertices. A shortfall short of that is the streams' own
    // fault: n vertices, each short stream's attribute zero.
    size_t n = (size_t)vertexCount;
    if (!fitsData(n, streams)) {
        for (const Stream& s : streams) incorrectCount(s.element->getName());
        if (streams.empty()) ReadingFile::report("Error: mesh has no data for %zu vertices\n", n);
        streams.clear();
        n = 0;
    }
    const size_t stride = offset;
    unsigned char* data = new unsigned char[n * stride]();
    for (const Stream& s : streams) {
        const size_t wanted = n * s.floats;
        if (readFloats(s.element->getText(), floats, wanted) != wanted) {
            incorrectCount(s.element->getName());
            continue;
        }
        keepFinite(floats.data(), wanted, nullptr, s.element->getName(), e.attribute("name", ""), "read as 0");
        for (size_t v = 0; v < n; ++v)
            memcpy(data + v * stride + s.offset, floats.data() + v * s.floats, s.floats * sizeof(float));
    }
    vb->setData(data, n, stride, true);
    Mesh* mesh = new Mesh();
    mesh->setVertexBuffer(vb);

    if (polygons) readPolygons(*polygons, mesh, n, ints);
    // Any child counts, a comment or a text as much as an element
    if (skin && skin->size() > 0) readSkin(*skin, mesh, n, floats, ints);
    std::vector<MorphTarget> morphs;
    for (const XMLElement* m : morphElements) {
        bool valid;
        MorphTarget t = readMorph(*m, floats, ints, (int)n, valid);
        if (valid)
            morphs.push_back(t);
        else {
            ReadingFile::report("Error: morph target '%s' is invalid\n", t.name);
            freeMorph(t);
        }
    }
    if (!morphs.empty()) mesh->setMorphTargets((int)morphs.size(), morphs.data());
    return mesh;
}

void readBone(const XMLElement& e, Skeleton* skeleton, Bone* parent) {
    const XMLElement& matrixElement = e.child("matrix");
    if (!matrixElement.isValid()) {
        ReadingFile::report("BM Error: bone has no matrix\n");
        return;
    }
    std::vector<float> numbers;
    Matrix matrix; // elements missing from a short text stay those of the identity
    size_t read = readFloats(matrixElement.getText(), numbers, 16);
    if (read != 16)
        ReadingFile::report("Error: bone '%s' has incorrect number of 'matrix' values\n", e.attribute("name", ""));
    numbers.resize(std::min<size_t>(numbers.size(), 16));
    keepFinite(numbers.data(), numbers.size(), matrix.m, "matrix", e.attribute("name", ""),
               "those of the identity are read");
    for (size_t i = 0; i < numbers.size(); ++i) matrix.m[i] = numbers[i];
    float length = 1;
    attributeNumber(e, "length", length);
    Bone* bone = skeleton->addBone(parent, e.attribute("name", ""), matrix.m, length);
    for (const XMLElement& c : e)
        if (isTag(c) && c == "bone") readBone(c, skeleton, bone);
}

Skeleton* readSkeleton(const XMLElement& e) {
    Skeleton* skeleton = new Skeleton();
    for (const XMLElement& c : e)
        if (isTag(c) && c == "bone") readBone(c, skeleton, nullptr);
    skeleton->bake();
    return skeleton;
}

Animation* readAnimation(const XMLElement& e) {
    Animation* animation = new Animation();
    animation->setName(e.attribute("name", ""));
    float rate = 10;
    attributeNumber(e, "rate", rate);
    animation->setRate(rate);
    // One value buffer for every key of the animation: a short value keeps the
    // numbers of the key read before it.
    float value[4] = {0, 0, 0, 0};
    bool reported = false;
    for (const XMLElement& keySet : e) {
        if (!isTag(keySet) || keySet != "keyset") continue;
        const int index = animation->addKeySet(keySet.attribute("target", ""));
        for (const XMLElement& track : keySet) {
            if (!isTag(track)) continue;
            int kind = track == "rotation" ? 0 : track == "position" ? 1 : track == "scale" ? 2 : -1;
            if (kind < 0) continue;
            const int wanted = kind == 0 ? 4 : 3;
            for (const XMLElement& key : track) {
                if (!isTag(key)) continue;
                // A frame that is no int is no key of this animation
                int frame = 0;
                if (!readInt(key, "frame", INT_MIN, INT_MAX, frame)) continue;
                const char* p = key.attribute("value", "");
                const float before[4] = {value[0], value[1], value[2], value[3]};
                int read = 0;
                for (; read < wanted; ++read) {
                    char* end;
                    float v = strtof(p, &end);
                    if (end == p) break;
                    value[read] = v;
                    p = end;
                }
                keepFinite(value, (size_t)read, before, "value", animation->getName(),
                           "the numbers of the key before it are kept");
                if (read < wanted && !reported) {
                    ReadingFile::report("Error: animation '%s' has keys with too few values\n", animation->getName());
                    reported = true;
                }
                if (kind == 0)
                    animation->setRotationKey(index, frame, Quaternion(value[0], value[1], value[2], value[3]));
                else if (kind == 1)
                    animation->setPositionKey(index, frame, vec3(value[0], value[1], value[2]));
                else
                    animation->setScaleKey(index, frame, vec3(value[0], value[1], value[2]));
            }
        }
    }
    return animation;
}

const char* const reservedLayoutNames[] = {"name", "bone",     "position", "orientation", "scale",
                                           "mesh", "instance", "light",    "shape"};

Model::LayoutNode* readLayoutNode(const XMLElement& e) {
    Model::LayoutNode* node = new Model::LayoutNode();
    node->name = copyText(e.attribute("name", ""));
    node->bone = copyText(e.attribute("bone", ""));
    vec3& at = node->position;
    if (const char* s = e.attribute("position", (const char*)nullptr))
        keepFinite(e, "position", {&at.x, &at.y, &at.z}, {0, 0, 0}, sscanf(s, "%f %f %f", &at.x, &at.y, &at.z));
    if (const char* s = e.attribute("orientation", (const char*)nullptr)) {
        Quaternion& q = node->orientation;
        keepFinite(e, "orientation", {&q.w, &q.x, &q.y, &q.z}, {1, 0, 0, 0},
                   sscanf(s, "%f %f %f %f", &q.w, &q.x, &q.y, &q.z));
        // A quaternion without length turns nothing: it flattens the node
        // and every transform through it to a point
        const float length = q.dot(q);
        if (!(length >= FLT_MIN && length <= FLT_MAX)) {
            refuseAttribute(e, "orientation", s);
            q = Quaternion();
        }
    }
    vec3& scale = node->scale;
    if (const char* s = e.attribute("scale", (const char*)nullptr))
        keepFinite(e, "scale", {&scale.x, &scale.y, &scale.z}, {1, 1, 1},
                   sscanf(s, "%f %f %f", &scale.x, &scale.y, &scale.z));
    // The first kind attribute present decides, even with an empty text.
    if (e.hasAttribute("mesh")) {
        node->kind = Model::LayoutNode::MESH;
        node->value = copyText(e.attribute("mesh", ""));
    } else if (e.hasAttribute("shape")) {
        node->kind = Model::LayoutNode::SHAPE;
        node->value = copyText(e.attribute("shape", ""));
    } else if (e.hasAttribute("instance")) {
        node->kind = Model::LayoutNode::INSTANCE;
        node->value = copyText(e.attribute("instance", ""));
    } else if (e.hasAttribute("light")) {
        node->kind = Model::LayoutNode::LIGHT;
        const vec3 before = scale;
        keepFinite(e, "light", {&scale.x, &scale.y, &scale.z}, {before.x, before.y, before.z},
                   sscanf(e.attribute("light", ""), "%f %f %f", &scale.x, &scale.y, &scale.z));
    }
    for (const auto& attribute : e.getAttributes()) {
        bool reserved = false;
        for (const char* r : reservedLayoutNames) reserved = reserved || strcmp(attribute.key, r) == 0;
        if (reserved) continue;
        char*& slot = node->properties[attribute.key];
        free(slot);
        slot = strdup(attribute.value.str() ? attribute.value.str() : "");
    }
    for (const XMLElement& c : e)
        if (isTag(c)) node->addChild(readLayoutNode(c));
    return node;
}

Model::LayoutNode* readLayout(const XMLElement& e) {
    Model::LayoutNode* root = new Model::LayoutNode();
    for (const XMLElement& c : e)
        if (isTag(c)) root->addChild(readLayoutNode(c));
    return root;
}

} // namespace

Model* readModel(const XMLElement* root) {
    Model* model = new Model();
    if (!root) return model;
    float version = 1;
    attributeNumber(*root, "version", version);
    if (version < 2 && root->child("animation").isValid())
        printf("Warning: Old model version. Animations will be broken\n");
    const std::vector<Model::ExtensionEntry>& readers = Model::getExtensionReaders();
    for (const XMLElement& c : *root) {
        if (!isTag(c)) continue;
        if (c == "mesh") {
            int index = model->addMesh(c.attribute("name", ""), readMesh(c), nullptr);
            model->setMaterial(index, c.child("material").attribute("name", ""));
        } else if (c == "skeleton") {
            model->setSkeleton(readSkeleton(c));
        } else if (c == "animation") {
            model->addAnimation(readAnimation(c));
        } else if (c == "layout") {
            model->setLayout(readLayout(c));
        }
        for (const Model::ExtensionEntry& entry : readers) {
            if (c != entry.elementName) continue;
            if (ModelExtension* extension = entry.reader(&c)) model->addExtension(extension);
        }
    }
    return model;
}

Model* loadModel(const char* path) {
    XML document = XML::load(path);
    if (document == "model") {
        ReadingFile reading(path);
        Model* model = readModel(&document);
        if (reading.problems()) printf("Error: %s read with errors\n", path);
        return model;
    }
    printf("Invalid model file '%s'\n", path ? path : "");
    return nullptr;
}

Model* loadModelData(const char* text) {
    XML document(text);
    if (document == "model") return readModel(&document);
    printf("Invalid model data\n");
    return nullptr;
}

} // namespace base
