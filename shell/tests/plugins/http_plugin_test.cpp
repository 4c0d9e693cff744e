#include "binary_argument.h"
#include "http_plugin.h"
#include "loopback_http_server.h"
#include "recording_responder.h"
#include "test_context.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

using shell::Json;
using Reply = LoopbackHttpServer::Reply;
using Request = LoopbackHttpServer::Request;

namespace {

std::string text_of(shell::Bytes const& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Header lists are [name, value] pairs; spelled as braces they would turn into JSON objects.
Json pairs(std::vector<std::pair<std::string, std::string>> const& headers)
{
    auto list = Json::array();
    for (auto const& [name, value] : headers)
        list.push_back(Json::array({name, value}));
    return list;
}

class HttpPluginTest : public ::testing::Test {
protected:
    explicit HttpPluginTest(std::chrono::milliseconds idle_release = shell::HTTP_IDLE_RELEASE)
        : m_plugin(idle_release)
    {
        m_plugin.attach(m_context);
    }

    std::shared_ptr<RecordingResponder> start(std::string const& command, Json args,
        std::optional<shell::BinaryArgument> binary = std::nullopt)
    {
        auto responder = std::make_shared<RecordingResponder>();
        shell::Invocation call{.command = "http." + command, .args = std::move(args), .binary = std::move(binary),
            .responder = responder};
        EXPECT_TRUE(m_plugin.handle(command, call, m_context));
        return responder;
    }

    std::shared_ptr<RecordingResponder> call(std::string const& command, Json args,
        std::optional<shell::BinaryArgument> binary = std::nullopt)
    {
        auto responder = start(command, std::move(args), std::move(binary));
        responder->wait();
        return responder;
    }

    std::uint64_t open(Json args, std::optional<shell::BinaryArgument> binary = std::nullopt)
    {
        auto answer = call("fetch", std::move(args), std::move(binary));
        EXPECT_FALSE(answer->m_error) << *answer->m_error;
        return answer->m_value ? answer->m_value->get<std::uint64_t>() : 0;
    }

    // Sends a request and answers its head, or the failure text as {"error": text}.
    Json head_of(Json args, std::optional<shell::BinaryArgument> binary = std::nullopt)
    {
        auto const rid = open(std::move(args), std::move(binary));
        auto answer = call("fetch_send", {{"rid", rid}});
        if (answer->m_error)
            return {{"error", *answer->m_error}};
        return *answer->m_value;
    }

    // Reads a body to its end; a failure ends it with "<failed: text>".
    std::string body_of(std::uint64_t rid, std::vector<size_t>* chunk_sizes = nullptr)
    {
        std::string body;
        for (;;) {
            auto answer = call("fetch_read_body", {{"rid", rid}});
            if (answer->m_error)
                return body + "<failed: " + *answer->m_error + ">";
            if (!answer->m_bytes) {
                EXPECT_TRUE(answer->m_value && answer->m_value->is_null());
                return body;
            }
            EXPECT_FALSE(answer->m_bytes->empty()) << "a piece of the body is never empty";
            if (chunk_sizes)
                chunk_sizes->push_back(answer->m_bytes->size());
            body += text_of(*answer->m_bytes);
        }
    }

    TestContext m_context;
    shell::HttpPlugin m_plugin;
};

std::string header_value(Json const& head, std::string_view name)
{
    for (auto const& pair : head["headers"]) {
        if (pair[0] == name)
            return pair[1];
    }
    return "<absent>";
}

TEST_F(HttpPluginTest, answers_the_status_text_final_address_and_headers_in_their_order)
{
    LoopbackHttpServer server([](Request const&) {
        return Reply{.status = 418, .reason = "I'm a teapot",
            .headers = {{"X-First", "1"}, {"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}}, .body = "short and stout"};
    });
    auto const rid = open({{"url", server.url("/pot#fragment")}});
    auto head = call("fetch_send", {{"rid", rid}});
    ASSERT_FALSE(head->m_error) << *head->m_error;
    EXPECT_EQ((*head->m_value)["status"], 418);
    EXPECT_EQ((*head->m_value)["statusText"], "I'm a teapot");
    EXPECT_EQ((*head->m_value)["url"], server.url("/pot"));
    EXPECT_EQ((*head->m_value)["rid"], rid);
    auto const headers = (*head->m_value)["headers"];
    auto const expected = Json::array({Json::array({"X-First", "1"}), Json::array({"Set-Cookie", "a=1"}),
        Json::array({"Set-Cookie", "b=2"}), Json::array({"Content-Length", "15"}), Json::array({"Connection", "close"})});
    EXPECT_EQ(headers, expected);
    EXPECT_EQ(body_of(rid), "short and stout");
    EXPECT_EQ(server.requests().at(0).target, "/pot");
}

TEST_F(HttpPluginTest, sends_the_method_headers_and_body_the_page_gave)
{
    LoopbackHttpServer server([](Request const&) { return Reply{.body = "ok"}; });
    shell::Bytes every_byte(256);
    for (int i = 0; i < 256; ++i)
        every_byte[i] = static_cast<std::uint8_t>(i);
    std::string const large(2 << 20, 'x');
    struct Case {
        char const* what;
        Json args;
        std::optional<shell::Bytes> raw_body;
        std::string method;
        std::string body;
        LoopbackHttpServer::Headers present;
        std::vector<std::string> absent;
    };
    Case const cases[] = {
        {"GET with headers", {{"headers", pairs({{"X-Token", "abc"}, {"Accept", "text/plain"}, {"X-Empty", ""}})}}, {}, "GET", "",
            {{"X-Token", "abc"}, {"Accept", "text/plain"}, {"X-Empty", ""}},
            {"Content-Type", "Content-Length"}},
        {"POST of text", {{"method", "post"}, {"headers", pairs({{"Content-Type", "text/plain"}})}, {"body", "hello"}}, {}, "POST",
            "hello", {{"Content-Type", "text/plain"}, {"Content-Length", "5"}}, {"Expect"}},
        {"PUT of raw bytes", {{"method", "PUT"}}, every_byte, "PUT", text_of(every_byte),
            {{"Content-Length", "256"}}, {"Content-Type"}},
        {"POST of a body as a byte array", {{"method", "POST"}, {"body", {104, 105}}}, {}, "POST", "hi", {}, {}},
        {"large POST, sent without waiting for 100 Continue", {{"method", "POST"}, {"body", large}}, {}, "POST", large, {},
            {"Expect"}},
        {"POST without a body", {{"method", "POST"}}, {}, "POST", "", {{"Content-Length", "0"}}, {}},
        {"DELETE without a body", {{"method", "delete"}}, {}, "DELETE", "", {}, {"Content-Length"}},
        {"a method of the page's own", {{"method", "PROPFIND"}, {"headers", pairs({{"Depth", "1"}})}}, {}, "PROPFIND", "",
            {{"Depth", "1"}}, {}},
        {"framing headers are curl's", {{"method", "POST"}, {"body", "abc"},
            {"headers", pairs({{"Content-Length", "99"}, {"Transfer-Encoding", "chunked"}, {"Host", "elsewhere"}})}},
            {}, "POST", "abc", {{"Content-Length", "3"}}, {"Transfer-Encoding"}},
        {"the page's User-Agent wins", {{"headers", pairs({{"User-Agent", "Custom/1"}})}}, {}, "GET", "",
            {{"User-Agent", "Custom/1"}}, {}},
    };
    for (auto const& test : cases) {
        auto args = test.args;
        args["url"] = server.url("/echo");
        auto const head = head_of(args, test.raw_body ? std::optional(binary_argument("body", *test.raw_body)) : std::nullopt);
        ASSERT_EQ(head["status"], 200) << test.what << ": " << head.dump();
        auto const requests = server.requests();
        auto const& seen = requests.back();
        EXPECT_EQ(seen.method, test.method) << test.what;
        EXPECT_EQ(seen.body, test.body) << test.what;
        for (auto const& [name, value] : test.present)
            EXPECT_EQ(seen.header(name), value) << test.what << ": " << name;
        for (auto const& name : test.absent)
            EXPECT_EQ(seen.header(name), std::nullopt) << test.what << ": " << name;
        EXPECT_EQ(seen.header("Host"), "127.0.0.2:" + std::to_string(server.port())) << test.what;
    }
}

// A server that sends each path to the next one named in its query, with the status named in its path:
// "/301?to=/end" redirects with 301 to "/end".
LoopbackHttpServer::Handler redirecting(std::string const& final_body)
{
    return [final_body](Request const& request) {
        auto const query = request.target.find("?to=");
        if (query == std::string::npos)
            return Reply{.headers = {{"X-Method", request.method}}, .body = final_body};
        auto const status = std::stoi(request.target.substr(1, 3));
        return Reply{.status = status, .reason = "Moved", .headers = {{"Location", request.target.substr(query + 4)}},
            .body = "moved"};
    };
}

TEST_F(HttpPluginTest, follows_redirects_and_reports_the_final_address)
{
    LoopbackHttpServer server(redirecting("arrived"));
    auto const absolute_end = server.url("/end");
    auto const rid = open({{"url", server.url("/302?to=/301?to=" + absolute_end)}});
    auto const head = call("fetch_send", {{"rid", rid}});
    ASSERT_FALSE(head->m_error) << *head->m_error;
    EXPECT_EQ((*head->m_value)["status"], 200);
    EXPECT_EQ((*head->m_value)["url"], absolute_end);
    EXPECT_EQ(body_of(rid), "arrived");
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(HttpPluginTest, changes_the_method_after_a_redirect_as_browsers_do)
{
    LoopbackHttpServer server(redirecting("arrived"));
    struct Case {
        int status;
        char const* method;
        char const* method_after;
        char const* body_after;
    };
    Case const cases[] = {
        {301, "POST", "GET", ""},
        {302, "POST", "GET", ""},
        {303, "POST", "GET", ""},
        {303, "PUT", "GET", ""},
        {307, "POST", "POST", "form"},
        {308, "PUT", "PUT", "form"},
        {302, "PUT", "PUT", "form"},
    };
    for (auto const& test : cases) {
        auto const path = "/" + std::to_string(test.status) + "?to=/end";
        auto const head = head_of({{"url", server.url(path)}, {"method", test.method}, {"body", "form"},
            {"headers", pairs({{"Content-Type", "text/plain"}})}});
        ASSERT_EQ(head["status"], 200) << head.dump();
        auto const seen = server.requests().back();
        EXPECT_EQ(seen.method, test.method_after) << test.status << " after " << test.method;
        EXPECT_EQ(seen.body, test.body_after) << test.status << " after " << test.method;
        EXPECT_EQ(seen.header("Content-Type").has_value(), std::string_view(test.body_after) == "form")
            << test.status << " after " << test.method;
    }
}

TEST_F(HttpPluginTest, answers_a_redirect_itself_when_no_redirections_are_allowed)
{
    LoopbackHttpServer server(redirecting("arrived"));
    auto const rid = open({{"url", server.url("/302?to=/end")}, {"maxRedirections", 0}});
    auto const head = call("fetch_send", {{"rid", rid}});
    ASSERT_FALSE(head->m_error) << *head->m_error;
    EXPECT_EQ((*head->m_value)["status"], 302);
    EXPECT_EQ((*head->m_value)["url"], server.url("/302?to=/end"));
    EXPECT_EQ(header_value(*head->m_value, "Location"), "/end");
    EXPECT_EQ(body_of(rid), "moved");
}

TEST_F(HttpPluginTest, refuses_redirects_it_must_not_follow)
{
    LoopbackHttpServer server([](Request const& request) {
        if (request.target == "/loop")
            return Reply{.status = 302, .reason = "Found", .headers = {{"Location", "/loop"}}};
        return Reply{.status = 301, .reason = "Moved", .headers = {{"Location", request.target.substr(1)}}};
    });
    struct Case {
        std::string path;
        Json extra;
        std::string error;
        size_t requests;
    };
    Case const cases[] = {
        {"/loop", {{"maxRedirections", 3}}, "too many redirects: more than 3", 4},
        {"/loop", Json::object(), "too many redirects: more than 20", 21},
        {"/ftp://127.0.0.2/file", Json::object(), "redirect refused: only http and https addresses can be fetched", 1},
        {"/file:///etc/passwd", Json::object(), "redirect refused: only http and https addresses can be fetched", 1},
        {"/http://user:secret@127.0.0.2/", Json::object(), "redirect refused: an address with a user name or password", 1},
    };
    for (auto const& test : cases) {
        auto const before = server.requests().size();
        auto args = test.extra;
        args["url"] = server.url(test.path);
        auto const head = head_of(args);
        EXPECT_TRUE(head.contains("error") && head["error"].get<std::string>().starts_with(test.error))
            << test.path << ": " << head.dump();
        EXPECT_EQ(server.requests().size() - before, test.requests) << test.path;
    }
}

TEST_F(HttpPluginTest, holds_an_address_from_an_outside_answer_to_https_and_public_addresses_redirects_included)
{
    LoopbackHttpServer other([](Request const&) { return Reply{.body = "reached"}; });
    LoopbackHttpServer service([&](Request const& request) {
        if (request.target == "/cover")
            return Reply{.body = "the service's own cover"};
        return Reply{.status = 302, .reason = "Found", .headers = {{"Location", request.target.substr(1)}}};
    });
    auto const other_https = "https://127.0.0.2:" + std::to_string(other.port()) + "/x";
    struct Case {
        std::string url;
        std::string trusted_host;
        std::string outcome;
    };
    Case const cases[] = {
        {service.url("/cover"), "127.0.0.2", "200 the service's own cover"},
        {other.url("/x"), "", "refused to fetch " + other.url("/x") + ": an address from an outside answer is fetched over https only"},
        {other_https, "", "refused to connect to 127.0.0.2: it is not a public address"},
        {"https://[::1]:" + std::to_string(other.port()) + "/x", "", "refused to connect to [::1]: it is not a public address"},
        {"https://localhost:" + std::to_string(other.port()) + "/x", "", "refused to connect to localhost: it is not a public address"},
        // The trusted host's own redirect to anywhere else is held to the rule too.
        {service.url("/") + "http://127.0.0.3:" + std::to_string(other.port()) + "/x", "127.0.0.2",
            "refused to fetch http://127.0.0.3:" + std::to_string(other.port()) + "/x: an address from an outside answer is fetched over https only"},
        {service.url("/") + "https://127.0.0.3:" + std::to_string(other.port()) + "/x", "127.0.0.2",
            "refused to connect to 127.0.0.3: it is not a public address"},
    };
    for (auto const& c : cases) {
        auto opened = call("fetch", {{"url", c.url}, {"addressRule", "public"}, {"trustedHost", c.trusted_host}});
        std::string outcome;
        if (opened->m_error) {
            outcome = *opened->m_error;
        } else {
            auto const rid = opened->m_value->get<std::uint64_t>();
            auto head = call("fetch_send", {{"rid", rid}});
            outcome = head->m_error ? *head->m_error : std::to_string((*head->m_value)["status"].get<int>()) + " " + body_of(rid);
        }
        EXPECT_EQ(outcome, c.outcome) << c.url;
    }
    EXPECT_TRUE(other.requests().empty()) << "no request reached the other server";
    auto const bad_rule = call("fetch", {{"url", service.url("/cover")}, {"addressRule", "private"}});
    ASSERT_TRUE(bad_rule->m_error);
    EXPECT_NE(bad_rule->m_error->find("addressRule"), std::string::npos) << *bad_rule->m_error;
}

TEST_F(HttpPluginTest, keeps_credentials_within_their_origin_across_redirects)
{
    LoopbackHttpServer elsewhere([](Request const&) { return Reply{.body = "other origin"}; });
    LoopbackHttpServer server([&](Request const& request) {
        if (request.target == "/away")
            return Reply{.status = 307, .reason = "Temporary Redirect", .headers = {{"Location", elsewhere.url("/landing")}}};
        if (request.target == "/near")
            return Reply{.status = 307, .reason = "Temporary Redirect", .headers = {{"Location", "/landing"}}};
        return Reply{.body = "same origin"};
    });
    auto const credentials = pairs({{"Authorization", "Bearer secret"}, {"Cookie", "session=1"}, {"X-Other", "kept"}});
    auto const away = head_of({{"url", server.url("/away")}, {"headers", credentials}});
    ASSERT_EQ(away["status"], 200) << away.dump();
    auto const landed_away = elsewhere.requests().back();
    EXPECT_EQ(landed_away.header("Authorization"), std::nullopt);
    EXPECT_EQ(landed_away.header("Cookie"), std::nullopt);
    EXPECT_EQ(landed_away.header("X-Other"), "kept");

    auto const near = head_of({{"url", server.url("/near")}, {"headers", credentials}});
    ASSERT_EQ(near["status"], 200) << near.dump();
    auto const landed_near = server.requests().back();
    EXPECT_EQ(landed_near.target, "/landing");
    EXPECT_EQ(landed_near.header("Authorization"), "Bearer secret");
    EXPECT_EQ(landed_near.header("Cookie"), "session=1");
}

TEST_F(HttpPluginTest, answers_no_body_where_http_has_none)
{
    LoopbackHttpServer server([](Request const& request) {
        auto const status = std::stoi(request.target.substr(1));
        return Reply{.status = status, .reason = "Status", .headers = {{"ETag", "\"v1\""}}, .body = status == 200 ? "0123456789" : ""};
    });
    struct Case {
        char const* path;
        char const* method;
        long status;
    };
    Case const cases[] = {{"/204", "GET", 204}, {"/304", "GET", 304}, {"/200", "HEAD", 200}, {"/205", "POST", 205}};
    for (auto const& test : cases) {
        auto const rid = open({{"url", server.url(test.path)}, {"method", test.method}});
        auto const head = call("fetch_send", {{"rid", rid}});
        ASSERT_FALSE(head->m_error) << test.path << ": " << *head->m_error;
        EXPECT_EQ((*head->m_value)["status"], test.status);
        EXPECT_EQ(header_value(*head->m_value, "ETag"), "\"v1\"") << test.path;
        EXPECT_EQ(body_of(rid), "") << test.path << " " << test.method;
    }
}

TEST_F(HttpPluginTest, reads_heads_past_interim_answers_and_folded_lines_and_decodes_the_body)
{
    std::string const gzip_body = {'\x1f', '\x8b', '\x08', '\x00', '\x00', '\x00', '\x00', '\x00', '\x02', '\x03', '\xcb',
        '\x48', '\xcd', '\xc9', '\xc9', '\xd7', '\x51', '\x48', '\xce', '\xcf', '\x2d', '\x28', '\x4a', '\x2d', '\x2e', '\x4e',
        '\x4d', '\x51', '\x28', '\xcf', '\x2f', '\xca', '\x49', '\x01', '\x00', '\x08', '\x9e', '\x34', '\x35', '\x17', '\x00',
        '\x00', '\x00'};
    LoopbackHttpServer server([&](Request const& request) {
        if (request.target == "/gzip")
            return Reply{.headers = {{"Content-Encoding", "gzip"}}, .body = gzip_body};
        return Reply{.raw = "HTTP/1.1 103 Early Hints\r\nLink: </style.css>\r\n\r\n"
                            "HTTP/1.1 200 Fine\r\nX-Folded: one\r\n  two\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"};
    });
    auto const rid = open({{"url", server.url("/interim")}});
    auto const head = call("fetch_send", {{"rid", rid}});
    ASSERT_FALSE(head->m_error) << *head->m_error;
    EXPECT_EQ((*head->m_value)["status"], 200);
    EXPECT_EQ((*head->m_value)["statusText"], "Fine");
    EXPECT_EQ(header_value(*head->m_value, "X-Folded"), "one two");
    EXPECT_EQ(header_value(*head->m_value, "Link"), "<absent>");
    EXPECT_EQ(body_of(rid), "ok");

    auto const gzip_rid = open({{"url", server.url("/gzip")}});
    ASSERT_FALSE(call("fetch_send", {{"rid", gzip_rid}})->m_error);
    EXPECT_EQ(body_of(gzip_rid), "hello, compressed world");
    EXPECT_NE(server.requests().back().header("Accept-Encoding").value_or("").find("gzip"), std::string::npos);
}

TEST_F(HttpPluginTest, gives_each_byte_of_the_status_text_and_headers_as_one_character)
{
    // A raw UTF-8 file name and reason, and a Latin-1 value: none of them is valid text for a header as it stands.
    LoopbackHttpServer server([](Request const&) {
        return Reply{.raw = "HTTP/1.1 200 Tr\xC3\xA8s bien\r\nContent-Disposition: attachment; filename=\"\xE6\x9B\xB8.epub\"\r\n"
                            "X-Latin: caf\xE9\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"};
    });
    auto const head = head_of({{"url", server.url("/book")}});
    ASSERT_FALSE(head.contains("error")) << head.dump();
    // U+00C3 U+00A8 for the two bytes of "è", U+00E6 U+009B U+00B8 for the three of "書", U+00E9 for the Latin-1 "é".
    EXPECT_EQ(head["statusText"], Json::parse(R"("Tr\u00C3\u00A8s bien")"));
    EXPECT_EQ(header_value(head, "Content-Disposition"), Json::parse(R"("attachment; filename=\"\u00E6\u009B\u00B8.epub\"")"));
    EXPECT_EQ(header_value(head, "X-Latin"), Json::parse(R"("caf\u00E9")"));
}

TEST_F(HttpPluginTest, counts_only_requests_in_flight_towards_the_cap)
{
    LoopbackHttpServer server([](Request const& request) {
        if (request.target == "/held")
            return Reply{.raw = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc", .hold = true};
        return Reply{.body = "small"};
    });
    // Sends that many requests for the path, each waiting for its head, and answers their ids.
    auto const send_many = [&](std::string_view path, int count) {
        std::vector<std::uint64_t> rids;
        for (int i = 0; i < count; ++i) {
            auto const rid = open({{"url", server.url(path)}});
            auto const head = call("fetch_send", {{"rid", rid}});
            EXPECT_FALSE(head->m_error) << path << " #" << i << ": " << head->m_error.value_or("");
            rids.push_back(rid);
        }
        return rids;
    };
    // Bodies that have fully arrived hold no connection: three hundred of them, never read, stop nothing.
    auto const unread = send_many("/small", 300);
    EXPECT_EQ(body_of(unread.front()), "small") << "an unread body is still there to read";

    auto const held = send_many("/held", 256);
    auto const refused = open({{"url", server.url("/small")}});
    EXPECT_EQ(call("fetch_send", {{"rid", refused}})->m_error,
        "too many requests in flight (256): read or cancel the bodies of earlier responses");
    EXPECT_EQ(call("fetch_send", {{"rid", refused}})->m_error, "no open request has the id " + std::to_string(refused))
        << "a refused request is released at once";

    call("fetch_cancel_body", {{"rid", held.front()}});
    for (int attempt = 0; attempt < 200; ++attempt) {
        auto const rid = open({{"url", server.url("/small")}});
        auto const head = call("fetch_send", {{"rid", rid}});
        if (!head->m_error) {
            EXPECT_EQ(body_of(rid), "small");
            break;
        }
        ASSERT_LT(attempt, 199) << "a cancelled request still counts: " << *head->m_error;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (auto rid : held)
        call("fetch_cancel", {{"rid", rid}});
    EXPECT_TRUE(server.wait_for_clients_gone(256));
}

class ShortIdleHttpPluginTest : public HttpPluginTest {
protected:
    static constexpr std::chrono::milliseconds IDLE{300};
    ShortIdleHttpPluginTest() : HttpPluginTest(IDLE) {}
};

TEST_F(ShortIdleHttpPluginTest, releases_a_request_the_page_leaves_alone_past_the_idle_time)
{
    LoopbackHttpServer server([](Request const& request) {
        if (request.target == "/small")
            return Reply{.body = "small"};
        return Reply{.raw = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc", .hold = true};
    });
    // A body still arriving: its connection closes without any further call from the page.
    auto const partial = open({{"url", server.url("/partial")}});
    ASSERT_FALSE(call("fetch_send", {{"rid", partial}})->m_error);
    EXPECT_TRUE(server.wait_for_clients_gone(1)) << "the connection of an unread body stays open";
    EXPECT_EQ(call("fetch_read_body", {{"rid", partial}})->m_error, "no open request has the id " + std::to_string(partial));

    // A body that has fully arrived, and a request that was never sent, go at the page's next call.
    auto const complete = open({{"url", server.url("/small")}});
    ASSERT_FALSE(call("fetch_send", {{"rid", complete}})->m_error);
    auto const unsent = open({{"url", server.url("/small")}});
    std::this_thread::sleep_for(IDLE * 2);
    for (auto rid : {complete, unsent})
        EXPECT_EQ(call("fetch_read_body", {{"rid", rid}})->m_error, "no open request has the id " + std::to_string(rid));

    // Waiting for the page is what counts: a read that waits longer than the idle time is not released.
    auto const reading = open({{"url", server.url("/partial")}});
    ASSERT_FALSE(call("fetch_send", {{"rid", reading}})->m_error);
    EXPECT_EQ(text_of(call("fetch_read_body", {{"rid", reading}})->m_bytes.value_or(shell::Bytes())), "abc");
    auto const pending = start("fetch_read_body", {{"rid", reading}});
    std::this_thread::sleep_for(IDLE * 3);
    call("fetch_cancel", {{"rid", reading}});
    pending->wait();
    EXPECT_EQ(pending->m_error, "the request was aborted") << "the waiting read was answered before its request ended";
}

TEST_F(HttpPluginTest, brings_every_body_size_byte_exact_across_the_edges_of_its_pieces)
{
    constexpr std::uint64_t MiB = 1 << 20;
    constexpr std::uint64_t limit = shell::HTTP_BODY_CHUNK_LIMIT;
    std::uint64_t const lengths[] = {0, 1, MiB - 1, MiB, MiB + 1, limit - 1, limit, limit + 1, 150 * MiB};
    for (auto const length : lengths) {
        LoopbackHttpServer server([&](Request const&) { return Reply{.generated_length = length}; });
        auto const rid = open({{"url", server.url("/sized")}});
        ASSERT_FALSE(call("fetch_send", {{"rid", rid}})->m_error) << length;
        auto const body = body_of(rid);
        ASSERT_EQ(body.size(), length);
        for (std::uint64_t i = 0; i < length; ++i) {
            if (static_cast<std::uint8_t>(body[i]) != LoopbackHttpServer::body_byte(i))
                FAIL() << length << ": the body differs at byte " << i;
        }
    }
}

TEST_F(HttpPluginTest, streams_a_large_body_in_bounded_pieces_and_pauses_while_the_page_does_not_read)
{
    constexpr std::uint64_t length = 8 * shell::HTTP_BODY_CHUNK_LIMIT;
    LoopbackHttpServer server([&](Request const&) { return Reply{.generated_length = length}; });
    auto const rid = open({{"url", server.url("/large")}});
    ASSERT_FALSE(call("fetch_send", {{"rid", rid}})->m_error);
    auto const first = call("fetch_read_body", {{"rid", rid}});
    ASSERT_TRUE(first->m_bytes);

    // While nobody reads, the download stops once the unread buffer is full: the server can only fill
    // the sockets' buffers, not push the whole body into the client's memory.
    auto sent = server.body_bytes_sent();
    for (int settled = 0; settled < 3;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        auto const now = server.body_bytes_sent();
        settled = now == sent ? settled + 1 : 0;
        sent = now;
    }
    EXPECT_LT(sent, length / 2);

    std::vector<size_t> sizes{first->m_bytes->size()};
    auto const body = text_of(*first->m_bytes) + body_of(rid, &sizes);
    ASSERT_EQ(body.size(), length);
    EXPECT_GT(sizes.size(), 1u);
    EXPECT_LE(*std::max_element(sizes.begin(), sizes.end()), shell::HTTP_BODY_CHUNK_LIMIT);
    for (std::uint64_t i = 0; i < length; ++i) {
        if (static_cast<std::uint8_t>(body[i]) != LoopbackHttpServer::body_byte(i))
            FAIL() << "the body differs at byte " << i;
    }
}

TEST_F(HttpPluginTest, aborts_a_request_at_every_stage)
{
    LoopbackHttpServer server([](Request const& request) {
        if (request.target == "/silent")
            return Reply{.hold = true};
        return Reply{.raw = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc", .hold = true};
    });

    auto const unsent = open({{"url", server.url("/silent")}});
    EXPECT_TRUE(call("fetch_cancel", {{"rid", unsent}})->m_value->is_null());
    EXPECT_EQ(call("fetch_send", {{"rid", unsent}})->m_error, "no open request has the id " + std::to_string(unsent));

    auto const waiting = open({{"url", server.url("/silent")}});
    auto const head = start("fetch_send", {{"rid", waiting}});
    for (int attempt = 0; attempt < 2000 && server.requests().empty(); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(server.requests().size(), 1u) << "the request never reached the server";
    call("fetch_cancel", {{"rid", waiting}});
    head->wait();
    EXPECT_EQ(head->m_error, "the request was aborted");
    EXPECT_TRUE(server.wait_for_clients_gone(1)) << "the connection stays open after the abort";

    struct Case {
        char const* command;
        std::optional<std::string> error;
    };
    Case const cases[] = {{"fetch_cancel", "the request was aborted"}, {"fetch_cancel_body", std::nullopt}};
    int gone = 1;
    for (auto const& test : cases) {
        auto const reading = open({{"url", server.url("/partial")}});
        ASSERT_FALSE(call("fetch_send", {{"rid", reading}})->m_error);
        auto const first = call("fetch_read_body", {{"rid", reading}});
        ASSERT_TRUE(first->m_bytes);
        EXPECT_EQ(text_of(*first->m_bytes), "abc");
        auto const pending = start("fetch_read_body", {{"rid", reading}});
        call(test.command, {{"rid", reading}});
        pending->wait();
        EXPECT_EQ(pending->m_error, test.error) << test.command;
        EXPECT_EQ(pending->m_bytes, std::nullopt) << test.command;
        EXPECT_TRUE(server.wait_for_clients_gone(++gone)) << test.command << " leaves the connection open";
        EXPECT_TRUE(call("fetch_cancel", {{"rid", reading}})->m_value->is_null()) << "cancelling twice is harmless";
    }
}

TEST_F(HttpPluginTest, fails_with_a_clear_text_when_the_transport_fails)
{
    LoopbackHttpServer server([](Request const& request) {
        if (request.target == "/silent")
            return Reply{.hold = true};
        return Reply{.raw = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc", .hold = true};
    });
    int const closed_port = [] {
        LoopbackHttpServer gone([](Request const&) { return Reply{}; });
        return gone.port();
    }();
    struct Case {
        std::string url;
        Json extra;
        std::string expected_body;
        std::string error_part;
    };
    Case const cases[] = {
        {server.url("/silent"), {{"timeoutMs", 200}}, "", "timed out"},
        {server.url("/partial"), {{"timeoutMs", 300}}, "abc", "timed out"},
        {"http://127.0.0.2:" + std::to_string(closed_port) + "/", Json::object(), "", "Couldn't connect to server"},
    };
    for (auto const& test : cases) {
        auto args = test.extra;
        args["url"] = test.url;
        auto const rid = open(args);
        auto const head = call("fetch_send", {{"rid", rid}});
        if (test.expected_body.empty()) {
            ASSERT_TRUE(head->m_error) << test.url;
            EXPECT_NE(head->m_error->find(test.error_part), std::string::npos) << *head->m_error;
            continue;
        }
        ASSERT_FALSE(head->m_error) << *head->m_error;
        auto const body = body_of(rid);
        EXPECT_TRUE(body.starts_with(test.expected_body + "<failed: ")) << body;
        EXPECT_NE(body.find(test.error_part), std::string::npos) << body;
    }
}

// Sets an environment variable for one test and puts the old value back afterwards.
class ScopedVariable {
public:
    ScopedVariable(char const* name, std::string const& value)
        : m_name(name)
    {
        if (auto const* old = std::getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    char const* m_name;
    std::optional<std::string> m_old;
};

TEST_F(HttpPluginTest, goes_through_the_system_proxy_except_to_this_machine)
{
    LoopbackHttpServer proxy([](Request const&) { return Reply{.body = "from the proxy"}; });
    LoopbackHttpServer local([](Request const&) { return Reply{.body = "direct"}; });
    ScopedVariable http_proxy("http_proxy", proxy.origin());
    ScopedVariable no_proxy("no_proxy", "");

    auto const rid = open({{"url", "http://catalogue.example/books?page=2"}});
    auto const head = call("fetch_send", {{"rid", rid}});
    ASSERT_FALSE(head->m_error) << *head->m_error;
    EXPECT_EQ((*head->m_value)["url"], "http://catalogue.example/books?page=2");
    EXPECT_EQ(body_of(rid), "from the proxy");
    EXPECT_EQ(proxy.requests().back().target, "http://catalogue.example/books?page=2");

    auto const direct = open({{"url", local.url("/")}});
    ASSERT_FALSE(call("fetch_send", {{"rid", direct}})->m_error);
    EXPECT_EQ(body_of(direct), "direct");
    EXPECT_EQ(proxy.requests().size(), 1u);
}

// An https server whose certificate no authority vouches for: openssl's own test server, started apart.
class UntrustedTlsServer {
public:
    explicit UntrustedTlsServer(std::filesystem::path const& folder)
    {
        auto const key = (folder / "key.pem").string();
        auto const certificate = (folder / "certificate.pem").string();
        auto const made = std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1"
            " -subj /CN=127.0.0.2 -addext subjectAltName=IP:127.0.0.2 -keyout " + key + " -out " + certificate
            + " >/dev/null 2>&1").c_str());
        if (made != 0)
            throw std::runtime_error("openssl (installed by scripts/setup) cannot make a certificate");
        m_port = [] {
            LoopbackHttpServer unused([](Request const&) { return Reply{}; });
            return unused.port();
        }();
        auto const accept = "127.0.0.2:" + std::to_string(m_port);
        char const* argv[] = {"openssl", "s_server", "-quiet", "-www", "-accept", accept.c_str(), "-cert",
            certificate.c_str(), "-key", key.c_str(), nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        auto const spawned = posix_spawnp(&m_pid, "openssl", &quiet, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (spawned != 0)
            throw std::runtime_error("cannot start openssl s_server");
        for (int attempt = 0; attempt < 500 && !listening(); ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    ~UntrustedTlsServer()
    {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }

    std::string url() const { return "https://127.0.0.2:" + std::to_string(m_port) + "/"; }

private:
    bool listening() const
    {
        int probe = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(m_port));
        inet_pton(AF_INET, "127.0.0.2", &address.sin_addr);
        bool const connected = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(probe);
        return connected;
    }

    int m_port = 0;
    pid_t m_pid = 0;
};

TEST_F(HttpPluginTest, refuses_an_https_server_whose_certificate_is_not_trusted)
{
    UntrustedTlsServer server(m_context.root());
    auto const head = head_of({{"url", server.url()}});
    ASSERT_TRUE(head.contains("error")) << head.dump();
    EXPECT_NE(head["error"].get<std::string>().find("certificate"), std::string::npos) << head.dump();
}

TEST_F(HttpPluginTest, refuses_a_request_before_sending_anything)
{
    struct Case {
        Json args;
        std::string error_part;
    };
    Case const cases[] = {
        {{{"url", "ftp://127.0.0.2/file"}}, "only http and https addresses can be fetched"},
        {{{"url", "file:///etc/passwd"}}, "only http and https addresses can be fetched"},
        {{{"url", "javascript:alert(1)"}}, "only http and https addresses can be fetched"},
        {{{"url", "no address at all"}}, "invalid address"},
        {{{"url", "http://user:secret@127.0.0.2/"}}, "an address with a user name or password cannot be fetched"},
        {{{"url", "http://catalogue.example/"}, {"headers", pairs({{"Authorization", "Bearer t"}})}},
            "refused to send an Authorization header over plain http to catalogue.example"},
        {{{"url", "http://192.0.2.1/"}, {"headers", pairs({{"authorization", "Basic x"}})}}, "refused to send an Authorization header"},
        {{{"url", "http://localhost.example/"}, {"headers", pairs({{"Authorization", "Basic x"}})}},
            "refused to send an Authorization header"},
        {{{"url", "http://[::2]/"}, {"headers", pairs({{"Authorization", "Basic x"}})}}, "refused to send an Authorization header"},
        {{{"url", "https://127.0.0.2/"}, {"method", "CONNECT"}}, "the method CONNECT cannot be used in a fetch"},
        {{{"url", "https://127.0.0.2/"}, {"method", "trace"}}, "cannot be used in a fetch"},
        {{{"url", "https://127.0.0.2/"}, {"method", "GET"}, {"body", "x"}}, "a GET request cannot have a body"},
        {{{"url", "https://127.0.0.2/"}, {"method", "HEAD"}, {"body", ""}}, "a HEAD request cannot have a body"},
        {Json::object(), "invalid args `url` for command `http.fetch`: expected a string"},
        {{{"url", 5}}, "invalid args `url`"},
        {{{"url", "https://127.0.0.2/"}, {"method", "GET POST"}}, "invalid args `method`"},
        {{{"url", "https://127.0.0.2/"}, {"headers", Json::array({Json::array({"X-A", "1", "2"})})}}, "invalid args `headers`"},
        {{{"url", "https://127.0.0.2/"}, {"headers", Json::array({Json::array({"X-A", 1})})}}, "invalid args `headers`"},
        {{{"url", "https://127.0.0.2/"}, {"headers", pairs({{"X-A", "1\r\nX-Injected: 2"}})}}, "invalid args `headers`"},
        {{{"url", "https://127.0.0.2/"}, {"headers", pairs({{"Bad Name", "1"}})}}, "invalid args `headers`"},
        {{{"url", "https://127.0.0.2/"}, {"method", "POST"}, {"body", {1, 300}}}, "invalid args `body`"},
        {{{"url", "https://127.0.0.2/"}, {"method", "POST"}, {"body", {{"an", "object"}}}}, "invalid args `body`"},
        {{{"url", "https://127.0.0.2/"}, {"timeoutMs", -1}}, "invalid args `timeoutMs`"},
        {{{"url", "https://127.0.0.2/"}, {"connectTimeoutMs", "soon"}}, "invalid args `connectTimeoutMs`"},
        {{{"url", "https://127.0.0.2/"}, {"timeoutMs", 1ull << 40}}, "invalid args `timeoutMs`"},
        {{{"url", "https://127.0.0.2/"}, {"maxRedirections", 1000}}, "invalid args `maxRedirections`"},
    };
    for (auto const& test : cases) {
        auto const answer = call("fetch", test.args);
        ASSERT_TRUE(answer->m_error) << test.args.dump();
        EXPECT_NE(answer->m_error->find(test.error_part), std::string::npos) << test.args.dump() << " -> " << *answer->m_error;
    }
    auto const stray_bytes = call("fetch", {{"url", "https://127.0.0.2/"}, {"method", "POST"}},
        binary_argument("data", {1, 2}));
    EXPECT_EQ(stray_bytes->m_error, "invalid args `data` for command `http.fetch`: expected no bytes: only `body` may carry bytes");
}

TEST_F(HttpPluginTest, lets_credentials_go_over_https_anywhere_and_over_http_to_this_machine_only)
{
    std::string const addresses[] = {"https://catalogue.example/", "http://localhost:8080/", "http://LOCALHOST./",
        "http://127.0.0.1/", "http://127.255.0.9:1/", "http://[::1]:80/", "http://[::ffff:127.0.0.1]/"};
    for (auto const& address : addresses) {
        auto const answer = call("fetch", {{"url", address}, {"headers", pairs({{"Authorization", "Bearer t"}})}});
        EXPECT_FALSE(answer->m_error) << address << ": " << answer->m_error.value_or("");
    }
}

TEST_F(HttpPluginTest, refuses_commands_out_of_turn_and_forgets_a_request_once_its_body_has_ended)
{
    LoopbackHttpServer server([](Request const&) { return Reply{.body = "done"}; });
    auto const rid = open({{"url", server.url("/")}});
    EXPECT_EQ(call("fetch_read_body", {{"rid", rid}})->m_error,
        "request " + std::to_string(rid) + " has no response yet: send it and wait for its head first");
    ASSERT_FALSE(call("fetch_send", {{"rid", rid}})->m_error);
    EXPECT_EQ(call("fetch_send", {{"rid", rid}})->m_error, "request " + std::to_string(rid) + " has already been sent");
    EXPECT_EQ(body_of(rid), "done");
    EXPECT_EQ(call("fetch_read_body", {{"rid", rid}})->m_error, "no open request has the id " + std::to_string(rid));

    struct Case {
        char const* command;
        Json args;
        std::string error;
    };
    Case const cases[] = {
        {"fetch_send", {{"rid", 999}}, "no open request has the id 999"},
        {"fetch_read_body", {{"rid", "1"}}, "invalid args `rid` for command `http.fetch_read_body`: expected a non-negative integer"},
        {"fetch_cancel", Json::object(), "invalid args `rid` for command `http.fetch_cancel`: expected a request id"},
        {"fetch_cancel_body", {{"rid", -1}}, "invalid args `rid`"},
    };
    for (auto const& test : cases) {
        auto const answer = call(test.command, test.args);
        ASSERT_TRUE(answer->m_error) << test.command;
        EXPECT_TRUE(answer->m_error->starts_with(test.error)) << *answer->m_error;
    }
    EXPECT_TRUE(call("fetch_cancel", {{"rid", 999}})->m_value->is_null());
    auto responder = std::make_shared<RecordingResponder>();
    shell::Invocation unknown{.command = "http.fetch_everything", .binary = std::nullopt, .responder = responder};
    EXPECT_FALSE(m_plugin.handle("fetch_everything", unknown, m_context));
}

}
