/*
 * Checks how the JSON text of a page call and of a request for bytes is read. Both readers demand
 * the process token first and answer anything without it with one fixed text, so the more specific
 * messages appear only for callers that hold the token. The later tests therefore wrap each body
 * with a valid token before looking at the command, the arguments or the kind of bytes asked for.
 */
#include "shell/page_call.h"

#include <gtest/gtest.h>

namespace {

constexpr std::string_view TOKEN = "0123456789abcdef0123456789abcdef";

}

TEST(PageCall, IsRefusedWithoutThisProcesssTokenBeforeAnythingElseIsRead)
{
    // The near misses matter here: one token differs only in the case of its last letter and
    // another is just the first half. The last text also has a bad command, yet must get the token
    // message.
    for (auto const* text : {"", "null", "[]", "{\"cmd\":\"book_load\"}", "{\"token\":5,\"cmd\":\"book_load\"}",
             "{\"token\":\"0123456789abcdef0123456789abcdeF\",\"cmd\":\"book_load\"}",
             "{\"token\":\"0123456789abcdef\",\"cmd\":\"book_load\"}", "{\"token\":\"\",\"cmd\":5}"}) {
        auto call = shell::read_page_call(text, TOKEN);
        ASSERT_FALSE(call.ok()) << text;
        EXPECT_EQ(call.error(), shell::FOREIGN_CALLER_TEXT) << text;
        auto request = shell::read_byte_request(text, TOKEN);
        ASSERT_FALSE(request.ok()) << text;
        EXPECT_EQ(request.error(), shell::FOREIGN_CALLER_TEXT) << text;
    }
    // Two empty tokens are equal as texts but must not match, or a process without a token would
    // accept a caller that sends an empty one.
    EXPECT_FALSE(shell::call_token_matches("", ""));
}

TEST(PageCall, NamesItsCommandArgumentsAndByteArgument)
{
    // Each extra part brings its own leading comma, so an empty rest still gives a valid object
    // that holds just the token.
    auto const with = [](std::string const& rest) { return "{\"token\":\"" + std::string(TOKEN) + "\"" + rest + "}"; };
    auto call = shell::read_page_call(with(",\"cmd\":\"book_save\",\"args\":{\"id\":\"a_1\"},\"binary\":\"bytes\""), TOKEN);
    ASSERT_TRUE(call.ok()) << call.error();
    EXPECT_EQ(call->command, "book_save");
    EXPECT_EQ(call->args, (shell::Json{{"id", "a_1"}}));
    EXPECT_EQ(call->binary_name, "bytes");

    auto bare = shell::read_page_call(with(",\"cmd\":\"take_pending_open_file\""), TOKEN);
    ASSERT_TRUE(bare.ok());
    // Arguments left out become an empty object, while the absent byte argument stays
    // distinguishable from a named one.
    EXPECT_EQ(bare->args, shell::Json::object());
    EXPECT_EQ(bare->binary_name, std::nullopt);

    struct Case {
        std::string rest;
        std::string error;
    };
    // Once the command is known, the messages name it, so a faulty call can be told from the
    // others.
    Case const refused[] = {
        {"", "a call must name its command"},
        {",\"cmd\":7", "a call must name its command"},
        {",\"cmd\":\"book_load\",\"args\":[1]", "the arguments of book_load must be an object"},
        {",\"cmd\":\"book_save\",\"binary\":1", "the byte argument of book_save must be named by a text"},
    };
    for (auto const& test : refused) {
        auto answer = shell::read_page_call(with(test.rest), TOKEN);
        ASSERT_FALSE(answer.ok()) << test.rest;
        EXPECT_EQ(answer.error(), test.error) << test.rest;
    }
}

TEST(PageCall, ARequestForBytesNamesAByteAnswerOrAnEmbeddedFile)
{
    auto const with = [](std::string const& rest) { return "{\"token\":\"" + std::string(TOKEN) + "\"" + rest + "}"; };
    auto parcel = shell::read_byte_request(with(",\"parcel\":42"), TOKEN);
    ASSERT_TRUE(parcel.ok());
    // std::get throws if the other kind of request was chosen, so this line checks the kind as
    // well as the number.
    EXPECT_EQ(std::get<shell::ParcelRequest>(parcel.value()).id, 42u);
    auto asset = shell::read_byte_request(with(",\"asset\":\"/assets/engine.wasm\""), TOKEN);
    ASSERT_TRUE(asset.ok());
    EXPECT_EQ(std::get<shell::AssetRequest>(asset.value()).path, "/assets/engine.wasm");
    // An absent field, a negative, quoted or fractional parcel number and an asset that is not a
    // text all share one message.
    for (auto const* rest : {"", ",\"parcel\":-1", ",\"parcel\":\"1\"", ",\"parcel\":1.5", ",\"asset\":3"}) {
        auto request = shell::read_byte_request(with(rest), TOKEN);
        ASSERT_FALSE(request.ok()) << rest;
        EXPECT_EQ(request.error(), "a request for bytes names a byte answer or an embedded file") << rest;
    }
}
