// The found lines' CSV and JSON text.
#include "document/lines_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

TEST(LinesFormat, CsvHasTheHeaderAndPointDecimalsInEveryLocale) {
    FoundLine l;
    l.nRank = 1;
    l.dAngle = -12.5;
    l.dOffset = 3.25;
    l.segments.push_back({1.5, 2, 3, 4, 2.9});
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8");  // a comma locale where one is installed
    const std::string csv = FormatLinesCsv({l}, true);
    const std::string plain = FormatLinesCsv({l}, false);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              std::string(kLinesCsvHeader) + ",segments," + kLinesCsvLast);
    EXPECT_EQ(plain.substr(0, plain.find('\n')),
              std::string(kLinesCsvHeader) + "," + kLinesCsvLast);
    EXPECT_NE(csv.find("\n1,-12.5000,3.250,"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",1.5 2.0 3.0 4.0,,dark\n"), std::string::npos) << csv;
    EXPECT_EQ(plain.find(",1.5 2.0"), std::string::npos);
}

// The file column comes first, quoted when it must be; the rest of the row is the same.
TEST(LinesFormat, RowWithAFileColumn) {
    FoundLine l;
    l.nRank = 2;
    const std::string bare = LinesCsvRow(l, false);
    const std::string plainName = "a.bmp", oddName = "x,\"y\".bmp";
    EXPECT_EQ(LinesCsvRow(l, false, &plainName), "a.bmp," + bare);
    EXPECT_EQ(LinesCsvRow(l, false, &oddName), "\"x,\"\"y\"\".bmp\"," + bare);
    EXPECT_EQ(LinesCsvHeader(false, true),
              "file," + std::string(kLinesCsvHeader) + "," + kLinesCsvLast + "\n");
}

// Each kind's words in the CSV's last columns and in JSON; edges with their darker side.
TEST(LinesFormat, KindAndDarkerSide) {
    const struct {
        LineKind kind;
        DarkerSide side;
        const char* csvEnd;
        const char* json;
    } cases[] = {
        {LineKind::kDark, DarkerSide::kNone, ",,dark\n", "\"kind\": \"dark\"}"},
        {LineKind::kLight, DarkerSide::kNone, ",,light\n", "\"kind\": \"light\"}"},
        {LineKind::kEdge, DarkerSide::kPlus, ",+,edge\n",
         "\"kind\": \"edge\", \"darker_side\": \"+\"}"},
        {LineKind::kEdge, DarkerSide::kMinus, ",-,edge\n", "\"darker_side\": \"-\"}"},
        {LineKind::kEdge, DarkerSide::kMixed, ",mixed,edge\n", "\"darker_side\": \"mixed\"}"},
    };
    for (const auto& c : cases) {
        FindResult r;
        FoundLine l;
        l.nRank = 1;
        l.kind = c.kind;
        l.darkerSide = c.side;
        r.lines = {l};
        const std::string row = LinesCsvRow(l, false);
        EXPECT_EQ(row.substr(row.size() - std::string(c.csvEnd).size()), c.csvEnd);
        const std::string json = LinesJsonObject({"a.bmp", "", {0, 0}, {1, 0}, &r}, "");
        EXPECT_NE(json.find(c.json), std::string::npos) << json;
    }
}

// What to find as words, in one order whatever the bits' order.
TEST(LinesFormat, FindListText) {
    EXPECT_EQ(FindListText(kFindEdges | kFindDark), "dark,edges");
    EXPECT_EQ(FindListText(kFindLight), "light");
    EXPECT_EQ(FindListText(kFindDark | kFindLight | kFindEdges), "dark,light,edges");
}

}  // namespace
