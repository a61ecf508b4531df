// ortax-cli as a user runs it: output, exit codes and files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QImage>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli_runner.h"
#include "image/dib.h"
#include "platform/version.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Each test works with small files in the directory held by TempDirTest. Command lines take their
// names through P, while direct file access uses dir / name without quotes.
class CliTest : public TempDirTest {
protected:
    // Quoted for the shell, since RunCli's argument string is a piece of a command line that may
    // also hold redirections and pipes. An empty name gives the directory itself.
    std::string P(const char* name) const { return "'" + (dir / name).string() + "'"; }

    // A 4-bit picture with its own colour table.
    void MakePicture(const char* name) {
        std::vector<PALETTEENTRY> e(16);
        // The sixteen entries all differ, and the largest values, at i = 15, still fit a byte:
        // 240, 135 and 45.
        for (int i = 0; i < 16; ++i)
            e[i] = {BYTE(i * 16), BYTE(255 - i * 8), BYTE(i * 3), 0};
        CPalette pal(e);
        CDibPtr dib = CDib::CreateDib({5, 3}, 4, &pal);
        // The index x * 3 + y runs from 0 at (0, 0) to 14 at (4, 2) and differs for each of the 15
        // pixels. As each index has its own colour, swapped rows, columns or palette entries show
        // up in a comparison.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                dib->SetPixel({x, y}, DWORD((x * 3 + y) % 16));
        ASSERT_TRUE(dib->Save((dir / name).c_str()));
    }
    // Gives null when the file cannot be opened, so callers assert the pointer before using it.
    CDibPtr Load(const char* name) {
        CFile f;
        if (!f.Open((dir / name).string(), CFile::modeRead)) return nullptr;
        return CDib::LoadDib(&f);
    }
};

TEST_F(CliTest, InfoPrintsOneLine) {
    MakePicture("a.bmp");
    CliRun r = RunCli("info " + P("a.bmp"));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "width=5 height=3 bits=4 colors=16\n");
}

TEST_F(CliTest, CopyAndConvertKeepTheColours) {
    MakePicture("a.bmp");
    ASSERT_EQ(RunCli("copy " + P("a.bmp") + " " + P("b.bmp")).code, 0);
    ASSERT_EQ(RunCli("convert " + P("a.bmp") + " " + P("c.bmp") + " --bits 24").code, 0);
    CDibPtr a = Load("a.bmp"), b = Load("b.bmp"), c = Load("c.bmp");
    ASSERT_TRUE(a && b && c);
    // Equal sizes show that the copy kept the 4-bit form with its colour table, where a widened
    // picture would take another amount of space.
    EXPECT_EQ(fs::file_size(dir / "a.bmp"), fs::file_size(dir / "b.bmp"));
    EXPECT_EQ(c->GetBitCount(), 24);
    EXPECT_EQ(c->m_nInfoSize, 40);
    // Colours are compared instead of pixel values, because the 4-bit files hold palette indices
    // and the 24-bit one holds the colours themselves.
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(b->GetPixelColor({x, y}), a->GetPixelColor({x, y}));
            EXPECT_EQ(c->GetPixelColor({x, y}), a->GetPixelColor({x, y}));
        }
    }
}

TEST_F(CliTest, FailuresSayWhatIsWrongAndExitWithTwo) {
    MakePicture("a.bmp");
    {
        // The text starts with the BMP signature, so a check of the first two bytes alone would
        // let it through.
        std::FILE* f = std::fopen((dir / "bad.bmp").c_str(), "wb");
        std::fputs("BM this is not a picture", f);
        std::fclose(f);
    }
    // Missing and unknown commands, unreadable inputs, an unwritable target and wrong options or
    // file counts. Several of them name out.bmp as the target, which the check after the loop
    // relies on: a refused call must not leave a file there.
    const std::string cases[] = {
        "",
        "frobnicate",
        "info",
        "info " + P("missing.bmp"),
        "info " + P(""),  // a directory
        "info " + P("bad.bmp"),
        "copy " + P("a.bmp"),
        "copy " + P("missing.bmp") + " " + P("out.bmp"),
        "copy " + P("a.bmp") + " " + P("no/such/folder/out.bmp"),
        "convert " + P("a.bmp") + " " + P("out.bmp") + " --bits 8",
        "convert " + P("a.bmp") + " " + P("out.bmp"),
        "convert " + P("a.bmp") + " " + P("out.bmp") + " --bits",
        "convert " + P("a.bmp") + " " + P("out.bmp") + " --bits 24 --depth 8",
        "convert " + P("a.bmp") + " " + P("out.bmp") + " " + P("third.bmp") + " --bits 24",
    };
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        CliRun r = RunCli(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        // Found at position 0, so the message starts with the program's name and nothing comes
        // before it.
        EXPECT_EQ(r.err.find("ortax-cli"), 0u) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir / "out.bmp"));
}

// --help and -h after any command print its usage and its options and exit 0, running nothing;
// the overview names every command.
TEST_F(CliTest, EachCommandTellsItsUsage) {
    const char* commands[] = {"info",  "copy",    "convert", "transform", "invert",
                              "power", "extreme", "run",     "lines"};
    const CliRun overview = RunCli("--help");
    EXPECT_EQ(overview.code, 0);
    for (const char* c : commands) {
        SCOPED_TRACE(c);
        // The line break and two spaces before the name and the space after it tie the match to a
        // command's own entry, so a mention inside a sentence does not count.
        EXPECT_NE(overview.out.find(std::string("\n  ") + c + " "), std::string::npos);
        for (const char* help : {" --help", " -h"}) {
            // A file name follows the help option to show that it is not acted on: out.bmp must
            // not exist at the end.
            const CliRun r = RunCli(std::string(c) + help + " " + P("out.bmp"));
            EXPECT_EQ(r.code, 0);
            // rfind with position 0 looks at the start of the string only, so this is a test for a
            // prefix.
            EXPECT_EQ(r.out.rfind(std::string("usage: ortax-cli ") + c, 0), 0u) << r.out;
            EXPECT_EQ(r.err, "");
        }
    }
    EXPECT_NE(RunCli("lines --help").out.find("\n  --count N "), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "out.bmp"));
    // The usage a wrong call prints is the same line.
    const CliRun wrong = RunCli("transform");
    EXPECT_EQ(wrong.code, 2);
    EXPECT_EQ(wrong.err.rfind("ortax-cli: usage: ortax-cli transform IN OUT (--origin", 0), 0u)
        << wrong.err;
}

TEST_F(CliTest, VersionAndHelp) {
    // The last case puts a global option with its value in front, so the version must also be
    // found after it.
    for (const char* args : {"--version", "-V", "--max-pixels 5 --version"}) {
        SCOPED_TRACE(args);
        const CliRun r = RunCli(args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, std::string("ortax-cli ") + kVersion + "\n");
    }
    EXPECT_EQ(std::string(kVersion).find('@'), std::string::npos);

    // The help names every command and every option the commands' tables take: the manual
    // page and the completion are written from those tables, and say no more than the help.
    const CliRun help = RunCli("--help");
    ASSERT_EQ(help.code, 0);
    const CliRun words = RunCli("--completion-words");
    ASSERT_EQ(words.code, 0);
    // Each line holds a name followed by its options. A dash in place of the name marks a line
    // that is not counted as a command, though its options must still appear in the help.
    std::istringstream lines(words.out);
    std::string line;
    int nCommands = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, option;
        fields >> name;
        if (name != "-") {
            ++nCommands;
            EXPECT_NE(help.out.find("\n  " + name + " "), std::string::npos) << name;
        }
        while (fields >> option) {
            // The trailing '=' is part of the word list's notation and is cut off so that the bare
            // option is searched for.
            if (option.back() == '=') option.pop_back();
            // The whole option, not the start of a longer one ("--n" in "--no-info-text").
            bool bFound = false;
            for (std::size_t pos = help.out.find(option); pos != std::string::npos && !bFound;
                 pos = help.out.find(option, pos + 1)) {
                // When the option ends the text, this index equals the string's size, where
                // operator[] yields a null character; that is neither alphanumeric nor a dash, so
                // the option counts as found.
                const char next = help.out[pos + option.size()];
                bFound = !std::isalnum(static_cast<unsigned char>(next)) && next != '-';
            }
            EXPECT_TRUE(bFound) << name << " " << option;
        }
    }
    // Equal to the length of the list in EachCommandTellsItsUsage; a new command changes both
    // places.
    EXPECT_EQ(nCommands, 9);
}

TEST_F(CliTest, ConvertTakesItsOptionAnywhere) {
    MakePicture("a.bmp");
    EXPECT_EQ(RunCli("convert --bits 24 " + P("a.bmp") + " " + P("c.bmp")).code, 0);
    CDibPtr c = Load("c.bmp");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetBitCount(), 24);
    // The complete message is compared, so the command, the option as typed and the closing line
    // break are all fixed by this test.
    const CliRun r = RunCli("convert " + P("a.bmp") + " " + P("d.bmp") + " --depth 8");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "ortax-cli: convert: unknown option '--depth'\n");
}

TEST_F(CliTest, AFailedCopyLeavesTheOldFileAlone) {
    MakePicture("a.bmp");
    MakePicture("keep.bmp");
    // The size of the old target is taken first. A copy that emptied or rewrote its target before
    // finding the input unreadable would change it.
    const auto before = fs::file_size(dir / "keep.bmp");
    {
        std::FILE* f = std::fopen((dir / "bad.bmp").c_str(), "wb");
        std::fputs("BM not a picture at all", f);
        std::fclose(f);
    }
    EXPECT_EQ(RunCli("copy " + P("bad.bmp") + " " + P("keep.bmp")).code, 2);
    EXPECT_EQ(fs::file_size(dir / "keep.bmp"), before);
}

TEST_F(CliTest, DashIsStandardInputAndOutput) {
    MakePicture("a.bmp");
    // The copy made through file names is the reference: the one through standard input and output
    // must match it byte for byte.
    ASSERT_EQ(RunCli("copy " + P("a.bmp") + " " + P("b.bmp")).code, 0);
    CliRun r = RunCli("copy - - <" + P("a.bmp") + " >" + P("c.bmp"));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadText((dir / "c.bmp").string()), ReadText((dir / "b.bmp").string()));
    r = RunCli("info - <" + P("a.bmp"));
    EXPECT_EQ(r.out, "width=5 height=3 bits=4 colors=16\n");
    // The output of invert feeds a second run of the program through a pipe, so the text checked
    // next comes from info and shows that the inverted picture arrived whole, still with 4 bits
    // and 16 colours.
    r = RunCli("invert - - <" + P("a.bmp") + " | " + ORTAX_CLI + " info -");
    EXPECT_EQ(r.out, "width=5 height=3 bits=4 colors=16\n") << r.err;
    // An empty input has no file name to report, so the message must speak of standard input.
    r = RunCli("info - </dev/null");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("standard input"), std::string::npos) << r.err;
}

TEST_F(CliTest, NodesThatAreNotFilesAreRefusedWithoutWaiting) {
    MakePicture("a.bmp");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "sub");
    // says is a part of the expected message, which must name the kind of node or, for run, the
    // refused dash.
    struct Case {
        std::string args;
        const char* says;
    };
    // Nobody writes into the FIFO: an open that waited would hang the test.
    const Case cases[] = {
        {"info " + P("fifo"), "FIFO"},
        {"copy " + P("fifo") + " " + P("o.bmp"), "FIFO"},
        {"copy " + P("a.bmp") + " " + P("fifo"), "FIFO"},
        {"info /dev/zero", "device"},
        {"copy " + P("a.bmp") + " /dev/null", "device"},
        {"info " + P("sub"), "directory"},
        {"run " + P("fifo") + " --out " + P("o.bmp") + " --auto-axis", "FIFO"},
        {"run - --out " + P("o.bmp") + " --auto-axis", "not '-'"},
        {"run " + P("a.bmp") + " --out - --auto-axis", "not '-'"},
    };
    for (const Case& c : cases) {
        const CliRun r = RunCli(c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    }
    // Copying onto the FIFO or the device must not replace it with a regular file, which a save
    // that renames a finished file over its target would do.
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_FALSE(fs::exists(dir / "o.bmp"));
}

TEST_F(CliTest, RangesAtTheEndsOfTheIntRangeGetTheRightMessage) {
    MakePicture("a.bmp");
    struct Case {
        const char* range;
        const char* says;
    };
    // Corners at the ends of the int range make a width or height that an int cannot hold:
    // 2147483647 - (-2147483648) is 4294967295. Such ranges must still be reported as outside the
    // picture. The second and third cases have a pair of corners at or beyond the limits, and the
    // last starts one below the smallest int, so it is refused as a malformed argument instead.
    const Case cases[] = {
        {"-2147483648,0,10,10", "lies outside"},
        {"2147483647,0,-2147483648,10", "lies outside"},
        {"0,-2147483648,4,2147483647", "lies outside"},
        {"-2147483648,-2147483648,2147483647,2147483647", "lies outside"},
        {"0,0,3,3", "at least 4 x 4"},
        {"-2147483649,0,1,1", "wants L,T,R,B"},
    };
    for (const Case& c : cases) {
        for (const char* cmd : {"invert", "power"}) {
            const CliRun r = RunCli(std::string(cmd) + " " + P("a.bmp") + " " + P("o.bmp") +
                                    " --range " + c.range);
            EXPECT_EQ(r.code, 2) << cmd << " " << c.range;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << c.range << "\n" << r.err;
        }
        // extreme writes no picture and so takes no output name; only its message is compared
        // here.
        const CliRun r = RunCli("extreme " + P("a.bmp") + " --range " + c.range);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.range << "\n" << r.err;
    }
    EXPECT_FALSE(fs::exists(dir / "o.bmp"));
}

}  // namespace

namespace {

// Adds pictures written by Qt, so the program's import of formats other than BMP can be tested
// beside the BMP helpers of CliTest.
class CliPictures : public CliTest {
protected:
    void MakePng(const char* name, QImage::Format format) {
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::white);
        // A black diagonal from (5, 0) to (34, 29), which stays inside the 40 x 30 picture.
        for (int i = 0; i < 30; ++i)
            img.setPixelColor(i + 5, i, Qt::black);
        // Threshold dithering keeps pure black and white as they are when the target has 1 bit,
        // without scattering pixels.
        img = img.convertToFormat(format, Qt::ThresholdDither);
        ASSERT_TRUE(img.save(QString::fromStdString((dir / name).string()), "png"));
    }
};

TEST_F(CliPictures, WholeRunOnAPng) {
    MakePng("scan.png", QImage::Format_Mono);
    const CliRun r =
        RunCli("run " + P("scan.png") + " --out " + P("scan_ortax.bmp") + " --auto-axis --profile");
    ASSERT_EQ(r.code, 0) << r.err;
    CDibPtr result = Load("scan_ortax.bmp");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetBitCount(), 8);  // a 1-bit original's result has 256 levels
    // The result is larger than the 40 x 30 original with --profile: 109 x 99.
    EXPECT_EQ(result->GetSize(), CSize(40 + 69, 30 + 69));
    EXPECT_TRUE(fs::exists(dir / "scan_ortax.txt"));
    const CliRun info = RunCli("info " + P("scan.png"));
    EXPECT_EQ(info.out, "width=40 height=30 bits=1 colors=2\n");
}

// ortax-cli loads QtGui's readers as a module only for pictures that are not BMP: a copy of the
// program without the module beside it still reads BMP files, and says why it cannot read the
// rest; a damaged BMP gets the import library's reason with the module.
TEST_F(CliPictures, WithoutItsImportModuleBmpStillReads) {
    MakePng("p.png", QImage::Format_RGB32);
    // The complete program makes the BMP, as the lone copy tested below could not read the PNG it
    // comes from.
    ASSERT_EQ(RunCli("convert " + P("p.png") + " " + P("p.bmp") + " --bits 24").code, 0);
    {
        std::ifstream in(dir / "p.bmp", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // The BMP's file header takes 14 bytes and its info header 40, so 60 bytes keep both and
        // only 6 bytes of the pixels, enough for two of them at 24 bits.
        std::ofstream(dir / "cut.bmp", std::ios::binary) << bytes.substr(0, 60);
    }
    const fs::path alone = dir / "alone";
    fs::create_directories(alone);
    // Only the executable is copied, which leaves the import module out of its reach.
    fs::copy_file(ORTAX_CLI, alone / "ortax-cli");
    // A runner of its own, because the copy in the other directory must be started. Standard
    // output comes through the pipe and standard error through a file, keeping the two apart; the
    // code is -1 if the pipe cannot be opened.
    auto run = [&](const char* file) {
        const std::string cmd = ShellQuote((alone / "ortax-cli").string()) + " info " + P(file) +
                                " 2>" + ShellQuote((dir / "err.txt").string());
        CliRun r;
        FILE* p = popen(cmd.c_str(), "r");
        std::array<char, 256> buf{};
        while (p && std::fgets(buf.data(), buf.size(), p))
            r.out += buf.data();
        // pclose waits for the program to end, so the error file is complete when it is read
        // afterwards.
        r.code = p ? WEXITSTATUS(pclose(p)) : -1;
        std::ifstream e(dir / "err.txt");
        r.err.assign((std::istreambuf_iterator<char>(e)), {});
        return r;
    };
    const CliRun bmp = run("p.bmp");
    EXPECT_EQ(bmp.code, 0) << bmp.err;
    EXPECT_EQ(bmp.out, "width=40 height=30 bits=24 colors=0\n");
    const CliRun png = run("p.png");
    EXPECT_EQ(png.code, 2);
    EXPECT_NE(png.err.find("the readers of pictures other than BMP are missing"), std::string::npos)
        << png.err;
    // The damaged BMP goes through both programs. Without the module the message must not blame a
    // missing part, since the fault lies in the file.
    const CliRun cut = run("cut.bmp");
    const CliRun cutWithModule = RunCli("info " + P("cut.bmp"));
    EXPECT_EQ(cutWithModule.code, 2);
    EXPECT_NE(cutWithModule.err.find("not a picture"), std::string::npos) << cutWithModule.err;
    EXPECT_EQ(cut.code, 2);
    EXPECT_EQ(cut.err.find("missing"), std::string::npos) << cut.err;
}

TEST_F(CliPictures, UnreadableFilesExitTwoNamingNoHeaderField) {
    MakePng("good.png", QImage::Format_RGB32);
    {
        std::ifstream in(dir / "good.png", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(dir / "half.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        std::ofstream(dir / "notes.txt") << "these are notes, not a picture\n";
        // Opening the stream is enough to create the file; nothing is written, so it stays at zero
        // bytes.
        std::ofstream(dir / "empty.png");
    }
    const struct {
        const char* file;
        const char* says;
    } cases[] = {{"notes.txt", "not a picture Ortax can read (BMP, PNG, JPEG, TIFF, GIF, WebP"},
                 {"empty.png", "not a picture Ortax can read"},
                 {"half.png", "the PNG file is damaged or incomplete"}};
    for (const auto& c : cases) {
        // Each command gets the arguments it needs to be valid, so that the unreadable input is
        // what makes it fail: info takes one file, the other two an output and an option.
        for (const std::string cmd : {"info ", "convert ", "transform "}) {
            std::string args = cmd + P(c.file);
            if (cmd != "info ") args += " " + P("out.bmp");
            if (cmd == "convert ") args += " --bits 24";
            if (cmd == "transform ") args += " --auto-axis";
            const CliRun r = RunCli(args);
            EXPECT_EQ(r.code, 2) << args;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << args << ": " << r.err;
            // Words from the BMP format would mislead a user whose file is a PNG or plain text.
            for (const char* field : {"offset", "bfOffBits", "biSize", "header", "bit count"})
                EXPECT_EQ(r.err.find(field), std::string::npos) << args << ": " << r.err;
            EXPECT_FALSE(fs::exists(dir / "out.bmp"));
        }
    }
}

TEST_F(CliPictures, MaxPixelsBeforeOrAfterTheCommand) {
    MakePng("p.png", QImage::Format_RGB32);  // 1200 pixels
    // The limit is inclusive: 40 x 30 is 1200 pixels, which passes at 1200 and fails at 1199.
    EXPECT_EQ(RunCli("--max-pixels 1200 info " + P("p.png")).code, 0);
    const CliRun over = RunCli("info " + P("p.png") + " --max-pixels 1199");
    EXPECT_EQ(over.code, 2);
    EXPECT_NE(over.err.find("40 x 30 pixels, more than the limit of 1199 pixels"),
              std::string::npos)
        << over.err;
    EXPECT_EQ(RunCli("info " + P("p.png") + " --max-pixels").code, 2);
    EXPECT_EQ(RunCli("info " + P("p.png") + " --max-pixels 0").code, 2);
}

// libpng's and libtiff's own texts never reach stderr: one line of ours, naming no "foo".
TEST_F(CliPictures, DecoderMessagesAreOursAlone) {
    MakePng("good.png", QImage::Format_RGB32);
    std::ifstream in(dir / "good.png", std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), {});
    std::string crc = png;
    // XOR with a nonzero value is sure to change the byte, and the file keeps its length, so the
    // damage lies in the content alone.
    crc[png.size() / 2] = static_cast<char>(crc[png.size() / 2] ^ 0x55);
    QImage img(8, 4, QImage::Format_RGB32);
    img.fill(Qt::gray);
    ASSERT_TRUE(img.save(QString::fromStdString((dir / "good.tif").string()), "tiff"));
    std::ifstream tin(dir / "good.tif", std::ios::binary);
    const std::string tif((std::istreambuf_iterator<char>(tin)), {});
    // 2 x 1 grey pixels of 32-bit floats, uncompressed.
    const unsigned char floatTiff[] = {'I', 'I', 42, 0, 8, 0, 0, 0,    9,  0,  // header, 9 entries
                                       0,   1,   3,  0, 1, 0, 0, 0,    2,  0, 0,    0,   1,
                                       1,   3,   0,  1, 0, 0, 0, 1,    0,  0, 0,  // size
                                       2,   1,   3,  0, 1, 0, 0, 0,    32, 0, 0,    0,   3,
                                       1,   3,   0,  1, 0, 0, 0, 1,    0,  0, 0,  // bits, none
                                       6,   1,   3,  0, 1, 0, 0, 0,    1,  0, 0,    0,   17,
                                       1,   4,   0,  1, 0, 0, 0, 122,  0,  0, 0,  // strip
                                       22,  1,   3,  0, 1, 0, 0, 0,    1,  0, 0,    0,   23,
                                       1,   4,   0,  1, 0, 0, 0, 8,    0,  0, 0,    83,  1,
                                       3,   0,   1,  0, 0, 0, 3, 0,    0,  0,  // floating point
                                       0,   0,   0,  0, 0, 0, 0, 0x3f, 0,  0, 0x80, 0x3f};
    std::ofstream(dir / "float.tif", std::ios::binary)
        .write(reinterpret_cast<const char*>(floatTiff), sizeof floatTiff);
    std::ofstream(dir / "crc.png", std::ios::binary) << crc;
    // A PNG's closing chunk takes 12 bytes, so cutting 20 removes it and the last 8 bytes of the
    // chunk before it.
    std::ofstream(dir / "cut.png", std::ios::binary) << png.substr(0, png.size() - 20);
    std::ofstream(dir / "cut.tif", std::ios::binary) << tif.substr(0, tif.size() / 2);
    // One MiB of extra bytes behind a complete picture does no harm: the expected code is 0 with
    // nothing on stderr.
    std::ofstream(dir / "tail.png", std::ios::binary) << png << std::string(1 << 20, 'x');
    const struct {
        const char* file;
        int code;
        const char* says;
    } cases[] = {{"crc.png", 2, "the PNG file is damaged or incomplete"},
                 {"cut.png", 2, "the PNG file is damaged or incomplete"},
                 {"cut.tif", 2, "the TIFF file is damaged or incomplete"},
                 {"float.tif", 2, "unsupported TIFF file: 32-bit floating-point samples"},
                 {"tail.png", 0, ""}};
    for (const auto& c : cases) {
        const CliRun r = RunCli("info " + P(c.file));
        EXPECT_EQ(r.code, c.code) << c.file << ": " << r.err;
        if (c.code == 0) {
            EXPECT_EQ(r.err, "") << c.file;
            continue;
        }
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.file << ": " << r.err;
        // The message must open with the program's name and hold exactly one line break, so a line
        // printed by a library before or after it fails the test.
        EXPECT_EQ(r.err.rfind("ortax-cli: ", 0), 0u) << c.file << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.file << ": " << r.err;
        for (const char* theirs : {"libpng", "foo", "TIFFRead", "damaged or incomplete (Unable"})
            EXPECT_EQ(r.err.find(theirs), std::string::npos) << c.file << ": " << r.err;
    }
    // Standard input's first bytes are looked at for the picture's size; a TIFF keeps its
    // directory at its end, past them, and libtiff must not say so on stderr.
    QImage wide(300, 100, QImage::Format_RGB32);
    wide.fill(Qt::gray);
    ASSERT_TRUE(wide.save(QString::fromStdString((dir / "wide.tif").string()), "tiff"));
    // The file has to exceed 65536 bytes for the check to mean something. Uncompressed, 300 x 100
    // pixels of 3 bytes come to 90000; were the file packed smaller, the test stops here instead
    // of passing for nothing.
    ASSERT_GT(fs::file_size(dir / "wide.tif"), 1u << 16);
    const CliRun r = RunCli("info - < " + P("wide.tif"));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "width=300 height=100 bits=24 colors=0\n");
}

}  // namespace
