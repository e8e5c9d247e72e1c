/*
 * Feeds small OBJ texts to the reader and compares the triangles, vertex counts, names, materials
 * and printed messages with what is expected, then writes models to temporary files and reads them
 * back. Texts go through read(), which captures the reader's output and takes ownership of the
 * model. The round trips compare meshes through fullTriangles, which flattens them to corners with
 * their attributes, so that strips, unindexed meshes and indexed lists can be held against each
 * other. Many cases rest on the positions in fourPoints, which are put in front of the case's own
 * statements.
 */
#include "model_helpers.h"
#include "model/model.h"
#include "model/shapes.h"
#include "model/wavefront.h"

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

using namespace base;

namespace {

using ModelPtr = std::unique_ptr<Model>;

// Returns null when the reader makes no model, so callers assert the result before using it. The
// printed text is swallowed even if the caller passes no string for it.
ModelPtr read(const std::string& text, std::string* output = nullptr) {
    Model* model = nullptr;
    std::string printed = captureOutput([&] { model = readWavefront(text.c_str()); });
    if (output) *output = printed;
    return ModelPtr(model);
}

// A file that cannot be opened gives an empty string, so a check that some text is absent needs a
// second check that other text is present.
std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// There are five positions here, so the relative number -5 is the first of them and 6 is the
// lowest number that is missing. The closing line break lets a case append its first statement
// directly.
const char* fourPoints = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv -1 1 0\n";

TEST(Wavefront, Faces) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::array<int, 3>> triangles; // position numbers from 1
    };
    // A relative number counts back from the latest position: with five read, -5 means 5 - 5 + 1 =
    // 1, while -9 gives -3 and is missing. One missing corner drops the whole face, so "f 1 2 9"
    // leaves no triangle behind.
    const Case cases[] = {
        {"triangle", "f 1 2 3", {{1, 2, 3}}},
        {"quad as a fan", "f 1 2 3 4", {{1, 2, 3}, {1, 3, 4}}},
        {"pentagon as a fan", "f 1 2 3 4 5", {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}}},
        {"relative numbers", "f -5 -4 -3", {{1, 2, 3}}},
        {"all three parts", "vt 0 0\nvn 0 0 1\nf 1/1/1 2/1/1 3/1/1", {{1, 2, 3}}},
        {"no texture part", "vn 0 0 1\nf 1//1 2//1 3//1", {{1, 2, 3}}},
        {"two references make no face", "f 1 2\nf 2 3 4", {{2, 3, 4}}},
        {"missing positions are dropped", "f 1 2 9\nf 3 4 5\nf 1 2 -9", {{3, 4, 5}}},
        {"face ends at a non-number", "f 1 2 3 x 4", {{1, 2, 3}}},
        {"blank lines and tabs", "\n\t f\t1 2  3\r\n\n", {{1, 2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelPtr model = read(fourPoints + c.text);
        ASSERT_TRUE(model);
        ASSERT_EQ(model->getMeshCount(), 1);
        std::vector<Triangle> got = triangles(model->getMesh(0));
        ASSERT_EQ(got.size(), c.triangles.size());
        // The same positions as in fourPoints, in the same order; the two must be changed
        // together. Case numbers start at 1, hence the "- 1" in the lookup.
        const vec3 points[] = {vec3(0, 0, 0), vec3(1, 0, 0), vec3(1, 1, 0), vec3(0, 1, 0), vec3(-1, 1, 0)};
        for (size_t t = 0; t < got.size(); ++t)
            for (int k = 0; k < 3; ++k) EXPECT_EQ(got[t][k], points[c.triangles[t][k] - 1]) << t << " " << k;
    }
}

// A vertex is identified by its whole position/texture/normal reference, so the same position with
// different parts becomes several vertices, while a repeated reference reuses the earlier one.
TEST(Wavefront, VerticesAreSharedPerDistinctReference) {
    struct Case {
        const char* name;
        std::string faces;
        size_t vertices, indices;
        int indexType;
    };
    const std::string hundred = [] {
        std::string s;
        for (int i = 0; i < 100; ++i) s += "f 1/1/1 2/2/2 3/3/3\n";
        return s;
    }();
    // The first two references repeat and the third has a new texture number in each face, from 4
    // to 103, which makes 2 + 100 = 102 vertices.
    const std::string distinct = [] {
        std::string s;
        for (int i = 0; i < 100; ++i) s += "f 1/1/1 2/2/2 3/" + std::to_string(i + 4) + "/1\n";
        return s;
    }();
    // In the second case "2" and "2/2/2" are different references, as are "3" and "3/3/3", while
    // 1/1/1 is used twice: 5 vertices for 6 indices.
    const Case cases[] = {
        {"repeated face", "f 1/1/1 2/2/2 3/3/3\nf 1/1/1 2/2/2 3/3/3", 3, 6, HardwareIndexBuffer::INDEX_8},
        {"missing parts are their own vertices", "f 1/1/1 2 3\nf 2/2/2 3/3/3 1/1/1", 5, 6,
         HardwareIndexBuffer::INDEX_8},
        // The width follows the largest vertex number, not the index count.
        {"300 indices over 3 vertices", hundred, 3, 300, HardwareIndexBuffer::INDEX_8},
        {"102 vertices", distinct, 102, 300, HardwareIndexBuffer::INDEX_8},
    };
    std::string attributes = "vn 0 0 1\nvn 0 1 0\nvn 1 0 0\n";
    // 110 texture coordinates cover the highest number used, 103. With fewer, faces would be
    // dropped as referring to missing vertices and the counts would be off.
    for (int i = 0; i < 110; ++i) attributes += "vt " + std::to_string(i) + " 0\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelPtr model = read(fourPoints + attributes + c.faces);
        ASSERT_TRUE(model);
        Mesh* mesh = model->getMesh(0);
        EXPECT_EQ(mesh->getVertexCount(), c.vertices);
        EXPECT_EQ(mesh->getIndexCount(), c.indices);
        EXPECT_EQ(mesh->getIndexBuffer()->getIndexType(), c.indexType);
    }
}

TEST(Wavefront, VertexAttributesAndNumbers) {
    std::string output;
    ModelPtr model = read("v 1.5e2 -0.5 .25\nv 1E2 0 0\nv 7 8 9\n"
                          "vt 0.5 0.25 0\nvt 1 1\nvn 0 0 1\n"
                          "f 1/1/1 2/2/1 3/2/1\n",
                          &output);
    ASSERT_TRUE(model);
    const Mesh* mesh = model->getMesh(0);
    const VertexFormat& format = mesh->getVertexBuffer()->getFormat();
    ASSERT_EQ(format.size(), 3u);
    EXPECT_EQ(format.getAttribute(1).semantic, NORMAL);
    // The texture coordinate comes after position and normal, two vectors of three 4-byte floats,
    // thus at byte 24.
    EXPECT_EQ(format.getAttribute(2).offset, 24u);
    EXPECT_EQ(*mesh->getVertex(0), vec3(150, -0.5f, 0.25f));
    // An upper-case "E" is no exponent: the number is 1, the two numbers
    // after it cannot be read and keep what the line before gave
    EXPECT_EQ(*mesh->getVertex(1), vec3(1, -0.5f, 0.25f));
    EXPECT_EQ(*mesh->getNormal(2), vec3(0, 0, 1));
    auto texCoord = [&](int i) {
        return *(const vec2*)mesh->getVertexBuffer()->getVertexAttribute(&format.getAttribute(2), i);
    };
    EXPECT_EQ(texCoord(0), vec2(0.5f, 0.25f));
    // Corner 3 uses texture number 2, which shows that position and texture numbers are looked up
    // separately.
    EXPECT_EQ(texCoord(2), vec2(1, 1));
    // What follows the "1" starts a statement of its own, as does the third
    // number of the "vt" line
    EXPECT_EQ(output, "Wavefront error: invalid line 'E2 0 0\n'\nWavefront error: invalid line '0\n'\n");
}

// A number is whatever a sign, digits, a "." and a lower-case "e" make of
// it: a lone sign is 0, a "." followed by a sign ends the number there, a
// bare "e" is the exponent 0.
TEST(Wavefront, NumbersAsTheReaderReadsThem) {
    struct Case {
        const char* line;
        vec3 position;
        // Negative zero compares equal to zero, so the position check cannot tell "-" from "+";
        // the sign of x is tested on its own.
        bool negativeZeroX;
    };
    // In "1.-5" the sign ends the first number and starts the next, so the line gives 1, -5 and 2
    // without a blank between the first two.
    const Case cases[] = {
        {"v - 1 2", vec3(0, 1, 2), true},    {"v + 1 2", vec3(0, 1, 2), false},
        {"v 1e 2 3", vec3(1, 2, 3), false},  {"v 1e- 2 3", vec3(1, 2, 3), false},
        {"v 1.-5 2", vec3(1, -5, 2), false}, {"v 25e-1 .5e1 -0", vec3(2.5f, 5, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string output;
        // The leading "v 9 9 9" makes an unread number visible: it would keep the 9 from that line
        // instead of the expected value. The face names position 2 as its second corner, which is
        // the one looked at below.
        ModelPtr model = read(std::string("v 9 9 9\n") + c.line + "\nf 1 2 1\n", &output);
        ASSERT_TRUE(model);
        EXPECT_EQ(output, "") << "the whole line is numbers";
        const vec3 p = *model->getMesh(0)->getIndexedVertex(1);
        EXPECT_EQ(p, c.position);
        EXPECT_EQ(std::signbit(p.x), c.negativeZeroX);
    }
}

// The position being filled is carried over from line to line. In "v 1 x" x becomes 1, reading
// stops at the letter, and y and z stay at the 5 and 6 of the line before.
TEST(Wavefront, UnreadableNumbersKeepThePreviousValue) {
    ModelPtr model = read("v 4 5 6\nv 1 x\nv 2 2 2\nf 1 2 3");
    ASSERT_TRUE(model);
    EXPECT_EQ(*model->getMesh(0)->getIndexedVertex(1), vec3(1, 5, 6));
}

TEST(Wavefront, GroupsAndMaterialsStartMeshes) {
    // A null name stands for a mesh made without a group name, whereas a mesh without a material
    // has the empty string.
    struct Expected {
        const char* name;
        const char* material;
        size_t triangles;
    };
    struct Case {
        const char* label;
        std::string text;
        std::vector<Expected> meshes;
    };
    // Group and material are independent states: a new group keeps the current material and a new
    // material keeps the current group name, so the last "door" mesh differs from the one before
    // only in its material. A mesh is made only for a run that has faces, and a group name ends at
    // the first blank.
    const Case cases[] = {
        {"groups",
         "f 1 2 3\ng first\nf 1 2 3\nf 2 3 4\ng second\nf 1 3 4\n",
         {{nullptr, "", 1}, {"first", "", 2}, {"second", "", 1}}},
        {"materials",
         "usemtl stone\nf 1 2 3\ng door  extra\nf 1 2 3\nusemtl wood\nf 1 2 3\n",
         {{nullptr, "stone", 1}, {"door", "stone", 1}, {"door", "wood", 1}}},
        {"CRLF line ends", "g first\r\nusemtl stone\r\nf 1 2 3\r\n", {{"first", "stone", 1}}},
        {"empty runs make no mesh", "g a\ng b\nusemtl m\nf 1 2 3\ng c\n", {{"b", "m", 1}}},
        {"a bare g line keeps the next line", "g first\nf 1 2 3\ng\nf 2 3 4\n", {{"first", "", 1}, {nullptr, "", 1}}},
        {"long names are cut",
         "g " + std::string(40, 'n') + "\nf 1 2 3\n",
         {{"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", "", 1}}},
        {"skipped lines", "# note\ns 1\nmtllib x.mtl\nusemtlx\nf 1 2 3\n", {{nullptr, "", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string output;
        ModelPtr model = read(fourPoints + c.text, &output);
        ASSERT_TRUE(model);
        ASSERT_EQ(model->getMeshCount(), (int)c.meshes.size());
        for (size_t i = 0; i < c.meshes.size(); ++i) {
            const char* name = model->getMeshName((int)i);
            if (c.meshes[i].name)
                EXPECT_STREQ(name, c.meshes[i].name);
            else
                EXPECT_EQ(name, nullptr);
            EXPECT_STREQ(model->getMaterial((int)i), c.meshes[i].material);
            EXPECT_EQ(triangles(model->getMesh((int)i)).size(), c.meshes[i].triangles);
        }
        // "usemtlx" must not be taken for "usemtl" with a name, so it is reported. The comment,
        // "s" and "mtllib" lines of the same text are passed over silently.
        if (c.text.find("usemtlx") != std::string::npos)
            EXPECT_EQ(output, "Wavefront error: invalid line 'usemtlx\n'\n");
        else
            EXPECT_EQ(output, "");
    }
}

TEST(Wavefront, RejectedTexts) {
    struct Case {
        const char* name;
        std::string text;
        // Whether a model is expected; it is separate from the output, since the reader can print
        // errors and still return the faces that were good.
        bool model;
        std::string output;
    };
    // An unknown statement starting with "v" ends the read with no model, even though a good face
    // follows; other unknown statements cost just their own line. Missing vertices are reported
    // once per text, as the case with two bad faces shows, and that case gives no model because no
    // face is left. A relative -6 after five positions works out as 5 - 6 + 1 = 0, which is before
    // the first.
    const Case cases[] = {
        {"no faces", fourPoints, false, ""},
        {"empty", "", false, ""},
        {"unknown v statement", std::string(fourPoints) + "vx 1 2 3 4 5 6 7 8\nf 1 2 3", false,
         "OBJ error: vx 1 2 3 4...\n"},
        {"unknown statements are skipped", std::string(fourPoints) + "o thing\nl 1 2\nf 1 2 3\np 1", true,
         "Wavefront error: invalid line 'o thing\n'\nWavefront error: invalid line 'l 1 2\n'\n"
         "Wavefront error: invalid line 'p 1'\n"},
        {"a face past the positions", std::string(fourPoints) + "f 1 2 6\nf 1 2 7", false,
         "Wavefront error: face refers to a missing vertex\n"},
        {"texture coordinate past the end", std::string(fourPoints) + "vt 0 0\nf 1/1 2/1 3/1\nf 1/2 2/1 3/1", true,
         "Wavefront error: face refers to a missing vertex\n"},
        {"normal past the end", std::string(fourPoints) + "vn 0 0 1\nf 1//1 2//1 3//1\nf 1//2 2//1 3//1", true,
         "Wavefront error: face refers to a missing vertex\n"},
        {"relative reference before the first vertex", std::string(fourPoints) + "f -1 -2 -3\nf -6 -2 -3", true,
         "Wavefront error: face refers to a missing vertex\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output;
        ModelPtr model = read(c.text, &output);
        EXPECT_EQ(model != nullptr, c.model);
        EXPECT_EQ(output, c.output);
    }
}

// Vertex numbers past an int or past any statement are refused, and a file
// that held them is named
TEST(Wavefront, VertexNumbersOutOfRange) {
    // The first and third numbers are one step beyond the range of a 32-bit int on either side,
    // and the second is far beyond it. The "9" fits an int but exceeds the five positions, and it
    // has to end in the same message.
    for (const char* number : {"2147483648", "99999999999", "-2147483649", "9"}) {
        SCOPED_TRACE(number);
        std::string output;
        ModelPtr model = read(std::string(fourPoints) + "f 1 2 3\nf 1 2 " + number + "\n", &output);
        ASSERT_TRUE(model);
        EXPECT_EQ(triangles(model->getMesh(0)).size(), 1u);
        EXPECT_EQ(output, "Wavefront error: face refers to a missing vertex\n");
    }
    const std::string path = tempPath("far.obj");
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    fprintf(f, "%sf 1 2 3\nf 1 2 2147483648\n", fourPoints);
    fclose(f);
    Model* model = nullptr;
    // Loading from a file adds a second message with the path, because the reader's own message
    // does not say which file it was reading.
    const std::string output = captureOutput([&] { model = loadWavefront(path.c_str()); });
    delete model;
    EXPECT_EQ(output, "Wavefront error: face refers to a missing vertex\nError: " + path + " read with errors\n");
}

TEST(Wavefront, LoadingMissingFile) {
    // Starts as a non-null value that is not used as a pointer, so the null checked below must
    // have come from loadWavefront.
    Model* model = (Model*)1;
    std::string output = captureOutput([&] { model = loadWavefront("/nonexistent/x.obj"); });
    EXPECT_EQ(model, nullptr);
    EXPECT_EQ(output, "Failed to load Wavefront model /nonexistent/x.obj\n");
    MeshRef box(createBox(vec3(1)));
    // Writing reports failure by its return value, here because the directory does not exist.
    EXPECT_FALSE(writeWavefront(box.get(), "/nonexistent/x.obj"));
}

// Triangles with every attribute they carry, for comparing models.
struct FullTriangle {
    vec3 p[3], n[3];
    vec2 t[3];
    // Corners are compared in order, so the same triangle starting at another corner counts as
    // different. That also makes the comparison sensitive to winding.
    bool operator==(const FullTriangle& o) const {
        for (int k = 0; k < 3; ++k)
            if (p[k] != o.p[k] || n[k] != o.n[k] || t[k] != o.t[k]) return false;
        return true;
    }
};

// The triangles come from forEachTriangle as vertex numbers, which hides whether the mesh is a
// list or a strip and whether it has indices. Attributes a mesh lacks stay as constructed, so two
// meshes without normals still compare by the rest.
std::vector<FullTriangle> fullTriangles(const Mesh* mesh) {
    const HardwareVertexBuffer* vb = mesh->getVertexBuffer();
    const VertexFormat::Attribute& tex = vb->getFormat().findAttribute(TEXCOORD);
    std::vector<FullTriangle> out;
    mesh->forEachTriangle([&](unsigned a, unsigned b, unsigned c) {
        FullTriangle f;
        unsigned v[3] = {a, b, c};
        for (int k = 0; k < 3; ++k) {
            f.p[k] = *mesh->getVertex(v[k]);
            if (mesh->hasNormals()) f.n[k] = *mesh->getNormal(v[k]);
            // A zero type is how the format answers when it has no such attribute; the offset must
            // not be used then.
            if (tex.type) f.t[k] = *(const vec2*)vb->getVertexAttribute(&tex, v[k]);
        }
        out.push_back(f);
    });
    return out;
}

TEST(Wavefront, WrittenModelsReadBackWithTheSameTriangles) {
    Model model;
    // The three shapes take different paths through the writer. All of them have to come out as
    // plain triangles in the same order and winding.
    model.addMesh("box", createBox(vec3(1.25f, 2, 3.1f)), "stone");
    model.addMesh("sphere", createSphere(7, 5, 0.3f), nullptr);  // a strip
    model.addMesh("cylinder", createCylinder(5, 1, 2), nullptr); // a strip without indices
    const std::string path = tempPath("roundtrip.obj");
    ASSERT_TRUE(writeWavefront(&model, path.c_str()));

    std::string output;
    Model* back = nullptr;
    output = captureOutput([&] { back = loadWavefront(path.c_str()); });
    ModelPtr again(back);
    EXPECT_EQ(output, "");
    ASSERT_TRUE(again);
    ASSERT_EQ(again->getMeshCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The writer numbers its groups from 1 and does not keep the model's mesh names, so "box"
        // comes back as "mesh1".
        EXPECT_STREQ(again->getMeshName(i), ("mesh" + std::to_string(i + 1)).c_str());
        EXPECT_TRUE(fullTriangles(again->getMesh(i)) == fullTriangles(model.getMesh(i)));
    }

    // And once more from the text it read: the files agree.
    const std::string second = tempPath("roundtrip2.obj");
    ASSERT_TRUE(writeWavefront(again.get(), second.c_str()));
    ModelPtr third(loadWavefront(second.c_str()));
    ASSERT_TRUE(third);
    // Compared with the original model and not with the first copy, so small changes that add up
    // over two trips would show.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(fullTriangles(third->getMesh(i)) == fullTriangles(model.getMesh(i)));
}

TEST(Wavefront, CRLFFilesRoundTrip) {
    const std::string text = "# made elsewhere\r\nv 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nv 1 1 0\r\nvt 0 0\r\nvt 1 0\r\n"
                             "vt 0 1\r\nvn 0 0 1\r\ng front\r\nusemtl paint\r\nf 1/1/1 2/2/1 3/3/1\r\n"
                             "g back\r\nf 3/3/1 2/2/1 4/2/1\r\n";
    std::string output;
    ModelPtr model = read(text, &output);
    EXPECT_EQ(output, "");
    ASSERT_TRUE(model);
    // The names must match without a trailing carriage return, or these lookups would fail.
    // "paint" is set once, in the first group, and has to reach the second.
    EXPECT_EQ(model->findMesh("front"), 0);
    EXPECT_EQ(model->findMesh("back"), 1);
    EXPECT_STREQ(model->getMaterial("back"), "paint");

    const std::string path = tempPath("crlf.obj");
    ASSERT_TRUE(writeWavefront(model.get(), path.c_str()));
    ModelPtr back(loadWavefront(path.c_str()));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->getMeshCount(), 2);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(fullTriangles(back->getMesh(i)) == fullTriangles(model->getMesh(i)));
}

TEST(Wavefront, LaterMeshesNumberAfterTheEarlierOnes) {
    // The second mesh meets positions 1, 3, 4 and 2 in that order, so they become its own vertices
    // 1 to 4 and its faces become 1 2 3 and 3 2 4.
    ModelPtr model = read("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\ng b\nv 2 0 0\nf 1 3 4\nf 4 3 2\n");
    ASSERT_TRUE(model);
    ASSERT_EQ(model->getMesh(1)->getVertexCount(), 4u);
    const std::string path = tempPath("numbering.obj");
    ASSERT_TRUE(writeWavefront(model.get(), path.c_str()));
    const std::string text = fileText(path);
    // Searching backwards from position 0 can match only at the very start, so this checks how the
    // file begins.
    EXPECT_EQ(text.rfind("# quarnix OBJ file #\ng mesh1\n", 0), 0u);
    EXPECT_NE(text.find("\ng mesh2\n"), std::string::npos);
    // The first mesh has written 3 positions, so the second mesh's faces move up by 3: 1 2 3
    // becomes 4 5 6, and 3 2 4 becomes 6 5 7.
    EXPECT_NE(text.find("\nf 4 5 6\nf 6 5 7\n"), std::string::npos) << text;

    const std::string single = tempPath("single.obj");
    ASSERT_TRUE(writeWavefront(model->getMesh(1), single.c_str()));
    // A mesh written alone gets no group line and its numbers start at 1. The face check after
    // this one also proves that the file has content.
    EXPECT_EQ(fileText(single).find("g "), std::string::npos);
    EXPECT_NE(fileText(single).find("\nf 1 2 3\nf 3 2 4\n"), std::string::npos);
}

// A mesh read before the first "vn" or "vt" has no normals or texture coordinates and writes none of them, so the
// meshes after it must number their normals and texture coordinates apart from their positions
TEST(Wavefront, MeshesWithoutNormalsOrTexCoordsKeepLaterNumbersRight) {
    // In the last text mesh "c" needs three different starting numbers: its positions come after
    // those of two meshes, its normals after those of one, and its texture coordinates are the
    // first in the file.
    const char* texts[] = {
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\ng b\nvn 0 0 1\nf 3//1 2//1 1//1\n",
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\ng b\nvt 0.5 1\nvt 1 0\nf 3/1 2/2 1/1\n",
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\ng b\nvn 0 0 1\nf 1//1 2//1 3//1\ng c\nvt 1 1\nf 2/1/1 3/1/1 1/1/1\n",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        ModelPtr model = read(text);
        ASSERT_TRUE(model);
        const std::string path = tempPath("mixed.obj");
        ASSERT_TRUE(writeWavefront(model.get(), path.c_str()));
        std::string output;
        Model* back = nullptr;
        output = captureOutput([&] { back = loadWavefront(path.c_str()); });
        ModelPtr again(back);
        // A number that runs past the end of its list would print a missing vertex error here. A
        // wrong number that still exists is caught by the triangle comparison below.
        EXPECT_EQ(output, "") << fileText(path);
        ASSERT_TRUE(again);
        ASSERT_EQ(again->getMeshCount(), model->getMeshCount());
        for (int i = 0; i < model->getMeshCount(); ++i)
            EXPECT_TRUE(fullTriangles(again->getMesh(i)) == fullTriangles(model->getMesh(i))) << i;
    }
}

TEST(Wavefront, MoreThan65535VerticesKeepTheirNumbers) {
    Model model;
    model.addMesh("small", createQuad(vec2(1)), nullptr);
    // The grid has 301 by 301 = 90601 vertices, more than 16-bit indices can tell apart. The quad
    // in front shifts the grid's numbers in the file, so the large numbers must survive both the
    // writer's offset and the reader's lookup.
    model.addMesh("grid", createPlane(vec2(300, 300), 299), nullptr);
    const std::string path = tempPath("large.obj");
    ASSERT_TRUE(writeWavefront(&model, path.c_str()));
    ModelPtr back(loadWavefront(path.c_str()));
    ASSERT_TRUE(back);
    const Mesh* grid = back->getMesh(1);
    EXPECT_EQ(grid->getVertexCount(), 90601u);
    EXPECT_EQ(grid->getIndexBuffer()->getIndexType(), HardwareIndexBuffer::INDEX_32);
    EXPECT_TRUE(fullTriangles(grid) == fullTriangles(model.getMesh(1)));
}

} // namespace
