// A temporary folder with small pictures, and a document opened on one of them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dib.h"
#include "doc_job_host.h"
#include "message_box.h"
#include "ortax_doc.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

// An 8-bit grey picture, white with a dark diagonal and a dark row, so the jobs have
// something to find.
inline CDibPtr MakeGreyPicture(int w, int h) {
    std::vector<PALETTEENTRY> e(256);
    for (int i = 0; i < 256; ++i)
        e[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
    CPalette pal(e);
    CDibPtr dib = CDib::CreateDib({w, h}, 8, &pal);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            dib->SetPixel({x, y}, (x == y || y == h / 3) ? 20 : 230);
    return dib;
}

inline std::string ReadBytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void WriteBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary);
    f << bytes;
}

class DocTest : public TempDirTest {
protected:
    std::string Picture(const std::string& name, int w = 24, int h = 16) {
        const std::string path = (dir / name).string();
        EXPECT_TRUE(MakeGreyPicture(w, h)->Save(path.c_str()));
        return path;
    }
    // Opens a fresh picture; answers OK to any discard question.
    void Open(const std::string& name = "pic.bmp", int w = 24, int h = 16) {
        ASSERT_TRUE(doc.OnOpenDocument(Picture(name, w, h)));
    }
    // Files in the folder, sorted, so a leftover temporary file shows up.
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    CScriptedMessageBox box;
    COrtaxDoc doc;
    CHeadlessView view{&doc};
};
