/*
 * Covers the one-shot local web server that receives the browser's redirect at the end of an OAuth
 * sign-in. The early tests take the stages separately: decoding query values, reading code, error
 * and state from a request, and building the answer page. The later ones start a listener and talk
 * to it over real sockets, with a sink collecting the payloads it hands on. A listener answers one
 * connection or times out, and its port is closed afterwards.
 */
#include "commands/oauth_loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using orvel::OAuthCodePayload;

namespace {

struct Case {
    char const* input;
    char const* expected;
};

TEST(PercentDecode, DecodesQueryValues)
{
    // A '%' without two hex digits after it stays as text. Decoded bytes are put together before
    // being read as UTF-8, so %E2%9C%93 gives one character, while a lone %ff becomes U+FFFD.
    Case const cases[] = {
        {"a+b%20c", "a b c"},
        {"%2B", "+"},
        {"%zz", "%zz"},
        {"x%4", "x%4"},
        {"x%", "x%"},
        {"%ff", "\uFFFD"},
        {"%E2%9C%93", "\u2713"},
        {"4%2F0Ab", "4/0Ab"},
        {"", ""},
    };
    for (auto const& [input, expected] : cases)
        EXPECT_EQ(orvel::percent_decode(input), expected) << input;
}

TEST(OAuthRequest, ReadsCodeErrorAndStateFromTheTarget)
{
    struct RequestCase {
        char const* request;
        OAuthCodePayload expected;
    };
    // The parameter names are case-sensitive, the last of two equal names wins, and a name without
    // '=' gives an empty value. Values split at the first '=', so "code=a=b" yields "a=b". The
    // method is not looked at, and only the first line counts, even when it ends in a bare line
    // feed.
    RequestCase const cases[] = {
        {"GET /?code=4%2F0Ab&state=xyz HTTP/1.1\r\nHost: x\r\n\r\n", {"4/0Ab", "", "xyz"}},
        {"GET /?error=access_denied&state=xyz HTTP/1.1\r\n", {"", "access_denied", "xyz"}},
        {"GET /?Code=1&STATE=2 HTTP/1.1\r\n", {"", "", ""}},
        {"GET /?code=1&code=2 HTTP/1.1\r\n", {"2", "", ""}},
        {"GET /?code&state=s HTTP/1.1\r\n", {"", "", "s"}},
        {"POST /?code=x HTTP/1.1\r\n", {"x", "", ""}},
        {"GET /favicon.ico HTTP/1.1\r\n", {"", "", ""}},
        {"", {"", "", ""}},
        {"GET", {"", "", ""}},
        {"GET /?code=a=b HTTP/1.1", {"a=b", "", ""}},
        {"GET /?state=x\nGET /?code=late", {"", "", "x"}},
    };
    for (auto const& [request, expected] : cases) {
        auto const payload = orvel::parse_oauth_request(request);
        EXPECT_EQ(payload.code, expected.code) << request;
        EXPECT_EQ(payload.error, expected.error) << request;
        EXPECT_EQ(payload.state, expected.state) << request;
    }
}

// Skips the headers: the body starts four bytes after the start of the blank line's "\r\n\r\n".
// The answer must contain one.
std::string page_of(std::string const& answer) { return answer.substr(answer.find("\r\n\r\n") + 4); }

TEST(OAuthAnswer, IsTheSuccessPageByteForByte)
{
    auto const answer = orvel::oauth_answer({"4/0Ab", "", "xyz"});
    std::string const page = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Orvel</title></head>"
                             "<body style=\"font-family:-apple-system,Segoe UI,sans-serif;text-align:center;padding-top:90px;color:#2b2b2b\">"
                             "<h2>Orvel is now linked \u2713</h2><p style=\"color:#666\">You can close this tab and return to Orvel.</p></body></html>";
    // Content-Length counts bytes, not characters: the check mark takes three bytes in UTF-8, so
    // these 300 bytes are 298 characters.
    EXPECT_EQ(page.size(), 300u);
    EXPECT_EQ(answer, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 300\r\nConnection: close\r\n\r\n" + page);
}

TEST(OAuthAnswer, FailurePagesShowTheErrorAsText)
{
    auto const denied = page_of(orvel::oauth_answer({"", "access_denied", "xyz"}));
    // Compared with the success page's 300 bytes, the heading is 5 shorter and the paragraph 9
    // longer, which gives 304.
    EXPECT_EQ(denied.size(), 304u);
    EXPECT_NE(denied.find("<h2>Linking failed \u2715</h2><p style=\"color:#666\">access_denied. You can close this tab and try again.</p>"), denied.npos);

    // With both a code and an error present the error decides, and its markup characters must
    // arrive escaped.
    auto const hostile = page_of(orvel::oauth_answer({"code", "<img src=x onerror='a'>&\"", ""}));
    EXPECT_NE(hostile.find("&lt;img src=x onerror=&#39;a&#39;&gt;&amp;&quot;. You can"), hostile.npos);
    EXPECT_EQ(hostile.find("<img"), hostile.npos);

    // Neither code nor error is a failure as well; the sentence then has nothing before its full
    // stop.
    auto const empty = page_of(orvel::oauth_answer({}));
    EXPECT_NE(empty.find("<p style=\"color:#666\">. You can close this tab and try again.</p>"), empty.npos);
}

// Collects what the listener hands on, so that a test can wait for it.
struct Sink {
    // Guards payloads, which the listener appends to while the test's own thread is busy with the
    // socket or waiting.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<OAuthCodePayload> payloads;

    // The callback holds a pointer to this Sink, so the Sink has to outlive any listener that may
    // still call it.
    orvel::OAuthCodeSink callback()
    {
        return [this](OAuthCodePayload const& payload) {
            std::lock_guard lock(mutex);
            payloads.push_back(payload);
            changed.notify_all();
        };
    }
    // The count is the total so far, not the number of new arrivals. A payload that came before
    // the call satisfies the predicate at once, so no notification can be missed; otherwise it
    // gives up after five seconds.
    bool wait_for(size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return payloads.size() >= count; });
    }
};

// Gives a connected socket that the caller must close, or -1 when the connection fails, in which
// case the socket is already closed.
int connect_to(int family, int port)
{
    int const fd = socket(family, SOCK_STREAM, 0);
    int result;
    if (family == AF_INET) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        result = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(static_cast<uint16_t>(port));
        address.sin6_addr = in6addr_loopback;
        result = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    if (result != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Takes over fd and closes it. The answer is complete only when the server closes its side,
// because the loop reads until recv returns 0 or an error.
std::string exchange(int fd, std::string const& request)
{
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE and
    // end the whole test program.
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    ssize_t got;
    while ((got = recv(fd, buffer, sizeof buffer, 0)) > 0)
        answer.append(buffer, static_cast<size_t>(got));
    close(fd);
    return answer;
}

TEST(OAuthListener, ServesOneConnectionThenCloses)
{
    Sink sink;
    auto port = orvel::start_oauth_listener(sink.callback());
    ASSERT_TRUE(port.ok()) << port.error();

    // A refused attempt does not use up the single connection the listener serves, so the IPv4
    // request after it still works.
    EXPECT_EQ(connect_to(AF_INET6, port.value()), -1) << "only IPv4 127.0.0.1 listens";
    int const fd = connect_to(AF_INET, port.value());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(exchange(fd, "GET /?code=4%2F0Ab&state=xyz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"), orvel::oauth_answer({"4/0Ab", "", "xyz"}));
    // The answer and the payload travel separately, so having read the page does not prove the
    // sink was called.
    ASSERT_TRUE(sink.wait_for(1));
    EXPECT_EQ(sink.payloads[0].code, "4/0Ab");
    EXPECT_EQ(sink.payloads[0].state, "xyz");

    // The listener is gone once it has served: a second request finds nothing listening.
    for (int attempt = 0; attempt < 50 && connect_to(AF_INET, port.value()) >= 0; ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The retries above allow the listening socket 50 rounds of 20 ms, about a second, to
    // disappear.
    EXPECT_EQ(connect_to(AF_INET, port.value()), -1);
    EXPECT_EQ(sink.payloads.size(), 1u);
}

TEST(OAuthListener, ClosesWithoutAnEventWhenNobodyComes)
{
    Sink sink;
    auto port = orvel::start_oauth_listener(sink.callback(), std::chrono::milliseconds(100));
    ASSERT_TRUE(port.ok()) << port.error();
    // Four times the listener's limit of 100 ms, which leaves room for a slow machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(connect_to(AF_INET, port.value()), -1);
    // Expecting false means this waits the full five seconds.
    EXPECT_FALSE(sink.wait_for(1));
}

TEST(OAuthListener, EachStartListensOnItsOwnPort)
{
    Sink sink;
    auto first = orvel::start_oauth_listener(sink.callback(), std::chrono::milliseconds(2000));
    auto second = orvel::start_oauth_listener(sink.callback(), std::chrono::milliseconds(2000));
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_NE(first.value(), second.value());
    int const fd = connect_to(AF_INET, second.value());
    ASSERT_GE(fd, 0);
    // The second listener is served first, so its payload is the one at index 0. A request without
    // any of the parameters still uses up the connection and reaches the sink as three empty
    // strings.
    exchange(fd, "GET /favicon.ico HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(sink.wait_for(1));
    EXPECT_EQ(sink.payloads[0].to_json(), (shell::Json{{"code", ""}, {"error", ""}, {"state", ""}}));
    int const still = connect_to(AF_INET, first.value());
    EXPECT_GE(still, 0) << "an earlier listener that is still waiting stays open";
    // Serving the first listener as well means its callback has delivered before the sink goes out
    // of scope.
    exchange(still, "GET /?error=x HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(sink.wait_for(2));
}

}
