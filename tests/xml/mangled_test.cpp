// Damaged documents: every cut and many random byte changes of valid text must
// parse to something without reading or writing outside the buffers (the
// sanitizer build checks the memory), and what is kept must write out again.
#include "output.h"
#include "ini.h"
#include "xml/xml.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

const char* xmlSample = "<?xml version=\"1.0\"?>\n<!DOCTYPE m [ <!ENTITY x \"y\"> ]>\n<!-- top -->\n"
                        "<model name='a &amp; b' n=\"#1f\">\n\t<mesh id=\"1\">text &lt;here&gt; &#x263a;</mesh>\n"
                        "\t<!-- inside -->\n\t<empty/>\n\t<deep><deeper a='1' b=\"2\">x</deeper></deep>\n</model>\n";

const char* iniSample = "; settings\n[input]\nforward = w ; key\nback=s\n\n[  video  ]\nwidth=1280\n"
                        "line without key\n= nothing\n[x]\n[open\n#end\n";

std::string mutate(std::string text, std::mt19937& random) {
    const char alphabet[] = "<>/=\"'!?-[]&#;x \n\t\r";
    int changes = 1 + random() % 4;
    for (int i = 0; i < changes && !text.empty(); ++i) {
        size_t at = random() % text.size();
        switch (random() % 3) {
        case 0:
            text[at] = alphabet[random() % (sizeof(alphabet) - 1)];
            break;
        case 1:
            text.erase(at, 1 + random() % 8);
            break;
        default:
            text.insert(at, 1, char(random() % 256));
            break;
        }
    }
    return text;
}

void parseBoth(const std::string& text) {
    base::XML doc(text.c_str());
    char* written = doc.toString();
    base::XML again(written);
    delete[] written;
    base::IniFile ini;
    ini.parse(text.c_str());
}

} // namespace

TEST(MangledDocuments, CutsAndRandomChangesParseSafely) {
    OutputCapture capture; // the parsers report every fault they meet
    for (const char* sample : {xmlSample, iniSample}) {
        std::string text = sample;
        for (size_t cut = 0; cut <= text.size(); ++cut) parseBoth(text.substr(0, cut));
        std::mt19937 random(1234);
        for (int i = 0; i < 3000; ++i) parseBoth(mutate(text, random));
    }
    capture.text();
}
