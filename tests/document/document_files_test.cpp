// The saved result set: names, order, the composed image, the profile data and detail files
// byte for byte, failing saves, refused files at open and opening a bitmap as the result.
#include "doc_fixture.h"
#include "platform/text_encoding.h"

#include <cstdint>

namespace {

// Pins the two text formats byte for byte, header included. In the X data the index is padded to
// five places, the value right-aligned in five and the angle in six, so a row whose value has at
// most five digits is exactly 20 bytes.
TEST(ProfileData, RowsAreFormattedByColumnAndRow) {
    // 360 values spread over 180 degrees give steps of half a degree from -90: index 180 is 0.00
    // and index 359 is 89.50, so +90 itself does not occur.
    std::vector<std::int64_t> x(360, 0);
    x[0] = 1530;
    x[7] = 123456;
    x[9] = 3000000000;  // beyond 32 bits: a column of 4 million white pixels
    const std::string xs = FormatProfileXData(x.data(), 360);
    EXPECT_EQ(xs.substr(0, 23 + 20), "index value angle(deg)\n0      1530 -90.00\r\n");
    EXPECT_NE(xs.find("\r\n180       0   0.00\r\n"), std::string::npos);
    EXPECT_NE(xs.find("\r\n359       0  89.50\r\n"), std::string::npos);
    // Six digits widen the row by one byte.
    EXPECT_NE(xs.find("\r\n7     123456 -86.50\r\n"), std::string::npos);
    EXPECT_NE(xs.find("\r\n9     3000000000 -85.50\r\n"), std::string::npos);
    // Header of 23 bytes, 360 rows of 20, one byte more for the six-digit value and five more for
    // the ten-digit one: 7229 in all. The header ends in a bare line feed, the rows in CR LF.
    EXPECT_EQ(xs.size(), 23u + 360 * 20 + 1 + 5);
    EXPECT_EQ(xs.substr(xs.size() - 2), "\r\n");

    std::vector<std::int64_t> odd(201, 0);
    // The step follows the count: with 201 values index 100 lies at -90 + 100 * 180 / 201 =
    // -0.448, printed as -0.45. No index falls on exactly zero.
    const std::string os = FormatProfileXData(odd.data(), 201);
    EXPECT_NE(os.find("\r\n100       0  -0.45\r\n"), std::string::npos);

    // The Y data has no angle column and does not pad its values. The last value is 2 to the power
    // 32, which would print as 0 if it were cut to 32 bits on the way.
    const std::int64_t y[3] = {0, 765, 4294967296};
    EXPECT_EQ(FormatProfileYData(y, 3),
              "index value\n0     0\r\n1     765\r\n2     4294967296\r\n");
}

TEST(Cp932, TextsAndNamesAreConverted) {
    struct Case {
        const char* utf8;
        const char* cp932;
    };
    const Case cases[] = {
        {"abc \\~\n", "abc \\~\n"},
        {"元画像ファイル: 幅",
         "\x8c\xb3\x89\xe6\x91\x9c\x83\x74\x83\x40\x83\x43\x83\x8b: \x95\x9d"},
        {"ｱﾌﾟﾘ", "\xb1\xcc\xdf\xd8"},
        {"x\xf0\x9f\x98\x80\xc3\xa9y", "x??y"},  // emoji and e acute: not in the code page
        {"a\xff\xc3", "a??"},                    // malformed and cut-off sequences
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932) << c.utf8;
}

// Adds a ready-made analysis and readers for the saved set to the document fixture. The save
// options are left at their defaults, so a test that needs other ones sets them itself after
// Analyse.
class SaveTest : public DocTest {
protected:
    // Loaded, points set, transformed, and (optionally) profiled.
    void Analyse(bool bProfile) {
        Open("pic.bmp", 24, 16);
        // The points are plain fields, so the state that goes with them has to be set by hand
        // before the transform. The axis runs level to the right from the middle of the 24 x 16
        // picture.
        doc.m_ptOrigin = CPoint(12, 8);
        doc.m_ptAxis = CPoint(20, 8);
        doc.m_nState = 2;
        // An ASSERT in a helper leaves only the helper. The calling test goes on, so a failure
        // here can be followed by others that merely result from it.
        ASSERT_TRUE(view.OnTransform());
        if (bProfile) {
            ASSERT_TRUE(view.OnProfile());
        }
    }
    // Reads a picture back from the test folder. A file that cannot be opened gives a null
    // pointer, so callers check the result before they use it.
    CDibPtr LoadFile(const std::string& name) {
        CFile f;
        if (!f.Open((dir / name).string(), CFile::modeRead)) return nullptr;
        return CDib::LoadDib(&f);
    }
    // Strips the folders but keeps the order in which the document lists its files; the tests
    // compare that order too.
    std::vector<std::string> SavedNames() const {
        std::vector<std::string> names;
        for (const std::string& p : doc.m_lastSavedFiles)
            names.push_back(FileNameOf(p));
        return names;
    }
};

TEST_F(SaveTest, OptionsDecideTheFilesAndTheImage) {
    struct Case {
        bool profile;
        BOOL inImage, data, text;
        std::vector<std::string> files;
        bool composed;
    };
    // The order matters here: image, both strips, both data files and the detail file last. The
    // failure test further down relies on the detail file being the last one.
    const std::vector<std::string> all = {"a.bmp",   "a-X.bmp", "a-Y.bmp",
                                          "a-X.dat", "a-Y.dat", "a.txt"};
    // The second row has every option on but no profiles, and gets neither strips nor a composed
    // image. The third and fourth rows show that composing the image and writing the companions
    // are independent of each other.
    const Case cases[] = {
        {true, 1, 1, 1, all, true},       {false, 1, 1, 1, {"a.bmp", "a.txt"}, false},
        {true, 0, 1, 1, all, false},      {true, 1, 0, 1, {"a.bmp", "a.txt"}, true},
        {true, 1, 0, 0, {"a.bmp"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.profile << c.inImage << c.data << c.text);
        // Every case starts in an empty folder, otherwise companions of the case before would show
        // up in the listing and hide a file that was not written.
        fs::remove_all(dir);
        fs::create_directories(dir);
        Analyse(c.profile);
        doc.m_bSaveProfileInImage = c.inImage;
        doc.m_bSaveProfileData = c.data;
        doc.m_bSaveInfoText = c.text;
        ASSERT_TRUE(doc.OnSaveDocument((dir / "a.bmp").string()));
        EXPECT_EQ(SavedNames(), c.files);
        // The folder listing is sorted while the saved names are in the document's order, so a
        // sorted copy is needed for the comparison. The source picture is taken out of the listing
        // because Analyse put it there.
        std::vector<std::string> sorted = c.files;
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::string> listing = Listing();
        listing.erase(std::find(listing.begin(), listing.end(), "pic.bmp"));
        EXPECT_EQ(listing, sorted);  // and no temporary file beside them
        CDibPtr saved = LoadFile("a.bmp");
        ASSERT_NE(saved, nullptr);
        // 69 is a gap of 5 pixels plus a strip of 64, added on the right and below: the 24 x 16
        // result becomes 93 x 85.
        EXPECT_EQ(saved->GetSize(), c.composed ? CSize(24 + 69, 16 + 69) : CSize(24, 16));
        EXPECT_EQ(doc.GetTitle(), "a.bmp");
    }
}

TEST_F(SaveTest, ComposedImageLayout) {
    Analyse(true);
    ASSERT_TRUE(doc.OnSaveDocument((dir / "c.bmp").string()));
    CDibPtr c = LoadFile("c.bmp");
    ASSERT_NE(c, nullptr);
    CDib* result = doc.GetDib('2');
    CDib* sx = doc.GetDib('X');
    CDib* sy = doc.GetDib('Y');
    ASSERT_EQ(c->GetBitCount(), 8);
    // The result is at the top left, the X strip below it from row 16 + 5 = 21 and the Y strip to
    // its right from column 24 + 5 = 29. Pixel (29, 0) is therefore pixel (0, 0) of the Y strip.
    // The gaps and the corner between the strips match no branch and must stay 0.
    for (int y = 0; y < 16 + 69; ++y) {
        for (int x = 0; x < 24 + 69; ++x) {
            DWORD want = 0;
            if (x < 24 && y < 16)
                want = result->GetPixel({x, y});
            else if (x < 24 && y >= 21)
                want = sx->GetPixel({x, y - 21});
            else if (x >= 29 && y < 16)
                want = sy->GetPixel({x - 29, y});
            ASSERT_EQ(c->GetPixel({x, y}), want) << x << "," << y;
        }
    }
    // The strips hold bars, so the layout test is not comparing zeros only.
    int nonzero = 0;
    // Row 63 is the last of the X strip's 64 rows. One pixel that is not zero is enough.
    for (int x = 0; x < 24; ++x)
        nonzero += sx->GetPixel({x, 63}) != 0;
    EXPECT_GT(nonzero, 0);
    // The X data has one value per result column and the Y data one per row, hence the counts 24
    // and 16.
    EXPECT_EQ(ReadBytes(dir / "c-X.dat"), FormatProfileXData(doc.m_pnProfileX.get(), 24));
    EXPECT_EQ(ReadBytes(dir / "c-Y.dat"), FormatProfileYData(doc.m_pnProfileY.get(), 16));
    CDibPtr fileX = LoadFile("c-X.bmp");
    ASSERT_NE(fileX, nullptr);
    EXPECT_EQ(fileX->GetSize(), CSize(24, 64));
    EXPECT_EQ(LoadFile("c-Y.bmp")->GetSize(), CSize(64, 16));
}

TEST_F(SaveTest, DetailFileBytesRightAfterLoading) {
    Open("pic.bmp", 24, 16);
    ASSERT_TRUE(doc.OnSaveDocument((dir / "a.bmp").string()));
    // After a mere load the transform, inversion, power and profile sections are empty, so the
    // file consists of header, original and saved files only. There are no profile lines either,
    // because no profiles exist.
    const std::string expected = Utf8ToCp932(
        doc.m_strInfoHeader +
        "元画像ファイル: pic.bmp\n 幅: 24 ピクセル\n 高さ: 16 ピクセル\n 色数: 8 ビット\n"
        "変換後保存ファイル: a.bmp\n 座標軸: 保存画像に含まない\n"
        "詳細情報のテキストファイル: a.txt (このファイル)\n");
    const std::string bytes = ReadBytes(dir / "a.txt");
    EXPECT_EQ(bytes, expected);
    // The detail file uses bare line feeds, unlike the rows of the data files.
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
    // Checked against literal code page bytes as well, since the comparison above would also hold
    // if Utf8ToCp932 itself were wrong.
    EXPECT_NE(bytes.find("\n\x8c\xb3\x89\xe6\x91\x9c\x83\x74\x83\x40\x83\x43\x83\x8b: pic.bmp\n"),
              std::string::npos);
    // Nothing ran: exactly one image, the blank result, and not the original behind it.
    const std::string image = ReadBytes(dir / "a.bmp");
    ASSERT_GE(image.size(), 6u);
    // A bitmap file stores its own length, little-endian, at offset 2. If that equals the bytes on
    // disk, nothing was appended after the image.
    EXPECT_EQ(ReadLE32(reinterpret_cast<const BYTE*>(image.data()) + 2), image.size());
    EXPECT_EQ(LoadFile("a.bmp")->GetPixel({0, 0}), 0u);
}

TEST_F(SaveTest, SavedFilesSectionWithStripsAndDefaults) {
    Analyse(true);
    ASSERT_TRUE(doc.OnSaveDocument((dir / "a.bmp").string()));
    EXPECT_EQ(doc.m_strInfoSaved,
              "変換後保存ファイル: a.bmp\n 座標軸: 保存画像に含まない\n"
              " 投影プロファイル: 保存画像に含む\n 投影プロファイルのデータ: 保存する\n"
              "   a-X.bmp: X方向投影プロファイル画像\n   a-Y.bmp: Y方向投影プロファイル画像\n"
              "   a-X.dat: X方向投影プロファイル・テキストデータ\n"
              "   a-Y.dat: Y方向投影プロファイル・テキストデータ\n"
              "詳細情報のテキストファイル: a.txt (このファイル)\n");
    doc.m_bSaveProfileInImage = 0;
    doc.m_bSaveAxes = 1;
    // Called directly, without a save, so that only the changed options and the given name shape
    // the text.
    doc.BuildInfoSaved("b.bmp");
    EXPECT_NE(doc.m_strInfoSaved.find(" 座標軸: 保存画像に含む\n 投影プロファイル: 保存画像に含\n"),
              std::string::npos);
}

TEST_F(SaveTest, NamesUpToTheFirstDot) {
    Analyse(true);
    // The image keeps the whole chosen name; only the companions are cut at the first dot, so
    // "run.final.bmp" leads to "run-X.bmp" and not "run.final-X.bmp".
    const std::vector<std::string> files = {"run.final.bmp", "run-X.bmp", "run-Y.bmp",
                                            "run-X.dat",     "run-Y.dat", "run.txt"};
    ASSERT_TRUE(doc.OnSaveDocument((dir / "run.final.bmp").string()));
    EXPECT_EQ(SavedNames(), files);
    for (const std::string& f : files) {
        EXPECT_TRUE(fs::exists(dir / f)) << f;
        // Beside the saved image, not in the current directory.
        if (f != files[0]) {
            EXPECT_FALSE(fs::exists(fs::current_path() / f)) << f;
        }
    }
}

// A base name that is empty would name companions "-X.bmp" ... ".txt", files nobody chose.
TEST_F(SaveTest, NameWithAnEmptyBaseNameIsRefusedWhileThereAreCompanions) {
    Analyse(true);
    std::set<std::string> before;
    for (const auto& e : fs::directory_iterator(dir))
        before.insert(e.path().filename().string());
    // The base name is what stands before the first dot. It is empty for names that begin with a
    // dot, and a name without a dot counts as having none.
    for (const char* chosen : {"noext", ".bmp", ".hidden.bmp"}) {
        box.m_texts.clear();
        EXPECT_FALSE(doc.OnSaveDocument((dir / chosen).string())) << chosen;
        ASSERT_EQ(box.m_texts.size(), 1u);
        EXPECT_NE(box.m_texts[0].find(kEmptyBaseNameMessage), std::string::npos);
        EXPECT_NE(box.m_texts[0].find(chosen), std::string::npos);
        std::set<std::string> after;
        for (const auto& e : fs::directory_iterator(dir))
            after.insert(e.path().filename().string());
        // The refusal has to come before the first write, so the folder is the same afterwards.
        EXPECT_EQ(after, before) << chosen;
    }
    // Without companions the name is free.
    doc.m_bSaveInfoText = 0;
    // The profiles still exist at this point, but their strip pictures and data files all depend
    // on this option. With the detail file off as well, nothing is named after the base.
    doc.m_bSaveProfileData = 0;
    EXPECT_TRUE(doc.OnSaveDocument((dir / "noext").string()));
    EXPECT_EQ(SavedNames(), std::vector<std::string>{"noext"});
}

TEST_F(SaveTest, ChosenNameThatIsTheDetailFileNameIsRefused) {
    Analyse(false);
    // For "a.txt" the detail file would be "a.txt" too, and image and text would claim one file.
    // The old content shows that the refusal wrote neither.
    WriteBytes(dir / "a.txt", "notes");
    box.m_texts.clear();
    EXPECT_FALSE(doc.OnSaveDocument((dir / "a.txt").string()));
    EXPECT_EQ(ReadBytes(dir / "a.txt"), "notes");
    ASSERT_EQ(box.m_texts.size(), 1u);
    // Without the detail file the name is free.
    doc.m_bSaveInfoText = 0;
    EXPECT_TRUE(doc.OnSaveDocument((dir / "a.txt").string()));
    // "BM" is the signature of a bitmap file: the image now stands under the .txt name and has
    // replaced the notes.
    EXPECT_EQ(ReadBytes(dir / "a.txt").substr(0, 2), "BM");
}

TEST_F(SaveTest, NameOutsideTheCodePageBecomesQuestionMarks) {
    Analyse(false);
    ASSERT_TRUE(doc.OnSaveDocument((dir / "x\xf0\x9f\x98\x80\xc3\xa9.bmp").string()));
    // Only the text inside the file is converted. The name on disk keeps its UTF-8 bytes.
    const std::string txt = ReadBytes(dir / "x\xf0\x9f\x98\x80\xc3\xa9.txt");
    EXPECT_NE(txt.find(": x??.bmp\n"), std::string::npos);
    EXPECT_NE(txt.find(" x??.txt ("), std::string::npos);
}

TEST_F(SaveTest, AxesOptionSavesTheImageCapturedAfterTheLastInversion) {
    Analyse(false);
    ASSERT_TRUE(view.OnInvert());
    // A separate copy of the pixels is needed, because the power job below changes the result
    // image.
    CDibPtr captured = CDib::CloneDib(doc.GetDib('2')->GetSize(), doc.GetDib('2'));
    captured->Blt(0, 0, doc.GetDib('2'));
    ASSERT_TRUE(view.OnPower(3.0));  // changes the result, not the capture
    doc.m_bSaveAxes = 1;
    ASSERT_TRUE(doc.OnSaveDocument((dir / "ax.bmp").string()));
    CDibPtr saved = LoadFile("ax.bmp");
    ASSERT_NE(saved, nullptr);
    bool differsFromResult = false;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            ASSERT_EQ(saved->GetPixel({x, y}), captured->GetPixel({x, y}));
            differsFromResult |= saved->GetPixel({x, y}) != doc.GetDib('2')->GetPixel({x, y});
        }
    // Without this the comparison proves nothing: had the power job left the pixels alone, saving
    // the plain result would pass as well.
    EXPECT_TRUE(differsFromResult);
}

TEST_F(SaveTest, FailureHalfWayLeavesEveryOldFileAndNoTemporary) {
    Analyse(true);
    const std::vector<std::string> names = {"a.bmp", "a-X.bmp", "a-Y.bmp", "a-X.dat", "a-Y.dat"};
    for (const std::string& n : names)
        WriteBytes(dir / n, "old " + n);
    // The last file of the set cannot be put in place: a folder holds its name.
    fs::create_directory(dir / "a.txt");
    const auto before = Listing();
    box.m_texts.clear();
    EXPECT_FALSE(doc.OnSaveDocument((dir / "a.bmp").string()));
    // These five come before the detail file in the set, so a save that replaced its files one by
    // one without a way back would already have overwritten them.
    for (const std::string& n : names)
        EXPECT_EQ(ReadBytes(dir / n), "old " + n) << n;
    EXPECT_EQ(Listing(), before);
    ASSERT_EQ(box.m_texts.size(), 1u);
    EXPECT_NE(box.m_texts[0].find("a.txt"), std::string::npos) << box.m_texts[0];
    EXPECT_EQ(doc.GetTitle(), "pic_ortax.bmp");  // the failed save did not rename the document

    // The same set saves once the obstacle is gone.
    fs::remove(dir / "a.txt");
    // Now the five old files are replaced, so existing files alone are no obstacle to a save.
    EXPECT_TRUE(doc.OnSaveDocument((dir / "a.bmp").string()));
    EXPECT_EQ(LoadFile("a.bmp")->GetSize(), CSize(24 + 69, 16 + 69));
}

TEST_F(SaveTest, RefusedFileAtOpenKeepsTheAnalysis) {
    Analyse(true);
    const std::string title = doc.GetTitle();
    // The pointer is kept, not a copy of the pixels: the document must still hold the same image
    // object, not one that was loaded again.
    CDib* original = doc.GetDib('1');
    const std::string info = doc.InfoText();
    // Three ways to be no bitmap: wrong content, no content, and a file that starts like a real
    // one but ends after 60 bytes, so a look at its signature alone would accept it.
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"text.bmp", "this is not a bitmap"},
        {"empty.bmp", ""},
        {"cut.bmp", ReadBytes(dir / "pic.bmp").substr(0, 60)},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        WriteBytes(dir / f.name, f.bytes);
        box.m_texts.clear();
        EXPECT_FALSE(doc.OnOpenDocument((dir / f.name).string()));
        // The discard question first, then why the file was refused.
        ASSERT_EQ(box.m_texts.size(), 2u);
        // The user has agreed to discard, and still nothing may be lost: the old analysis can only
        // be given up once the new file has been read.
        EXPECT_EQ(box.m_texts[0], kDiscardOnOpenMessage);
        // A search backwards from position 0 can only match at the start, so this tests that the
        // message begins with the given text. The file name follows in the rest of it.
        EXPECT_EQ(box.m_texts[1].rfind("ビットマップファイルとして読み込めないため開けません", 0),
                  0u);
        EXPECT_NE(box.m_texts[1].find(f.name), std::string::npos);
        EXPECT_EQ(doc.GetDib('1'), original);
        EXPECT_NE(doc.GetDib('X'), nullptr);
        EXPECT_NE(doc.GetDib('B'), nullptr);
        EXPECT_EQ(doc.m_nState, 4);
        EXPECT_EQ(doc.m_ptOrigin, CPoint(12, 8));
        EXPECT_EQ(doc.GetTitle(), title);
        EXPECT_EQ(doc.InfoText(), info);
    }
}

TEST_F(SaveTest, OpenAsResultChecksTheSize) {
    Analyse(true);
    ASSERT_TRUE(doc.OnSaveDocument((dir / "composed.bmp").string()));
    doc.m_bSaveProfileInImage = 0;
    ASSERT_TRUE(doc.OnSaveDocument((dir / "plain.bmp").string()));
    // The inversion stores its undo snapshot first, so slot 'B' now holds the result that was
    // saved as plain.bmp.
    ASSERT_TRUE(view.OnInvert());
    const std::string title = doc.GetTitle();
    CDib* undo = doc.GetDib('B');
    CDib* withAxes = doc.GetDib('_');

    box.m_texts.clear();
    // The saved image with its strips is 93 x 85 and the original 24 x 16, so a composed file
    // cannot come back as the result.
    EXPECT_FALSE(doc.OpenAsResult((dir / "composed.bmp").string()));
    ASSERT_EQ(box.m_texts.size(), 1u);
    EXPECT_EQ(box.m_texts[0], "画像サイズが元画像と異なるため開けません");
    WriteBytes(dir / "junk.bmp", "BM junk");
    EXPECT_FALSE(doc.OpenAsResult((dir / "junk.bmp").string()));
    EXPECT_EQ(box.m_texts.size(), 2u);

    int updates = 0;
    doc.m_onUpdateViews = [&] { ++updates; };
    CDibPtr plain = LoadFile("plain.bmp");
    ASSERT_TRUE(doc.OpenAsResult((dir / "plain.bmp").string()));
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(doc.GetDib('2')->GetPixel({5, 5}), plain->GetPixel({5, 5}));
    EXPECT_EQ(doc.m_nState, 4);
    EXPECT_EQ(doc.GetTitle(), title);
    // Opening a result replaces slot '2' only. The undo snapshot and the image with axes stay the
    // same objects, and the title still names the document, not the opened file.
    EXPECT_EQ(doc.GetDib('B'), undo);
    EXPECT_EQ(doc.GetDib('_'), withAxes);
    // Undo gives the snapshot taken before the inversion, which is the plain result again.
    ASSERT_TRUE(doc.Undo());
    for (int x = 0; x < 24; ++x)
        ASSERT_EQ(doc.GetDib('2')->GetPixel({x, 3}), plain->GetPixel({x, 3}));
}

}  // namespace
