/*
 * Checks how a requested path is mapped to one of a small set of Brotli-compressed assets, how
 * such an asset is unpacked, and which content type a path gets. The first two tests build their
 * own Table, whose entries are compressed when it is constructed, so the bytes go through a real
 * compress and unpack round trip. The content type checks need no table, since they depend on the
 * path alone.
 */
#include "shell/asset_resolver.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> compress(std::string const& text)
{
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    size_t size = out.size();
    // The size argument goes in as the capacity of the buffer and comes back as the number of
    // bytes written, so the resize below cuts off the unused tail.
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
        reinterpret_cast<std::uint8_t const*>(text.data()), &size, out.data());
    out.resize(size);
    return out;
}

struct Table {
    std::vector<std::uint8_t> index = compress("<!doctype html>page");
    std::vector<std::uint8_t> about = compress("about page");
    std::vector<std::uint8_t> guide = compress("guide index");
    // The length is given because the text begins with a NUL byte; built from the bare literal,
    // the string would be empty.
    std::vector<std::uint8_t> wasm = compress(std::string("\0asm", 4));
    // Members are initialized in declaration order, so this list has to stay below the four
    // vectors it is built from. The unpacking test takes the wasm entry by its position, 3.
    std::vector<shell::EmbeddedAsset> assets{
        {"/index.html", index}, {"/about.html", about}, {"/guide/index.html", guide}, {"/assets/m.wasm", wasm}};
};

}

TEST(AssetResolver, FindsThePathThenWithHtmlThenAsAFolderThenFallsBackToTheIndex)
{
    Table table;
    struct Case {
        std::string request;
        std::string_view expected;
        bool fell_back;
    };
    for (auto const& test : std::vector<Case>{
             {"/", "/index.html", false},
             {"", "/index.html", false},
             {"/index.html", "/index.html", false},
             {"/about", "/about.html", false},
             {"/about.html", "/about.html", false},
             {"/guide", "/guide/index.html", false},
             {"/assets/m.wasm", "/assets/m.wasm", false},
             {"/assets/mistyped.js", "/index.html", true},
             {"/../etc/passwd", "/index.html", true},
         }) {
        auto resolved = shell::resolve_asset(table.assets, test.request);
        ASSERT_NE(resolved.asset, nullptr) << test.request;
        EXPECT_EQ(resolved.asset->path, test.expected) << test.request;
        EXPECT_EQ(resolved.fell_back_to_index, test.fell_back) << test.request;
    }
}

TEST(AssetResolver, UnpacksTheExactBytesAndRefusesABrokenStream)
{
    Table table;
    auto unpacked = shell::unpack_asset(table.assets[3]);
    ASSERT_TRUE(unpacked.ok());
    EXPECT_EQ(unpacked.value(), (shell::Bytes{0, 'a', 's', 'm'}));

    // Without its last two bytes the stream never reaches its end, which must be reported as an
    // error instead of as a shorter page.
    std::vector<std::uint8_t> truncated(table.index.begin(), table.index.end() - 2);
    EXPECT_FALSE(shell::unpack_asset(shell::EmbeddedAsset{"/x.html", truncated}).ok());
}

TEST(AssetResolver, AnswersTheStandardContentTypes)
{
    EXPECT_EQ(shell::mime_type_for("/index.html"), "text/html");
    EXPECT_EQ(shell::mime_type_for("/assets/main.js"), "text/javascript");
    EXPECT_EQ(shell::mime_type_for("/assets/main.css"), "text/css");
    EXPECT_EQ(shell::mime_type_for("/icons.svg"), "image/svg+xml");
    EXPECT_EQ(shell::mime_type_for("/assets/mupdf-wasm.wasm"), "application/wasm");
    EXPECT_EQ(shell::mime_type_for("/no-extension"), "application/octet-stream");
}
