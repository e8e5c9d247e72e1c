/*
 * Loads small model documents and compares both the Model that results and the exact text printed
 * on the way. Most tests are tables: a fragment is wrapped into a whole document, load() parses it
 * while the output is captured, and the case's expectations are checked against the model. Damaged
 * content still gives a model, with a message and a sound value where the bad one stood; a wrong
 * root element, an empty text or a file that cannot be opened gives null. Tests of messages that
 * carry a path go through loadModel and a temporary file, or name a file with ReadingFile.
 */
#include "model_helpers.h"
#include "model/animation.h"
#include "model/animationkey.h"
#include "model/model.h"
#include "model/skeleton.h"
#include "readingfile.h"
#include "world/animationproperties.h"
#include "xml/xml.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>

using namespace base;

namespace {

using ModelPtr = std::unique_ptr<Model>;

// Parses the text with its messages captured, so they do not reach the test log. The output string
// is replaced, not added to, so one string can serve several loads. The result is null for a
// rejected document, hence the ASSERT_TRUE that callers make before using it.
ModelPtr load(const std::string& text, std::string* output = nullptr) {
    Model* model = nullptr;
    std::string printed = captureOutput([&] { model = loadModelData(text.c_str()); });
    if (output) *output = printed;
    return ModelPtr(model);
}

// Text of count values, each followed by a space: numbers(3, "1") gives "1 1 1 ".
std::string numbers(size_t count, const char* each = "0") {
    std::string s;
    for (size_t i = 0; i < count; ++i) (s += each) += ' ';
    return s;
}

// A mesh of n vertices whose polygons text is given.
std::string meshWithPolygons(size_t vertices, const std::string& polygons, size_t size) {
    // The two sizes count different things: the mesh size is in vertices, with three numbers each,
    // the polygons size is in triangles, with three indices each. The polygons size is passed on
    // its own so that a test can make it disagree with the text.
    return "<model><mesh size='" + std::to_string(vertices) + "'><vertices>" + numbers(3 * vertices) +
           "</vertices><polygons size='" + std::to_string(size) + "'>" + polygons + "</polygons></mesh></model>";
}

// Puts nothing between the copies, so a fragment of numbers has to end with its own space, as "0 1
// 2 " does.
std::string repeat(const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// The reference points into the mesh's vertex buffer and is good for as long as the model lives.
const VertexFormat& formatOf(const Model& m, int mesh = 0) { return m.getMesh(mesh)->getVertexBuffer()->getFormat(); }

// The width follows the largest vertex number and not the number of indices. 86 triangles make 258
// indices, more than a byte can count, yet over 3 vertices each index still fits in 8 bits.
TEST(ModelReader, IndexWidthHoldsTheLargestVertexNumber) {
    struct Case {
        const char* name;
        size_t vertices;
        std::string polygons;
        size_t size;
        int type;
        size_t indices;
    };
    // The limits sit between neighbouring cases: 255 fits 8 bits and 256 needs 16, 65535 fits 16
    // bits and 65536 needs 32. Each list names the mesh's last vertex, which the check at the end
    // of the loop relies on.
    const Case cases[] = {
        {"85 triangles over 3 vertices", 3, repeat("0 1 2 ", 85), 85, HardwareIndexBuffer::INDEX_8, 255},
        {"86 triangles over 3 vertices", 3, repeat("0 1 2 ", 86), 86, HardwareIndexBuffer::INDEX_8, 258},
        {"21846 triangles over 3 vertices", 3, repeat("2 1 0 ", 21846), 21846, HardwareIndexBuffer::INDEX_8, 65538},
        {"vertex 255", 256, "0 255 1", 1, HardwareIndexBuffer::INDEX_8, 3},
        {"vertex 256", 257, "0 256 1", 1, HardwareIndexBuffer::INDEX_16, 3},
        {"vertex 65535", 65536, "65535 0 1", 1, HardwareIndexBuffer::INDEX_16, 3},
        {"vertex 65536", 65537, "1 0 65536", 1, HardwareIndexBuffer::INDEX_32, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output;
        ModelPtr model = load(meshWithPolygons(c.vertices, c.polygons, c.size), &output);
        ASSERT_TRUE(model);
        EXPECT_EQ(output, "");
        const HardwareIndexBuffer* ib = model->getMesh(0)->getIndexBuffer();
        ASSERT_TRUE(ib);
        EXPECT_EQ(ib->getIndexType(), c.type);
        EXPECT_EQ(ib->getIndexCount(), c.indices);
        // Every vertex number survives the chosen width.
        long largest = 0;
        // A width too small would show here: 256 cut to 8 bits is 0, and the largest of "0 256 1"
        // would come out as 1 where 256 is expected.
        for (size_t i = 0; i < ib->getIndexCount(); ++i) largest = std::max<long>(largest, ib->getIndex(i));
        EXPECT_EQ((size_t)largest, c.vertices - 1);
    }
}

// A triangle with a bad vertex number is dropped whole while those around it stay in order. A list
// of the wrong length still gives the whole triangles that both the text and the size cover.
TEST(ModelReader, BadPolygons) {
    struct Case {
        const char* name;
        std::string polygons;
        size_t size;
        std::vector<unsigned> indices;
        std::string output;
    };
    const char* pastEnd = "Error: mesh polygons refer to vertices past the end\n";
    const char* count = "Error: mesh has incorrect number of 'polygons' values\n";
    // The mesh has 4 vertices, so 4 is the first number past the end and the middle triangle 0 1 4
    // goes. The short list holds 5 of its 6 numbers, so the pair 3 2 makes no triangle; the long
    // one has size 1, so the second triangle is not read.
    const Case cases[] = {
        {"vertex past the end", "0 1 2 0 1 4 2 1 0", 3, {0, 1, 2, 2, 1, 0}, pastEnd},
        {"negative vertex", "0 1 2 0 -1 2", 2, {0, 1, 2}, pastEnd},
        {"short list keeps whole triangles", "0 1 2 3 2", 2, {0, 1, 2}, count},
        {"long list", "0 1 2 3 2 1", 1, {0, 1, 2}, count},
        {"negative size", "0 1 2", (size_t)-1, {}, "Error: invalid size '-1' in 'polygons'\n" + std::string(count)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table's size is unsigned, so (size_t)-1 stands for the text "-1"; to_string would
        // write it as a huge positive number.
        std::string size = c.size == (size_t)-1 ? "-1" : std::to_string(c.size);
        std::string text = "<model><mesh size='4'><vertices>" + numbers(12) + "</vertices><polygons size='" + size +
                           "'>" + c.polygons + "</polygons></mesh></model>";
        std::string output;
        ModelPtr model = load(text, &output);
        ASSERT_TRUE(model);
        EXPECT_EQ(output, c.output);
        // Used without a null check: the mesh has to have an index buffer even when no triangle is
        // left in it, as with the negative size.
        const HardwareIndexBuffer* ib = model->getMesh(0)->getIndexBuffer();
        std::vector<unsigned> got;
        for (size_t i = 0; i < ib->getIndexCount(); ++i) got.push_back(ib->getIndex(i));
        EXPECT_EQ(got, c.indices);
    }
}

// The attributes of a vertex lie in the order of the elements in the file, each starting where the
// one before it ends. The same semantic may come twice, and a stream that is refused takes up no
// room.
TEST(ModelReader, VertexStreams) {
    struct Case {
        const char* name;
        std::string streams;
        std::vector<std::pair<int, size_t>> layout; // semantic, byte offset
        unsigned stride;
        std::string output;
    };
    // With 4-byte floats, a position (12), a normal (12) and a texture coordinate (8) give offsets
    // 0, 12, 24 and stride 32. An rgb colour takes 12 bytes and one without a type is rgba with
    // 16, together 28. Tangents without an elements attribute have three floats, so 16 + 12 is 28
    // as well, with the stream of 9 left out.
    const Case cases[] = {
        {"positions, normals, texture coordinates",
         "<vertices>0 0 0 1 1 1</vertices><normals>0 1 0 0 1 0</normals><texcoords>0 0 1 1</texcoords>",
         {{POSITION, 0}, {NORMAL, 12}, {TEXCOORD, 24}},
         32,
         ""},
        {"texture coordinates first",
         "<texcoords>0 0 1 1</texcoords><vertices>0 0 0 1 1 1</vertices><normals>0 1 0 0 1 0</normals>",
         {{TEXCOORD, 0}, {POSITION, 8}, {NORMAL, 20}},
         32,
         ""},
        {"rgb and rgba colours",
         "<colours type='rgb'>1 0 0 0 1 0</colours><colours>1 1 1 1 0 0 0 0</colours>",
         {{COLOUR, 0}, {COLOUR, 12}},
         28,
         ""},
        {"unknown colour format",
         "<colours type='hsv'>1 0 0 0 1 0</colours><vertices>0 0 0 1 1 1</vertices>",
         {{POSITION, 0}},
         12,
         "Error: invalid vertex colour format\n"},
        {"tangent sizes",
         "<tangents elements='4'>" + numbers(8) + "</tangents><tangents>" + numbers(6) +
             "</tangents><tangents elements='9'>" + numbers(18) + "</tangents>",
         {{TANGENT, 0}, {TANGENT, 16}},
         28,
         "Error: invalid tangent size 9\n"},
        {"second texture coordinates",
         "<texcoords>0 0 1 1</texcoords><texcoords>2 2 3 3</texcoords>",
         {{TEXCOORD, 0}, {TEXCOORD, 8}},
         16,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output;
        ModelPtr model = load("<model><mesh size='2'>" + c.streams + "</mesh></model>", &output);
        ASSERT_TRUE(model);
        EXPECT_EQ(output, c.output);
        const VertexFormat& f = formatOf(*model);
        // Has to stop the test on a mismatch, since the loop below indexes the expected layout by
        // the attributes found.
        ASSERT_EQ(f.size(), c.layout.size());
        for (unsigned i = 0; i < f.size(); ++i) {
            EXPECT_EQ(f.getAttribute(i).semantic, c.layout[i].first) << i;
            EXPECT_EQ(f.getAttribute(i).offset, c.layout[i].second) << i;
        }
        // The format and the buffer each report a stride; reading vertices goes wrong if the two
        // disagree.
        EXPECT_EQ(f.getStride(), c.stride);
        EXPECT_EQ(model->getMesh(0)->getVertexBuffer()->getStride(), c.stride);
        EXPECT_EQ(model->getMesh(0)->getVertexCount(), 2u);
        // None of these meshes has polygons: triangles are the mode a mesh starts with.
        EXPECT_EQ(model->getMesh(0)->getPolygonMode(), TRIANGLES);
    }
}

// The normals hold 5 of their 6 numbers. A stream of the wrong length is dropped as a whole, so
// normal 0 is zero as well although its three numbers are there. The streams before and after it
// keep their values, and the first of two materials is the one used.
TEST(ModelReader, StreamValuesAreInterleaved) {
    std::string output;
    ModelPtr model = load("<model><mesh name='body' size='2'><material name='skin'/><material name='other'/>"
                          "<vertices>1 2 3\n4 5 6</vertices><normals>0 1 0 0 0</normals>"
                          "<texcoords>0.5 0.25 1e1 -2</texcoords></mesh></model>",
                          &output);
    ASSERT_TRUE(model);
    EXPECT_EQ(output, "Error: mesh has incorrect number of 'normals' values\n");
    EXPECT_STREQ(model->getMeshName(0), "body");
    EXPECT_STREQ(model->getMaterial(0), "skin");
    const Mesh* mesh = model->getMesh(0);
    EXPECT_EQ(*mesh->getVertex(1), vec3(4, 5, 6));
    EXPECT_EQ(*mesh->getNormal(0), vec3(0, 0, 0));
    EXPECT_EQ(*mesh->getNormal(1), vec3(0, 0, 0));
    // A vertex is 3 position, 3 normal and 2 texture floats, so the texture coordinates are floats
    // 6 and 7. The normals keep their place in the record although they were refused.
    const float* v1 = (const float*)mesh->getVertexBuffer()->getVertex(1);
    EXPECT_EQ(v1[6], 10.f);
    EXPECT_EQ(v1[7], -2.f);
}

// A size the data falls a little short of gives that many vertices, short
// streams left zero; a size far beyond anything the file holds is not
// allocated for or drawn: the mesh gets none.
TEST(ModelReader, SizesThatTheDataCannotHold) {
    struct Case {
        const char* name;
        std::string mesh;
        size_t vertices;
        std::string output;
        vec3 position{}; // of the first and the last vertex
    };
    // Four streams with no numbers in them, to be put beside one that is complete.
    const std::string emptyStreams = "<normals/><texcoords/><tangents elements='4'/><colours/>";
    // Shortness is judged by how far the data falls behind. 9 of 12 numbers keep all 4 vertices,
    // with the positions zero because the stream is not whole; 3 numbers for two billion vertices
    // give none. With the size refused, a stream that matched it no longer does, which is why the
    // 3000 good positions beside a thousand empty streams are reported too. The cases lie on both
    // sides of the limit and do not fix where it is.
    const Case cases[] = {
        {"size beyond every stream", "<mesh size='2000000000'><vertices>1 2 3</vertices><normals/></mesh>", 0,
         "Error: mesh has incorrect number of 'vertices' values\n"
         "Error: mesh has incorrect number of 'normals' values\n"},
        {"one vertex short", "<mesh size='4'><vertices>1 1 1 2 2 2 3 3 3</vertices></mesh>", 4,
         "Error: mesh has incorrect number of 'vertices' values\n"},
        {"one stream short, another whole",
         "<mesh size='4'><vertices>" + numbers(12, "1") + "</vertices><normals>0 1 0</normals></mesh>", 4,
         "Error: mesh has incorrect number of 'normals' values\n", vec3(1, 1, 1)},
        // The positions alone back the size, however many streams are empty
        {"every position beside four empty streams",
         "<mesh size='100'><vertices>" + numbers(300, "1") + "</vertices>" + emptyStreams + "</mesh>", 100,
         "Error: mesh has incorrect number of 'normals' values\n"
         "Error: mesh has incorrect number of 'texcoords' values\n"
         "Error: mesh has incorrect number of 'tangents' values\n"
         "Error: mesh has incorrect number of 'colours' values\n",
         vec3(1, 1, 1)},
        // Empty streams cost memory with the size they are given: a few
        // hundred of them beside one long stream would take it by the gigabyte
        {"positions beside hundreds of empty streams",
         "<mesh size='1000'><vertices>" + numbers(3000, "1") + "</vertices>" + repeat("<colours/>", 1000) + "</mesh>",
         0,
         "Error: mesh has incorrect number of 'vertices' values\n" +
             repeat("Error: mesh has incorrect number of 'colours' values\n", 1000)},
        {"negative size", "<mesh size='-3'><vertices>1 2 3</vertices></mesh>", 0,
         "Error: invalid size '-3' in 'mesh'\nError: mesh has incorrect number of 'vertices' values\n"},
        {"too many numbers", "<mesh size='1'><vertices>1 2 3 4</vertices></mesh>", 1,
         "Error: mesh has incorrect number of 'vertices' values\n"},
        {"stream without text", "<mesh size='1'><vertices/></mesh>", 1,
         "Error: mesh has incorrect number of 'vertices' values\n"},
        {"no streams", "<mesh size='5'/>", 5, ""},
        // Two billion vertices without data would be walked and drawn
        {"no streams, huge size", "<mesh size='2000000000'><polygons size='1'>0 1 2</polygons></mesh>", 0,
         "Error: mesh has no data for 2000000000 vertices\n"
         "Error: mesh polygons refer to vertices past the end\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output;
        ModelPtr model = load("<model>" + c.mesh + "</model>", &output);
        ASSERT_TRUE(model);
        EXPECT_EQ(output, c.output);
        const Mesh* mesh = model->getMesh(0);
        // The vertex count decides which vertices are read below, so a wrong one has to end the
        // test here. Meshes of no vertices are passed over: count - 1 would wrap around.
        ASSERT_EQ(mesh->getVertexCount(), c.vertices);
        // A short stream's attribute is zero in every vertex; a whole one is read
        if (c.vertices > 0 && mesh->hasPositions()) {
            EXPECT_EQ(*mesh->getVertex(0), c.position);
            EXPECT_EQ(*mesh->getVertex(c.vertices - 1), c.position);
        }
    }
}

// Numbers in attributes are read as the attribute getters read them ("1e400"
// is 1, "nan" is 0); what would wrap in an int, or is negative for a count,
// is refused with a message.
TEST(ModelReader, NumbersInAttributesAreReadAsTheGettersAndCheckedForRange) {
    // Where read is empty the number does not fit an int, and the reader has to refuse it instead
    // of wrapping it. The same texts are tried in three places with different rules: a vertex
    // count, a tangent size and a key frame.
    struct Case {
        const char* text;
        std::optional<int> read; // none: beyond an int
    } cases[] = {
        {"1e400", 1},
        {"nan", 0},
        {"inf", 0},
        {"0x2", 2},
        {"#3", 3},
        {"-1", -1},
        {"2147483648", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string value = c.text;
        // Whether the text can serve as a count: it fits an int and is not negative. Zero can, so
        // "nan" and "inf", both read as 0, give an empty mesh and no complaint about the size.
        const bool count = c.read && *c.read >= 0;
        std::string output;
        ModelPtr model =
            load("<model><mesh size='" + value + "'><vertices>1 2 3 4 5 6</vertices></mesh></model>", &output);
        ASSERT_TRUE(model);
        // Searched for instead of compared whole, because the six numbers match a size of 2 and no
        // other: the remaining sizes also print a line about the number of values.
        EXPECT_EQ(output.find("Error: invalid size '" + value + "' in 'mesh'\n") != std::string::npos, !count)
            << output;
        EXPECT_EQ(model->getMesh(0)->getVertexCount(), count ? (size_t)*c.read : 0u);

        model = load("<model><mesh size='1'><vertices>1 2 3</vertices><tangents elements='" + value +
                         "'>1 1 1</tangents></mesh></model>",
                     &output);
        ASSERT_TRUE(model);
        // Three outcomes: beyond an int the text itself is quoted, outside 1 to 4 the number read
        // is quoted ("nan" gives size 0), and otherwise the stream is accepted. In the last case
        // the format has two attributes whether or not the three values match the tangent size.
        if (!c.read) {
            EXPECT_EQ(output, "Error: invalid elements '" + value + "' in 'tangents'\n");
        } else if (*c.read < 1 || *c.read > 4) {
            EXPECT_EQ(output, "Error: invalid tangent size " + std::to_string(*c.read) + "\n");
        } else {
            EXPECT_EQ(model->getMesh(0)->getVertexBuffer()->getFormat().size(), 2u);
        }

        // A frame may be negative, so -1 is a good key here although it was refused as a size. The
        // second key, at frame 40, lies after each frame that can be read, so the key under test
        // is at the front when it is kept.
        model = load("<model version='2'><animation name='a'><keyset target='b'><position>"
                     "<key frame='" +
                         value +
                         "' value='1 2 3'/><key frame='40' value='4 5 6'/>"
                         "</position></keyset></animation></model>",
                     &output);
        ASSERT_TRUE(model);
        EXPECT_EQ(output, c.read ? "" : "Error: invalid frame '" + value + "' in 'key'\n");
        const Animation::KeySet& keys = model->getAnimation("a")->getKeySet(0);
        // Stops the test before front() is used on a list that might be empty.
        ASSERT_EQ(keys.position.size(), c.read ? 2u : 1u) << "a frame that is no int is no key";
        if (c.read) { EXPECT_EQ(keys.position.front().frame, *c.read); }
    }

    // Counts beyond an int are refused on every element that holds one
    const std::string value = "2147483648";
    std::string output;
    ModelPtr model = load("<model><mesh size='1'><vertices>1 2 3</vertices><polygons size='" + value +
                              "'>0 0 0</polygons><skin size='" + value + "' weightspervertex='" + value +
                              "'><group name='a'/><weights>1</weights><indices>0</indices></skin></mesh></model>",
                          &output);
    ASSERT_TRUE(model);
    for (const char* element : {"polygons", "skin"}) {
        EXPECT_NE(output.find("Error: invalid size '" + value + "' in '" + element + "'\n"), std::string::npos)
            << element;
    }
    EXPECT_NE(output.find("Error: invalid weightspervertex '" + value + "' in 'skin'\n"), std::string::npos);
    const Mesh* mesh = model->getMesh(0);
    // A count that is refused acts as 0: no triangles are read, and the skin has no groups and no
    // weights although its group, weights and indices are all there.
    EXPECT_EQ(mesh->getIndexCount(), 0u);
    EXPECT_EQ(mesh->getSkinGroupCount(), 0);
    EXPECT_EQ(mesh->getWeightsPerVertex(), 0);

    // Read from a file, the file is named
    const std::string path = tempPath("counts.bm");
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    fputs("<model><mesh size='99999999999'><vertices>1 2 3</vertices></mesh></model>", f);
    fclose(f);
    // loadModel adds a closing line with the path when anything went wrong while reading; loading
    // from a text prints no such line.
    output = captureOutput([&] { model.reset(loadModel(path.c_str())); });
    EXPECT_NE(output.find("Error: invalid size '99999999999' in 'mesh'\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Error: " + path + " read with errors\n"), std::string::npos) << output;
}

// Each skin is put on a mesh of 2 vertices, so weights and indices each need 2 times
// weightspervertex values. The group count follows the skin's size attribute, not the number of
// group elements found.
TEST(ModelReader, Skins) {
    struct Case {
        const char* name;
        std::string skin;
        int groups, weights;
        bool buffer;
        std::string output;
    };
    // Missing data is reported before a bad weight count, so five weights without data give the
    // one message about the data. Wrong lengths and bad indices are reported too, but the buffer
    // stays; it is absent when weights or indices are missing or the weight count is refused.
    // Group numbers have 16 bits and can name 0 to 65535, hence the cut from two billion groups to
    // 65536.
    const Case cases[] = {
        {"two weights",
         "<skin size='2' weightspervertex='2'><group name='a'/><group name='b'/>"
         "<weights>0.75 0.25 1 0</weights><indices>1 0 0 0</indices></skin>",
         2, 2, true, ""},
        {"weights missing", "<skin size='1' weightspervertex='1'><group name='a'/><indices>0 0</indices></skin>", 1, 1,
         false, "Error: Skin data missing\n"},
        {"five weights", "<skin size='1' weightspervertex='5'><group name='a'/><weights/><indices/></skin>", 1, 0,
         false, "Error: invalid skin weights per vertex 5\n"},
        {"five weights and no data", "<skin size='1' weightspervertex='5'><group name='a'/></skin>", 1, 0, false,
         "Error: Skin data missing\n"},
        {"more groups than its size",
         "<skin size='1' weightspervertex='1'><group name='a'/><group name='b'/><group name='c'/>"
         "<weights>1 1</weights><indices>0 0</indices></skin>",
         1, 1, true, "Error: skin has more groups than its size 1\n"},
        {"index past the groups",
         "<skin size='2' weightspervertex='1'><group name='a'/><group name='b'/>"
         "<weights>1 1</weights><indices>1 2</indices></skin>",
         2, 1, true, "Error: skin indices out of range\n"},
        {"short weights",
         "<skin size='1' weightspervertex='1'><group name='a'/><weights>1</weights>"
         "<indices>0 0</indices></skin>",
         1, 1, true, "Error: mesh has incorrect number of 'weights' values\n"},
        {"empty skin is ignored", "<skin size='3' weightspervertex='2'/>", 0, 0, false, ""},
        // A text or a comment is a child like any other: the skin is read
        {"a skin of text only", "<skin size='3' weightspervertex='2'>group</skin>", 3, 2, false,
         "Error: Skin data missing\n"},
        {"a skin of a comment only", "<skin size='1' weightspervertex='1'><!-- none --></skin>", 1, 1, false,
         "Error: Skin data missing\n"},
        {"more groups than 16-bit indices can name",
         "<skin size='2000000000' weightspervertex='1'><group name='a'/><weights>1 1</weights>"
         "<indices>0 0</indices></skin>",
         65536, 1, true, "Error: invalid size 2000000000 in 'skin'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output;
        ModelPtr model =
            load("<model><mesh size='2'><vertices>" + numbers(6) + "</vertices>" + c.skin + "</mesh></model>", &output);
        ASSERT_TRUE(model);
        EXPECT_EQ(output, c.output);
        const Mesh* mesh = model->getMesh(0);
        EXPECT_EQ(mesh->getSkinGroupCount(), c.groups);
        EXPECT_EQ(mesh->getWeightsPerVertex(), c.weights);
        EXPECT_EQ(mesh->getSkinBuffer() != nullptr, c.buffer);
    }

    // The two-weight records: 2 floats, then 2 16-bit group numbers at 8.
    ModelPtr model =
        load("<model><mesh size='2'><vertices>" + numbers(6) + "</vertices>" + cases[0].skin + "</mesh></model>");
    // Built from cases[0], so the two-weight skin has to stay first in the table. Two 4-byte
    // floats and two 2-byte integers make the stride 2 * 4 + 2 * 2 = 12, with the group numbers
    // starting at byte 8.
    const HardwareVertexBuffer* skin = model->getMesh(0)->getSkinBuffer();
    EXPECT_EQ(skin->getStride(), 12u);
    EXPECT_EQ(skin->getFormat().findAttribute(SKIN_WEIGHTS).type, FLOAT2);
    EXPECT_EQ(skin->getFormat().findAttribute(SKIN_INDICES).type, SHORT2);
    EXPECT_EQ(skin->getFormat().findAttribute(SKIN_INDICES).offset, 8u);
    const unsigned char* v0 = (const unsigned char*)skin->getVertex(0);
    EXPECT_EQ(((const float*)v0)[0], 0.75f);
    // The first of vertex 0's indices "1 0" goes with its weight 0.75, so that vertex follows
    // group 1, named "b" below, more than group 0.
    EXPECT_EQ(((const uint16_t*)(v0 + 8))[0], 1);
    EXPECT_EQ(((const float*)skin->getVertex(1))[0], 1.f);
    EXPECT_STREQ(model->getMesh(0)->getSkinGroupName(1), "b");
}

// One good target and four bad ones, each refused for its own reason: no normals, an index equal
// to the vertex count, lists far shorter than the size, and 4 position numbers where 2 vertices
// need 6. A bad target is left out whole and the ones after it are still read.
TEST(ModelReader, MorphTargets) {
    std::string output;
    ModelPtr model = load("<model><mesh size='3'><vertices>" + numbers(9) +
                              "</vertices>"
                              "<morph name='smile' size='2'><indices>2 0</indices><vertices>1 2 3 4 5 6</vertices>"
                              "<normals>0 1 0 0 0 1</normals></morph>"
                              "<morph name='nonormals' size='1'><indices>1</indices><vertices>1 1 1</vertices></morph>"
                              "<morph name='past' size='1'><indices>3</indices><vertices>1 1 1</vertices>"
                              "<normals>0 1 0</normals></morph>"
                              "<morph name='huge' size='99999999'><indices>1</indices><vertices/><normals/></morph>"
                              "<morph name='short' size='2'><indices>0 1</indices><vertices>1 1 1 2</vertices>"
                              "<normals>0 1 0 0 1 0</normals></morph>"
                              "</mesh></model>",
                          &output);
    ASSERT_TRUE(model);
    EXPECT_EQ(output, "Error: morph target 'nonormals' is invalid\nError: morph target 'past' is invalid\n"
                      "Error: morph target 'huge' is invalid\nError: morph target 'short' is invalid\n");
    const Mesh* mesh = model->getMesh(0);
    ASSERT_EQ(mesh->getMorphTargetCount(), 1);
    const MorphTarget* t = mesh->getMorphTarget(0);
    EXPECT_STREQ(t->name, "smile");
    // Entries keep the order of the file and need not be sorted: "2 0" makes entry 0 move vertex 2
    // and entry 1 move vertex 0.
    EXPECT_EQ(t->count, 2);
    EXPECT_EQ(t->indices[0], 2);
    EXPECT_EQ(t->vertices[1], vec3(4, 5, 6));
    EXPECT_EQ(t->normals[1], vec3(0, 0, 1));
}

// Morph target indices are 16-bit: a target naming a vertex past 65535 is
// refused with a line naming the file, the target and the vertex, where it
// kept the number wrapped and moved some other vertex
TEST(ModelReader, MorphTargetsOfVerticesPast16BitsAreRefused) {
    // Enough vertices that 65536 and 65537 exist in the mesh, so their targets are refused for the
    // index width and not for lying past the end. Wrapped to 16 bits they would be 0 and 1.
    const size_t vertices = 70000;
    std::string positions;
    // Vertex v sits at x = v, so a vertex that was moved by mistake can be told from its position
    // alone.
    for (size_t v = 0; v < vertices; ++v) positions += std::to_string(v) + " 0 0 ";
    struct Case {
        const char* name;
        std::vector<long> indices;
        long refused; // the vertex the line names; -1 when the target loads
    };
    // The message names the first vertex that does not fit, even when a good one comes before it.
    // 65535 itself still fits, in either place in the list.
    const Case cases[] = {
        {"vertices 65536 and 65537", {65536, 65537}, 65536},
        {"vertex 65535, then 65536", {65535, 65536}, 65536},
        {"vertices 65535 and 65534", {65535, 65534}, -1},
        {"vertices 0 and 65535", {0, 65535}, -1},
    };
    const std::string path = tempPath("morphs.bm");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string indices, targets;
        for (long i : c.indices) {
            indices += std::to_string(i) + " ";
            // Three numbers for each index; the same text serves as the target's positions and its
            // normals.
            targets += "-1 -2 -3 ";
        }
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_TRUE(f);
        fprintf(f,
                "<model><mesh size='%zu'><vertices>%s</vertices><morph name='far' size='%zu'><indices>%s</indices>"
                "<vertices>%s</vertices><normals>%s</normals></morph></mesh></model>",
                vertices, positions.c_str(), c.indices.size(), indices.c_str(), targets.c_str(), targets.c_str());
        fclose(f);
        ModelPtr model;
        const std::string output = captureOutput([&] { model.reset(loadModel(path.c_str())); });
        ASSERT_TRUE(model) << output;
        Mesh* base = model->getMesh(0);
        if (c.refused >= 0) {
            EXPECT_EQ(output, "Error: " + path + ": morph target 'far' names vertex " + std::to_string(c.refused) +
                                  ", past the 65535 its indices hold\nError: morph target 'far' is invalid\nError: " +
                                  path + " read with errors\n");
            EXPECT_EQ(base->getMorphTargetCount(), 0) << "the target was kept";
        } else {
            EXPECT_EQ(output, "");
            EXPECT_EQ(base->getMorphTargetCount(), 1);
        }
        // Applied whole, the targets kept move their own vertices and no other
        MeshRef shown(base->copyForSkinning());
        // With a refused target the count is 0 and the loop does nothing, so the check below then
        // expects every vertex where it was.
        for (int t = 0; t < base->getMorphTargetCount(); ++t) applyMorph(shown.get(), base, t, 1);
        for (size_t v = 0; v < vertices; ++v) {
            const bool moved =
                c.refused < 0 && std::find(c.indices.begin(), c.indices.end(), (long)v) != c.indices.end();
            // Target positions are absolute, not offsets: at weight 1 vertex 65535 lands on (-1,
            // -2, -3) and not at x = 65534. The float comparison is exact because whole numbers up
            // to 70000 are held without rounding.
            const vec3 expected = moved ? vec3(-1, -2, -3) : vec3((float)v, 0, 0);
            // Ends the test at the first wrong vertex, where an EXPECT could print tens of
            // thousands of failures.
            ASSERT_EQ(*shown->getVertex(v), expected) << "vertex " << v;
        }
    }
    remove(path.c_str());
}

// Bones are numbered depth first in document order, so a, its child b and then c get 0, 1 and 2. A
// bone without a matrix is left out with all its sub-bones, and the numbering goes on without a
// gap: c becomes 1 when b is dropped.
TEST(ModelReader, Skeletons) {
    struct Case {
        const char* name;
        std::string bones;
        std::vector<std::string> names;
        std::string output;
    };
    // The identity, so a bone carrying it sits exactly on its parent.
    const std::string m = "<matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>";
    const Case cases[] = {
        {"three bones",
         "<bone name='a'>" + m + "<bone name='b' length='2'>" + m + "</bone></bone><bone name='c'>" + m + "</bone>",
         {"a", "b", "c"},
         ""},
        {"a bone without a matrix",
         "<bone name='a'>" + m + "</bone><bone name='b'/><bone name='c'>" + m + "</bone>",
         {"a", "c"},
         "BM Error: bone has no matrix\n"},
        {"its sub-bones go with it",
         "<bone name='a'>" + m + "</bone><bone name='b'><bone name='b1'>" + m + "</bone></bone>",
         {"a"},
         "BM Error: bone has no matrix\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output;
        // The unknown element after the bones has to be passed over in silence, or the expected
        // output would not match.
        ModelPtr model = load("<model><skeleton>" + c.bones + "<other/></skeleton></model>", &output);
        ASSERT_TRUE(model);
        EXPECT_EQ(output, c.output);
        Skeleton* s = model->getSkeleton();
        ASSERT_TRUE(s);
        ASSERT_EQ(s->getBoneCount(), (int)c.names.size());
        for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(s->findBone(c.names[i].c_str()), (int)i);
        EXPECT_TRUE(s->hasRestPose());
    }

    std::string output;
    // 14 of the 16 numbers are given. Those present are used and the missing ones keep the
    // identity's values, so element 14 is 0 and element 15 is 1; this differs from a vertex
    // stream, which is dropped whole.
    ModelPtr model = load("<model><skeleton><bone name='root'><matrix>1 0 0 0 0 1 0 0 0 0 1 0 5 6</matrix>"
                          "</bone></skeleton></model>",
                          &output);
    EXPECT_EQ(output, "Error: bone 'root' has incorrect number of 'matrix' values\n");
    const Matrix& local = model->getSkeleton()->getRestMatrix(0);
    EXPECT_EQ(local.m[12], 5);
    EXPECT_EQ(local.m[13], 6);
    EXPECT_EQ(local.m[14], 0);
    EXPECT_EQ(local.m[15], 1);
}

// The bone map has an entry for each skin group, holding the number of the bone with the same
// name. Group order and bone order differ on purpose, so a map that merely counted up would fail.
TEST(ModelReader, SkinGroupsBindToBones) {
    const std::string m = "<matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>";
    std::string output;
    // The mesh comes before the skeleton: its bone map is made when the
    // skeleton arrives.
    ModelPtr model = load("<model><mesh size='1'><vertices>0 0 0</vertices><skin size='3' weightspervertex='1'>"
                          "<group name='hand'/><group name='tail'/><group name='hip'/><weights>1</weights>"
                          "<indices>0</indices></skin></mesh><skeleton><bone name='hip'>" +
                              m + "<bone name='hand'>" + m + "</bone></bone></skeleton></model>",
                          &output);
    ASSERT_TRUE(model);
    EXPECT_EQ(output, "Error: No bone for skin tail\n");
    const int* map = model->getBoneMap(0);
    ASSERT_TRUE(map);
    // hip is bone 0 and its child hand is bone 1, so the groups hand, tail, hip map to 1, 0, 0.
    // The group tail has no bone; it gets the message and falls back to bone 0.
    EXPECT_EQ(map[0], 1);
    EXPECT_EQ(map[1], 0);
    EXPECT_EQ(map[2], 0);
}

// An old version number brings a warning but the animations are still read. The rate is 10 when
// none is given. Keys are accepted whether the element is called key or k, while a channel with an
// unknown name is skipped without a message.
TEST(ModelReader, Animations) {
    std::string output;
    ModelPtr model = load("<model version='1'>"
                          "<animation name='walk' rate='24'><keyset target='hip'>"
                          "<rotation><key frame='0' value='1 0 0 0'/><key frame='5' value='0 1 0 0'/></rotation>"
                          "<position><k frame='2' value='1 2 3'/></position>"
                          "<scale><key frame='1' value='2 2'/></scale><ignored><key frame='9' value='1'/></ignored>"
                          "</keyset><keyset target='knee'/></animation>"
                          "<animation name='idle'/></model>",
                          &output);
    ASSERT_TRUE(model);
    EXPECT_EQ(output, "Warning: Old model version. Animations will be broken\n"
                      "Error: animation 'walk' has keys with too few values\n");
    ASSERT_EQ(model->getAnimationCount(), 2);
    Animation* walk = model->getAnimation("walk");
    ASSERT_TRUE(walk);
    EXPECT_EQ(walk->getRate(), 24);
    EXPECT_EQ(model->getAnimation("idle")->getRate(), 10);
    // The keyset for knee holds no keys but still counts.
    ASSERT_EQ(walk->getKeySetCount(), 2);
    const Animation::KeySet& hip = walk->getKeySet(0);
    EXPECT_STREQ(hip.name, "hip");
    ASSERT_EQ(hip.rotation.size(), 2u);
    EXPECT_EQ(hip.rotation[1].frame, 5);
    EXPECT_EQ(hip.rotation[1].value, Quaternion(0, 1, 0, 0));
    ASSERT_EQ(hip.position.size(), 1u);
    EXPECT_EQ(hip.position[0].value, vec3(1, 2, 3));
    // A short value keeps the numbers of the key before it.
    ASSERT_EQ(hip.scale.size(), 1u);
    // The scale is given as "2 2" and is the first key of its channel, so its third number comes
    // from the position key "1 2 3" read before it: values carry over from one channel to the
    // next.
    EXPECT_EQ(hip.scale[0].value, vec3(2, 2, 3));

    // A current version prints nothing, and neither does a document with no version when it has no
    // animations.
    load("<model version='2'><animation name='a'/></model>", &output);
    EXPECT_EQ(output, "");
    load("<model><mesh size='0'/></model>", &output);
    EXPECT_EQ(output, "");
}

// Attributes of a layout element with a meaning of their own fill the node's fields; others become
// properties. The first document checks that a later layout replaces an earlier one, the second
// looks at the nodes in detail.
TEST(ModelReader, Layouts) {
    std::string output;
    ModelPtr model = load("<model><layout><node name='door' bone='hinge' mesh='panel' light='1 2 3' colour='red'"
                          " position='1 2 3' orientation='0 1 0 0' scale='2 2'>"
                          "<child shape='' instance='tree' name=''/></node>"
                          "<lamp light='0.5 0.25 1' scale='9 9 9' range='10'/><plain position='7'/></layout>"
                          "<layout><replaced/></layout><layout><kept/></layout></model>",
                          &output);
    ASSERT_TRUE(model);
    EXPECT_EQ(output, "");
    Model::LayoutNode* root = model->getLayout();
    ASSERT_TRUE(root);
    // Three layouts were read and the last one stays, with its single child. The tag "kept" does
    // not become the node's name, which stays null without a name attribute.
    ASSERT_EQ(root->children.size(), 1u);
    EXPECT_STREQ(root->children[0]->name, nullptr);

    // The first layout of the document above, now alone so that nothing replaces it.
    model = load("<model><layout><node name='door' bone='hinge' mesh='panel' light='1 2 3' colour='red'"
                 " position='1 2 3' orientation='0 1 0 0' scale='2 2'>"
                 "<child shape='' instance='tree' name=''/></node>"
                 "<lamp light='0.5 0.25 1' scale='9 9 9' range='10'/><plain position='7'/></layout></model>");
    root = model->getLayout();
    EXPECT_EQ(root->kind, Model::LayoutNode::NONE);
    EXPECT_EQ(root->name, nullptr);
    ASSERT_EQ(root->children.size(), 3u);

    // Both mesh and light are given and mesh wins: it sets the kind and the value, and the light's
    // "1 2 3" does not touch the scale. The light is not kept as a property either, which leaves
    // colour as the single one.
    const Model::LayoutNode* door = root->children[0];
    EXPECT_EQ(door->parent, root);
    EXPECT_STREQ(door->name, "door");
    EXPECT_STREQ(door->bone, "hinge");
    EXPECT_EQ(door->kind, Model::LayoutNode::MESH);
    EXPECT_STREQ(door->value, "panel");
    EXPECT_EQ(door->position, vec3(1, 2, 3));
    EXPECT_EQ(door->orientation, Quaternion(0, 1, 0, 0));
    EXPECT_EQ(door->scale, vec3(2, 2, 1)); // short: the rest keep their defaults
    EXPECT_STREQ(door->getProperty("colour"), "red");
    EXPECT_EQ(door->properties.size(), 1u);

    // An empty attribute still counts as present: shape='' sets the kind before instance is
    // considered, but leaves the value null. An empty name reads as no name, and instance does not
    // turn into a property.
    const Model::LayoutNode* child = door->children[0];
    EXPECT_EQ(child->kind, Model::LayoutNode::SHAPE);
    EXPECT_EQ(child->value, nullptr);
    EXPECT_EQ(child->name, nullptr);
    EXPECT_EQ(child->properties.size(), 0u);

    // A light stores its three numbers in the node's scale, in place of the "9 9 9" from the scale
    // attribute. Code that reads a scale therefore has to look at the kind first.
    const Model::LayoutNode* lamp = root->children[1];
    EXPECT_EQ(lamp->kind, Model::LayoutNode::LIGHT);
    EXPECT_EQ(lamp->value, nullptr);
    EXPECT_EQ(lamp->scale, vec3(0.5f, 0.25f, 1));
    EXPECT_STREQ(lamp->getProperty("range"), "10");

    // One number out of three sets x, and y and z keep the default 0.
    const Model::LayoutNode* plain = root->children[2];
    EXPECT_EQ(plain->kind, Model::LayoutNode::NONE);
    EXPECT_EQ(plain->position, vec3(7, 0, 0));
    EXPECT_EQ(plain->orientation, Quaternion());
}

// The cases in which no model is made at all: a root element that is not a model, a text with
// nothing in it, and a path that cannot be opened. The message for a file names the path; the one
// for a text has none to name.
TEST(ModelReader, RejectedDocuments) {
    std::string output;
    EXPECT_FALSE(load("<scene/>", &output));
    EXPECT_EQ(output, "Invalid model data\n");
    EXPECT_FALSE(load("", &output));
    EXPECT_EQ(output, "Invalid model data\n");
    // Starts as a pointer that is not null, so the check below passes only if loadModel really
    // returned null. It must not be dereferenced.
    Model* model = (Model*)1;
    output = captureOutput([&] { model = loadModel("/nonexistent/thing.bm"); });
    EXPECT_EQ(model, nullptr);
    EXPECT_EQ(output, "Invalid model file '/nonexistent/thing.bm'\n");
}

// Reads a file laid out as one written by hand, with an XML declaration, line breaks, indents and
// double spaces between numbers. A material directly under the model does not reach the mesh,
// which uses its own.
TEST(ModelReader, LoadsFromFiles) {
    const std::string path = tempPath("box.bm");
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    fputs("<?xml version='1.0'?>\n<model version='2'>\n  <material name='ignored'/>\n"
          "  <mesh name='tri' size='3'>\n    <material name='stone'/>\n"
          "    <vertices>0 0 0  1 0 0  0 1 0</vertices>\n    <polygons size='1'>0 1 2</polygons>\n"
          "  </mesh>\n</model>\n",
          f);
    fclose(f);
    std::unique_ptr<Model> model(loadModel(path.c_str()));
    ASSERT_TRUE(model);
    ASSERT_EQ(model->getMeshCount(), 1);
    EXPECT_STREQ(model->getMaterial("tri"), "stone");
    EXPECT_EQ(triangles(model->getMesh(0)).size(), 1u);
}

// Counts the elements handed to it; registered once per process.
int extensionCalls = 0;
// Carries no data: what matters is that getExtension can find it by its type number.
struct Counted : ModelExtension {
    static int staticType() { return 42; }
    int getType() const override { return staticType(); }
};
// The count goes up before the choice is made, so elements that give no extension are counted too.
// Returning null is allowed and adds nothing to the model; an object returned here passes to the
// model.
ModelExtension* countingReader(const XMLElement* e) {
    ++extensionCalls;
    return e->hasAttribute("skip") ? nullptr : new Counted();
}

TEST(ModelReader, ExtensionElements) {
    // Registration outlives the test, so a static initialiser keeps it to one run even when the
    // test is repeated in the same process. The counter is set back to 0 afterwards for the same
    // reason.
    static bool registered = [] {
        Model::registerExtensionReader("marker", countingReader);
        registerAnimationProperties("animation");
        return true;
    }();
    (void)registered;
    extensionCalls = 0;
    // Two markers reach the reader and the unknown element is passed over. The animation elements
    // are read twice over, as animations of the model and by the registered property reader, so a
    // registered name does not hide the built-in one.
    ModelPtr model = load("<model version='2'><marker/><marker skip='1'/><thing/>"
                          "<animation name='walk'><properties type='move' groups='0 3'/></animation>"
                          "<animation name='stand'><properties type='idle'/></animation>"
                          "<animation name='" +
                          std::string(70, 'x') + "'/></model>");
    ASSERT_TRUE(model);
    EXPECT_EQ(extensionCalls, 2);
    EXPECT_EQ(model->getAnimationCount(), 3);
    EXPECT_TRUE(model->getExtension<Counted>());
    EXPECT_FALSE(model->getExtension<Counted>(1));

    // Each animation gets a property extension in document order, the third one too although it
    // has no properties element; it holds the defaults.
    auto* walk = model->getExtension<AnimationPropertyExtension>(0);
    auto* stand = model->getExtension<AnimationPropertyExtension>(1);
    auto* longName = model->getExtension<AnimationPropertyExtension>(2);
    ASSERT_TRUE(walk && stand && longName);
    EXPECT_STREQ(walk->name, "walk");
    EXPECT_EQ(walk->type, AnimationPropertyExtension::MOVE);
    // Each number in the groups text sets a bit: groups 0 and 3 give 1 + 8 = 9. With no groups
    // attribute all 32 bits are set.
    EXPECT_EQ(walk->groups, 9u);
    EXPECT_EQ(stand->type, AnimationPropertyExtension::IDLE);
    EXPECT_EQ(stand->groups, 0xffffffffu);
    // The name was 70 characters long and is cut to 63, so a lookup by the full name of such an
    // animation would not match.
    EXPECT_EQ(std::string(longName->name), std::string(63, 'x'));
    EXPECT_EQ(longName->type, AnimationPropertyExtension::PLAIN);
}

TEST(ModelReader, BankExtensionOwnsItsBank) {
    Model model;
    // The bank is handed to the extension and the extension to the model, so nothing here deletes
    // either.
    auto* extension = new AnimationBankExtension(new AnimationBank("root", vec3(0, -1, 0)));
    // Comes first in the model, so the bank extension has to be found by its type and not by its
    // position.
    model.addExtension(new AnimationPropertyExtension());
    model.addExtension(extension);
    EXPECT_EQ(model.getExtension<AnimationBankExtension>(), extension);
    EXPECT_STREQ(model.getExtension<AnimationBankExtension>()->bank->getRootBoneName(), "root");
    // The bank goes with the model; the sanitiser run reports a leak otherwise.
}

TEST(ModelReader, AnimationGroupMasks) {
    // Turns a list of group numbers into a mask with one bit for each group. No text, an empty one
    // or blanks alone mean all groups, which is not the same as a text without a number: "x" gives
    // no group at all.
    struct Case {
        const char* text;
        uint32_t mask;
    };
    // Numbers wrap at 32: 33 sets bit 1, which is 2, and -1 sets bit 31. Spaces, tabs and line
    // breaks separate, so 4, 5 and 6 give 0x10 + 0x20 + 0x40 = 0x70. A comma does not: "1,2"
    // counts as group 1 alone and gives 2.
    const Case cases[] = {
        {nullptr, 0xffffffffu}, {"", 0xffffffffu}, {"  ", 0xffffffffu}, {"0 3", 9}, {"33", 2}, {"x", 0}, {"1,2", 2},
        {"-1", 1u << 31},       {"4\n5\t6", 0x70},
    };
    for (const Case& c : cases) EXPECT_EQ(parseAnimationGroups(c.text), c.mask) << (c.text ? c.text : "null");
}

} // namespace

// Numbers that are no finite number, wherever a model file holds them: each
// is refused with a line naming the file being read and what held it, and
// the model keeps a sound value in its place (0 for vertex data, the
// identity's elements for a bone, the key before for a key, the node's
// defaults for its position, orientation, scale and light).
TEST(ModelReader, NumbersThatAreNotFiniteAreRefused) {
    // The identity, for the cases in which the bone itself is not what is damaged.
    const std::string m = "<matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>";
    const std::string bone = "<skeleton><bone name='b'>" + m + "</bone></skeleton>";
    // The damaged key follows a sound one, so its first number has a value from before to fall
    // back on.
    const std::string keys = "<animation name='walk'><keyset target='b'><position><k frame='0' value='1 2 3'/>"
                             "<k frame='5' value='nan 5 6'/></position></keyset></animation>";
    struct Case {
        const char* name;
        std::string model;
        std::string message;
        // Looks at the value that took the place of the bad one; the message alone would not show
        // what the model holds.
        std::function<void(const Model&)> check;
    };
    // The first node of the layout. With at(), a layout that came out empty throws and fails the
    // test instead of reading past the end of the list.
    const auto node = [](const Model& model) { return model.getLayout()->children.at(0); };
    // Each document has one damaged stream or attribute and expects one line for it, however many
    // of its numbers are bad: the first case has three. Among them -1e39 is an ordinary number in
    // the text but beyond the range of a float, so it counts as not finite.
    const Case cases[] = {
        {"vertices", "<mesh name='m' size='2'><vertices>nan 0 0 1 inf -1e39</vertices></mesh>",
         "Error: damaged.bm: 'vertices' of 'm' holds numbers that are not finite; read as 0\n",
         [](const Model& model) {
             EXPECT_EQ(*model.getMesh(0)->getVertex(0), vec3(0, 0, 0));
             // Replacement goes number by number: in "1 inf -1e39" the 1 is kept and the other two
             // become 0. A stream of the wrong length, in contrast, is zeroed whole.
             EXPECT_EQ(*model.getMesh(0)->getVertex(1), vec3(1, 0, 0));
         }},
        {"normals", "<mesh name='m' size='1'><vertices>1 2 3</vertices><normals>0 -inf 0</normals></mesh>",
         "Error: damaged.bm: 'normals' of 'm' holds numbers that are not finite; read as 0\n",
         [](const Model& model) {
             EXPECT_EQ(*model.getMesh(0)->getVertex(0), vec3(1, 2, 3));
             EXPECT_EQ(*model.getMesh(0)->getNormal(0), vec3(0, 0, 0));
         }},
        {"morph target",
         "<mesh size='1'><vertices>1 2 3</vertices><morph name='smile' size='1'><indices>0</indices>"
         "<vertices>nan 1 1</vertices><normals>0 1 0</normals></morph></mesh>",
         "Error: damaged.bm: 'vertices' of 'smile' holds numbers that are not finite; read as 0\n",
         [](const Model& model) {
             ASSERT_EQ(model.getMesh(0)->getMorphTargetCount(), 1);
             // The target is kept although one number was bad; a target with too few numbers is
             // refused.
             EXPECT_EQ(model.getMesh(0)->getMorphTarget(0)->vertices[0], vec3(0, 1, 1));
         }},
        {"skin weights",
         "<mesh size='1'><vertices>1 2 3</vertices><skin size='1' weightspervertex='1'>"
         "<group name='b'/><weights>nan</weights><indices>0</indices></skin></mesh>",
         "Error: damaged.bm: 'weights' of 'skin' holds numbers that are not finite; read as 0\n",
         [](const Model& model) {
             const HardwareVertexBuffer* skin = model.getMesh(0)->getSkinBuffer();
             ASSERT_TRUE(skin);
             EXPECT_EQ(*(const float*)skin->getVertex(0), 0.f);
         }},
        {"bone matrix",
         "<skeleton><bone name='b'><matrix>nan 0 0 0 0 1 0 0 0 0 1 0 5 0 0 inf</matrix></bone></skeleton>",
         "Error: damaged.bm: 'matrix' of 'b' holds numbers that are not finite; those of the identity are read\n",
         [](const Model& model) {
             // Zeros on the diagonal would flatten the bone, so the bad elements 0 and 15 become
             // 1, as in the identity. Element 12, a sound 5, is untouched.
             const Matrix& local = model.getSkeleton()->getBone("b")->getLocalTransform();
             EXPECT_EQ(local.m[0], 1.f);
             EXPECT_EQ(local.m[12], 5.f);
             EXPECT_EQ(local.m[15], 1.f);
         }},
        {"bone length", "<skeleton><bone name='b' length='inf'>" + m + "</bone></skeleton>",
         "Error: damaged.bm: bone length='inf' is not a number it can use\n",
         [](const Model& model) { EXPECT_EQ(model.getSkeleton()->getBone("b")->getLength(), 1.f); }},
        {"animation rate", bone + "<animation name='walk' rate='nan'/>",
         "Error: damaged.bm: animation rate='nan' is not a number it can use\n",
         [](const Model& model) { EXPECT_EQ(model.getAnimation(0)->getRate(), 10.f); }},
        {"key value", bone + keys,
         "Error: damaged.bm: 'value' of 'walk' holds numbers that are not finite; the numbers of the key before it "
         "are kept\n",
         [](const Model& model) {
             vec3 p;
             // Asked for at frame 5, where the damaged key lies. Its "nan 5 6" takes x from the
             // key before, "1 2 3", and gives (1, 5, 6).
             model.getAnimation(0)->getPosition(0, 5, 0, p);
             EXPECT_EQ(p, vec3(1, 5, 6));
         }},
        {"position", "<layout><node name='NetWalk' position='nan nan nan'/></layout>",
         "Error: damaged.bm: node position='nan nan nan' is not a number it can use\n",
         [&](const Model& model) { EXPECT_EQ(node(model)->position, vec3(0, 0, 0)); }},
        {"orientation without length", "<layout><node orientation='0 0 0 0'/></layout>",
         "Error: damaged.bm: node orientation='0 0 0 0' is not a number it can use\n",
         [&](const Model& model) { EXPECT_EQ(node(model)->orientation, Quaternion()); }},
        {"orientation not finite", "<layout><node orientation='1 nan 0 0'/></layout>",
         "Error: damaged.bm: node orientation='1 nan 0 0' is not a number it can use\n",
         [&](const Model& model) { EXPECT_EQ(node(model)->orientation, Quaternion()); }},
        {"scale", "<layout><node scale='inf 1 1'/></layout>",
         "Error: damaged.bm: node scale='inf 1 1' is not a number it can use\n",
         [&](const Model& model) { EXPECT_EQ(node(model)->scale, vec3(1, 1, 1)); }},
        {"light", "<layout><node name='Flame' scale='2 2 2' light='nan inf -inf'/></layout>",
         "Error: damaged.bm: node light='nan inf -inf' is not a number it can use\n",
         [&](const Model& model) {
             // The node is still a light, but its scale stays at the "2 2 2" of its own attribute,
             // which a usable light would have overwritten.
             EXPECT_EQ(node(model)->kind, Model::LayoutNode::LIGHT);
             EXPECT_EQ(node(model)->scale, vec3(2, 2, 2));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output;
        ModelPtr model;
        {
            // Supplies the file name that the messages carry, since a text handed to loadModelData
            // has no path of its own. No file of that name is opened. The inner block ends its
            // life as soon as the model is loaded.
            ReadingFile reading("damaged.bm");
            model = load("<model version='2'>" + c.model + "</model>", &output);
        }
        ASSERT_TRUE(model);
        EXPECT_EQ(output, c.message);
        // Runs after the output is compared, so a wrong message and a wrong value are both
        // reported for the same case.
        c.check(*model);
    }
}
