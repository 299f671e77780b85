#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tools/platform/web/WebServer.h"

namespace {

using vantrel::platform::WebServer;
using vantrel::platform::WebSettings;

// A client socket from a loopback address of its own (all of 127/8 is this
// machine), connected to the view.
class Client {
public:
    Client(const char* from, unsigned short port) : _fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        _connected = ::bind(_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                     ::connect(_fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
    }
    ~Client() { ::close(_fd); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return _connected; }
    bool send(const std::string& bytes) { return ::send(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) >= 0; }
    // What arrives until the view closes, or until `wait` passes.
    std::string answer(std::chrono::milliseconds wait = std::chrono::milliseconds(5000)) {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + wait;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{_fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return got;
            char chunk[4096];
            const ssize_t n = ::recv(_fd, chunk, sizeof chunk, 0);
            if (n <= 0) return got;
            got.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    int _fd;
    bool _connected = false;
};

std::unique_ptr<WebServer> open_view(const WebSettings& settings) {
    auto view = std::make_unique<WebServer>(settings, nullptr, [](int, const std::string&) {});
    std::string error;
    EXPECT_TRUE(view->open(error)) << error;
    return view;
}

std::string get(unsigned short port, const std::string& path, const std::string& more = "") {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + more + "\r\n";
}

WebSettings small_settings() {
    WebSettings settings;
    settings.chart_js = "/nonexistent";
    settings.per_address = 3;
    settings.threads = 16;
    settings.request_deadline = std::chrono::milliseconds(400);
    return settings;
}

// Clients that hold their connections without a whole request: each ends
// at its bound with its status, and a probe from another address is
// answered meanwhile.
TEST(WebServerLimits, HostileRequestsEndAtTheirBound) {
    const auto view = open_view(small_settings());
    const unsigned short port = view->port();
    struct Case {
        const char* name;
        std::string bytes;
        const char* status;  // the answer's start, "" for a close without one
    };
    const std::vector<Case> cases = {
        {"nothing sent", "", ""},
        {"request never ended", "GET /api/state HTTP/1.1\r\nHost: x", "HTTP/1.1 408"},
        {"endless header line", "GET / HTTP/1.1\r\nX-Long: " + std::string(20000, 'a'), "HTTP/1.1 431"},
        {"endless request line", "GET /" + std::string(20000, 'a'), "HTTP/1.1 414"},
        {"body past its bound", "POST /api/decode HTTP/1.1\r\nContent-Length: 5000\r\n\r\n", "HTTP/1.1 413"},
        {"body never sent", "POST /api/decode HTTP/1.1\r\nContent-Length: 10\r\n\r\nab", "HTTP/1.1 408"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Client hostile("127.0.0.1", port);
        ASSERT_TRUE(hostile.connected());
        hostile.send(c.bytes);
        Client probe("127.0.0.2", port);
        ASSERT_TRUE(probe.send(get(port, "/api/state")));
        EXPECT_EQ(probe.answer().rfind("HTTP/1.1 200", 0), 0u);
        const std::string answer = hostile.answer();
        EXPECT_EQ(answer.rfind(c.status, 0), 0u) << answer.substr(0, 80);
        if (*c.status == '\0') {
            EXPECT_TRUE(answer.empty());
        }
    }
}

// Past its share an address is closed at once, while other addresses are
// served; a share freed is taken again.
TEST(WebServerLimits, CapsConnectionsPerAddress) {
    WebSettings settings = small_settings();
    settings.request_deadline = std::chrono::milliseconds(5000);
    const auto view = open_view(settings);
    const unsigned short port = view->port();
    std::vector<std::unique_ptr<Client>> held;
    for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<Client>("127.0.0.1", port));
    // The listener counts a connection when it accepts it: a probe from the
    // other address, answered, shows the three were taken.
    Client other("127.0.0.2", port);
    ASSERT_TRUE(other.send(get(port, "/api/state")));
    EXPECT_EQ(other.answer().rfind("HTTP/1.1 200", 0), 0u);
    Client refused("127.0.0.1", port);
    refused.send(get(port, "/api/state"));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(refused.answer(), "");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2000));
    held.pop_back();
    // The close reaches the view a moment later: try a few times.
    std::string answer;
    for (int attempt = 0; attempt < 50 && answer.empty(); ++attempt) {
        Client again("127.0.0.1", port);
        again.send(get(port, "/api/state"));
        answer = again.answer();
        if (answer.empty()) ::usleep(20000);
    }
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u);
}

// A list of ranges gets the whole file; one range its part.
TEST(WebServerLimits, ServesOneRangeAndIgnoresLists) {
    const auto view = open_view(small_settings());
    const unsigned short port = view->port();
    std::string ranges = "Range: bytes=0-0";
    for (int i = 1; i < 1000; ++i) ranges += ",0-0";
    Client many("127.0.0.1", port);
    many.send(get(port, "/style.css", ranges + "\r\n"));
    const std::string whole = many.answer();
    EXPECT_EQ(whole.rfind("HTTP/1.1 200", 0), 0u) << whole.substr(0, 80);
    Client one("127.0.0.1", port);
    one.send(get(port, "/style.css", "Range: bytes=0-3\r\n"));
    const std::string part = one.answer();
    EXPECT_EQ(part.rfind("HTTP/1.1 206", 0), 0u) << part.substr(0, 80);
    const std::size_t body = part.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos);
    EXPECT_EQ(part.substr(body + 4), whole.substr(whole.find("\r\n\r\n") + 4, 4));
}

// A second view on a port in use is refused, with the port and the reason.
TEST(WebServerLimits, RefusesAPortInUse) {
    const auto first = open_view(small_settings());
    WebSettings settings = small_settings();
    settings.port = first->port();
    WebServer second(settings, nullptr, [](int, const std::string&) {});
    std::string error;
    EXPECT_FALSE(second.open(error));
    EXPECT_NE(error.find(":" + std::to_string(first->port()) + ": Address already in use"), std::string::npos) << error;
}

}  // namespace
