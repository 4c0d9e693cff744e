/*
 * Sends token requests to a small local HTTP server and checks both sides of the exchange: what
 * the server received and what the caller gets back. A reply of whatever status counts as success
 * and its body is returned as text, decoded by the declared charset; errors are kept for addresses
 * that are refused and for endpoints that do not answer in time. Redirects are not followed, so
 * the form data goes to the given endpoint alone.
 */
#include "commands/oauth_token_request.h"

#include "loopback_http_server.h"

#include <gtest/gtest.h>

namespace {

using Reply = LoopbackHttpServer::Reply;

TEST(TokenRequest, PostsTheFormAndAnswersAnyStatusBody)
{
    LoopbackHttpServer server([](auto const&) {
        return Reply{.status = 400, .reason = "Bad Request", .headers = {{"Content-Type", "application/json"}},
            .body = R"({"error":"invalid_grant"})"};
    });
    auto text = orvel::request_token(server.url("/token"), {{"grant_type", "authorization_code"}, {"code", "4/0A b&c"}});
    // Status 400 still counts as ok, so that the caller can read the "invalid_grant" in the body.
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(text.value(), R"({"error":"invalid_grant"})");
    auto const requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    // The pairs' order is not fixed.
    auto const& body = requests[0].body;
    // Both orders of the two pairs have the same length, so this shows that nothing else was sent.
    // In the values '/' becomes %2F, a space %20 rather than '+', and '&' %26, which would
    // otherwise start a new pair.
    EXPECT_EQ(body.size(), std::string("code=4%2F0A%20b%26c&grant_type=authorization_code").size());
    EXPECT_NE(body.find("code=4%2F0A%20b%26c"), body.npos);
    EXPECT_NE(body.find("grant_type=authorization_code"), body.npos);
}

TEST(TokenRequest, DecodesTheBodyByItsCharset)
{
    struct Case {
        char const* content_type;
        std::string body;
        char const* expected;
    };
    // A quoted label is understood, and a missing or unknown one falls back to UTF-8, where an
    // invalid byte turns into U+FFFD. The literal "a\xff" "b" is in two parts because "\xffb"
    // would be read as a single, too large hex escape.
    Case const cases[] = {
        {"text/plain; charset=ISO-8859-1", "caf\xe9", "caf\u00e9"},
        {"text/plain; charset=\"utf-8\"", "caf\xc3\xa9", "caf\u00e9"},
        {"application/json", "a\xff" "b", "a\uFFFDb"},
        {"text/plain; charset=no-such-label", "caf\xc3\xa9", "caf\u00e9"},
    };
    for (auto const& [content_type, body, expected] : cases) {
        LoopbackHttpServer server([&](auto const&) { return Reply{.headers = {{"Content-Type", content_type}}, .body = body}; });
        auto text = orvel::request_token(server.url("/token"), shell::Json::object());
        ASSERT_TRUE(text.ok()) << text.error();
        EXPECT_EQ(text.value(), expected) << content_type;
    }
}

TEST(TokenRequest, SendsNothingOverPlainHttpToAnotherMachine)
{
    // The ftp address names this machine, so it is the scheme that is refused there, not the host.
    for (auto const* url : {"http://192.0.2.1/token", "http://example.test/token", "ftp://127.0.0.1/token", "not an address"})
        EXPECT_FALSE(orvel::request_token(url, {{"refresh_token", "secret"}}).ok()) << url;
    // Any host will do with https. Plain http is accepted for the loopback range, not just for
    // 127.0.0.1.
    EXPECT_TRUE(orvel::check_token_endpoint("https://oauth2.example.test/token").ok());
    EXPECT_TRUE(orvel::check_token_endpoint("http://127.0.0.2:8080/token").ok());
}

TEST(TokenRequest, FollowsNoRedirect)
{
    // Declared first, because the other server's handler refers to it by reference and must not
    // outlive it.
    LoopbackHttpServer elsewhere([](auto const&) { return Reply{.body = "followed"}; });
    LoopbackHttpServer server([&](auto const&) {
        // A 307 asks the client to repeat the same method and body, so following it would hand the
        // code to the second server.
        return Reply{.status = 307, .reason = "Temporary Redirect", .headers = {{"Location", elsewhere.url("/")}}, .body = "moved"};
    });
    auto text = orvel::request_token(server.url("/token"), {{"code", "c"}});
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(text.value(), "moved");
    // The text alone shows which answer was returned; this shows that the second server was not
    // contacted at all.
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(TokenRequest, GivesUpOnAnEndpointThatNeverAnswers)
{
    LoopbackHttpServer server([](auto const&) { return Reply{.hold = true}; });
    // The total limit of 300 ms is shorter than the connect limit of one second, so it is the one
    // that ends the wait on a held reply.
    auto text = orvel::request_token(server.url("/token"), {{"code", "c"}}, {.connect = std::chrono::seconds(1), .total = std::chrono::milliseconds(300)});
    EXPECT_FALSE(text.ok());
}

}
