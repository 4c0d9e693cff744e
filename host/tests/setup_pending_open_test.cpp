/*
 * Checks which command-line argument is taken as the document to open, and how that request is
 * held until the page asks for it. The scan goes through the arguments in order and judges them by
 * their text alone. PendingOpen keeps a single request, which take() empties; once take() has been
 * called, offer() is no longer accepted.
 */
#include "lib/pending_open.h"
#include "lib/setup_pending_open.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using orvel::find_document_argument;

TEST(CommandLineScan, StoresTheFirstArgumentThatNamesADocumentUnchanged)
{
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> expected;
    };
    // The extension decides, in upper or lower case, and the file need not exist:
    // "/no/such/folder.cbz" is taken. ".pdf" counts, while "pdf" has no dot and does not.
    std::vector<Case> const cases{
        {{}, std::nullopt},
        {{"--flag", "C:\\Books\\Moby.PDF"}, "C:\\Books\\Moby.PDF"},
        {{"notes.txt", "report.pdf"}, "notes.txt"},
        {{"archive.pdf.zip", "book.pdfx"}, std::nullopt},
        {{"x.orvl"}, "x.orvl"},
        {{"x.orvel"}, "x.orvel"},
        {{"X.AZW3"}, "X.AZW3"},
        {{".pdf"}, ".pdf"},
        {{"pdf"}, std::nullopt},
        {{"--automation", "relative/dir/Book.EPUB"}, "relative/dir/Book.EPUB"},
        {{"/no/such/folder.cbz"}, "/no/such/folder.cbz"},
        {{"Ünïcode Bücher/Straße.FB2"}, "Ünïcode Bücher/Straße.FB2"},
        {{"a.Html", "b.pdf"}, "a.Html"},
        {{"page.htm"}, "page.htm"},
        {{"d.DOC", "e.docx"}, "d.DOC"},
    };
    for (auto const& test : cases)
        EXPECT_EQ(find_document_argument(test.arguments), test.expected) << ::testing::PrintToString(test.arguments);
}

TEST(CommandLineScan, PassesOverAnArgumentThatIsNotValidUtf8AndGoesOn)
{
    // The bytes FF and FE never occur in UTF-8. The name still ends in .pdf, so a scan by
    // extension alone would stop here.
    std::vector<std::string> const arguments{std::string("bad\xff\xfe.pdf"), "good.epub"};
    EXPECT_EQ(find_document_argument(arguments), "good.epub");
}

TEST(PendingOpen, IsTakenOnceThenAnswersNothing)
{
    orvel::PendingOpen pending;
    EXPECT_EQ(pending.take(), std::nullopt);
    pending.replace("first.pdf");
    pending.replace("book.pdf");
    EXPECT_EQ(pending.take(), "book.pdf");
    EXPECT_EQ(pending.take(), std::nullopt);
}

TEST(PendingOpen, AHandedOverDocumentWaitsForThePageOnlyUntilItHasAsked)
{
    orvel::PendingOpen pending;
    pending.replace("/start.pdf");
    EXPECT_TRUE(pending.offer("/handed.epub")) << "the newest request wins while the page has not asked";
    EXPECT_EQ(pending.take(), "/handed.epub");
    // A refused offer is not stored either, so the next take() finds nothing.
    EXPECT_FALSE(pending.offer("/later.epub")) << "once asked, the page is told by an event";
    EXPECT_EQ(pending.take(), std::nullopt);
}
