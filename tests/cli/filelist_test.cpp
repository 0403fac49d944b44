// The file list: paths byte for byte, either separator, across read boundaries, and its errors.
#include "cli/filelist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

// Paths with every byte but the separator and NUL, of lengths that put ends on every side of the
// 64 KiB reads, among them blanks, quotes, "\r", Japanese and bytes that are not UTF-8.
std::vector<std::string> OddPaths(bool nullSeparated) {
    std::vector<std::string> paths;
    for (int k = 0; k < 3000; ++k) {
        std::string p = "/photos/" + std::to_string(k) + " 'x' \"y\" 写真\xff\xfe\r";
        for (int i = 0; i < (k * 37) % 90; ++i) {
            const char c = static_cast<char>(1 + (k + i * 11) % 255);
            if (c != '\n' || nullSeparated) p += c;
        }
        paths.push_back(p + ".jpg");
    }
    return paths;
}

std::string Joined(const std::vector<std::string>& paths, char end) {
    std::string text;
    for (const std::string& p : paths)
        text += p + end;
    return text;
}

}  // namespace

TEST(FileList, ReadsEveryPathAsBytes) {
    for (const bool nul : {false, true}) {
        SCOPED_TRACE(nul ? "NUL-ended" : "lines");
        TempDir dir;
        const std::vector<std::string> paths = OddPaths(nul);
        const std::string text = Joined(paths, nul ? '\0' : '\n');
        ASSERT_GT(text.size(), 3u << 16);
        WriteText(dir.Path("list"), text);
        std::vector<std::string> read = {"given first"};
        EXPECT_EQ(ReadFileList(dir.Path("list"), nul, read), "");
        ASSERT_EQ(read.size(), paths.size() + 1);
        EXPECT_EQ(read.front(), "given first");
        EXPECT_TRUE(std::equal(paths.begin(), paths.end(), read.begin() + 1));

        // The same through a pipe that delivers a few bytes at a time.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::thread writer([&] {
            for (std::size_t i = 0; i < text.size(); i += 7)
                if (write(fds[1], text.data() + i, std::min<std::size_t>(7, text.size() - i)) < 0) break;
            close(fds[1]);
        });
        std::vector<std::string> piped;
        EXPECT_EQ(ReadFileList(fds[0], "the pipe", nul, piped), "");
        writer.join();
        close(fds[0]);
        EXPECT_EQ(piped, paths);
    }
}

TEST(FileList, EndsAndErrors) {
    const struct {
        std::string text;
        bool nul;
        std::vector<std::string> paths;  // when error is empty
        std::string error;
    } cases[] = {
        {"", false, {}, ""},
        {"a", false, {"a"}, ""},
        {"a\nb", false, {"a", "b"}, ""},
        {"a\nb\n", false, {"a", "b"}, ""},
        {" a \n\tb\r", false, {" a ", "\tb\r"}, ""},  // a last path without its end keeps its bytes
        {" a \n\tb\r\n",
         false,
         {},
         "the file list LIST has CR LF line ends (line 2); its paths must end in a line feed alone (tr -d '\\r' < LIST "
         "makes such a list)"},
        {"a.jpg\r\nb.jpg\r\n",
         false,
         {},
         "the file list LIST has CR LF line ends (line 1); its paths must end in a line feed alone (tr -d '\\r' < LIST "
         "makes such a list)"},
        {"a.jpg\nb.jpg\n",
         true,
         {},
         "the file list LIST has no NUL byte but line breaks: a list of one path per line is read without --null (-0)"},
        {"a\nb",
         true,
         {},
         "the file list LIST has no NUL byte but line breaks: a list of one path per line is read without --null (-0)"},
        {"a b.jpg", true, {"a b.jpg"}, ""},  // one path without its NUL
        {std::string("a\nb\0", 4), true, {"a\nb"}, ""},
        {std::string("a\0b", 3), true, {"a", "b"}, ""},
        {"a\n\n", false, {}, "the file list LIST has an empty path (line 2)"},
        {"\n", false, {}, "the file list LIST has an empty path (line 1)"},
        {std::string("a\0\0b\0", 5), true, {}, "the file list LIST has an empty path (path 2)"},
        {std::string("a\nb\nc\0d\0", 8),
         false,
         {},
         "the file list LIST has a NUL byte (line 3); a list that find -print0 wrote needs --null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        TempDir dir;
        WriteText(dir.Path("list"), c.text);
        std::vector<std::string> read;
        const std::string error = ReadFileList(dir.Path("list"), c.nul, read);
        std::string expected = c.error;
        if (const std::size_t at = expected.find("LIST"); at != std::string::npos)
            expected.replace(at, 4, "\"" + dir.Path("list") + "\"");
        EXPECT_EQ(error, expected);
        if (c.error.empty()) {
            EXPECT_EQ(read, c.paths);
        }
    }
    TempDir dir;
    std::vector<std::string> read;
    EXPECT_EQ(ReadFileList(dir.Path("absent"), false, read),
              "cannot read the file list \"" + dir.Path("absent") + "\": No such file or directory");
    // A name with a line break is quoted, so the error stays one line.
    EXPECT_EQ(ReadFileList(dir.Path("a\nb"), false, read),
              "cannot read the file list '" + dir.Path("a'$'\\n''b'") + ": No such file or directory");
}
