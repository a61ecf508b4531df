// The document's state: initial values, slots, prompts, undo exchange, points and axis lines,
// the result name and the history texts after each kind of job.
#include <cmath>

#include "doc_fixture.h"
#include "jobs/extreme_readout.h"
#include "missing_lines.h"
#include "platform/format.h"

namespace {

// What a new document does, not what its header declares: nothing to save or to open a result
// against, no points, and the detail file's header already written.
TEST(DocumentInitial, HasNothingToSaveAndItsHeaderWritten) {
    CScriptedMessageBox box;
    COrtaxDoc doc;
    EXPECT_EQ(doc.m_nState, STATE_NO_IMAGE);
    for (char c : std::string("12_BXY"))
        EXPECT_EQ(doc.GetDib(c), nullptr) << c;
    // A negative x marks a point as not set.
    EXPECT_LT(doc.m_ptOrigin.x, 0);
    EXPECT_LT(doc.m_ptAxis.x, 0);
    // The header names the running program, which is the test binary here, so the expected text is
    // put together at run time.
    const std::string header = FormatText(
        "このファイルはオルタクス変換プログラム[%s.exe]によって生成された情報ファイルです。\n"
        " PRODUCT_VERSION: 1, 9, 4, 0\n COPYRIGHT (C) 2026 The Ortax developers\n",
        ModuleBaseName().c_str());
    EXPECT_EQ(doc.m_strInfoHeader, header);
    EXPECT_TRUE(doc.m_strInfoOriginal.empty() && doc.m_strInfoTransform.empty() &&
                doc.m_strInfoSaved.empty());
    CCmdUI ui;
    doc.OnUpdateFileSaveAs(&ui);
    EXPECT_FALSE(ui.m_bEnabled);
    doc.OnUpdateFileOpenAsResult(&ui);
    EXPECT_FALSE(ui.m_bEnabled);
}

TEST_F(DocTest, LoadingFillsTheSlotsAndEnablesSaveAsButNeverSave) {
    Open("pic.bmp", 24, 16);
    EXPECT_TRUE(box.m_texts.empty());  // nothing to discard yet
    EXPECT_EQ(doc.m_nState, 0);
    EXPECT_EQ(doc.GetTitle(), "pic.bmp");
    ASSERT_NE(doc.GetDib('1'), nullptr);
    EXPECT_EQ(doc.GetDib('Q'), doc.GetDib('1'));
    // The result and the image with axes start out blank, 8 bits deep and as large as the
    // original, so jobs and saving work before any transform.
    for (char c : std::string("2_")) {
        ASSERT_NE(doc.GetDib(c), nullptr);
        EXPECT_EQ(doc.GetDib(c)->GetSize(), CSize(24, 16));
        EXPECT_EQ(doc.GetDib(c)->GetBitCount(), 8);
        EXPECT_EQ(doc.GetDib(c)->GetPixel({3, 3}), 0u);
    }
    // The undo slot stays empty until a job takes a snapshot.
    EXPECT_EQ(doc.GetDib('B'), nullptr);
    EXPECT_EQ(doc.m_strInfoOriginal,
              "元画像ファイル: pic.bmp\n 幅: 24 ピクセル\n 高さ: 16 ピクセル\n 色数: 8 ビット\n");
    // One object goes through all three handlers and ends up enabled, disabled and enabled again,
    // so each handler must set the flag in both directions.
    CCmdUI ui;
    doc.OnUpdateFileSaveAs(&ui);
    EXPECT_TRUE(ui.m_bEnabled);
    doc.OnUpdateFileSave(&ui);
    EXPECT_FALSE(ui.m_bEnabled);
    doc.OnUpdateFileOpenAsResult(&ui);
    EXPECT_TRUE(ui.m_bEnabled);
}

TEST_F(DocTest, NewDocumentAsksFromStateTwoAndCancelKeepsEverything) {
    struct Case {
        int state;
        int answer;
        bool asks;
        bool cleared;
    };
    // Below state 2 nothing is asked, and the Cancel scripted for state 1 is never used: the
    // document is cleared all the same. From state 2 on the answer decides.
    const Case cases[] = {
        {-1, IDOK, false, true},    {0, IDOK, false, true},     {1, IDCANCEL, false, true},
        {2, IDOK, true, true},      {2, IDCANCEL, true, false}, {3, IDCANCEL, true, false},
        {4, IDCANCEL, true, false}, {4, IDOK, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " answer " << c.answer);
        Open();
        // The state is forced, since the question depends on it and not on the jobs that normally
        // lead there.
        doc.m_nState = c.state;
        // Created after Open, so a discard question asked while loading goes to the fixture's box
        // and is not counted here.
        CScriptedMessageBox answers;
        answers.Answer(c.answer);
        EXPECT_EQ(doc.OnNewDocument(), c.cleared ? TRUE : FALSE);
        if (c.asks) {
            ASSERT_EQ(answers.m_texts.size(), 1u);
            EXPECT_EQ(answers.m_texts[0], "現在編集中のデータは破棄しますか？");
            EXPECT_EQ(answers.m_types[0], UINT(MB_OKCANCEL));
        } else {
            EXPECT_TRUE(answers.m_texts.empty());
        }
        if (c.cleared) {
            // Clearing goes back to the state of a new document, -1, and not to 0, the state after
            // a load.
            EXPECT_EQ(doc.m_nState, -1);
            EXPECT_EQ(doc.GetDib('1'), nullptr);
            EXPECT_EQ(doc.GetDib('2'), nullptr);
            EXPECT_EQ(doc.GetTitle(), "無題");
        } else {
            EXPECT_EQ(doc.m_nState, c.state);
            EXPECT_NE(doc.GetDib('1'), nullptr);
            EXPECT_EQ(doc.GetTitle(), "pic.bmp");
        }
    }
}

TEST_F(DocTest, OpenAsksOnlyWhileAResultImageExists) {
    Open("a.bmp");
    // In state 0 File > New would not ask. Opening goes by the result image instead, and a load
    // always leaves one.
    doc.m_nState = 0;
    // After any load it asks, whatever the state; Cancel keeps the old image and title.
    box.Answer(IDCANCEL);
    EXPECT_FALSE(doc.OnOpenDocument(Picture("b.bmp", 10, 10)));
    ASSERT_EQ(box.m_texts.size(), 1u);
    // One character differs from the question at File > New (を here, は there), so the two texts
    // are not interchangeable.
    EXPECT_EQ(box.m_texts[0], "現在編集中のデータを破棄しますか？");
    EXPECT_EQ(doc.GetDib('1')->GetWidth(), 24);
    EXPECT_EQ(doc.GetTitle(), "a.bmp");
    // OK discards and loads.
    EXPECT_TRUE(doc.OnOpenDocument(Picture("b.bmp", 10, 10)));
    EXPECT_EQ(box.m_texts.size(), 2u);
    EXPECT_EQ(doc.GetDib('1')->GetWidth(), 10);
    EXPECT_EQ(doc.GetTitle(), "b.bmp");
    // Right after File > New nothing is asked.
    ASSERT_TRUE(doc.OnNewDocument());
    box.m_texts.clear();
    EXPECT_TRUE(doc.OnOpenDocument(Picture("c.bmp")));
    EXPECT_TRUE(box.m_texts.empty());
}

TEST_F(DocTest, LoadWithAutomaticAxisSetsBothPoints) {
    doc.m_bAutoAxis = 1;
    Open("odd.bmp", 101, 51);
    // Half of 101 x 51 in whole pixels is (50, 25). The axis point is put 30 pixels to the right
    // of it in the same row, and the state moves on to 2 as if both points had been set by hand.
    EXPECT_EQ(doc.m_ptOrigin, CPoint(50, 25));
    EXPECT_EQ(doc.m_ptAxis, CPoint(80, 25));
    EXPECT_EQ(doc.m_nState, 2);
    EXPECT_NEAR(doc.m_dAxisX[0], 0.0, 1e-9);
    // The line ends just short of the width, so cutting 100.9999 to a whole number gives 100, the
    // last column, and not 101, which lies outside.
    EXPECT_NEAR(doc.m_dAxisX[2], 101 - 0.0001, 1e-9);
}

TEST_F(DocTest, AxisLinesForPointsRightLeftAndOnTheOrigin) {
    Open("p.bmp", 40, 30);
    const double W = 40 - 0.0001, H = 30 - 0.0001;
    // Both directions give the same lines: the X line runs from the left edge to the right one
    // even when the axis point lies left of the origin.
    for (int ax : {33, 2}) {  // straight right, then straight left of the origin
        SCOPED_TRACE(ax);
        doc.m_ptOrigin = CPoint(12, 9);
        doc.m_ptAxis = CPoint(ax, 9);
        doc.ComputeAxisLines();
        EXPECT_NEAR(doc.m_dAxisX[0], 0.0, 1e-9);
        EXPECT_NEAR(doc.m_dAxisX[1], 9.0, 1e-9);
        EXPECT_NEAR(doc.m_dAxisX[2], W, 1e-9);
        EXPECT_NEAR(doc.m_dAxisX[3], 9.0, 1e-9);
        // The Y line is stored from the bottom edge to the top, at the origin's column.
        EXPECT_NEAR(doc.m_dAxisY[0], 12.0, 1e-9);
        EXPECT_NEAR(doc.m_dAxisY[1], H, 1e-9);
        EXPECT_NEAR(doc.m_dAxisY[2], 12.0, 1e-9);
        EXPECT_NEAR(doc.m_dAxisY[3], 0.0, 1e-9);
    }
    // No direction: the previous lines stay, and no NaN is stored.
    const std::vector<double> before(doc.m_dAxisX, doc.m_dAxisX + 4);
    // Equal points give a direction of length zero, so the lines cannot be computed.
    doc.m_ptAxis = doc.m_ptOrigin;
    doc.ComputeAxisLines();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(doc.m_dAxisX[i], before[i]);
        EXPECT_FALSE(std::isnan(doc.m_dAxisY[i]));
    }
}

TEST(DocumentClip, LineThroughACornerReportsItTwice) {
    // The start values lie outside the rectangle, so an output that was not written would be
    // noticed. The last three inputs are the line as a, b, c in ax + by + c = 0. A return value of
    // 2 does not promise two different points: (10,0) is not reported here.
    double px = -7, py = -7, qx = -7, qy = -7;
    // The corners (0,0) (0,10) (10,10) (10,0); the line x + y = 10 meets (0,10) and (10,0).
    // (0,10) ends both the left and the bottom edge, so it comes out twice.
    EXPECT_EQ(COrtaxDoc::ClipLineToRect(0, 0, 0, 10, 10, 10, 10, 0, 1, 1, -10, px, py, qx, qy), 2);
    EXPECT_DOUBLE_EQ(px, 0);
    EXPECT_DOUBLE_EQ(py, 10);
    EXPECT_DOUBLE_EQ(qx, 0);
    EXPECT_DOUBLE_EQ(qy, 10);
}

TEST_F(DocTest, ResultNameFromTheTitle) {
    struct Case {
        const char* title;
        const char* name;
    };
    // A title that contains "_ortax.bmp" anywhere is kept as it is, so repeated jobs do not pile
    // up suffixes. Otherwise the part before the first dot gets the suffix; "noext" has no dot, so
    // that part is empty.
    const Case cases[] = {
        {"sample.bmp", "sample_ortax.bmp"},
        {"sample_ortax.bmp", "sample_ortax.bmp"},
        {"x.sample_ortax.bmp.old", "x.sample_ortax.bmp.old"},
        {"run.final.bmp", "run_ortax.bmp"},
        {"noext", "_ortax.bmp"},
    };
    std::vector<std::string> recent;
    doc.m_onAddToRecentFiles = [&](const std::string& p) { recent.push_back(p); };
    for (const Case& c : cases) {
        doc.SetTitle(c.title);
        std::string oldTitle, newName;
        doc.ApplyResultName(oldTitle, newName);
        EXPECT_EQ(oldTitle, c.title);
        EXPECT_EQ(newName, c.name);
        EXPECT_EQ(doc.GetTitle(), c.name);
        // The new path lies in the current directory, not beside the opened picture.
        EXPECT_EQ(doc.GetPathName(), (fs::current_path() / c.name).string());
        EXPECT_EQ(recent.back(), doc.GetPathName());
    }
}

TEST_F(DocTest, UndoTwiceGivesBackImageAndTexts) {
    Open();
    doc.m_ptOrigin = CPoint(12, 8);
    doc.m_ptAxis = CPoint(20, 8);
    doc.m_nState = 2;
    ASSERT_TRUE(view.OnTransform());
    ASSERT_TRUE(view.OnInvert());
    ASSERT_TRUE(view.OnPower(2.0));
    // The whole bitmap is written to memory and compared as bytes, so a change in any part of it
    // shows, not only in single pixels.
    const std::string bytesAfter = [&] {
        CMemFile f;
        doc.GetDib('2')->Write(&f);
        return std::string(f.Data().begin(), f.Data().end());
    }();
    const std::string transform = doc.m_strInfoTransform, invert = doc.m_strInfoInvert,
                      power = doc.m_strInfoPower;
    auto resultBytes = [&] {
        CMemFile f;
        doc.GetDib('2')->Write(&f);
        return std::string(f.Data().begin(), f.Data().end());
    };
    // Undo swaps the result with the snapshot instead of dropping it. The first call therefore
    // goes back to before the power job, and the second brings the job's image and text back.
    ASSERT_TRUE(view.OnEditUndo());
    EXPECT_NE(resultBytes(), bytesAfter);
    EXPECT_EQ(doc.m_strInfoPower, "");  // the snapshot was taken before the power job
    EXPECT_EQ(doc.m_strInfoInvert, invert);
    ASSERT_TRUE(view.OnEditUndo());
    EXPECT_EQ(resultBytes(), bytesAfter);
    EXPECT_EQ(doc.m_strInfoTransform, transform);
    EXPECT_EQ(doc.m_strInfoInvert, invert);
    EXPECT_EQ(doc.m_strInfoPower, power);
    // Counters and state are outside the exchange.
    EXPECT_EQ(doc.m_dPowerRate, 2.0);
    EXPECT_EQ(doc.m_nInvertCount, 1);
    EXPECT_EQ(doc.m_nState, 4);
}

// Undo restores the image and the texts but not the counter. The second inversion starts from the
// same pixels as the first, yet the text, built from the counter, says 2.
TEST_F(DocTest, InversionUndoInversionCountsTwo) {
    Open();
    ASSERT_TRUE(view.OnInvert());
    ASSERT_TRUE(view.OnEditUndo());
    ASSERT_TRUE(view.OnInvert());
    EXPECT_EQ(doc.m_strInfoInvert, "ネガポジ反転の回数: 2\n");
}

TEST_F(DocTest, HistoryTextsAfterEachKindOfJob) {
    Open("p.bmp", 24, 16);
    doc.m_ptOrigin = CPoint(12, 8);
    doc.m_ptAxis = CPoint(20, 8);
    doc.m_nState = 2;
    ASSERT_TRUE(view.OnTransform());
    EXPECT_EQ(doc.m_strInfoTransform,
              "[ Ortax変換 ]\n   元画像内の原点: ( 12, 8 )\n   元画像内のX方向指示座標: ( 20, 8 )\n"
              " 変換方式: Angle and Distance (傾きと距離)\n 変換精度: ラフ(高速)変換 (Rough)\n"
              " Step: 10.00\n");
    EXPECT_EQ(view.m_strLastCaption, "[ p.bmp ] をラフ（高速）変換中");
    EXPECT_EQ(doc.GetTitle(), "p_ortax.bmp");
    EXPECT_EQ(doc.m_nState, 4);

    struct Precision {
        int mode;
        double step;
        const char* tail;
    };
    // High precision replaces the Step line by Line Width and tstep, and the mode decides the
    // method's name. The two steps are chosen so that the line width is 2.50 in both modes while
    // tstep differs.
    const Precision precisions[] = {
        {0, 25.0,
         " 変換方式: Angle and Y-interception(傾きと切片)\n 変換精度: 高精度変換 "
         "(High-resolution)\n Line Width: 2.50\n tstep: 1.00\n"},
        {1, 30.0,
         " 変換方式: Angle and Distance (傾きと距離)\n 変換精度: 高精度変換 "
         "(High-resolution)\n Line Width: 2.50\n tstep: 12.00\n"},
    };
    for (const Precision& p : precisions) {
        doc.m_nMode = p.mode;
        doc.m_bHighPrecision = 1;
        doc.m_dStep = p.step;
        // Only the text is built again; no transform runs for these settings. The comparison
        // starts at the method line and leaves out the points, which were checked above.
        doc.BuildInfoTransform(1);
        const std::string& s = doc.m_strInfoTransform;
        EXPECT_EQ(s.substr(s.find(" 変換方式")), p.tail);
    }

    ASSERT_TRUE(view.OnPower(1.5));
    EXPECT_EQ(doc.m_strInfoPower, "n乗処理による累積処理率: 1.500\n");
    // The rates multiply: 1.5 and then 2.0 give 3.000. The text shows the product of all power
    // jobs, not the last rate.
    ASSERT_TRUE(view.OnPower(2.0));
    EXPECT_EQ(doc.m_strInfoPower, "n乗処理による累積処理率: 3.000\n");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(view.OnInvert());
    EXPECT_EQ(doc.m_strInfoInvert, "ネガポジ反転の回数: 3\n");

    const char* const profiles[] = {
        "投影プロファイル\n 計算方法: sum\n (投影線上の点の色値の合計をプロファイル値とする)\n",
        "投影プロファイル\n 計算方法: min\n (投影線上の点の色値の最小値をプロファイル値とする)\n",
        "投影プロファイル\n 計算方法: max\n (投影線上の点の色値の最大値をプロファイル値とする)\n",
        "投影プロファイル\n",
    };
    // Methods 0, 1 and 2 are sum, min and max. 3 is none of them: the command still runs, but the
    // section holds its heading alone.
    for (int m = 0; m < 4; ++m) {
        doc.m_nProfileMethod = m;
        ASSERT_TRUE(view.OnProfile());
        EXPECT_EQ(doc.m_strInfoProfile, profiles[m]);
    }

    ASSERT_TRUE(view.OnCopyOriginal());
    EXPECT_EQ(doc.m_strInfoTransform, "[ そのままコピー ]\n");
    EXPECT_EQ(doc.m_strInfoInvert, "");
    EXPECT_EQ(doc.m_strInfoPower, "");
    // The rate goes back to 1.0 and not to 0, because later power jobs multiply it.
    EXPECT_EQ(doc.m_dPowerRate, 1.0);
    EXPECT_EQ(doc.m_nInvertCount, 0);
    EXPECT_EQ(doc.m_strInfoProfile, profiles[3]);  // nothing empties the profile section
    EXPECT_EQ(doc.GetDib('X'), nullptr);           // the copy frees the profiles

    // The extreme search writes no history; without a range it does not run.
    const std::string before = doc.InfoText();
    EXPECT_FALSE(view.OnExtreme());
    // The loop above left the method at 3, so a known one is set before the search.
    doc.m_nProfileMethod = 2;
    view.m_rcRange = CRect(2, 2, 10, 10);
    ASSERT_TRUE(view.OnExtreme());
    EXPECT_EQ(doc.InfoText(), before);
    EXPECT_GE(view.m_ptExtreme.x, 2);
}

TEST_F(DocTest, TransformStaysDisabledWithoutImages) {
    // The axis point alone looks valid, so the command must also check for images and not rely on
    // the points.
    doc.m_ptAxis = CPoint(3, 3);  // kept across File > New
    EXPECT_FALSE(view.OnTransform());
    EXPECT_EQ(doc.m_nState, -1);
}

TEST_F(DocTest, ProfilesHaveTheStripShapes) {
    Open("p.bmp", 24, 16);
    ASSERT_TRUE(doc.CreateProfiles());
    EXPECT_EQ(doc.GetDib('X')->GetSize(), CSize(24, 64));
    EXPECT_EQ(doc.GetDib('Y')->GetSize(), CSize(64, 16));
    // The last element of each array: one value per column for X and one per row for Y, all
    // starting at zero.
    EXPECT_EQ(doc.m_pnProfileX[23], 0);
    EXPECT_EQ(doc.m_pnProfileY[15], 0);
    doc.FreeProfiles();
    EXPECT_EQ(doc.GetDib('X'), nullptr);
    EXPECT_EQ(doc.m_pnProfileY, nullptr);
}

}  // namespace

// The transform and the copy clear the range and the marker; the marker's line and texts stay
// but are not shown without it. What the engine would refuse is told before the snapshot.
TEST_F(DocTest, CommandsClearTheMarkerOnlyAndRefuseBeforeTheSnapshot) {
    Open("p.bmp", 24, 16);
    doc.m_ptOrigin = CPoint(12, 8);
    doc.m_ptAxis = CPoint(20, 8);
    doc.m_nState = STATE_AXIS;
    ASSERT_TRUE(view.OnTransform());
    view.m_rcRange = CRect(2, 2, 20, 14);
    ASSERT_TRUE(view.OnExtreme());
    ASSERT_GE(view.m_ptExtreme.x, 0);
    const CRect line = view.m_rcExtremeLine;
    const std::string pos = doc.m_strExtremePos, value = doc.m_strExtremeValue;
    ASSERT_FALSE(pos.empty());
    // Both commands go through the same checks, called through a pointer to member. The range and
    // the marker are set again each time, because the command before has just cleared them.
    for (auto command : {&BatchCommandHost::OnCopyOriginal, &BatchCommandHost::OnTransform}) {
        view.m_rcRange = CRect(2, 2, 20, 14);
        view.m_ptExtreme = CPoint(5, 5);
        ASSERT_TRUE((view.*command)());
        EXPECT_LT(view.m_rcRange.left, 0);
        // Only x is made negative, which is enough to mark it as unset; y keeps the 5 from above.
        EXPECT_EQ(view.m_ptExtreme, CPoint(-1, 5));
        EXPECT_EQ(view.m_rcExtremeLine, line);
        EXPECT_EQ(doc.m_strExtremePos, pos);
        EXPECT_EQ(doc.m_strExtremeValue, value);
    }

    struct Refusal {
        CPoint axis;
        double step;
        const char* says;
    };
    const Refusal refusals[] = {
        {{12, 8}, 10.0, "原点とＸ軸方向の点が同じ位置にあるため"},
        {{20, 8}, 0.0, "Step が 0 のため"},
        // A reason the window has no words for is the engine's, told before anything changes.
        {{20, 8}, 0.001, "変換できません: the step is too small for this picture"},
    };
    for (const Refusal& r : refusals) {
        doc.m_ptAxis = r.axis;
        doc.m_dStep = r.step;
        // The undo slot is emptied first, so a snapshot taken before the refusal would be seen. In
        // the same way a range whose left edge is still 2 shows that the command had not begun to
        // clear anything.
        doc.m_pDibUndo.reset();
        view.m_rcRange = CRect(2, 2, 20, 14);
        box.m_texts.clear();
        EXPECT_FALSE(view.OnTransform());
        ASSERT_EQ(box.m_texts.size(), 1u);
        EXPECT_EQ(box.m_texts[0].rfind(r.says, 0), 0u) << box.m_texts[0];
        EXPECT_EQ(doc.GetDib('B'), nullptr);
        EXPECT_EQ(view.m_rcRange.left, 2);
    }
}

// The window's extreme search passes over result pixels whose line misses the picture, and
// says so when the range holds nothing else.
TEST_F(DocTest, ExtremeOfOnlyLinesThatMissThePictureTellsTheUser) {
    Open("p.bmp", 40, 40);
    doc.m_ptOrigin = CPoint(0, 0);
    doc.m_ptAxis = CPoint(10, 0);
    doc.m_nState = STATE_AXIS;
    ASSERT_TRUE(view.OnTransform());
    view.m_rcRange = CRect(2, 2, 30, 30);
    ASSERT_TRUE(view.OnExtreme());
    ASSERT_GE(view.m_ptExtreme.x, 0);
    ASSERT_NE(view.m_rcExtremeLine, CRect(-1, -1, -1, -1));
    EXPECT_TRUE(box.m_texts.empty());

    // From the top-left corner the steep lines of the first columns lie left of the picture.
    const int top =
        TopOfMissingBlock(ResultLineCover(doc.m_ptOrigin, doc.m_ptAxis, doc.m_nMode, {40, 40}), 40);
    // Without a block of such pixels the rest would test nothing, so the test stops here.
    ASSERT_GE(top, 0);
    // In the frame the result was made in, though the points have moved since.
    doc.m_ptOrigin = CPoint(20, 20);
    doc.m_ptAxis = CPoint(30, 20);
    view.m_rcRange = CRect(0, top, 4, top + 4);
    // The command still reports success: it ran, but found nothing to mark. The message is how the
    // user learns of it.
    ASSERT_TRUE(view.OnExtreme());
    EXPECT_EQ(view.m_ptExtreme, CPoint(-1, -1));  // told once, then simply unset
    EXPECT_EQ(view.m_rcExtremeLine, CRect(-1, -1, -1, -1));
    EXPECT_EQ(box.m_texts, std::vector<std::string>{kNoMeasurementMessage});
}
