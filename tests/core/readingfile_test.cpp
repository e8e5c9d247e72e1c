#include "output.h"
#include "readingfile.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using base::ReadingFile;

TEST(ReadingFile, NamesTheInnermostFileAndCountsItsProblemsAlone) {
    EXPECT_EQ(ReadingFile::current(), nullptr);
    EXPECT_STREQ(ReadingFile::currentOr("gui text"), "gui text");
    OutputCapture capture;
    ReadingFile::report("before %d\n", 0); // nobody to count it
    {
        ReadingFile outer("outer.xml");
        ReadingFile::report("outer %d\n", 1);
        {
            ReadingFile inner("inner.xml");
            EXPECT_STREQ(ReadingFile::current(), "inner.xml");
            ReadingFile::report("inner %s\n", "a");
            ReadingFile::count();
            EXPECT_EQ(inner.problems(), 2);
            {
                ReadingFile text(nullptr); // text without a file counts too
                EXPECT_EQ(ReadingFile::current(), nullptr);
                ReadingFile::count();
                EXPECT_EQ(text.problems(), 1);
            }
            EXPECT_STREQ(ReadingFile::current(), "inner.xml");
        }
        EXPECT_STREQ(ReadingFile::current(), "outer.xml") << "the outer name comes back";
        ReadingFile::report("outer %d\n", 2);
        EXPECT_EQ(outer.problems(), 2) << "an inner file's problems are its own";
    }
    EXPECT_EQ(ReadingFile::current(), nullptr);
    EXPECT_EQ(capture.text(), "before 0\nouter 1\ninner a\nouter 2\n");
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
