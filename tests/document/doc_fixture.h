// A temporary folder with small pictures, and a document opened on one of them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/doc_job_host.h"
#include "document/ortax_doc.h"
#include "grey_picture.h"
#include "image/dib.h"
#include "platform/message_box.h"
#include "support/scripted_message_box.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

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
    BatchCommandHost view{&doc};
};
