/*
 * Saves small images into a temporary folder and looks at the result, the error text and what is
 * left in the folder. Failed saves must give a message and leave the folder unchanged. A
 * successful save must replace the old file completely and load back with the same size and pixel.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "image/dib.h"
#include "temp_dir.h"

namespace {

using ::testing::HasSubstr;

class SaveTest : public TempDirTest {
protected:
    static CDibPtr SmallImage() {
        CDibPtr dib = CDib::CreateDib(CSize(5, 3), 24);
        // The pixel lies off centre and its channels differ, so flipped rows, mirrored columns or
        // swapped red and blue would show after loading.
        dib->SetPixelColor(CPoint(1, 2), RGB(10, 20, 30));
        return dib;
    }
};

TEST_F(SaveTest, MissingFolderReturnsFalseAndLeavesNoFile) {
    CDibPtr dib = SmallImage();
    ASSERT_TRUE(dib);
    const std::string path = Path("nowhere/out.bmp");
    std::string error;
    EXPECT_FALSE(dib->Save(path.c_str(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(Names().empty());
}

TEST_F(SaveTest, FailedSaveKeepsWhatWasThere) {
    CDibPtr dib = SmallImage();
    ASSERT_TRUE(dib);
    std::filesystem::create_directory(Path("out.bmp"));  // rename onto a folder fails
    std::string error;
    EXPECT_FALSE(dib->Save(Path("out.bmp").c_str(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(std::filesystem::is_directory(Path("out.bmp")));
    EXPECT_EQ(Names(), std::set<std::string>{"out.bmp"});
}

TEST_F(SaveTest, SaveReplacesTheOldFileWhole) {
    const std::string path = Path("out.bmp");
    WriteText(path, std::string(5000, 'z'));  // longer than the image: no tail may survive
    CDibPtr dib = SmallImage();
    ASSERT_TRUE(dib);
    std::string error;
    ASSERT_TRUE(dib->Save(path.c_str(), &error)) << error;
    EXPECT_EQ(Names(), std::set<std::string>{"out.bmp"});
    const std::string bytes = ReadText(path);
    // 14 bytes of file header, 40 of image header and three rows of 16 make 102.
    EXPECT_EQ(bytes.size(), 14u + 40u + 3u * 16u);  // rows of 15 bytes padded to 16
    CFile f;
    ASSERT_TRUE(f.Open(path, CFile::modeRead));
    CDibPtr back = CDib::LoadDib(&f, 0, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->GetSize(), CSize(5, 3));
    EXPECT_EQ(back->GetPixelColor(CPoint(1, 2)), RGB(10, 20, 30));
}

TEST_F(SaveTest, EmptyImageIsRefused) {
    CDib empty;
    std::string error;
    EXPECT_FALSE(empty.Save(Path("e.bmp").c_str(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(empty.Save(nullptr, &error));
    // Neither the empty image nor the null path may create a file before being refused.
    EXPECT_TRUE(Names().empty());
}

}  // namespace
