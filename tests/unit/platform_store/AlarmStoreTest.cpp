/*
 * Checks that alarm events survive in the store's file and come out again through its CSV export.
 * Each test saves events through one AlarmStore inside a block, so that the store is destroyed
 * before anything else opens the file. What is then read, by a second AlarmStore or by export_csv,
 * can only have come from disk.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/TempStore.h"
#include "tools/platform/store/AlarmStore.h"
#include "tools/platform/store/StoreExport.h"

namespace {

using vantrel::platform::AlarmEvent;
using vantrel::platform::AlarmStore;

// What a platform kept of its alarms is there after a restart: the open
// event with its peak so far, the acknowledged closed one with who and when.
TEST(AlarmStore, AlarmsOutliveARestart) {
    const vantrel::testsupport::TempStore temp;
    const std::string& path = temp.path();
    AlarmEvent open;
    open.id = 7;
    open.mn = "A1";
    open.code = "w01018";
    open.cn = "2061";
    open.limit = 50;
    open.start_ms = 3600000;
    open.opening_value = 55;
    open.peak = 55;
    open.values = 1;
    // Copied before the peak moves on, so the closed event keeps the peak of 55; only the fields
    // set below differ.
    AlarmEvent closed = open;
    closed.id = 3;
    closed.above = false;
    closed.end_ms = 7200000;
    closed.closing_value = 49;
    closed.acknowledged_by = "li";
    closed.acknowledged_ms = 99;
    {
        AlarmStore store;
        std::string error;
        ASSERT_TRUE(store.open(path, error)) << error;
        store.save(open);
        open.peak = 80;  // the same event moved on: its newest state is kept
        open.values = 2;
        // Saved again under the same id, 7: the row is replaced rather than added, which is why
        // three saves give two events below.
        store.save(open);
        store.save(closed);
    }
    AlarmStore again;
    std::string error;
    ASSERT_TRUE(again.open(path, error)) << error;
    const auto events = again.load(100);
    ASSERT_EQ(events.size(), 2u);
    // The events are told apart by id, so the test does not depend on the order load() returns
    // them in.
    const AlarmEvent& a = events[0].id == 7 ? events[0] : events[1];
    const AlarmEvent& b = events[0].id == 7 ? events[1] : events[0];
    EXPECT_TRUE(a.open());
    EXPECT_EQ(a.peak, 80);
    EXPECT_EQ(a.values, 2u);
    EXPECT_EQ(b.end_ms, 7200000);
    EXPECT_FALSE(b.above);
    EXPECT_EQ(b.closing_value, 49);
    EXPECT_EQ(b.acknowledged_by, "li");
    EXPECT_EQ(b.acknowledged_ms, 99);
    // The number passed to load() limits closed events only; an open one comes back even with 0.
    EXPECT_EQ(again.load(0).size(), 1u) << "no closed ones asked for: the open one only";
    again.close();
}

}  // namespace

namespace {

// The export carries the alarms as a table of their own.
TEST(AlarmStore, TheExportCarriesThem) {
    const vantrel::testsupport::TempStore temp;
    const std::string& path = temp.path();
    {
        AlarmStore store;
        std::string error;
        ASSERT_TRUE(store.open(path, error)) << error;
        AlarmEvent e;
        e.id = 1;
        e.mn = "A1";
        e.code = "w01018";
        e.cn = "2061";
        e.limit = 50;
        e.start_ms = 0;
        e.end_ms = 7200000;
        e.opening_value = 55;
        e.peak = 70.5;
        e.closing_value = 45;
        e.values = 2;
        e.acknowledged_by = "王工";
        e.acknowledged_ms = 60000;
        store.save(e);
    }
    // mkdtemp writes the folder's final name over the Xs, so this must be a writable array and not
    // a pointer to a literal.
    char dir[] = "/tmp/vantrel-alarm-csv-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    std::vector<std::string> written;
    std::string error;
    vantrel::platform::ExportOptions plain;
    plain.bom = false;
    ASSERT_TRUE(vantrel::platform::export_csv(path, dir, written, error, plain)) << error;
    ASSERT_EQ(written, (std::vector<std::string>{"alarms.csv"}));
    std::ifstream in(std::string(dir) + "/alarms.csv");
    std::string head, row;
    std::getline(in, head);
    std::getline(in, row);
    // Rows end in CR LF and getline takes away only the LF, hence the \r left at the end of the
    // expected header.
    EXPECT_EQ(
        head,
        "id,MN,factor,kind,limit,start,end,duration_min,opening,peak,closing,values,acknowledged_by,acknowledged\r");
    EXPECT_NE(row.find("1,A1,w01018,2061,>50,"), std::string::npos) << row;
    // The duration is derived, not stored: from 0 to 7200000 ms is 120 minutes.
    EXPECT_NE(row.find(",120,55,70.5,45,2,王工,"), std::string::npos) << row;
    // The file has to go first, since rmdir removes only an empty folder.
    std::remove((std::string(dir) + "/alarms.csv").c_str());
    ::rmdir(dir);
}

}  // namespace
