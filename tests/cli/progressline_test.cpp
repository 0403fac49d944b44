// The progress line byte for byte, on a clock the test sets: hidden it writes exactly the plain
// lines; shown it draws, redraws in place, clears for a message and ends in the summary.
#include "cli/progressline.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli_support.h"

namespace {

const std::string kBlank22(22, ' ');

struct Step {
    double at;         // seconds on the test's clock
    char what;         // 'W' written, 'F' failed, 'R' refresh while a photo converts, 'E' finish
    std::string text;  // the path or the message
    std::string err;   // what err receives in this step
    std::string out;   // what out receives in this step
};

struct Case {
    const char* name;
    std::size_t total;
    ProgressLine::Setup setup;
    std::string drawnFirst;  // err at once, when the line is made at second 100
    std::vector<Step> steps;
};

}  // namespace

TEST(ProgressLine, WritesExactly) {
    const Case cases[] = {
        {"hidden: the plain lines, nothing more",
         3,
         {false, false, {}},
         "",
         {{100.05, 'W', "a", "", "a\n"},
          {102, 'F', "bad", "bad\n", ""},
          {103, 'W', "c", "", "c\n"},
          {105, 'R', "", "", ""},
          {106.1, 'E', "", "", ""}}},
        {"shown: redrawn at most every tenth of a second, cleared for a message, padded over a longer line",
         3,
         {true, false, {}},
         "\r0/3   0%  0:00 elapsed",
         {{100.05, 'W', "a", "", "a\n"},
          {102, 'F', "bad", "\r" + kBlank22 + "\rbad\n\r2/3  66%  0:02 elapsed, 0:01 left", ""},
          {103, 'W', "c", "\r3/3 100%  0:03 elapsed" + std::string(11, ' '), "c\n"},
          {106.14, 'E', "", "\r2 written, 1 failed in 6.1 s\n", ""}}},
        {"shown, out on the same terminal: the line makes way for every path",
         2,
         {true, true, {}},
         "\r0/2   0%  0:00 elapsed",
         {{100.01, 'W', "a", "\r" + kBlank22 + "\r\r1/2  50%  0:00 elapsed, 0:00 left", "a\n"},
          {100.02, 'F', "bad", "\r" + std::string(33, ' ') + "\rbad\n\r2/2 100%  0:00 elapsed", ""},
          {100.03, 'E', "", "\r1 written, 1 failed in 0.0 s\n", ""}}},
        {"shown, one slow photo: refreshed, the times move when their text changes, the time left counts down",
         3,
         {true, false, {}},
         "\r0/3   0%  0:00 elapsed",
         {{100.3, 'R', "", "", ""},
          {100.6, 'R', "", "\r0/3   0%  0:01 elapsed", ""},
          {102, 'W', "a", "\r1/3  33%  0:02 elapsed, 0:04 left", "a\n"},
          {102.4, 'R', "", "", ""},
          {103, 'R', "", "\r1/3  33%  0:03 elapsed, 0:03 left", ""},
          {103.05, 'R', "", "", ""},
          {108, 'R', "", "\r1/3  33%  0:08 elapsed, 0:00 left", ""},
          {109, 'F', "bad", "\r" + std::string(33, ' ') + "\rbad\n\r2/3  66%  0:09 elapsed, 0:05 left", ""},
          {109.5, 'E', "", "\r1 written, 1 failed in 9.5 s" + std::string(5, ' ') + "\n", ""},
          {111, 'R', "", "", ""}}},
        {"minutes and hours, a count padded to the total's width",
         40,
         {true, false, {}},
         "\r 0/40   0%  0:00 elapsed",
         {{175, 'F', "bad", "\r" + std::string(24, ' ') + "\rbad\n\r 1/40   2%  1:15 elapsed, 48:45 left", ""},
          {3825, 'W', "a", "\r 2/40   5%  1:02:05 elapsed, 19:39:35 left", "a\n"},
          {3825.01, 'E', "", "\r1 written, 1 failed in 1:02:05" + std::string(12, ' ') + "\n", ""}}},
        {"a narrow terminal: the line stops short of the last column, a refresh that changes nothing on it draws "
         "nothing; the summary may wrap",
         3,
         {true, false, [] { return std::size_t{12}; }},
         "\r0/3   0%  0",
         {{101, 'F', "bad", "\r" + std::string(11, ' ') + "\rbad\n\r1/3  33%  0", ""},
          {101.7, 'R', "", "", ""},  // the times changed beyond the cut
          {102, 'E', "", "\r0 written, 1 failed in 2.0 s\n", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double now = 100;
        std::ostringstream out, err;
        ProgressLine progress(out, err, c.total, c.setup, [&now] { return now; });
        EXPECT_EQ(err.str(), c.drawnFirst);
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.at);
            const std::string errBefore = err.str(), outBefore = out.str();
            now = s.at;
            if (s.what == 'W')
                progress.Written(s.text);
            else if (s.what == 'F')
                progress.Failed(s.text);
            else if (s.what == 'R')
                progress.Refresh();
            else
                progress.Finish();
            EXPECT_EQ(err.str().substr(errBefore.size()), s.err);
            EXPECT_EQ(out.str().substr(outBefore.size()), s.out);
        }
    }
}

// What a person sees at the end of a shown run: the messages and the summary, no trace of the line.
TEST(ProgressLine, LeavesOnlyMessagesAndSummaryOnScreen) {
    double now = 0;
    std::ostringstream terminal;
    ProgressLine progress(terminal, terminal, 5, {true, true, [] { return std::size_t{80}; }}, [&now] { return now; });
    for (int k = 1; k <= 5; ++k) {
        now = k * 0.37;
        if (k == 3)
            progress.Failed("three failed");
        else
            progress.Written("out/" + std::to_string(k) + ".jpg");
    }
    now = 2;
    progress.Finish();
    EXPECT_EQ(Screen(terminal.str()), (std::vector<std::string>{"out/1.jpg", "out/2.jpg", "three failed", "out/4.jpg",
                                                                "out/5.jpg", "4 written, 1 failed in 2.0 s"}));
}

// Written files whose sources were damaged: their lines on the terminal before their paths, and
// the count in the summary; hidden, the same lines go plainly to err and nothing else.
TEST(ProgressLine, CountsDamagedSourcesAmongTheWritten) {
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        double now = 0;
        std::ostringstream terminal;
        ProgressLine progress(terminal, terminal, 5, {shown, true, [] { return std::size_t{80}; }},
                              [&now] { return now; });
        progress.Written("out/1.jpg", "one is damaged");
        progress.Written("out/2.jpg");
        progress.Failed("three failed");
        progress.Written("out/4.jpg", "four is damaged");
        progress.Written("out/5.jpg", "");
        now = 2;
        progress.Finish();
        std::vector<std::string> expected = {"one is damaged",  "out/1.jpg", "out/2.jpg", "three failed",
                                             "four is damaged", "out/4.jpg", "out/5.jpg"};
        if (shown) expected.push_back("4 written (2 damaged), 1 failed in 2.0 s");
        EXPECT_EQ(Screen(terminal.str()), expected);
    }
}

// A window made narrower during a run: the next line is cut to the new width.
TEST(ProgressLine, FollowsTheTerminalWidth) {
    double now = 100;
    std::size_t columns = 80;
    std::ostringstream out, err;
    ProgressLine progress(out, err, 3, {true, false, [&columns] { return columns; }}, [&now] { return now; });
    EXPECT_EQ(err.str(), "\r0/3   0%  0:00 elapsed");
    columns = 12;
    now = 101;
    progress.Failed("bad");
    EXPECT_EQ(err.str(), "\r0/3   0%  0:00 elapsed\r" + kBlank22 + "\rbad\n\r1/3  33%  0");
}
