#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "tools/common/RegularFile.h"

namespace {

// The tools read project and send files through this one reader: nothing but
// a regular file within the cap is read, and the refusal says why.
TEST(RegularFile, ReadsOnlyRegularFilesWithinTheCap) {
    const std::string dir = ::testing::TempDir();
    const std::string small = dir + "regular_file_small.txt";
    const std::string big = dir + "regular_file_big.txt";
    const std::string fifo = dir + "regular_file_fifo";
    { std::ofstream(small, std::ios::binary) << "0123456789"; }
    { std::ofstream(big, std::ios::binary) << std::string(11, 'x'); }
    ::unlink(fifo.c_str());
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));

    struct Row {
        std::string path;
        bool ok;
        std::string text;     // when read
        std::string message;  // part of the error otherwise
    } rows[] = {
        {small, true, "0123456789", ""},
        {big, false, "", "larger than 10 bytes"},
        {dir + "regular_file_missing", false, "", "cannot open (No such file or directory)"},
        {dir, false, "", "not a regular file"},
        {fifo, false, "", "not a regular file"},  // no writer: must not block
        {"/dev/zero", false, "", "not a regular file"},
        {"/dev/null", false, "", "not a regular file"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        std::string text = "stale";
        std::string error;
        EXPECT_EQ(vantrel::common::read_regular_file(r.path, 10, text, error), r.ok) << error;
        if (r.ok) {
            EXPECT_EQ(text, r.text);
        } else {
            EXPECT_TRUE(text.empty());
            EXPECT_EQ(error.rfind(r.path + ": ", 0), 0u) << error;
            EXPECT_NE(error.find(r.message), std::string::npos) << error;
        }
    }
    ::unlink(fifo.c_str());
}

TEST(RegularFile, SaysLimitsInWords) {
    EXPECT_EQ(vantrel::common::size_in_words(4u << 20), "4 MiB");
    EXPECT_EQ(vantrel::common::size_in_words(64u << 10), "64 KiB");
    EXPECT_EQ(vantrel::common::size_in_words(1000), "1000 bytes");
}

}  // namespace
