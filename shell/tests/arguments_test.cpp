/*
 * Checks how a command's arguments are read, above all bytes, which may come as a JSON array or as
 * raw binary beside the JSON. Each test builds a call with the helper, attaches a binary where
 * needed, and reads it through Arguments.
 */
#include "binary_argument.h"
#include "shell/invocation.h"

#include <gtest/gtest.h>

namespace {

shell::Invocation invocation(shell::Json args)
{
    // The call starts without a binary; tests for raw bytes assign one afterwards.
    return shell::Invocation{"book_save", std::move(args), std::nullopt, nullptr};
}

}

TEST(Arguments, ReadsBytesFromAJsonArrayOfByteValues)
{
    // 0 and 255 are the two ends of the byte range.
    auto call = invocation({{"bytes", {0, 127, 255}}});
    auto bytes = shell::Arguments(call).bytes("bytes");
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(bytes.value(), (shell::Bytes{0, 127, 255}));
}

TEST(Arguments, RefusesAnythingButByteValuesWithTheInvalidArgumentText)
{
    auto const expected = shell::invalid_argument_text("book_save", "bytes", "a byte array");
    // Each value breaks the rule its own way: 256 is above the range, -1 below it, 1.5 is no
    // integer and "1" is text; the last three are not arrays at all.
    for (auto const& value : {shell::Json::array({1, 256}), shell::Json::array({-1}), shell::Json::array({1.5}),
             shell::Json::array({"1"}), shell::Json("bytes"), shell::Json(nullptr), shell::Json::object()}) {
        auto call = invocation({{"bytes", value}});
        auto bytes = shell::Arguments(call).bytes("bytes");
        ASSERT_FALSE(bytes.ok()) << value.dump();
        EXPECT_EQ(bytes.error(), expected);
    }
}

TEST(Arguments, TakesRawBytesThatCameUnderTheArgumentsName)
{
    auto call = invocation({{"id", "a_1"}});
    call.binary = binary_argument("bytes", shell::Bytes{9, 8, 7});
    auto bytes = shell::Arguments(call).bytes("bytes");
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(bytes.value(), (shell::Bytes{9, 8, 7}));
    // Raw bytes answer only to the name they came under.
    EXPECT_FALSE(shell::Arguments(call).bytes("other").ok());
}

TEST(Arguments, GivesTheBytesAsAFileWhicheverWayTheyCame)
{
    auto raw = invocation({{"id", "a_1"}});
    raw.binary = binary_argument("bytes", shell::Bytes{9, 8, 7});
    // Noted before the call, which may move the file out of the invocation.
    auto const raw_fd = raw.binary->file.fd();
    auto from_raw = shell::Arguments(raw).byte_file("bytes");
    ASSERT_TRUE(from_raw.ok());
    EXPECT_EQ(from_raw->fd(), raw_fd) << "the file that came is handed on, not copied";

    auto json = invocation({{"bytes", {1, 255}}});
    auto from_json = shell::Arguments(json).byte_file("bytes");
    ASSERT_TRUE(from_json.ok());
    EXPECT_EQ(from_json->read_all().value(), (shell::Bytes{1, 255}));

    auto bad = invocation({{"bytes", {256}}});
    auto refused = shell::Arguments(bad).byte_file("bytes");
    ASSERT_FALSE(refused.ok());
    // Spelled out in full, so a change to the wording fails here even though the test above builds
    // its text with the shared helper.
    EXPECT_EQ(refused.error(), "invalid args `bytes` for command `book_save`: expected a byte array");
}

TEST(Arguments, NamesTheMissingOrIllTypedArgumentAndTheCommand)
{
    // The argument is present but a number, so reading it as text must fail.
    auto call = invocation({{"id", 5}});
    auto id = shell::Arguments(call).text("id");
    ASSERT_FALSE(id.ok());
    EXPECT_NE(id.error().find("`id`"), std::string::npos);
    EXPECT_NE(id.error().find("book_save"), std::string::npos);

    // Null arguments in place of an object must give an error too, not a crash.
    auto no_args = invocation(shell::Json(nullptr));
    EXPECT_FALSE(shell::Arguments(no_args).text("id").ok());
}
