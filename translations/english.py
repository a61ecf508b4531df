# English texts for translations/ortax_en.ts, by Japanese source. Run after lupdate:
#   /usr/bin/python3 translations/english.py translations/ortax_en.ts
import sys
import xml.etree.ElementTree as ET

EN = {
    "表示の言語は次回の起動から切り替わります": "The language changes the next time Ortax starts",
    "[変換中断・途中結果]": "[stopped, partial result]",
    "まず、BMPファイルを開いて下さい": "First open a picture file",
    "BMP画像(.bmp)": "BMP picture (.bmp)",
    "ﾏｳｽ左ﾎﾞﾀﾝで原点指定": "Left button: set the origin",
    "   右ﾎﾞﾀﾝでＸ軸方向指定": "   Right button: set the X axis",
    "ＯＫなら、変換ボタンを押してください": "If this is right, press Transform",
    "変換中・・・": "Transforming...",
    "変換完了": "Done",
    "変換中断（途中結果）": "Stopped (partial result)",
    "幅 %d, 高さ %d (ﾋﾟｸｾﾙ)": "Width %d, height %d (pixels)",
    "色数 %d bit": "Colours %d bit",
    "原点(% 4d,% 4d)": "Origin (% 4d,% 4d)",
    "Ｘ軸方向 (% 4d,% 4d)": "X axis (% 4d,% 4d)",
    "極点の値": "Value",
    "極点": "Point",
    "現在編集中のデータは破棄しますか？": "Discard the analysis in progress?",
    "現在編集中のデータを破棄しますか？": "Discard the analysis in progress?",
    "画像サイズが元画像と異なるため開けません": "Cannot open: the picture's size differs from the original's",
    "メモリが不足しているため、処理できません": "Not enough memory to do this",
    "ビットマップファイルとして読み込めないため開けません": "Cannot open: not a readable bitmap file",
    "元画像上での原点が不明のため、計算できません": "Cannot compute: the origin on the original picture is not set",
    "保存する画像がありません": "There is no picture to save",
    "ファイルを開けません。": "Cannot open the file.",
    "原点とＸ軸方向の点が同じ位置にあるため、変換できません。": "Cannot transform: the origin and the X axis point are the same point.",
    "Ｘ軸方向を指定し直して下さい": "Set the X axis point again",
    "Step が 0 のため、ラフ（高速）変換ができません。": "Cannot run the rough (fast) transform: Step is 0.",
    "変換パラメータで Step を指定して下さい": "Set Step in the transform parameters",
    "保存ファイル名が詳細情報のテキストファイルと重なるため保存できません": "Cannot save: the name is the detail text file's name",
    "ファイルを保存できません: ": "Cannot save the file: ",
    "変換できません: ": "Cannot transform: ",
    "元画像のファイルには保存できません。別の名前を指定して下さい\n%1": "The original picture's file cannot be saved over. Choose another name\n%1",
    "次のファイルは既にあります。置き換えますか？\n%1": "These files exist already. Replace them?\n%1",
    "n乗処理": "n-th power",
    "変換中": "Working",
    "①ビットマップファイルを開く\r\n②座標軸をマウスもしくは矢印キーでセット\r\n③変換ボタンで変換\r\n④変換後画像上でマウス操作および矢印キーで範囲\r\n　選択および直線の確認が可能\r\n⑤必要に応じてｎ乗処理をしてコントラストを調整\r\n⑥投影プロファイルを計算\r\n⑦保存":
        "1. Open a bitmap file\r\n2. Set the axes with the mouse or the arrow keys\r\n3. Transform with the Transform button\r\n4. On the result, select a range and check lines\r\n   with the mouse and the arrow keys\r\n5. If needed, adjust the contrast with the n-th power\r\n6. Compute the projection profiles\r\n7. Save",
    "新しい文書を作成します\n新規作成": "Create a new document\nNew",
    "既存の文書を開きます\n開く": "Open an existing document\nOpen",
    "文書を上書きして保存します\n上書き保存": "Save the document\nSave",
    "文書に名前を付けて保存します\n名前を付けして保存": "Save the document under a new name\nSave As",
    "文書に名前を付けて保存します\n名前を付けて保存": "Save the document under a new name\nSave As",
    "ﾌﾟﾘﾝﾀと印刷のｵﾌﾟｼｮﾝを変更します\nﾌﾟﾘﾝﾀの設定": "Change the printer and printing options\nPrint Setup",
    "文書を印刷します\n印刷": "Print the document\nPrint",
    "印刷したときのｲﾒｰｼﾞを表示します\n印刷ﾌﾟﾚﾋﾞｭｰ": "Show the page as it will be printed\nPrint Preview",
    "この文書を開きます": "Open this document",
    "ｱﾌﾟﾘｹｰｼｮﾝを終了します\n終了": "Quit the application\nExit",
    "ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝ、著作権を表示します\nﾊﾞｰｼﾞｮﾝ情報": "Show the program's information, version and copyright\nAbout",
    "直前の操作を元に戻します\n元に戻す": "Undo the last action\nUndo",
    "選択範囲を切り取ってｸﾘｯﾌﾟﾎﾞｰﾄﾞに移します\n切り取り": "Cut the selection to the clipboard\nCut",
    "選択範囲をｺﾋﾟｰしてｸﾘｯﾌﾟﾎﾞｰﾄﾞに置きます\nｺﾋﾟｰ": "Copy the result to the clipboard\nCopy",
    "ｸﾘｯﾌﾟﾎﾞｰﾄﾞの内容を貼り付けます\n貼り付け": "Paste the clipboard\nPaste",
    "次のｳｨﾝﾄﾞｳ ﾍﾟｲﾝに切り替えます\n次のﾍﾟｲﾝ": "Switch to the next pane\nNext Pane",
    "前のｳｨﾝﾄﾞｳ ﾍﾟｲﾝに切り替えます\n前のﾍﾟｲﾝ": "Switch to the previous pane\nPrevious Pane",
    "ﾂｰﾙ ﾊﾞｰの表示/非表示を切り替えます\nﾂｰﾙ ﾊﾞｰの表示切替": "Show or hide the toolbar\nToggle Toolbar",
    "ｽﾃｰﾀｽ ﾊﾞｰの表示/非表示を切り替えます\nｽﾃｰﾀｽ ﾊﾞｰの表示切替": "Show or hide the status bar\nToggle Status Bar",
    "オルタクス変換します\nオルタクス変換": "Run the line transform\nLine Transform",
    "変換後の画像のXY方向の投影プロファイルを計算します。\n投影プロファイル計算": "Compute the X and Y projection profiles of the result\nProjection Profiles",
    "ネガ⇔ポジの反転します\nネガポジ反転": "Invert the result (negative and positive)\nInvert",
    "元画像をそのままコピー転送します\nコピー転送": "Copy the original as the result\nPlain Copy",
    "変換後の画像を、ｎ乗処理します。スポットが際立つ場合があります。\nn乗処理": "Raise the result to the n-th power; spots may stand out more\nn-th Power",
    "極点（最大位置、最小位置、重心位置）を算出します\n極点の算出": "Find the extreme point (maximum, minimum or centroid)\nExtreme Point",
    "変換後の画像としてﾌｧｲﾙを開く\n変換後画像を開く": "Open a file as the result image\nOpen as Result",
    "画像を拡大して表示します\n拡大": "Show the picture larger\nZoom In",
    "画像を縮小して表示します\n縮小": "Show the picture smaller\nZoom Out",
    "画像を実寸（1:1）で表示します\n実寸": "Show the picture at its actual size (1:1)\nActual Size",
    "画像全体をウィンドウに収めて表示します\nウィンドウに合わせる": "Show the whole picture in the window\nFit to Window",
    "原点、座標軸、範囲、極点のマーカーの表示/非表示を切り替えます\n重ね描き": "Show or hide the origin, the axes, the range and the marker\nOverlays",
    "次回の起動から日本語で表示します\n日本語": "Show the program in Japanese from its next start\nJapanese",
    "次回の起動から英語で表示します\nEnglish": "Show the program in English from its next start\nEnglish",
    "ﾌｧｲﾙ(&F)": "&File",
    "新規作成(&N)\tCtrl+N": "&New\tCtrl+N",
    "開く(&O)...\tCtrl+O": "&Open...\tCtrl+O",
    "上書き保存(&S)\tCtrl+S": "&Save\tCtrl+S",
    "名前を付けて保存(&A)...": "Save &As...",
    "変換後の画像として開く(&T)...\tCtrl+T": "Open as Resul&t...\tCtrl+T",
    "印刷(&P)...\tCtrl+P": "&Print...\tCtrl+P",
    "印刷ﾌﾟﾚﾋﾞｭｰ(&V)": "Print Pre&view",
    "ﾌﾟﾘﾝﾀの設定(&R)...": "P&rint Setup...",
    "最近使ったﾌｧｲﾙ": "Recent Files",
    "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)": "E&xit",
    "編集(&E)": "&Edit",
    "元に戻す(&U)\tCtrl+Z": "&Undo\tCtrl+Z",
    "切り取り(&T)\tCtrl+X": "Cu&t\tCtrl+X",
    "ｺﾋﾟｰ(&C)\tCtrl+C": "&Copy\tCtrl+C",
    "貼り付け(&P)\tCtrl+V": "&Paste\tCtrl+V",
    "設定(&S)": "&Settings",
    "表示(&V)": "&View",
    "ﾂｰﾙ ﾊﾞｰ(&T)": "&Toolbar",
    "ｽﾃｰﾀｽ ﾊﾞｰ(&S)": "&Status Bar",
    "拡大(&I)\tCtrl++": "Zoom &In\tCtrl++",
    "縮小(&O)\tCtrl+-": "Zoom &Out\tCtrl+-",
    "実寸(&A)\tCtrl+0": "&Actual Size\tCtrl+0",
    "ウィンドウに合わせる(&W)": "Fit to &Window",
    "座標軸とマーカーを表示(&M)": "Show Axes and &Markers",
    "日本語(&J)": "日本語 (&Japanese)",
    "English(&E)": "&English",
    "変換(&T)": "&Transform",
    "オルタクス変換(&H)": "Line &Transform",
    "そのままコピー(&C)": "Plain &Copy",
    "ポジネガ反転(&I)": "&Invert",
    "n乗処理(&N)": "&n-th Power",
    "プロファイル計算(&P)": "&Profiles",
    "極点算出(&M)": "&Extreme Point",
    "変換パラメータ(&S)": "Transform Parameter&s",
    "ﾍﾙﾌﾟ(&H)": "&Help",
    "Ortax のﾊﾞｰｼﾞｮﾝ情報(&A)...": "&About Ortax...",
    "ｶﾅ": "KANA",
    "ﾚﾃﾞｨ": "Ready",
    "すべてのﾌｧｲﾙ": "All files",
    "開く": "Open",
    "名前を付けて保存": "Save As",
    "BMPファイル (*.bmp)": "BMP files (*.bmp)",
    "Ortaxのﾊﾞｰｼﾞｮﾝ情報": "About Ortax",
    "操作方法の説明": "How to use it",
    "変換ﾊﾟﾗﾒｰﾀ": "Parameters",
    "Ortax Mode": "Ortax Mode",
    "Angle and Y-intercept": "Angle and Y-intercept",
    "Angle and Distance": "Angle and Distance",
    "Resolution": "Resolution",
    "Rough ( Fast )": "Rough ( Fast )",
    "High Precision ( Slow )": "High Precision ( Slow )",
    "Step": "Step",
    "Line Width": "Line Width",
    "設定": "Settings",
    "その他": "Other",
    "座標軸": "Axes",
    "Auto": "Auto",
    "投影プロファイル＆極点の計算方法": "Profiles and extreme point by",
    "Sum": "Sum",
    "Min": "Min",
    "Max": "Max",
    "保存形式": "Saving",
    "座標軸を画像に含める": "Axes in the image",
    "投影プロファイルも画像に含める": "Profiles in the image too",
    "投影プロファイルも保存する": "Save the profiles too",
    "( x.dat, y.dat および x.bmp, y.bmp )": "( x.dat, y.dat and x.bmp, y.bmp )",
    "詳細情報をテキストファイルで保存する": "Save the details as a text file",
    "ｷｬﾝｾﾙ": "Cancel",
    "検出した直線": "Found lines",
    "変換 > 直線検出 で一覧にします": "Transform > Find Lines lists them here",
    "%1 本の直線": "%1 lines",
    "直線は見つかりませんでした": "No line was found",
    "直線検出を中断しました（一覧は前のまま）": "Line finding was stopped (the list is unchanged)",
    "原点、Ｘ軸方向か変換モードが検出の後に変わったため、極点は置けません": "The origin, the X axis or the mode changed after the lines were found: no marker can be placed",
    "この直線の点は変換後の画像の外にあります": "This line's spot lies outside the result image",
    "極点なし": "No marker",
    "CSV に書き出す...": "Export CSV...",
    "順位": "Rank",
    "角度 (deg)": "Angle (deg)",
    "距離 (px)": "Distance (px)",
    "Y切片 (px)": "Y intercept (px)",
    "強度": "Strength",
    "[ %1 ] の直線を検出中": "Finding the lines of [ %1 ]",
    "直線を検出できません: ": "Cannot find lines: ",
    "直線リストの書き出し": "Export the Line List",
    "CSVファイル (*.csv)": "CSV files (*.csv)",
    "元画像の直線をすべて検出して一覧にします\n直線検出": "Find every line of the original and list them\nFind Lines",
    "検出した直線の一覧を CSV ファイルに書き出します\n直線リストの書き出し": "Write the list of found lines to a CSV file\nExport Line List",
    "検出した直線の一覧の表示/非表示を切り替えます\n直線の一覧": "Show or hide the list of found lines\nLine List",
    "直線リストの書き出し(&L)...": "Export &Line List...",
    "直線の一覧(&L)": "&Line List",
    "直線検出(&L)": "Find &Lines",
    "画像ファイル (*.bmp *.png *.jpg *.jpeg *.jpe *.tif *.tiff *.gif *.webp *.pbm *.pgm *.ppm *.pnm *.BMP *.PNG *.JPG *.JPEG *.TIF *.TIFF *.GIF *.WEBP)": "Pictures (*.bmp *.png *.jpg *.jpeg *.jpe *.tif *.tiff *.gif *.webp *.pbm *.pgm *.ppm *.pnm *.BMP *.PNG *.JPG *.JPEG *.TIF *.TIFF *.GIF *.WEBP)",
    "自動": "Auto",
    "直線検出": "Line Finder",
    "検出": "Finding",
    "最大の本数": "Most lines",
    "角度の刻み (deg)": "Angle step (deg)",
    "同一とみなす角度差 (deg)": "Same line within (deg)",
    "同一とみなす距離差 (px)": "Same line within (px)",
    "しきい値 (階調)": "Threshold (grey levels)",
    "暗い背景の明るい直線": "Light lines on a dark ground",
    "線分": "Segments",
    "直線上の線分も求める": "Find the segments on each line",
    "最短の長さ (px)": "Shortest length (px)",
    "つなぐ隙間 (px)": "Bridge gaps up to (px)",
}

def read(element):
    # A carriage return is kept as <byte value="xd"/>, since XML would turn it into a line feed.
    text = element.text or ""
    for child in element:
        if child.tag == "byte":
            text += chr(int(child.get("value")[1:], 16))
        text += child.tail or ""
    return text


def write(element, text):
    for child in list(element):
        element.remove(child)
    parts = text.split("\r")
    element.text = parts[0]
    for part in parts[1:]:
        b = ET.SubElement(element, "byte", value="xd")
        b.tail = part


tree = ET.parse(sys.argv[1])
missing = []
for message in tree.getroot().iter("message"):
    source = read(message.find("source"))
    tr = message.find("translation")
    if source in EN:
        write(tr, EN[source])
        tr.attrib.pop("type", None)
    else:
        missing.append(source)
tree.write(sys.argv[1], encoding="utf-8", xml_declaration=True)
if missing:
    print("no English for:", missing)
    sys.exit(1)
