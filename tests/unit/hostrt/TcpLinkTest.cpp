#include "tools/hostrt/TcpLink.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "LoopbackServer.h"

namespace vantrel::host {
namespace {

using hostrt_test::LoopbackServer;

constexpr int kLimitMs = 10000;
const Backoff kFast{20, 80};

// Reads until `n` bytes came or the limit passed, as the driver's drain does.
std::string read_bytes(TcpLink& link, std::size_t n) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
    while (got.size() < n && std::chrono::steady_clock::now() < deadline) {
        char buf[512];
        int length = sizeof buf;
        const int placed = link.ReadData(buf, &length, 40);
        if (placed > 0) got.append(buf, static_cast<std::size_t>(placed));
    }
    return got;
}

// Reads as the driver's drain does, so the reader notices the peer's close,
// until the connector has dialled a second time (or the limit passed).
void read_until_reconnected(TcpLink& link) {
    char buf[64];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
    while (link.connect_count() < 2 && std::chrono::steady_clock::now() < deadline) {
        int length = sizeof buf;
        link.ReadData(buf, &length, 40);
    }
}

TEST(TcpLink, CarriesBytesBothWays) {
    LoopbackServer server;
    TcpLink link("127.0.0.1", server.port(), kFast);
    link.start();
    ASSERT_TRUE(server.accept(kLimitMs));
    ASSERT_TRUE(link.wait_connected(kLimitMs));

    const std::string frame = "##0021ST=32;CN=2011;CP=&&&&3480\r\n";
    int length = static_cast<int>(frame.size());
    EXPECT_NE(link.WriteData(reinterpret_cast<const unsigned char*>(frame.data()), &length, 5), 0);
    EXPECT_EQ(server.receive(frame.size(), kLimitMs), frame);

    ASSERT_TRUE(server.send(std::string(700, 'x')));
    EXPECT_EQ(read_bytes(link, 700), std::string(700, 'x'));
    EXPECT_EQ(link.GetCommType(), 1);
}

TEST(TcpLink, ReportsMoreBytesReadyOnlyWhileThereAreSome) {
    LoopbackServer server;
    TcpLink link("127.0.0.1", server.port(), kFast);
    link.start();
    ASSERT_TRUE(server.accept(kLimitMs));
    ASSERT_TRUE(link.wait_connected(kLimitMs));
    ASSERT_TRUE(server.send(std::string(600, 'y')));
    // Loopback delivers the 600 bytes as one segment: the first read takes
    // 512 and must say that more are ready.
    char buf[512];
    int length = 0;
    int placed = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
    while (placed == 0 && std::chrono::steady_clock::now() < deadline) {
        length = 512;
        placed = link.ReadData(buf, &length, 40);
    }
    ASSERT_EQ(placed, 512);
    EXPECT_GT(length, 0) << "bytes remain, the caller must read again";
    std::string got(buf, 512);
    got += read_bytes(link, 600 - got.size());
    EXPECT_EQ(got.size(), 600u);
    length = 512;
    EXPECT_EQ(link.ReadData(buf, &length, 0), 0);
    EXPECT_EQ(length, 0) << "nothing ready ends the drain";
}

TEST(TcpLink, RefusesBadArgumentsWithoutTouchingTheSocket) {
    TcpLink link("127.0.0.1", 1, kFast);  // never started
    char buf[4];
    int length = 4;
    EXPECT_EQ(link.ReadData(nullptr, &length, 0), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(link.ReadData(buf, nullptr, 0), 0);
    length = -3;
    EXPECT_EQ(link.ReadData(buf, &length, 0), 0);
    const unsigned char byte = 'a';
    length = 0;
    EXPECT_EQ(link.WriteData(&byte, &length, 0), 0);
    EXPECT_EQ(link.WriteData(nullptr, &length, 0), 0);
    length = 1;
    EXPECT_EQ(link.WriteData(&byte, &length, 0), 0) << "no connection: not written";
    link.SetDeviceName(nullptr);
    EXPECT_EQ(link.device_name(), "");
}

TEST(TcpLink, ReconnectsAfterThePeerCloses) {
    LoopbackServer server;
    std::mutex mutex;
    std::vector<bool> states;
    TcpLink link("127.0.0.1", server.port(), kFast);
    link.on_link([&](bool up, const std::string&) {
        std::lock_guard<std::mutex> lock(mutex);
        states.push_back(up);
    });
    link.start();
    ASSERT_TRUE(server.accept(kLimitMs));
    ASSERT_TRUE(link.wait_connected(kLimitMs));
    server.close_client();
    // The receive side notices the close; then the connector dials again.
    read_until_reconnected(link);
    ASSERT_TRUE(server.accept(kLimitMs));
    ASSERT_TRUE(link.wait_connected(kLimitMs));
    EXPECT_EQ(link.connect_count(), 2);
    const std::string again = "again";
    int length = static_cast<int>(again.size());
    EXPECT_NE(link.WriteData(reinterpret_cast<const unsigned char*>(again.data()), &length, 0), 0);
    EXPECT_EQ(server.receive(again.size(), kLimitMs), again);
    link.stop();
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(states, (std::vector<bool>{true, false, true, false}));
}

// The connector must not dial again while the drop is still being
// announced, or a watcher sees "connected" twice and then "disconnected".
// The drop watcher gives a connector that does not wait its turn ample time
// to reconnect (backoff 1 ms); a correct one cannot, so the wait runs out.
TEST(TcpLink, AnnouncesTheDropBeforeTheNextConnect) {
    LoopbackServer server;
    std::mutex mutex;
    std::vector<bool> states;
    int connects_seen_at_drop = -1;
    TcpLink link("127.0.0.1", server.port(), Backoff{1, 1});
    link.on_link([&](bool up, const std::string&) {
        if (!up) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
            while (link.connect_count() < 2 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (!up && connects_seen_at_drop < 0) connects_seen_at_drop = link.connect_count();
        states.push_back(up);
    });
    link.start();
    ASSERT_TRUE(server.accept(kLimitMs));
    ASSERT_TRUE(link.wait_connected(kLimitMs));
    server.close_client();
    read_until_reconnected(link);
    ASSERT_EQ(link.connect_count(), 2);
    link.stop();
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(connects_seen_at_drop, 1) << "the second connect came while the first drop was announced";
    EXPECT_EQ(states, (std::vector<bool>{true, false, true, false}));
}

// While a drop is being announced (the watcher may block, on a full
// stdout say) the dead socket is still published; readers must wait for the
// link, as with no connection, not return at once and spin on it. Each read
// waits up to 40 ms, so a 300 ms announcement leaves room for a handful of
// reads, never for hundreds.
TEST(TcpLink, ReadersWaitWhileADropIsAnnounced) {
    LoopbackServer server;
    std::atomic<bool> announcing{false};
    std::atomic<bool> announced{false};
    std::atomic<int> reads_during_announcement{0};
    TcpLink link("127.0.0.1", server.port(), kFast);
    link.on_link([&](bool up, const std::string&) {
        if (up || announced.exchange(true)) return;
        announcing = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        announcing = false;
    });
    link.start();
    ASSERT_TRUE(server.accept(kLimitMs));
    ASSERT_TRUE(link.wait_connected(kLimitMs));
    const auto reader = [&] {
        char buf[64];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
        while (link.connect_count() < 2 && std::chrono::steady_clock::now() < deadline) {
            int length = sizeof buf;
            link.ReadData(buf, &length, 40);
            if (announcing) ++reads_during_announcement;
        }
    };
    std::thread other(reader);
    server.close_client();
    reader();
    other.join();
    ASSERT_TRUE(announced.load());
    ASSERT_EQ(link.connect_count(), 2);
    link.stop();
    EXPECT_LT(reads_during_announcement.load(), 50);
}

TEST(TcpLink, StopsPromptlyWhileNoPlatformListens) {
    hostrt_test::RefusingPort refusing;
    ASSERT_GT(refusing.port(), 0);
    TcpLink link("127.0.0.1", refusing.port(), Backoff{50, 5000});
    link.start();
    EXPECT_FALSE(link.wait_connected(200));
    char buf[8];
    int length = sizeof buf;
    EXPECT_EQ(link.ReadData(buf, &length, 10), 0);
    link.stop();  // must not wait out the backoff; the test would hang otherwise
    length = sizeof buf;
    EXPECT_EQ(link.ReadData(buf, &length, 1000), 0);
    EXPECT_EQ(link.connect_count(), 0);
}

// A peer that accepts and never reads: once the socket buffers are full a
// write waits for its time-out (30 s here). CutShort ends that write as a
// failure, and every later write fails at once.
TEST(TcpLink, CutShortEndsAWriteToAPeerThatDoesNotRead) {
    LoopbackServer server;
    TcpLink link("127.0.0.1", server.port(), kFast);
    std::atomic<int> failed_writes{0};
    link.on_write([&](const unsigned char*, int, bool ok) {
        if (!ok) ++failed_writes;
    });
    link.start();
    ASSERT_TRUE(server.accept(kLimitMs));
    ASSERT_TRUE(link.wait_connected(kLimitMs));
    link.SetTimeout(30000);

    std::atomic<int> done{0};
    std::atomic<bool> in_write{false};
    std::atomic<int> last_result{1};
    std::thread writer([&] {
        const std::string block(65536, 'x');
        while (last_result.load() != 0) {
            int length = static_cast<int>(block.size());
            in_write = true;
            last_result = link.WriteData(reinterpret_cast<const unsigned char*>(block.data()), &length, 30);
            in_write = false;
            ++done;
        }
    });
    // Blocked: a write in progress that has not finished for a while.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
    int seen = -1;
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < limit) {
        if (done.load() != seen) {
            seen = done.load();
            since = std::chrono::steady_clock::now();
        } else if (in_write.load() && std::chrono::steady_clock::now() - since > std::chrono::milliseconds(300)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(in_write.load()) << "the writer never blocked";
    const int writes_before = done.load();
    const auto cut = std::chrono::steady_clock::now();
    link.cut_short();
    writer.join();
    // Well below the 30 s the blocked write would otherwise have waited.
    EXPECT_LT(std::chrono::steady_clock::now() - cut, std::chrono::seconds(10));
    EXPECT_EQ(last_result.load(), 0);
    EXPECT_EQ(done.load(), writes_before + 1);
    EXPECT_EQ(failed_writes.load(), 1);

    const std::string frame = "##0021ST=32;CN=2011;CP=&&&&3480\r\n";
    int length = static_cast<int>(frame.size());
    EXPECT_EQ(link.WriteData(reinterpret_cast<const unsigned char*>(frame.data()), &length, 30), 0);
    EXPECT_EQ(failed_writes.load(), 2);
    link.stop();
}

TEST(TcpLink, CutShortEndsTheWaitForAConnection) {
    hostrt_test::RefusingPort refusing;
    ASSERT_GT(refusing.port(), 0);
    TcpLink link("127.0.0.1", refusing.port(), Backoff{50, 5000});
    link.start();
    std::thread cutter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        link.cut_short();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(link.wait_connected(60000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    cutter.join();
    link.stop();
}

}  // namespace
}  // namespace vantrel::host
