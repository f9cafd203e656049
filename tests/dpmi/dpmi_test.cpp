// The DPMI wrappers against the stand-in PC's DPMI host, in process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dpmi/dpmi.h"
#include "pc/machine/machine.h"
#include "tests/pc/machine/machine_fixture.h"
#include "zmt/zmt.h"

namespace {

// Shared by the whole suite and overwritten on each call of testService, so a test must read what
// it needs before it makes the next call.
DPMI_Regs seen;
DPMI_SegRegs seenSegments;

// A real-mode service for the tests: records what it got, answers with
// every register changed.
void testService(REGS* regs, SREGS* segments) {
    // Copied before the lines below change the registers, so this is what the caller sent. The
    // last member has no register behind it and is set to 0.
    seen = {regs->w.ax, regs->w.bx, regs->w.cx, regs->w.dx, regs->w.si, regs->w.di, 0};
    seenSegments = {segments->es, 0, 0, segments->ds};
    // Each register grows by its own amount, so a value that comes back in the wrong place is
    // noticed.
    regs->w.ax += 1, regs->w.bx += 2, regs->w.cx += 3, regs->w.dx += 4, regs->w.si += 5, regs->w.di += 6;
    segments->es = 0x1234;
    segments->ds = 0x5678;
}
// Changes the registers just as the interrupt service does, so a far call that copied results back
// would show it.
void farProcedure(REGS* regs, SREGS* segments) { testService(regs, segments); }

class Dpmi : public testing::Test {
protected:
    // Runs once for the suite, so the hook on interrupt 0x66 serves each test; far procedures are
    // set by the tests that call them.
    static void SetUpTestSuite() {
        test_machine();
        machine_hookInterrupt(0x66, testService);
    }
};

TEST_F(Dpmi, DosMemoryIsRoundedUpToParagraphsAndReachableThroughItsSelector) {
    // 512 is already whole paragraphs; 513 needs 33 of them, 528 bytes.
    for (uint32_t bytes : {512u, 513u}) {
        int32_t selector = -1;
        int32_t segment = DPMI_getDOSmemory(bytes, &selector);
        ASSERT_GT(segment, 0);
        uint32_t rounded = (bytes + 15) / 16 * 16;
        uint8_t* far = pc_farPointer(uint16_t(selector), 0, rounded);
        ASSERT_NE(far, nullptr);
        EXPECT_EQ(far, pc_linear(uint32_t(segment) * 16, rounded));  // the same bytes from real mode
        // The selector's limit ends exactly with the last paragraph: 528 bytes can be reached for
        // a request of 513, but not 529.
        EXPECT_EQ(pc_farPointer(uint16_t(selector), 0, rounded + 1), nullptr);
        EXPECT_EQ(DPMI_freeDOSmemory(selector), 0);
        EXPECT_EQ(pc_farPointer(uint16_t(selector), 0, 1), nullptr);
    }
}

TEST_F(Dpmi, FreeingAnUnknownDosBlockGivesTheHostsErrorCode) {
    EXPECT_EQ(DPMI_freeDOSmemory(0x0ABF), 9);  // DOS: invalid memory block address
}

TEST_F(Dpmi, DescriptorsAreNonNegativeSelectors) {
    int32_t selector = DPMI_allocDescriptors(1);
    ASSERT_GE(selector, 0);
    // The low three bits of an x86 selector are its table bit and privilege level; all set means
    // the local table at ring 3.
    EXPECT_EQ(selector & 7, 7);
    EXPECT_EQ(DPMI_setSegmentBase(selector, 0xB8000), 0);
    // A limit is the last valid offset, not a size, so 0xFFF gives 0x1000 bytes.
    EXPECT_EQ(DPMI_setSegmentLimit(selector, 0xFFF), 0);
    EXPECT_EQ(DPMI_setDescriptorRights(selector, 0x00F2), 0);
    EXPECT_EQ(pc_farPointer(uint16_t(selector), 0x10, 4), pc_linear(0xB8010, 4));
    // These four bytes would end at offset 0x1001, past the limit, although they start inside it.
    EXPECT_EQ(pc_farPointer(uint16_t(selector), 0xFFE, 4), nullptr);
    EXPECT_EQ(DPMI_freeDescriptor(selector), 0);
    // Once freed, the selector is refused for a second free and for a new base alike.
    EXPECT_EQ(DPMI_freeDescriptor(selector), -1);
    EXPECT_EQ(DPMI_setSegmentBase(selector, 0), -1);
    EXPECT_EQ(DPMI_allocDescriptors(0), -1);
}

TEST_F(Dpmi, SegmentSelectorReachesTheSegment) {
    int32_t selector = -1;
    ASSERT_EQ(DPMI_getSegmentSelector(0xA000, &selector), 0);
    EXPECT_EQ(pc_farPointer(uint16_t(selector), 0, 0x10000), pc_linear(0xA0000, 0x10000));
    int32_t again = -1;
    DPMI_getSegmentSelector(0xA000, &again);
    // Asking again for the same segment gives the same selector, not a fresh descriptor.
    EXPECT_EQ(again, selector);
}

TEST_F(Dpmi, RealModeInterruptCarriesRegistersBothWays) {
    DPMI_Regs regs = {0x4F00, 0x11, 0x22, 0x33, 0x44, 0x55, 0};
    ASSERT_EQ(DPMI_int86(0x66, &regs, &regs), 0);  // the same record in and out
    EXPECT_EQ(seen.ax, 0x4F00);
    EXPECT_EQ(seen.di, 0x55);
    EXPECT_EQ(regs.ax, 0x4F01);
    EXPECT_EQ(regs.di, 0x5B);

    // Separate records this time: cx goes in as 3 and comes out as 6.
    DPMI_Regs in = {1, 2, 3, 4, 5, 6, 0}, out = {};
    DPMI_SegRegs segments = {0x2000, 0, 0, 0x3000};
    ASSERT_EQ(DPMI_int86x(0x66, &in, &out, &segments), 0);
    EXPECT_EQ(seenSegments.es, 0x2000);
    EXPECT_EQ(seenSegments.ds, 0x3000);
    EXPECT_EQ(out.cx, 6);
    // The segment record serves both ways, so the values sent are replaced by those the service
    // set.
    EXPECT_EQ(segments.es, 0x1234);
    EXPECT_EQ(segments.ds, 0x5678);
}

TEST_F(Dpmi, FarCallRunsTheProcedureAndCopiesNothingBack) {
    machine_setFarProcedure(0xC0000123, farProcedure);
    // The 9s mark out as untouched: the procedure turns ax from 0 into 1, so a copy back would
    // replace the first 9.
    DPMI_Regs in = {0, 0x0001, 0, 0x0007, 0, 0, 0}, out = {9, 9, 9, 9, 9, 9, 9};
    DPMI_SegRegs segments = {0xAAAA, 0, 0, 0xBBBB};
    ASSERT_EQ(DPMI_callRealModeFarFunction(0xC0000123, &in, &out, &segments, 0), 0);
    EXPECT_EQ(seen.bx, 0x0001);
    EXPECT_EQ(seen.dx, 0x0007);
    EXPECT_EQ(out.ax, 9);
    EXPECT_EQ(segments.es, 0xAAAA);
    EXPECT_EQ(DPMI_callRealModeFarFunction(0xC0000999, &in, &out, &segments, 0), 1);  // nothing there
}

TEST_F(Dpmi, PhysicalMappingSplitsAndRebuildsTheAddress) {
    // Static because the machine hands out pointers into this array, as the pc_linear check shows,
    // and the test never takes the range away again.
    static uint8_t device[0x20000];
    machine_addPhysicalMemory(0xF0000000, sizeof device, device);
    uint32_t linear = 0;
    // 0x1FFFF has a value in both 16-bit halves, 1 and 0xFFFF.
    ASSERT_EQ(DPMI_mapPhysicalMemory(0xF0000000, sizeof device - 1, &linear), 0);
    EXPECT_EQ(linear, 0xF0000000u);
    EXPECT_EQ(pc_linear(linear + 0x10000, 16), device + 0x10000);
    EXPECT_EQ(DPMI_mapPhysicalMemory(0xF1000000, 16, &linear), 1);
    EXPECT_EQ(linear, 0xF0000000u);  // unchanged on failure
}

TEST_F(Dpmi, FreeMemoryAndLocking) {
    ZMT_init();
    uint32_t largest = 0;
    EXPECT_EQ(DPMI_getFreeMemory(&largest), 0);
    EXPECT_GT(largest, 0u);
    EXPECT_EQ(DPMI_lockLinearRegion(0xA0000, 0x10000), 0);
    // Refusal is -1 here, where the physical mapping gives 1.
    EXPECT_EQ(DPMI_lockLinearRegion(0x90000000, 16), -1);
}

TEST_F(Dpmi, NearAliasesShowTheBufferUntilReleased) {
    uint8_t buffer[100] = {1, 2, 3};
    uint32_t a = pc_nearAlias(buffer, sizeof buffer);
    // A second alias of the same buffer gets an address of its own, so each must be released
    // separately.
    uint32_t b = pc_nearAlias(buffer, 10);
    EXPECT_NE(a, b);
    EXPECT_EQ(pc_linear(a, sizeof buffer), buffer);
    EXPECT_EQ(pc_linear(a, sizeof buffer + 1), nullptr);
    SREGS own;
    segread(&own);
    // The alias serves unchanged as an offset under DS and as a linear address.
    EXPECT_EQ(pc_farPointer(own.ds, a + 2, 1), buffer + 2);  // ES:EDI with the program's selector
    pc_nearRelease(a);
    pc_nearRelease(b);
    EXPECT_EQ(pc_linear(a, 1), nullptr);
}

TEST_F(Dpmi, TraceLinesAreLoggedWithFlagOne) {
    // Tracing is on just for the two calls and is put back to 0 before the log is read.
    dpmi_setFlags(1);
    DPMI_Regs regs = {0x4F00, 0, 0, 0, 0, 0, 0};
    DPMI_int86(0x66, &regs, &regs);
    machine_setFarProcedure(0xC0000123, farProcedure);
    DPMI_callRealModeFarFunction(0xC0000123, &regs, &regs, nullptr, 0);
    dpmi_setFlags(0);
    std::string log = read_file(test_machine() + "/debug.log");
    EXPECT_NE(log.find("): int86: RealMode int86 emulation in progress\r"), std::string::npos) << log;
    // The log shows AX in decimal: 20224 is 0x4F00. The search text starts after the tag and
    // source position of the line.
    EXPECT_NE(log.find("): \tCalling int386x : INT 66h   AX=20224\r"), std::string::npos) << log;
    EXPECT_NE(log.find("): \tCalling function: FarAddress c0000123h  CS: ffffc000h  IP: 123h\r"), std::string::npos);
    EXPECT_NE(log.find("int86x exits with 0, Int returned"), std::string::npos);
}

}  // namespace
