// kavrino-batch's argument parsing and output naming.
#include "cli/batchargs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(BatchArgs, DefaultsAreTheWindowsValues) {
    const BatchArgsResult r = ParseBatchArgs({"--out", "/tmp/o", "a.jpg"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.outDir, "/tmp/o");
    EXPECT_EQ(r.options.prefix, "");
    EXPECT_EQ(r.options.start, 1);
    EXPECT_EQ(r.options.width, 800);
    EXPECT_EQ(r.options.height, 600);
    EXPECT_EQ(r.options.quality, 70);
    EXPECT_EQ(r.options.files, std::vector<std::string>{"a.jpg"});
    EXPECT_FALSE(r.options.help);
    EXPECT_EQ(r.options.jobs, 0);  // as many as the processors
}

TEST(BatchArgs, EveryOption) {
    const BatchArgsResult r = ParseBatchArgs({"a.jpg", "--out", "d", "--prefix", "写真", "--start=-3", "--size",
                                              "1x10000", "--quality", "100", "--jobs", "3", "b.JPG", "--", "--c.jpg"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.prefix, "写真");
    EXPECT_EQ(r.options.start, -3);
    EXPECT_EQ(r.options.width, 1);
    EXPECT_EQ(r.options.height, 10000);
    EXPECT_EQ(r.options.quality, 100);
    EXPECT_EQ(r.options.jobs, 3);
    EXPECT_EQ(r.options.files, (std::vector<std::string>{"a.jpg", "b.JPG", "--c.jpg"}));
}

TEST(BatchArgs, UsageErrors) {
    const struct {
        std::vector<std::string> args;
        const char* mentions;
    } cases[] = {
        {{"a.jpg"}, "--out"},
        {{"--out", "d"}, "FILE"},
        {{"--out"}, "needs a value"},
        {{"--out", "d", "--size", "0x600", "a.jpg"}, "--size"},
        {{"--out", "d", "--size", "800x10001", "a.jpg"}, "--size"},
        {{"--out", "d", "--size", "800", "a.jpg"}, "--size"},
        {{"--out", "d", "--size", "800x", "a.jpg"}, "--size"},
        {{"--out", "d", "--size", " 800x600", "a.jpg"}, "--size"},
        {{"--out", "d", "--quality", "0", "a.jpg"}, "--quality"},
        {{"--out", "d", "--quality", "101", "a.jpg"}, "--quality"},
        {{"--out", "d", "--quality", "7q", "a.jpg"}, "--quality"},
        {{"--out", "d", "--start", "2147483648", "a.jpg"}, "--start"},
        {{"--out", "d", "--start", "", "a.jpg"}, "--start"},
        {{"--out", "d", "--start", "2147483647", "a.jpg", "b.jpg"}, "2147483647"},
        {{"--out", "d", "--colour", "a.jpg"}, "--colour"},
        {{"--out", "d", "--jobs", "0", "a.jpg"}, "--jobs"},
        {{"--out", "d", "--jobs", "-2", "a.jpg"}, "--jobs"},
        {{"--out", "d", "--jobs", "1025", "a.jpg"}, "--jobs"},
        {{"--out", "d", "--jobs", "two", "a.jpg"}, "--jobs"},
        {{"--out", "d", "--jobs=", "a.jpg"}, "--jobs"},
        {{"--out", "d", "a.jpg", "--jobs"}, "needs a value"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        const BatchArgsResult r = ParseBatchArgs(c.args);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.mentions), std::string::npos) << r.error;
    }
    // The last number exactly 2147483647 is fine.
    EXPECT_TRUE(ParseBatchArgs({"--out", "d", "--start", "2147483646", "a.jpg", "b.jpg"}).ok);
    // The ends of the --jobs range.
    EXPECT_EQ(ParseBatchArgs({"--out", "d", "--jobs=1", "a.jpg"}).options.jobs, 1);
    EXPECT_EQ(ParseBatchArgs({"--out", "d", "--jobs", "1024", "a.jpg"}).options.jobs, 1024);
}

TEST(BatchArgs, HelpWins) {
    const BatchArgsResult r = ParseBatchArgs({"--quality", "0", "--help"});
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.options.help);
    for (const char* word :
         {"--out", "--prefix", "--start", "--size", "--quality", "--jobs", "800x600", "70", "Exit status"})
        EXPECT_NE(BatchUsage().find(word), std::string::npos) << word;
}

TEST(BatchArgs, OutputNames) {
    BatchOptions o;
    o.outDir = "/out";
    o.prefix = "img";
    o.start = 9;
    EXPECT_EQ(BatchOutputPath(o, 0), "/out/img9.jpg");
    EXPECT_EQ(BatchOutputPath(o, 2), "/out/img11.jpg");
    o.outDir = "/out/";
    o.prefix = "";
    o.start = -1;
    EXPECT_EQ(BatchOutputPath(o, 0), "/out/-1.jpg");
    EXPECT_EQ(BatchOutputPath(o, 1), "/out/0.jpg");
}
