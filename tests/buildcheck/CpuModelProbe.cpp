// Runs one instruction the test processor model lacks but a later processor
// has, and says whether it ran: "refused" (SIGILL) or "ran". Under the ARM
// presets' qemu model it must be refused; under qemu's "max" model it must
// run, which shows the instruction itself is sound.
#include <csetjmp>
#include <csignal>
#include <cstdio>

namespace {

sigjmp_buf escape;

void on_illegal(int) { siglongjmp(escape, 1); }

int newer_instruction() {
    int out = 0;
#if defined(PROBE_ARMV7_ON_ARMV5)
    // movw: ARMv6T2 and later; the ARM926 is ARMv5TEJ.
    __asm__ volatile(".arch armv7-a\n\tmovw %0, #1\n\t.arch armv5te" : "=r"(out));
#elif defined(PROBE_IDIV_ON_CORTEX_A8)
    // sdiv: the Cortex-A7/A15 have it, the Cortex-A8 has not.
    int a = 6, b = 3;
    __asm__ volatile(".arch armv7ve\n\tsdiv %0, %1, %2\n\t.arch armv7-a" : "=r"(out) : "r"(a), "r"(b));
    out = out == 2 ? 1 : 0;
#elif defined(PROBE_CRC_ON_CORTEX_A7)
    // crc32b: ARMv8 only.
    int a = 0, b = 0;
    __asm__ volatile(".arch armv8-a\n\t.arch_extension crc\n\tcrc32b %0, %1, %2\n\t.arch armv7-a"
                     : "=r"(out)
                     : "r"(a), "r"(b));
    out = 1;
#else
#error "no probe for this processor model"
#endif
    return out;
}

}  // namespace

int main() {
    struct sigaction action = {};
    action.sa_handler = on_illegal;
    sigaction(SIGILL, &action, nullptr);
    if (sigsetjmp(escape, 1) != 0) {
        std::puts("refused");
        return 0;
    }
    const int result = newer_instruction();
    std::puts(result == 1 ? "ran" : "ran, wrong result");
    return 0;
}
