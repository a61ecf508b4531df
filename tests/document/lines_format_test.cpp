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

// What to find as words, both ways; anything else is refused and changes nothing.
TEST(LinesFormat, FindLists) {
    unsigned n = 0;
    EXPECT_TRUE(ParseFindList("edges,dark", &n));
    EXPECT_EQ(n, kFindDark | kFindEdges);
    EXPECT_EQ(FindListText(n), "dark,edges");
    EXPECT_TRUE(ParseFindList("light", &n));
    EXPECT_EQ(n, kFindLight);
    for (const char* bad : {"", "dark,", "dark,dark", "edge", "Dark", "dark light"}) {
        unsigned m = 7;
        EXPECT_FALSE(ParseFindList(bad, &m)) << bad;
        EXPECT_EQ(m, 7u) << bad;
    }
}

// UTF-8 passes as it is; each byte of anything else becomes its own \udcXX, so that the name
// can be turned back into the same bytes.
TEST(LinesFormat, JsonStringsKeepEveryByte) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain.bmp", "\"plain.bmp\""},
        {"a\"b\\c\n", "\"a\\\"b\\\\c\\u000a\""},
        {"\xc3\xa9t\xc3\xa9.bmp", "\"\xc3\xa9t\xc3\xa9.bmp\""},  // été
        {"\xe6\x97\xa5.bmp", "\"\xe6\x97\xa5.bmp\""},            // a CJK character
        {"caf\xe9.bmp", "\"caf\\udce9.bmp\""},                   // Latin-1
        {"\xff\xfe", "\"\\udcff\\udcfe\""},
        {"\xc3", "\"\\udcc3\""},                        // cut short
        {"\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},  // an encoded surrogate is no UTF-8
        {"\xc0\xaf", "\"\\udcc0\\udcaf\""},             // overlong
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonString(c.in), c.out) << c.in;
}

}  // namespace
