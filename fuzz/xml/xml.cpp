// XML parsing from text; the tree is then walked, copied, written out and the written text parsed again
#include "fuzz_common.h"
#include "xml/xml.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

unsigned walk(const base::XMLElement& e, int depth) {
    unsigned sum = 0;
    // Deep trees are the parser's business; this walk only needs to see a few levels of them
    if (depth > 200) return sum;
    if (const char* name = e.getName()) sum += (unsigned)strlen(name);
    if (const char* text = e.getText()) sum += (unsigned)strlen(text);
    for (const auto& a : e.getAttributes()) {
        FUZZ_CHECK(a.key != nullptr);
        FUZZ_CHECK(e.hasAttribute(a.key));
        if (const char* value = a.value.str()) sum += (unsigned)strlen(value) + a.value.toInt();
        sum += e.attribute(a.key, 0) + e.attribute(a.key, 0u) + fuzz::bits(e.attribute(a.key, 0.f));
    }
    if (e.getType() != base::XML::TAG) FUZZ_CHECK(e.size() == 0);
    for (const base::XMLElement& c : e) {
        FUZZ_CHECK(c.getType() == base::XML::TAG || c.getType() == base::XML::TEXT ||
                   c.getType() == base::XML::COMMENT);
        if (c.getType() == base::XML::TAG && c.getName()) FUZZ_CHECK(e.child(c.getName()).isValid());
        sum += walk(c, depth + 1);
    }
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietOutput();
    fuzz::checkEveryTable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text((const char*)data, size);
    volatile unsigned sink = 0;
    {
        base::XML doc(text.c_str());
        sink = sink + walk(doc, 0);

        // Copies share every string with the original; both must survive the other's destruction
        base::XML copy(doc);
        copy.setAttribute("fuzz", 1);
        {
            base::XML second(copy);
            sink = sink + walk(second, 0);
        }
        sink = sink + walk(doc, 0);

        // Only a document with a root name can be written
        if (doc.getName()) {
            char* written = doc.toString();
            FUZZ_CHECK(written != nullptr);
            base::XML again(written);
            sink = sink + walk(again, 0);
            delete[] written;
        }
    }
    return 0;
}
