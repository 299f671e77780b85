// Every allocation an operation makes may fail: the operation must answer
// kNoResources (or succeed), leave the object usable, and leak nothing.
// The n-th allocation of the calling thread is made to throw, for n = 0, 1,
// 2, ... until the operation runs through without reaching it.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "driver/device/DevCtrl.h"
#include "hostbridge/ResultCodes.h"
#include "hostbridge/TavoData.h"
#include "standin/classkit/CStringArrayProbe.h"
#include "standin/scriptedlink/ScriptedLink.h"
#include "tests/support/RecordingRtdb.h"
#include "tests/unit/device/DevCtrlTestAccess.h"

#if defined(__GNUC__) && !defined(__clang__)
// The replacements below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
thread_local long t_fail_in = -1;  // allocations left before the failure; -1: off
thread_local bool t_failed = false;
}  // namespace

void* operator new(std::size_t size) {
    if (t_fail_in >= 0) {
        if (t_fail_in == 0) {
            t_fail_in = -1;
            t_failed = true;
            throw std::bad_alloc();
        }
        --t_fail_in;
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

const std::vector<unsigned char> kConfig = {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};

struct Harness {
    vantrel::testsupport::RecordingRtdb db;
    vantrel::standin::ScriptedLink link;
    CDevCtrl dev{"Dev1", &db};
    Harness() { db.AddInt("N", 7); }
    void init() { ASSERT_EQ(kOk, dev.InitDevice(kConfig.data(), static_cast<int>(kConfig.size()))); }
    void attach_link() { ASSERT_EQ(kOk, dev.UpdataCommunication(&link)); }
};

// Runs op with the n-th allocation failing for growing n; check sees the
// outcome of every failed run, the last run succeeds.
// failures: the codes a failed run may answer.
void fail_each_allocation(const std::function<void(Harness&)>& prepare, const std::function<int(Harness&)>& op,
                          int success, const std::function<void(Harness&)>& after_failure,
                          const std::vector<int>& failures = {kNoResources}) {
    for (long n = 0;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 10000) << "operation never completed";
        Harness h;
        prepare(h);
        t_failed = false;
        t_fail_in = n;
        const int rc = op(h);
        t_fail_in = -1;
        if (!t_failed) {
            EXPECT_EQ(success, rc);
            return;
        }
        EXPECT_NE(failures.end(), std::find(failures.begin(), failures.end(), rc)) << "answered " << rc;
        after_failure(h);
        // The object is still usable once memory is back.
        EXPECT_EQ(success, op(h));
    }
}

TEST(AllocationFailure, InitDeviceBuildsAllOrNothing) {
    fail_each_allocation([](Harness&) {},
                         [](Harness& h) { return h.dev.InitDevice(kConfig.data(), static_cast<int>(kConfig.size())); },
                         kOk,
                         [](Harness& h) {
                             EXPECT_EQ(nullptr, CDevCtrl_test_access::m_hostData(h.dev).m_pDevData);
                             EXPECT_EQ(nullptr, CDevCtrl_test_access::m_hostData(h.dev).m_pArchive);
                         });
}

TEST(AllocationFailure, SecondInitDeviceKeepsTheFirst) {
    fail_each_allocation([](Harness& h) { h.init(); },
                         [](Harness& h) { return h.dev.InitDevice(kConfig.data(), static_cast<int>(kConfig.size())); },
                         kOk,
                         [](Harness& h) { EXPECT_NE(nullptr, CDevCtrl_test_access::m_hostData(h.dev).m_pDevData); });
}

TEST(AllocationFailure, CollectDevData) {
    const int codes[3] = {3, 0, 3};
    fail_each_allocation(
        [](Harness& h) {
            h.init();
            h.attach_link();
            h.db.AddChannel(0, DT_STRING);
            h.db.AddChannel(2, DT_INT);
        },
        [&](Harness& h) { return h.dev.CollectDevData(codes, 3); }, 2147483647,
        [](Harness& h) {
            EXPECT_EQ(CDevCtrl_test_access::m_arValue(h.dev).GetSize(),
                      CStringArrayProbe::Size(CDevCtrl_test_access::m_strArValue(h.dev)));
        });
}

// Inside the dispatcher an allocation failure is a command that did not run
// (5); around it, kNoResources.
TEST(AllocationFailure, DevIOCtrlAndWriteChannel) {
    const std::vector<int> failures = {kNoResources, 5};
    fail_each_allocation(
        [](Harness& h) {
            h.init();
            h.attach_link();
        },
        [](Harness& h) { return h.dev.DevIOCtrl("GetQueueSize(N)"); }, kOk, [](Harness&) {}, failures);
    double v = 1.5;
    fail_each_allocation(
        [](Harness& h) {
            h.init();
            h.attach_link();
        },
        [&](Harness& h) { return h.dev.WriteChannel(3, DT_DOUBLE, &v); }, 5, [](Harness&) {}, failures);
}

}  // namespace
