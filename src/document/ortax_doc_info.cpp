// COrtaxDoc: the history texts, the seven sections of the detail information file.
#include "platform/format.h"
#include "document/ortax_doc.h"
#include "platform/version.h"

// The module's base name goes into the text with ".exe" appended. The section ends with its own
// line break, as the others do, because InfoText joins them without a separator.
void COrtaxDoc::BuildInfoHeader() {
    const std::string exe = FormatText("%s.exe", ModuleBaseName().c_str());
    m_strInfoHeader = FormatText(
        "このファイルはオルタクス変換プログラム[%s]によって生成された情報ファイルです。\n"
        " PRODUCT_VERSION: %s\n COPYRIGHT%s\n",
        exe.c_str(), kProductVersion, kLegalCopyright);
}

void COrtaxDoc::BuildInfoOriginal(const std::string& fileName) {
    // Without an original image the section is still written, with width, height and bit count 0.
    const CDib* p = m_pDibOriginal.get();
    m_strInfoOriginal =
        FormatText("元画像ファイル: %s\n 幅: %d ピクセル\n 高さ: %d ピクセル\n 色数: %d ビット\n",
                   fileName.c_str(), p ? p->GetWidth() : 0, p ? p->GetHeight() : 0,
                   p ? static_cast<int>(p->GetBitCount()) : 0);
}

// Takes the points and settings as they are at the call, so it must run before any of them
// changes. Kind 0 leaves only the copy heading; any other value is described as a line transform.
void COrtaxDoc::BuildInfoTransform(int kind) {
    if (kind == 0) {
        m_strInfoTransform = "[ そのままコピー ]\n";
        return;
    }
    std::string s = "[ Ortax変換 ]\n";
    s += FormatText("   元画像内の原点: ( %d, %d )\n   元画像内のX方向指示座標: ( %d, %d )\n",
                    m_ptOrigin.x, m_ptOrigin.y, m_ptAxis.x, m_ptAxis.y);
    s += " 変換方式: ";
    s += m_nMode != 0 ? "Angle and Distance (傾きと距離)\n"
                      : "Angle and Y-interception(傾きと切片)\n";
    if (!m_bHighPrecision) {
        s += " 変換精度: ラフ(高速)変換 (Rough)\n";
        s += FormatText(" Step: %.2lf\n", m_dStep);
    } else {
        // Worked out for the text alone: a step of 25 or less gives 1.00, a step of 30 gives (30 -
        // 24) * 2 = 12.00. The step itself is not printed in this branch.
        const double tstep = m_dStep > 25.0 ? (m_dStep - 24.0) * 2 : 1.0;
        s += " 変換精度: 高精度変換 (High-resolution)\n";
        s += FormatText(" Line Width: %.2lf\n tstep: %.2lf\n", m_dLineWidth, tstep);
    }
    m_strInfoTransform = s;
}

void COrtaxDoc::CountInversion() {
    ++m_nInvertCount;
    // The line is replaced, not appended, so the section holds just the latest count.
    m_strInfoInvert = FormatText("ネガポジ反転の回数: %d\n", m_nInvertCount);
}

void COrtaxDoc::ResetInversionCount() {
    m_nInvertCount = 0;
    // An empty text drops the section from the detail file.
    m_strInfoInvert.clear();
}

void COrtaxDoc::AccumulatePowerRate() {
    // Successive powers multiply their exponents: 2.0 followed by 1.5 is recorded as 3.000.
    m_dPowerRate = m_dPowerRate * m_dPowerN;
    m_strInfoPower = FormatText("n乗処理による累積処理率: %.3lf\n", m_dPowerRate);
}

void COrtaxDoc::ResetPowerRate() {
    // The rate is a running product, so it restarts at 1, not 0.
    m_dPowerRate = 1.0;
    m_strInfoPower.clear();
}

void COrtaxDoc::BuildInfoProfile() {
    static const char* const kMethods[3][2] = {
        {" 計算方法: sum\n", " (投影線上の点の色値の合計をプロファイル値とする)\n"},
        {" 計算方法: min\n", " (投影線上の点の色値の最小値をプロファイル値とする)\n"},
        {" 計算方法: max\n", " (投影線上の点の色値の最大値をプロファイル値とする)\n"},
    };
    m_strInfoProfile = "投影プロファイル\n";
    // Guards the table index; the rows must stay in the order of the method values. Any other
    // value leaves the heading alone.
    if (m_nProfileMethod >= 0 && m_nProfileMethod <= 2) {
        m_strInfoProfile += kMethods[m_nProfileMethod][0];
        m_strInfoProfile += kMethods[m_nProfileMethod][1];
    }
}

// Store calls this after writing the image and before the companions, so the detail file already
// contains this section. The companion names use the part before the first '.': "a.b.bmp" gives
// "a-X.bmp". The suffixes are spelled out here and must match the constants used for the files.
void COrtaxDoc::BuildInfoSaved(const std::string& fileName) {
    const std::string b = ResultBaseName(fileName);
    const bool bStrips = m_pDibProfileX && m_pDibProfileY;
    std::string s = FormatText("変換後保存ファイル: %s\n", fileName.c_str());
    s += m_bSaveAxes ? " 座標軸: 保存画像に含む\n" : " 座標軸: 保存画像に含まない\n";
    if (bStrips) {
        // The short "not included" form is what earlier result sets hold; kept as it is.
        s += m_bSaveProfileInImage ? " 投影プロファイル: 保存画像に含む\n"
                                   : " 投影プロファイル: 保存画像に含\n";
    }
    if (m_bSaveProfileData && bStrips) {
        s += " 投影プロファイルのデータ: 保存する\n";
        s += "   " + b + "-X.bmp: X方向投影プロファイル画像\n";
        s += "   " + b + "-Y.bmp: Y方向投影プロファイル画像\n";
        s += "   " + b + "-X.dat: X方向投影プロファイル・テキストデータ\n";
        s += "   " + b + "-Y.dat: Y方向投影プロファイル・テキストデータ\n";
    }
    if (m_bSaveInfoText) s += "詳細情報のテキストファイル: " + b + ".txt (このファイル)\n";
    m_strInfoSaved = s;
}

std::string COrtaxDoc::InfoText() const {
    return m_strInfoHeader + m_strInfoOriginal + m_strInfoTransform + m_strInfoInvert +
           m_strInfoPower + m_strInfoProfile + m_strInfoSaved;
}
