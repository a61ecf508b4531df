// The framework services the document stands on: the message box, the document base's
// names and hooks, and the all-or-nothing set of files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "doc_fixture.h"
#include "platform/document.h"
#include "platform/message_box.h"
#include "support/scripted_message_box.h"

namespace {

TEST(MessageBox, ScriptedAnswersThenBatchAnswersAndRestore) {
    {
        CScriptedMessageBox outer;
        {
            CScriptedMessageBox box;
            box.Answer(IDCANCEL);
            EXPECT_EQ(AfxMessageBox("q1", MB_OKCANCEL), IDCANCEL);
            EXPECT_EQ(AfxMessageBox("q2", MB_OKCANCEL), IDOK);
            EXPECT_EQ(AfxMessageBox("q3", MB_YESNO), IDYES);
            EXPECT_EQ(AfxMessageBox("note"), IDOK);
            EXPECT_EQ(box.m_texts, (std::vector<std::string>{"q1", "q2", "q3", "note"}));
        }
        AfxMessageBox("after");
        EXPECT_EQ(outer.m_texts, std::vector<std::string>{"after"});
    }
}

class TestDoc : public CDocument {
public:
    void Serialize(CArchive& ar) override {
        ++m_nCalls;
        if (ar.IsLoading()) {
            if (m_bFail) ar.Fail("refused");
            return;
        }
        ar.WriteString("main");
        if (CFile* f = ar.GetSaveSet()->Add(ar.GetPathName() + ".side", nullptr))
            f->Write("side", 4);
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
    EXPECT_EQ(recent.size(), 1u);
    EXPECT_TRUE(d.OnNewDocument());
    EXPECT_EQ(d.GetPathName(), "");
    EXPECT_EQ(titles, (std::vector<std::string>{"x.bmp", "y.bmp", "無題"}));

    // A refused open reports its message and keeps the name; a missing file too.
    d.m_bFail = true;
    WriteBytes(dir / "f", "x");
    EXPECT_FALSE(d.OnOpenDocument((dir / "f").string()));
    EXPECT_FALSE(d.OnOpenDocument((dir / "missing").string()));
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
    EXPECT_EQ(Listing(), (std::vector<std::string>{"m", "m.side"}));

    // The first file is renamed before the second fails: it is put back.
    WriteBytes(dir / "n", "old");
    fs::create_directory(dir / "n.side");
    EXPECT_FALSE(d.OnSaveDocument((dir / "n").string()));
    EXPECT_EQ(ReadBytes(dir / "n"), "old");
    // A first file that did not exist is removed again.
    fs::create_directory(dir / "o.side");
    EXPECT_FALSE(d.OnSaveDocument((dir / "o").string()));
    EXPECT_FALSE(fs::exists(dir / "o"));
    EXPECT_EQ(Listing(), (std::vector<std::string>{"m", "m.side", "n", "n.side", "o.side"}));
    EXPECT_EQ(d.GetTitle(), "m");
}

TEST(DocumentNames, FileAndDirectoryParts) {
    EXPECT_EQ(FileNameOf("/a/b/c.bmp"), "c.bmp");
    EXPECT_EQ(FileNameOf("c.bmp"), "c.bmp");
    EXPECT_EQ(DirectoryOf("/a/b/c.bmp"), "/a/b/");
    EXPECT_EQ(DirectoryOf("c.bmp"), "");
    EXPECT_EQ(ResultBaseName("run.final.bmp"), "run");
    EXPECT_EQ(ResultBaseName("noext"), "");
    EXPECT_EQ(ResultBaseName(".bmp"), "");
    EXPECT_EQ(ModuleBaseName(), "document_tests");
}

}  // namespace
