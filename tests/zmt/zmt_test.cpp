// The tracked allocator, each case a fresh run of the probe: what the
// report prints, and what the allocator logs with its flag on.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/run_program.h"

namespace {

// One run of the probe: the steps become its arguments in this order. K in free:K counts the takes
// from 0 and leaves out the blocks of fill.
struct Case {
    const char* name;
    std::vector<std::string> steps;
    std::string printed;
    std::vector<std::string> logged;  // messages, in order; empty: no debug.log
};

// For the cases that end with no tracked block held. Being a char array, it needs a std::string on
// the other side to be joined with +.
const char kTotalsClean[] = "0 memory blocks not freed (0 bytes).\n";

const Case kCases[] = {
    {"everything freed",
     {"log", "init", "take:100", "take:50", "free:0", "free:1", "report"},
     kTotalsClean,
     {"ZMT_malloc: se cogieron 100 bytes en bitmap\\bitmap (linea 100) indice 1",
      "ZMT_malloc: se cogieron 50 bytes en bitmap\\bitmap (linea 101) indice 2",
      "ZMT_free: liberado bloque en pak\\vuzid (linea 200)", "ZMT_free: liberado bloque en pak\\vuzid (linea 201)",
      "Memory blocks not freed:  0", "        bytes not freed:  0", "Max memory used:  150"}},
    {"blocks left, log off",
     {"init", "take:100", "take:24", "take:8", "free:1", "report"},
     "Unfreed memory block at bitmap\\bitmap line 100 (100 bytes)\n"
     "Unfreed memory block at bitmap\\bitmap line 102 (8 bytes)\n"
     "2 memory blocks not freed (108 bytes).\n",
     {}},
    {"maximum is the peak",
     {"log", "init", "take:100", "free:0", "take:50", "report"},
     "Unfreed memory block at bitmap\\bitmap line 101 (50 bytes)\n1 memory blocks not freed (50 bytes).\n",
     {"ZMT_malloc: se cogieron 100 bytes en bitmap\\bitmap (linea 100) indice 1",
      "ZMT_free: liberado bloque en pak\\vuzid (linea 200)",
      "ZMT_malloc: se cogieron 50 bytes en bitmap\\bitmap (linea 101) indice 2",
      "Unfreed memory block at bitmap\\bitmap line 101 (50 bytes)", "Memory blocks not freed:  1",
      "        bytes not freed:  50", "Max memory used:  100"}},
    {"no bytes and a negative size fail; the slot is taken by the next success",
     {"log", "init", "take:0", "take:-5", "take:10", "free:0", "report"},
     "Unfreed memory block at bitmap\\bitmap line 102 (10 bytes)\n1 memory blocks not freed (10 bytes).\n",
     {"ZMT_malloc: fallo al coger 0 bytes en bitmap\\bitmap (linea 100)",
      "ZMT_malloc: fallo al coger -5 bytes en bitmap\\bitmap (linea 101)",
      "ZMT_malloc: se cogieron 10 bytes en bitmap\\bitmap (linea 102) indice 1",
      "ZMT_free: se intento liberar bloque invalido en pak\\vuzid (linea 200)",  // the null block
      "Unfreed memory block at bitmap\\bitmap line 102 (10 bytes)", "Memory blocks not freed:  1",
      "        bytes not freed:  10", "Max memory used:  10"}},
    {"the 5000th allocation is tracked, the 5001st is not",
     {"init", "fill:4999", "log", "take:64", "take:32", "free:1", "report"},
     "Unfreed memory block at bitmap\\bitmap line 100 (64 bytes)\n1 memory blocks not freed (64 bytes).\n",
     {"ZMT_malloc: se cogieron 64 bytes en bitmap\\bitmap (linea 100) indice 5000",
      "We have reached the block limit! not tracing this malloc!",
      "ZMT_free: se intento liberar bloque invalido en pak\\vuzid (linea 201)",
      "Unfreed memory block at bitmap\\bitmap line 100 (64 bytes)", "Memory blocks not freed:  1",
      "        bytes not freed:  64", "Max memory used:  64"}},
    {"a full table stays full though every block was freed",
     {"init", "fill:5000", "log", "take:64", "free:0", "report"},
     kTotalsClean,
     {"We have reached the block limit! not tracing this malloc!",
      "ZMT_free: se intento liberar bloque invalido en pak\\vuzid (linea 200)", "Memory blocks not freed:  0",
      "        bytes not freed:  0", "Max memory used:  1"}},
    {"an unknown pointer is logged and given to the heap",
     {"log", "init", "take:10", "stranger", "free:0", "report"},
     kTotalsClean,
     {"ZMT_malloc: se cogieron 10 bytes en bitmap\\bitmap (linea 100) indice 1",
      "ZMT_free: se intento liberar bloque invalido en main\\intro (linea 300)",
      "ZMT_free: liberado bloque en pak\\vuzid (linea 200)", "Memory blocks not freed:  0",
      "        bytes not freed:  0", "Max memory used:  10"}},
    {"table and counters disagree",
     {"log", "init", "take:100", "init", "report"},
     "",
     {"ZMT_malloc: se cogieron 100 bytes en bitmap\\bitmap (linea 100) indice 1",
      "WARNING! Internal inconsistency!!!", "\tblock_count =  1", "\t  (re)count =  0", "Max memory used:  100"}},
    {"nothing taken, log off", {"init", "report"}, kTotalsClean, {}},
    {"blocks start on a cache line, tracked or not, whatever their size",
     {"init", "take:1", "take:153600", "take:3", "fill:4997", "take:7", "take:5", "free:0", "free:1", "free:2",
      "free:3", "free:4", "lines", "report"},
     "on lines\n" + std::string(kTotalsClean),
     {}},
};

// The messages of the allocator's log lines, after checking their frame:
// "  ZMT (zmt\zmt      " then the line in four places, "): ", CR LF.
std::vector<std::string> messages(const std::string& log) {
    const std::string head = "  ZMT (zmt\\zmt      ";
    std::vector<std::string> found;
    std::istringstream in(log);
    std::string text;
    // getline drops the LF but leaves the CR, which the frame check looks for. An empty log gives
    // an empty list.
    while (std::getline(in, text)) {
        // The size is tested first because compare throws when its start lies past the end of the
        // text. The first character that is neither blank nor digit must come exactly four places
        // after the head.
        bool framed = text.size() >= head.size() + 7 && text.compare(0, head.size(), head) == 0 &&
                      text.find_first_not_of(" 0123456789", head.size()) == head.size() + 4 &&
                      text.compare(head.size() + 4, 3, "): ") == 0 && text.back() == '\r';
        // Not fatal, so the lines after a bad one are still read.
        EXPECT_TRUE(framed) << text;
        // Seven characters follow the head before the message and a CR ends it, hence the 8. The
        // length cannot drop below zero: a text of just head and seven characters would end in a
        // blank, not a CR, and so not be framed. A line with a bad frame is kept whole, in its
        // place.
        found.push_back(framed ? text.substr(head.size() + 7, text.size() - head.size() - 8) : text);
    }
    return found;
}

TEST(Zmt, ReportsAndLogLinesForATableOfRuns) {
    for (const Case& c : kCases) {
        ProgramCall call;
        call.program = ZMT_PROBE;
        call.args = c.steps;
        // A directory of its own keeps a case from reading the debug.log of another.
        call.workdir = make_temp_dir("zmt");
        ProgramRun run = run_program(call);
        // The probe exits with 2 at a step it does not know, so a misspelt step shows up here.
        EXPECT_EQ(run.status, 0) << c.name << "\n" << run.err;
        EXPECT_EQ(run.out, c.printed) << c.name;
        std::string log = read_file(call.workdir + "/debug.log");
        EXPECT_EQ(messages(log), c.logged) << c.name;
    }
}

}  // namespace
