#include "output.h"
#include "readingfile.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using base::ReadingFile;

TEST(ReadingFile, NamesTheInnermostFileAndCountsItsProblemsAlone) {
    EXPECT_EQ(ReadingFile::current(), nullptr);
    EXPECT_STREQ(ReadingFile::currentOr("gui text"), "gui text");
    // What the scopes saw, checked once the output is no longer captured
    std::string names;
    const auto seen = [&] { names += std::string(ReadingFile::currentOr("-")) + " "; };
    int innerProblems = 0, textProblems = 0, outerProblems = 0;
    const std::string out = captureOutput([&] {
        ReadingFile::report("before %d\n", 0); // nobody to count it
        ReadingFile outer("outer.xml");
        ReadingFile::report("outer %d\n", 1);
        {
            ReadingFile inner("inner.xml");
            seen();
            ReadingFile::report("inner %s\n", "a");
            ReadingFile::count();
            {
                ReadingFile text(nullptr); // text without a file counts too
                seen();
                ReadingFile::count();
                textProblems = text.problems();
            }
            seen();
            innerProblems = inner.problems();
        }
        seen();
        ReadingFile::report("outer %d\n", 2);
        outerProblems = outer.problems();
    });
    EXPECT_EQ(out, "before 0\nouter 1\ninner a\nouter 2\n");
    EXPECT_EQ(names, "inner.xml - inner.xml outer.xml ") << "each scope gives back the name before it";
    EXPECT_EQ(textProblems, 1);
    EXPECT_EQ(innerProblems, 2);
    EXPECT_EQ(outerProblems, 2) << "an inner file's problems are its own";
    EXPECT_EQ(ReadingFile::current(), nullptr);
}

TEST(ReadingFile, EachThreadHasItsOwnFile) {
    ReadingFile main("main.xml");
    const char* seen = "unset";
    int problems = -1;
    std::thread other([&] {
        seen = ReadingFile::current();
        ReadingFile own("other.png");
        ReadingFile::count();
        problems = own.problems();
    });
    other.join();
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(problems, 1);
    EXPECT_EQ(main.problems(), 0);
    EXPECT_STREQ(ReadingFile::current(), "main.xml");
}

// Openers often name the file by a string that is gone before the reading
// is: the scope keeps the name it was given
TEST(ReadingFile, KeepsANameGivenByATemporary) {
    const auto pathOf = [](int n) { return "data/textures/number" + std::to_string(n) + ".png"; };
    ReadingFile reading(pathOf(7).c_str());
    const std::string overwrite = pathOf(123456789); // takes the freed storage if it can
    EXPECT_STREQ(ReadingFile::current(), "data/textures/number7.png");
    EXPECT_STREQ(reading.file(), "data/textures/number7.png") << "beside " << overwrite;
}
