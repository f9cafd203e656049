// The font tests' machine: the in-process stand-in PC on a DOS folder of
// its own, files written there by DOS name, and what the debug log holds.
// The tracked allocator logs every block it hands out and takes back, so
// the blocks held are counted from debug.log, which each test starts afresh.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pc/machine/machine_fixture.h"
#include "zmt/zmt.h"

class FontFixture : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        dir = test_machine();
        ZMT_debugOn();
        std::remove((dir + "/debug.log").c_str());
    }
    void writeDosFile(const std::string& name, const std::string& bytes) { write_file(dir + "/" + name, bytes); }
    std::vector<std::string> logLines() const
    {
        std::istringstream lines(read_file(dir + "/debug.log"));
        std::vector<std::string> all;
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r')  // the log is a DOS text file
                line.pop_back();
            all.push_back(line);
        }
        return all;
    }
    // Tracked blocks taken minus blocks given back since the test began.
    int32_t trackedBlocks() const
    {
        int32_t held = 0;
        for (const std::string& line : logLines()) {
            if (line.find("ZMT_malloc: se cogieron") != std::string::npos)
                ++held;
            if (line.find("ZMT_free: liberado bloque") != std::string::npos)
                --held;
            EXPECT_EQ(line.find("bloque invalido"), std::string::npos) << line;
        }
        return held;
    }
    // The messages of the log lines that start with prefix (tag and source
    // path); a message's own line feed leaves an empty line, kept as "".
    std::vector<std::string> loggedMessages(const std::string& prefix) const
    {
        std::vector<std::string> messages;
        bool ours = false;
        for (const std::string& line : logLines()) {
            if (line.rfind(prefix, 0) == 0) {
                messages.push_back(line.substr(line.find("): ") + 3));
                ours = true;
            } else if (line.empty() && ours) {
                messages.push_back("");
            } else {
                ours = false;
            }
        }
        return messages;
    }
};
