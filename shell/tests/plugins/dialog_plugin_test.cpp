#include "dialog_plugin.h"
#include "recording_responder.h"
#include "test_context.h"

#include <gtest/gtest.h>

#include <fnmatch.h>

using shell::Json;

namespace {

// Stands in for the user at the system's chooser: keeps what it was asked and answers with a choice.
class ScriptedPicker final : public shell::FilePicker {
public:
    explicit ScriptedPicker(std::optional<std::vector<std::string>> choice) : m_choice(std::move(choice)) {}

    void pick(shell::PickRequest request, shell::PickDone done) override
    {
        ++m_picks;
        m_request = std::move(request);
        done(m_choice);
    }

    std::optional<std::vector<std::string>> m_choice;
    std::optional<shell::PickRequest> m_request;
    int m_picks = 0;
};

struct Opened {
    std::unique_ptr<shell::DialogPlugin> plugin;
    ScriptedPicker* picker;
    std::shared_ptr<RecordingResponder> answer;
};

Opened open(Json args, std::optional<std::vector<std::string>> choice = std::nullopt)
{
    TestContext context;
    auto picker = std::make_unique<ScriptedPicker>(std::move(choice));
    Opened opened{nullptr, picker.get(), std::make_shared<RecordingResponder>()};
    opened.plugin = std::make_unique<shell::DialogPlugin>(std::move(picker));
    shell::Invocation call{"dialog.open", std::move(args), std::nullopt, opened.answer};
    EXPECT_TRUE(opened.plugin->handle("open", call, context));
    return opened;
}

std::string refusal(Json args)
{
    auto opened = open(std::move(args));
    EXPECT_EQ(opened.picker->m_picks, 0) << "the chooser opened for bad options";
    EXPECT_FALSE(opened.answer->m_value);
    return opened.answer->m_error.value_or("no error");
}

bool pattern_matches(std::string const& pattern, std::string const& name)
{
    return fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) == 0;
}

}

TEST(DialogExtensionPattern, TurnsAnExtensionIntoAGlobThatIgnoresLetterCase)
{
    struct Case {
        char const* extension;
        char const* pattern;
    };
    Case const cases[] = {
        {"pdf", "*.[pP][dD][fF]"},
        {".pdf", "*.[pP][dD][fF]"},
        {"PDF", "*.[pP][dD][fF]"},
        {".EpUb", "*.[eE][pP][uU][bB]"},
        {"azw3", "*.[aA][zZ][wW]3"},
        {"tar.gz", "*.[tT][aA][rR].[gG][zZ]"},
        {"fb2", "*.[fF][bB]2"},
        {"7z", "*.7[zZ]"},
        {"ä", "*.[äÄ]"},
        {"*", "*"},
        {".*", "*"},
    };
    for (auto const& [extension, pattern] : cases) {
        auto made = shell::extension_pattern(extension);
        ASSERT_TRUE(made.ok()) << extension << ": " << made.error();
        EXPECT_EQ(made.value(), pattern) << extension;
    }
}

TEST(DialogExtensionPattern, MatchesNamesInAnyCaseAndNothingElse)
{
    auto pdf = shell::extension_pattern("pdf").value();
    for (auto const* name : {"book.pdf", "BOOK.PDF", "Book.Pdf", "a.b.pDf"})
        EXPECT_TRUE(pattern_matches(pdf, name)) << name;
    for (auto const* name : {"book.pdfx", "bookpdf", "book.pd", "book.pdf.zip", ".pdf"})
        EXPECT_FALSE(pattern_matches(pdf, name)) << name;
}

TEST(DialogExtensionPattern, RefusesWhatIsNoPlainExtension)
{
    for (auto const* extension : {"", ".", "..pdf", "pdf.", "p?f", "p*", "[pP]df", "a/b", "..\\x", "p df", "pd\tf",
             "\x7f", "\xff\xfe"}) {
        auto made = shell::extension_pattern(extension);
        ASSERT_FALSE(made.ok()) << extension << " gave " << made.value();
        EXPECT_EQ(made.error(), "a plain file extension, not \"" + std::string(extension) + "\"");
    }
}

TEST(DialogPlugin, AsksTheChooserForWhatTheOptionsSay)
{
    struct Case {
        Json options;
        shell::PickTarget target;
        shell::PickCount count;
    };
    Case const cases[] = {
        {Json::object(), shell::PickTarget::files, shell::PickCount::one},
        {{{"multiple", true}}, shell::PickTarget::files, shell::PickCount::many},
        {{{"directory", true}}, shell::PickTarget::folders, shell::PickCount::one},
        {{{"directory", true}, {"multiple", true}}, shell::PickTarget::folders, shell::PickCount::many},
        {{{"directory", nullptr}, {"multiple", false}, {"filters", nullptr}}, shell::PickTarget::files,
            shell::PickCount::one},
    };
    for (auto const& [options, target, count] : cases) {
        auto opened = open({{"options", options}});
        ASSERT_TRUE(opened.picker->m_request) << options.dump();
        EXPECT_EQ(opened.picker->m_request->target, target) << options.dump();
        EXPECT_EQ(opened.picker->m_request->count, count) << options.dump();
        EXPECT_TRUE(opened.picker->m_request->filters.empty()) << options.dump();
    }
}

TEST(DialogPlugin, GivesTheChooserEachFilterWithCaseBlindPatterns)
{
    Json const filters = Json::array({
        {{"name", "Books"}, {"extensions", {"pdf", ".EPUB", "fb2"}}},
        {{"name", "All files"}, {"extensions", {"*"}}},
        {{"name", "Nothing"}, {"extensions", Json::array()}},
    });
    auto opened = open({{"options", {{"filters", filters}}}});
    ASSERT_TRUE(opened.picker->m_request);
    auto const& given = opened.picker->m_request->filters;
    ASSERT_EQ(given.size(), 3u);
    EXPECT_EQ(given[0].name, "Books");
    EXPECT_EQ(given[0].patterns, (std::vector<std::string>{"*.[pP][dD][fF]", "*.[eE][pP][uU][bB]", "*.[fF][bB]2"}));
    EXPECT_EQ(given[1].name, "All files");
    EXPECT_EQ(given[1].patterns, (std::vector<std::string>{"*"}));
    EXPECT_TRUE(given[2].patterns.empty());
}

TEST(DialogPlugin, LeavesFiltersOffAFolderChooser)
{
    Json const filters = Json::array({{{"name", "Books"}, {"extensions", {"pdf"}}}});
    auto opened = open({{"options", {{"directory", true}, {"filters", filters}}}});
    ASSERT_TRUE(opened.picker->m_request);
    EXPECT_TRUE(opened.picker->m_request->filters.empty());
}

TEST(DialogPlugin, AnswersAPathAListOfPathsOrNull)
{
    struct Case {
        Json options;
        std::optional<std::vector<std::string>> choice;
        Json answer;
    };
    Case const cases[] = {
        {Json::object(), std::vector<std::string>{"/books/Moby Dick.epub"}, "/books/Moby Dick.epub"},
        {Json::object(), std::nullopt, nullptr},
        {Json::object(), std::vector<std::string>{}, nullptr},
        {{{"multiple", true}}, std::vector<std::string>{"/a.pdf", "/b.pdf"}, {"/a.pdf", "/b.pdf"}},
        {{{"multiple", true}}, std::vector<std::string>{"/a.pdf"}, Json::array({"/a.pdf"})},
        {{{"multiple", true}}, std::nullopt, nullptr},
        {{{"directory", true}}, std::vector<std::string>{"/books"}, "/books"},
    };
    for (auto const& [options, choice, answer] : cases) {
        auto opened = open({{"options", options}}, choice);
        ASSERT_TRUE(opened.answer->m_value) << options.dump() << ": " << opened.answer->m_error.value_or("");
        EXPECT_EQ(*opened.answer->m_value, answer) << options.dump();
    }
}

TEST(DialogPlugin, RefusesBadOptionsWithoutOpeningTheChooser)
{
    auto const invalid = [](char const* argument, std::string const& expected) {
        return shell::invalid_argument_text("dialog.open", argument, expected);
    };
    auto const records = invalid("filters", "a list of filters, each with a name and a list of extensions");
    struct Case {
        Json args;
        std::string error;
    };
    Case const cases[] = {
        {Json::object(), invalid("options", "an object")},
        {{{"options", nullptr}}, invalid("options", "an object")},
        {{{"options", "pdf"}}, invalid("options", "an object")},
        {{{"options", Json::array()}}, invalid("options", "an object")},
        {{{"options", {{"multiple", "yes"}}}}, invalid("multiple", "a boolean")},
        {{{"options", {{"directory", 1}}}}, invalid("directory", "a boolean")},
        {{{"options", {{"filters", "pdf"}}}}, records},
        {{{"options", {{"filters", {"pdf"}}}}}, records},
        {{{"options", {{"filters", {{{"extensions", {"pdf"}}}}}}}}, records},
        {{{"options", {{"filters", {{{"name", 1}, {"extensions", {"pdf"}}}}}}}}, records},
        {{{"options", {{"filters", {{{"name", "Books"}}}}}}}, records},
        {{{"options", {{"filters", {{{"name", "Books"}, {"extensions", "pdf"}}}}}}}, records},
        {{{"options", {{"filters", {{{"name", "Books"}, {"extensions", {7}}}}}}}},
            invalid("filters", "extensions given as strings")},
        {{{"options", {{"filters", {{{"name", "Books"}, {"extensions", {"pdf", "../x"}}}}}}}},
            invalid("filters", "a plain file extension, not \"../x\"")},
    };
    for (auto const& [args, error] : cases)
        EXPECT_EQ(refusal(args), error) << args.dump();
}

TEST(DialogPlugin, HasNoOtherCommand)
{
    TestContext context;
    shell::DialogPlugin plugin(std::make_unique<ScriptedPicker>(std::nullopt));
    for (auto const* command : {"save", "message", "Open", "open "}) {
        shell::Invocation call{std::string("dialog.") + command, {{"options", Json::object()}}, std::nullopt,
            std::make_shared<RecordingResponder>()};
        EXPECT_FALSE(plugin.handle(command, call, context)) << command;
    }
}
