// The framework services the document stands on: the message box, the document base's
// names and hooks, and the all-or-nothing set of files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "doc_fixture.h"
#include "platform/document.h"
#include "platform/message_box.h"

namespace {

// Scripted answers are used up first. After that a question gets its agreeing button, IDOK for
// MB_OKCANCEL and IDYES for MB_YESNO. The boxes nest: the one made last takes the calls until its
// scope ends.
TEST(MessageBox, ScriptedAnswersThenBatchAnswersAndRestore) {
    {
        CScriptedMessageBox outer;
        {
            CScriptedMessageBox box;
            // One answer for two MB_OKCANCEL questions: q1 takes the IDCANCEL, so q2 shows the
            // fallback.
            box.Answer(IDCANCEL);
            EXPECT_EQ(AfxMessageBox("q1", MB_OKCANCEL), IDCANCEL);
            EXPECT_EQ(AfxMessageBox("q2", MB_OKCANCEL), IDOK);
            EXPECT_EQ(AfxMessageBox("q3", MB_YESNO), IDYES);
            EXPECT_EQ(AfxMessageBox("note"), IDOK);
            EXPECT_EQ(box.m_texts, (std::vector<std::string>{"q1", "q2", "q3", "note"}));
        }
        AfxMessageBox("after");
        // Comparing the whole list also proves that none of the four inner texts reached the outer
        // box.
        EXPECT_EQ(outer.m_texts, std::vector<std::string>{"after"});
    }
}

// A document of two files: the main text goes through the archive, and a second file joins the
// same save set under the path plus ".side". Loading reads nothing and can be made to fail.
class TestDoc : public CDocument {
public:
    void Serialize(CArchive& ar) override {
        // Counted before the refusal check, so a refused load still counts.
        ++m_nCalls;
        if (ar.IsLoading()) {
            if (m_bFail) ar.Fail("refused");
            return;
        }
        ar.WriteString("main");
        std::string error;
        if (CFile* f = ar.GetSaveSet()->Add(ar.GetPathName() + ".side", &error))
            f->Write("side", 4);
        else
            ar.Fail(error);
    }
    int m_nCalls = 0;
    bool m_bFail = false;
};

class DocumentBase : public DocTest {};

TEST_F(DocumentBase, PathTitleAndHooks) {
    TestDoc d;
    std::vector<std::string> recent, titles;
    d.m_onAddToRecentFiles = [&](const std::string& p) { recent.push_back(p); };
    d.m_onTitleChanged = [&](const std::string& t) { titles.push_back(t); };
    EXPECT_EQ(d.GetTitle(), "無題");
    d.SetPathName((dir / "sub" / ".." / "x.bmp").string());
    EXPECT_EQ(d.GetPathName(), (dir / "x.bmp").string());
    EXPECT_EQ(d.GetTitle(), "x.bmp");
    d.SetPathName("y.bmp", FALSE);
    EXPECT_EQ(d.GetPathName(), (fs::current_path() / "y.bmp").string());
    // Only the first SetPathName added an entry; the FALSE in the second kept y.bmp out.
    EXPECT_EQ(recent.size(), 1u);
    EXPECT_TRUE(d.OnNewDocument());
    EXPECT_EQ(d.GetPathName(), "");
    EXPECT_EQ(titles, (std::vector<std::string>{"x.bmp", "y.bmp", "無題"}));

    // A refused open reports its message and keeps the name; a missing file too.
    d.m_bFail = true;
    WriteBytes(dir / "f", "x");
    EXPECT_FALSE(d.OnOpenDocument((dir / "f").string()));
    EXPECT_FALSE(d.OnOpenDocument((dir / "missing").string()));
    // The refused open reached Serialize. The missing file failed before it, and OnNewDocument did
    // not call it either.
    EXPECT_EQ(d.m_nCalls, 1);
    ASSERT_EQ(box.m_texts.size(), 2u);
    EXPECT_EQ(box.m_texts[0], "refused");
    EXPECT_EQ(d.GetTitle(), "無題");
    d.m_bFail = false;
    EXPECT_TRUE(d.OnOpenDocument((dir / "f").string()));
    EXPECT_EQ(d.GetTitle(), "f");
}

TEST_F(DocumentBase, SaveWritesTheWholeSetOrNothing) {
    TestDoc d;
    ASSERT_TRUE(d.OnSaveDocument((dir / "m").string()));
    EXPECT_EQ(ReadBytes(dir / "m"), "main");
    EXPECT_EQ(ReadBytes(dir / "m.side"), "side");
    // The exact listing also shows that no temporary file stays behind after a save.
    EXPECT_EQ(Listing(), (std::vector<std::string>{"m", "m.side"}));

    // A folder where the second file goes is refused before anything is written.
    WriteBytes(dir / "n", "old");
    fs::create_directory(dir / "n.side");
    EXPECT_FALSE(d.OnSaveDocument((dir / "n").string()));
    // Serialize wrote "main" before the side file was refused, so archive output must not touch
    // the target until the set is committed.
    EXPECT_EQ(ReadBytes(dir / "n"), "old");
    ASSERT_FALSE(box.m_texts.empty());
    EXPECT_NE(box.m_texts.back().find("n.side"), std::string::npos) << box.m_texts.back();
    EXPECT_EQ(Listing(), (std::vector<std::string>{"m", "m.side", "n", "n.side"}));
    EXPECT_EQ(d.GetTitle(), "m");
}

// Undoing the first file has two forms: an old file gets its content back, and a file that was not
// there before is gone again.
TEST_F(DocumentBase, SetThatFailsAtItsSecondRenamePutsTheFirstBack) {
    for (bool bExisted : {true, false}) {
        SCOPED_TRACE(bExisted);
        // Both passes use the same folder, and the first leaves a file a and a directory b that
        // would spoil the second.
        fs::remove_all(dir);
        fs::create_directories(dir);
        if (bExisted) WriteBytes(dir / "a", "old a");
        CSaveSet set;
        std::string error;
        CFile* a = set.Add((dir / "a").string(), &error);
        CFile* b = set.Add((dir / "b").string(), &error);
        ASSERT_TRUE(a && b) << error;
        ASSERT_TRUE(a->Write("new a", 5) && b->Write("new b", 5));
        fs::create_directory(dir / "b");  // appears after the check: the rename fails
        std::string failed;
        EXPECT_FALSE(set.CommitAll(&failed, &error));
        // The failing file is reported by its target path, which the message must contain too.
        EXPECT_EQ(failed, (dir / "b").string());
        EXPECT_NE(error.find((dir / "b").string()), std::string::npos) << error;
        EXPECT_EQ(error.find(".ortax-"), std::string::npos) << error;
        if (bExisted)
            EXPECT_EQ(ReadBytes(dir / "a"), "old a");
        else
            EXPECT_FALSE(fs::exists(dir / "a"));
        // The b left here is the directory made above, not the set's file.
        EXPECT_EQ(Listing(),
                  bExisted ? (std::vector<std::string>{"a", "b"}) : std::vector<std::string>{"b"});
    }
}

// Both links have paths that differ from a's, so comparing path text would not catch them; the
// check has to recognise the file itself.
TEST_F(DocumentBase, TwoNamesOfOneFileInASetAreRefused) {
    WriteBytes(dir / "a", "old");
    fs::create_symlink(dir / "a", dir / "via-link");
    fs::create_hard_link(dir / "a", dir / "hard");
    for (const char* other : {"via-link", "hard"}) {
        // A new set for each link, so that each is checked against a alone.
        CSaveSet set;
        std::string error;
        ASSERT_NE(set.Add((dir / "a").string(), &error), nullptr) << error;
        EXPECT_EQ(set.Add((dir / other).string(), &error), nullptr) << other;
        EXPECT_NE(error.find(other), std::string::npos) << error;
    }
    // CommitAll is never called: a set that is just dropped leaves the file and the folder as they
    // were.
    EXPECT_EQ(ReadBytes(dir / "a"), "old");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"a", "hard", "via-link"}));
}

TEST(DocumentNames, FileAndDirectoryParts) {
    EXPECT_EQ(FileNameOf("/a/b/c.bmp"), "c.bmp");
    EXPECT_EQ(FileNameOf("c.bmp"), "c.bmp");
    // The trailing slash stays, so a file name can be appended directly; a bare name gives an
    // empty string.
    EXPECT_EQ(DirectoryOf("/a/b/c.bmp"), "/a/b/");
    EXPECT_EQ(DirectoryOf("c.bmp"), "");
    // The cut is at the first dot, not the last: "run.final.bmp" gives "run". Without a dot, or
    // with nothing before it, the result is empty.
    EXPECT_EQ(ResultBaseName("run.final.bmp"), "run");
    EXPECT_EQ(ResultBaseName("noext"), "");
    EXPECT_EQ(ResultBaseName(".bmp"), "");
    EXPECT_EQ(ModuleBaseName(), "document_tests");
}

}  // namespace
