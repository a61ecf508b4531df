<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>CFoundLinesPanel</name>
    <message>
        <source>検出した直線</source>
        <translation>Found lines</translation>
    </message>
    <message>
        <source>変換 &gt; 直線検出 で一覧にします</source>
        <translation>Transform &gt; Find Lines lists them here</translation>
    </message>
    <message>
        <source>%1 本の直線</source>
        <translation>%1 lines</translation>
    </message>
    <message>
        <source>直線は見つかりませんでした</source>
        <translation>No line was found</translation>
    </message>
    <message>
        <source>直線検出を中断しました（一覧は前のまま）</source>
        <translation>Line finding was stopped (the list is unchanged)</translation>
    </message>
    <message>
        <source>原点、Ｘ軸方向か変換モードが検出の後に変わったため、極点は置けません</source>
        <translation>The origin, the X axis or the mode changed after the lines were found: no marker can be placed</translation>
    </message>
    <message>
        <source>この直線の点は変換後の画像の外にあります</source>
        <translation>This line's spot lies outside the result image</translation>
    </message>
    <message>
        <source>極点なし</source>
        <translation>No marker</translation>
    </message>
    <message>
        <source>CSV に書き出す...</source>
        <translation>Export CSV...</translation>
    </message>
    <message>
        <source>順位</source>
        <translation>Rank</translation>
    </message>
    <message>
        <source>角度 (deg)</source>
        <translation>Angle (deg)</translation>
    </message>
    <message>
        <source>距離 (px)</source>
        <translation>Distance (px)</translation>
    </message>
    <message>
        <source>Y切片 (px)</source>
        <translation>Y intercept (px)</translation>
    </message>
    <message>
        <source>強度</source>
        <translation>Strength</translation>
    </message>
    <message>
        <source>種類</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>暗い線</source>
        <translation>dark</translation>
    </message>
    <message>
        <source>明るい線</source>
        <translation>light</translation>
    </message>
    <message>
        <source>エッジ</source>
        <translation>edge</translation>
    </message>
</context>
<context>
    <name>COrtaxApp</name>
    <message>
        <source>同じ名前の組を保存中の別の保存が終わるのを待っています</source>
        <translation>Waiting for another save of the same set to finish</translation>
    </message>
    <message>
        <source>表示の言語は次回の起動から切り替わります</source>
        <translation>The language changes the next time Ortax starts</translation>
    </message>
    <message>
        <source>[変換中断・途中結果]</source>
        <translation>[stopped, partial result]</translation>
    </message>
    <message>
        <source>無題</source>
        <translation>Untitled</translation>
    </message>
    <message>
        <source>%1 ページ（コマ）のうち最初のページを開きました</source>
        <translation>Opened the first of %1 pages (frames)</translation>
    </message>
</context>
<context>
    <name>COrtaxView</name>
    <message>
        <source>まず、BMPファイルを開いて下さい</source>
        <translation>First open a picture file</translation>
    </message>
    <message>
        <source>ﾏｳｽ左ﾎﾞﾀﾝで原点指定</source>
        <translation>Left button: set the origin</translation>
    </message>
    <message>
        <source>   右ﾎﾞﾀﾝでＸ軸方向指定</source>
        <translation>   Right button: set the X axis</translation>
    </message>
    <message>
        <source>ＯＫなら、変換ボタンを押してください</source>
        <translation>If this is right, press Transform</translation>
    </message>
    <message>
        <source>変換中・・・</source>
        <translation>Transforming...</translation>
    </message>
    <message>
        <source>変換完了</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>変換中断（途中結果）</source>
        <translation>Stopped (partial result)</translation>
    </message>
    <message>
        <source>幅 %d, 高さ %d (ﾋﾟｸｾﾙ)</source>
        <translation>Width %d, height %d (pixels)</translation>
    </message>
    <message>
        <source>色数 %d bit</source>
        <translation>Colours %d bit</translation>
    </message>
    <message>
        <source>原点(% 4d,% 4d)</source>
        <translation>Origin (% 4d,% 4d)</translation>
    </message>
    <message>
        <source>Ｘ軸方向 (% 4d,% 4d)</source>
        <translation>X axis (% 4d,% 4d)</translation>
    </message>
    <message>
        <source>極点の値</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>極点</source>
        <translation>Point</translation>
    </message>
    <message>
        <source>[ %1 ] の直線を検出中</source>
        <translation>Finding the lines of [ %1 ]</translation>
    </message>
    <message>
        <source>（結果は変換時の原点・軸で表示）</source>
        <translation> (result shown in the frame it was made with)</translation>
    </message>
    <message>
        <source>画素 (%1, %2)  値 %3</source>
        <translation>Pixel (%1, %2)  value %3</translation>
    </message>
    <message>
        <source>画素 (%1, %2)  RGB (%3, %4, %5)</source>
        <translation>Pixel (%1, %2)  RGB (%3, %4, %5)</translation>
    </message>
    <message>
        <source>直線 (%1, %2)  %3 deg, %4 px  値 %5</source>
        <translation>Line (%1, %2)  %3 deg, %4 px  value %5</translation>
    </message>
    <message>
        <source>測定 (%1, %2)-(%3, %4)  長さ %5 px  角度 %6 deg</source>
        <translation>Measure (%1, %2)-(%3, %4)  length %5 px  angle %6 deg</translation>
    </message>
    <message>
        <source>[ %1 ] をラフ（高速）変換中</source>
        <translation>Transforming [ %1 ] (rough, fast)</translation>
    </message>
    <message>
        <source>[ %1 ] を高精度変換中</source>
        <translation>Transforming [ %1 ] (high precision)</translation>
    </message>
    <message>
        <source>[ %1 ] の投影プロファイルを計算中</source>
        <translation>Computing the projection profiles of [ %1 ]</translation>
    </message>
    <message>
        <source>[ %1 ] をポジネガ反転中</source>
        <translation>Inverting [ %1 ]</translation>
    </message>
    <message>
        <source>[ %1 ] をそのままコピー中</source>
        <translation>Copying [ %1 ] as it is</translation>
    </message>
    <message>
        <source>[ %1 ] を n 乗処理中</source>
        <translation>Raising [ %1 ] to the n-th power</translation>
    </message>
    <message>
        <source>範囲 %1 の%2極点算出中</source>
        <translation>Finding the %2 extreme point of the range %1</translation>
    </message>
</context>
<context>
    <name>Core</name>
    <message>
        <source>現在編集中のデータは破棄しますか？</source>
        <translation>Discard the analysis in progress?</translation>
    </message>
    <message>
        <source>現在編集中のデータを破棄しますか？</source>
        <translation>Discard the analysis in progress?</translation>
    </message>
    <message>
        <source>画像サイズが元画像と異なるため開けません</source>
        <translation>Cannot open: the picture's size differs from the original's</translation>
    </message>
    <message>
        <source>メモリが不足しているため、処理できません</source>
        <translation>Not enough memory to do this</translation>
    </message>
    <message>
        <source>ビットマップファイルとして読み込めないため開けません</source>
        <translation>Cannot open: not a readable bitmap file</translation>
    </message>
    <message>
        <source>元画像上での原点が不明のため、計算できません</source>
        <translation>Cannot compute: the origin on the original picture is not set</translation>
    </message>
    <message>
        <source>保存する画像がありません</source>
        <translation>There is no picture to save</translation>
    </message>
    <message>
        <source>ファイルを開けません。</source>
        <translation>Cannot open the file.</translation>
    </message>
    <message>
        <source>原点とＸ軸方向の点が同じ位置にあるため、変換できません。</source>
        <translation>Cannot transform: the origin and the X axis point are the same point.</translation>
    </message>
    <message>
        <source>Ｘ軸方向を指定し直して下さい</source>
        <translation>Set the X axis point again</translation>
    </message>
    <message>
        <source>Step が 0 のため、ラフ（高速）変換ができません。</source>
        <translation>Cannot run the rough (fast) transform: Step is 0.</translation>
    </message>
    <message>
        <source>画像が小さすぎるため、原点とＸ軸方向の点を自動で決められません。</source>
        <translation>The picture is too small for the automatic origin and axis point.</translation>
    </message>
    <message>
        <source>原点とＸ軸方向を指定して下さい</source>
        <translation>Set the origin and the X axis</translation>
    </message>
    <message>
        <source>変換パラメータで Step を指定して下さい</source>
        <translation>Set Step in the transform parameters</translation>
    </message>
    <message>
        <source>保存ファイル名が詳細情報のテキストファイルと重なるため保存できません</source>
        <translation>Cannot save: the name is the detail text file's name</translation>
    </message>
    <message>
        <source>保存ファイル名の最初の '.' より前が空のため保存できません（付属ファイルの名前になります）</source>
        <translation>Cannot save: the name has nothing before its first '.', and that part names the companion files</translation>
    </message>
    <message>
        <source>ファイルを保存できません: </source>
        <translation>Cannot save the file: </translation>
    </message>
    <message>
        <source>変換できません: </source>
        <translation>Cannot transform: </translation>
    </message>
    <message>
        <source>直線を検出できません: </source>
        <translation>Cannot find lines: </translation>
    </message>
</context>
<context>
    <name>DocCommands</name>
    <message>
        <source>元画像のファイルには保存できません。別の名前を指定して下さい
%1</source>
        <translation>The original picture's file cannot be saved over. Choose another name
%1</translation>
    </message>
    <message>
        <source>次のファイルは既にあります。置き換えますか？
%1</source>
        <translation>These files exist already. Replace them?
%1</translation>
    </message>
    <message>
        <source>直線リストの書き出し</source>
        <translation>Export the Line List</translation>
    </message>
    <message>
        <source>CSVファイル (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>変換後の画像の書き出し</source>
        <translation>Export Result Image</translation>
    </message>
    <message>
        <source>PNG 画像 (*.png)</source>
        <translation>PNG picture (*.png)</translation>
    </message>
    <message>
        <source>TIFF 画像 (*.tif *.tiff)</source>
        <translation>TIFF picture (*.tif *.tiff)</translation>
    </message>
</context>
<context>
    <name>Power</name>
    <message>
        <source>n乗処理</source>
        <translation>n-th power</translation>
    </message>
</context>
<context>
    <name>Progress</name>
    <message>
        <source>変換中</source>
        <translation>Working</translation>
    </message>
</context>
<context>
    <name>Resources</name>
    <message>
        <source>①ビットマップファイルを開く<byte value="xd" />
②座標軸をマウスもしくは矢印キーでセット<byte value="xd" />
③変換ボタンで変換<byte value="xd" />
④変換後画像上でマウス操作および矢印キーで範囲<byte value="xd" />
　選択および直線の確認が可能<byte value="xd" />
⑤必要に応じてｎ乗処理をしてコントラストを調整<byte value="xd" />
⑥投影プロファイルを計算<byte value="xd" />
⑦保存</source>
        <translation>1. Open a bitmap file<byte value="xd" />
2. Set the axes with the mouse or the arrow keys<byte value="xd" />
3. Transform with the Transform button<byte value="xd" />
4. On the result, select a range and check lines<byte value="xd" />
   with the mouse and the arrow keys<byte value="xd" />
5. If needed, adjust the contrast with the n-th power<byte value="xd" />
6. Compute the projection profiles<byte value="xd" />
7. Save</translation>
    </message>
    <message>
        <source>新しい文書を作成します
新規作成</source>
        <translation>Create a new document
New</translation>
    </message>
    <message>
        <source>既存の文書を開きます
開く</source>
        <translation>Open an existing document
Open</translation>
    </message>
    <message>
        <source>文書を上書きして保存します
上書き保存</source>
        <translation>Save the document
Save</translation>
    </message>
    <message>
        <source>文書に名前を付けて保存します
名前を付けて保存</source>
        <translation>Save the document under a new name
Save As</translation>
    </message>
    <message>
        <source>ﾌﾟﾘﾝﾀと印刷のｵﾌﾟｼｮﾝを変更します
ﾌﾟﾘﾝﾀの設定</source>
        <translation>Change the printer and printing options
Print Setup</translation>
    </message>
    <message>
        <source>文書を印刷します
印刷</source>
        <translation>Print the document
Print</translation>
    </message>
    <message>
        <source>印刷したときのｲﾒｰｼﾞを表示します
印刷ﾌﾟﾚﾋﾞｭｰ</source>
        <translation>Show the page as it will be printed
Print Preview</translation>
    </message>
    <message>
        <source>この文書を開きます</source>
        <translation>Open this document</translation>
    </message>
    <message>
        <source>ｱﾌﾟﾘｹｰｼｮﾝを終了します
終了</source>
        <translation>Quit the application
Exit</translation>
    </message>
    <message>
        <source>ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝ、著作権を表示します
ﾊﾞｰｼﾞｮﾝ情報</source>
        <translation>Show the program's information, version and copyright
About</translation>
    </message>
    <message>
        <source>直前の操作を元に戻します
元に戻す</source>
        <translation>Undo the last action
Undo</translation>
    </message>
    <message>
        <source>選択範囲を切り取ってｸﾘｯﾌﾟﾎﾞｰﾄﾞに移します
切り取り</source>
        <translation>Cut the selection to the clipboard
Cut</translation>
    </message>
    <message>
        <source>選択範囲をｺﾋﾟｰしてｸﾘｯﾌﾟﾎﾞｰﾄﾞに置きます
ｺﾋﾟｰ</source>
        <translation>Copy the result to the clipboard
Copy</translation>
    </message>
    <message>
        <source>ｸﾘｯﾌﾟﾎﾞｰﾄﾞの内容を貼り付けます
貼り付け</source>
        <translation>Paste the clipboard
Paste</translation>
    </message>
    <message>
        <source>次のｳｨﾝﾄﾞｳ ﾍﾟｲﾝに切り替えます
次のﾍﾟｲﾝ</source>
        <translation>Switch to the next pane
Next Pane</translation>
    </message>
    <message>
        <source>前のｳｨﾝﾄﾞｳ ﾍﾟｲﾝに切り替えます
前のﾍﾟｲﾝ</source>
        <translation>Switch to the previous pane
Previous Pane</translation>
    </message>
    <message>
        <source>ﾂｰﾙ ﾊﾞｰの表示/非表示を切り替えます
ﾂｰﾙ ﾊﾞｰの表示切替</source>
        <translation>Show or hide the toolbar
Toggle Toolbar</translation>
    </message>
    <message>
        <source>ｽﾃｰﾀｽ ﾊﾞｰの表示/非表示を切り替えます
ｽﾃｰﾀｽ ﾊﾞｰの表示切替</source>
        <translation>Show or hide the status bar
Toggle Status Bar</translation>
    </message>
    <message>
        <source>オルタクス変換します
オルタクス変換</source>
        <translation>Run the line transform
Line Transform</translation>
    </message>
    <message>
        <source>変換後の画像のXY方向の投影プロファイルを計算します。
投影プロファイル計算</source>
        <translation>Compute the X and Y projection profiles of the result
Projection Profiles</translation>
    </message>
    <message>
        <source>ネガ⇔ポジの反転します
ネガポジ反転</source>
        <translation>Invert the result (negative and positive)
Invert</translation>
    </message>
    <message>
        <source>元画像をそのままコピー転送します
コピー転送</source>
        <translation>Copy the original as the result
Plain Copy</translation>
    </message>
    <message>
        <source>変換後の画像を、ｎ乗処理します。スポットが際立つ場合があります。
n乗処理</source>
        <translation>Raise the result to the n-th power; spots may stand out more
n-th Power</translation>
    </message>
    <message>
        <source>極点（最大位置、最小位置、重心位置）を算出します
極点の算出</source>
        <translation>Find the extreme point (maximum, minimum or centroid)
Extreme Point</translation>
    </message>
    <message>
        <source>変換後の画像としてﾌｧｲﾙを開く
変換後画像を開く</source>
        <translation>Open a file as the result image
Open as Result</translation>
    </message>
    <message>
        <source>画像を拡大して表示します
拡大</source>
        <translation>Show the picture larger
Zoom In</translation>
    </message>
    <message>
        <source>画像を縮小して表示します
縮小</source>
        <translation>Show the picture smaller
Zoom Out</translation>
    </message>
    <message>
        <source>画像を実寸（1:1）で表示します
実寸</source>
        <translation>Show the picture at its actual size (1:1)
Actual Size</translation>
    </message>
    <message>
        <source>画像全体をウィンドウに収めて表示します
ウィンドウに合わせる</source>
        <translation>Show the whole picture in the window
Fit to Window</translation>
    </message>
    <message>
        <source>原点、座標軸、範囲、極点のマーカーの表示/非表示を切り替えます
重ね描き</source>
        <translation>Show or hide the origin, the axes, the range and the marker
Overlays</translation>
    </message>
    <message>
        <source>次回の起動から日本語で表示します
日本語</source>
        <translation>Show the program in Japanese from its next start
Japanese</translation>
    </message>
    <message>
        <source>次回の起動から英語で表示します
English</source>
        <translation>Show the program in English from its next start
English</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙ(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>新規作成(&amp;N)	Ctrl+N</source>
        <translation>&amp;New	Ctrl+N</translation>
    </message>
    <message>
        <source>開く(&amp;O)...	Ctrl+O</source>
        <translation>&amp;Open...	Ctrl+O</translation>
    </message>
    <message>
        <source>上書き保存(&amp;S)	Ctrl+S</source>
        <translation>&amp;Save	Ctrl+S</translation>
    </message>
    <message>
        <source>名前を付けて保存(&amp;A)...</source>
        <translation>Save &amp;As...</translation>
    </message>
    <message>
        <source>変換後の画像として開く(&amp;T)...	Ctrl+T</source>
        <translation>Open as Resul&amp;t...	Ctrl+T</translation>
    </message>
    <message>
        <source>印刷(&amp;P)...	Ctrl+P</source>
        <translation>&amp;Print...	Ctrl+P</translation>
    </message>
    <message>
        <source>印刷ﾌﾟﾚﾋﾞｭｰ(&amp;V)</source>
        <translation>Print Pre&amp;view</translation>
    </message>
    <message>
        <source>ﾌﾟﾘﾝﾀの設定(&amp;R)...</source>
        <translation>P&amp;rint Setup...</translation>
    </message>
    <message>
        <source>最近使ったﾌｧｲﾙ</source>
        <translation>Recent Files</translation>
    </message>
    <message>
        <source>ｱﾌﾟﾘｹｰｼｮﾝの終了(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>編集(&amp;E)</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>元に戻す(&amp;U)	Ctrl+Z</source>
        <translation>&amp;Undo	Ctrl+Z</translation>
    </message>
    <message>
        <source>切り取り(&amp;T)	Ctrl+X</source>
        <translation>Cu&amp;t	Ctrl+X</translation>
    </message>
    <message>
        <source>ｺﾋﾟｰ(&amp;C)	Ctrl+C</source>
        <translation>&amp;Copy	Ctrl+C</translation>
    </message>
    <message>
        <source>貼り付け(&amp;P)	Ctrl+V</source>
        <translation>&amp;Paste	Ctrl+V</translation>
    </message>
    <message>
        <source>設定(&amp;S)</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>表示(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>ﾂｰﾙ ﾊﾞｰ(&amp;T)</source>
        <translation>&amp;Toolbar</translation>
    </message>
    <message>
        <source>ｽﾃｰﾀｽ ﾊﾞｰ(&amp;S)</source>
        <translation>&amp;Status Bar</translation>
    </message>
    <message>
        <source>拡大(&amp;I)	Ctrl++</source>
        <translation>Zoom &amp;In	Ctrl++</translation>
    </message>
    <message>
        <source>縮小(&amp;O)	Ctrl+-</source>
        <translation>Zoom &amp;Out	Ctrl+-</translation>
    </message>
    <message>
        <source>実寸(&amp;A)	Ctrl+0</source>
        <translation>&amp;Actual Size	Ctrl+0</translation>
    </message>
    <message>
        <source>ウィンドウに合わせる(&amp;W)</source>
        <translation>Fit to &amp;Window</translation>
    </message>
    <message>
        <source>座標軸とマーカーを表示(&amp;M)</source>
        <translation>Show Axes and &amp;Markers</translation>
    </message>
    <message>
        <source>日本語(&amp;J)</source>
        <translation>&amp;Japanese</translation>
    </message>
    <message>
        <source>English(&amp;E)</source>
        <translation>&amp;English</translation>
    </message>
    <message>
        <source>変換(&amp;T)</source>
        <translation>&amp;Transform</translation>
    </message>
    <message>
        <source>オルタクス変換(&amp;H)</source>
        <translation>Line &amp;Transform</translation>
    </message>
    <message>
        <source>そのままコピー(&amp;C)</source>
        <translation>Plain &amp;Copy</translation>
    </message>
    <message>
        <source>ポジネガ反転(&amp;I)</source>
        <translation>&amp;Invert</translation>
    </message>
    <message>
        <source>n乗処理(&amp;N)</source>
        <translation>&amp;n-th Power</translation>
    </message>
    <message>
        <source>プロファイル計算(&amp;P)</source>
        <translation>&amp;Profiles</translation>
    </message>
    <message>
        <source>極点算出(&amp;M)</source>
        <translation>&amp;Extreme Point</translation>
    </message>
    <message>
        <source>変換パラメータ(&amp;S)</source>
        <translation>Transform Parameter&amp;s</translation>
    </message>
    <message>
        <source>ﾍﾙﾌﾟ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>Ortax のﾊﾞｰｼﾞｮﾝ情報(&amp;A)...</source>
        <translation>&amp;About Ortax...</translation>
    </message>
    <message>
        <source>ｶﾅ</source>
        <translation>KANA</translation>
    </message>
    <message>
        <source>ﾚﾃﾞｨ</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>すべてのﾌｧｲﾙ</source>
        <translation>All files</translation>
    </message>
    <message>
        <source>開く</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>名前を付けて保存</source>
        <translation>Save As</translation>
    </message>
    <message>
        <source>BMPファイル (*.bmp)</source>
        <translation>BMP files (*.bmp)</translation>
    </message>
    <message>
        <source>Ortaxのﾊﾞｰｼﾞｮﾝ情報</source>
        <translation>About Ortax</translation>
    </message>
    <message>
        <source>操作方法の説明</source>
        <translation>How to use it</translation>
    </message>
    <message>
        <source>元画像の直線をすべて検出して一覧にします
直線検出</source>
        <translation>Find every line of the original and list them
Find Lines</translation>
    </message>
    <message>
        <source>検出した直線の一覧を CSV ファイルに書き出します
直線リストの書き出し</source>
        <translation>Write the list of found lines to a CSV file
Export Line List</translation>
    </message>
    <message>
        <source>検出した直線の一覧の表示/非表示を切り替えます
直線の一覧</source>
        <translation>Show or hide the list of found lines
Line List</translation>
    </message>
    <message>
        <source>直線リストの書き出し(&amp;L)...</source>
        <translation>Export &amp;Line List...</translation>
    </message>
    <message>
        <source>直線の一覧(&amp;L)</source>
        <translation>&amp;Line List</translation>
    </message>
    <message>
        <source>直線検出(&amp;L)</source>
        <translation>Find &amp;Lines</translation>
    </message>
    <message>
        <source>画像ファイル (*.bmp *.png *.jpg *.jpeg *.jpe *.tif *.tiff *.gif *.webp *.pbm *.pgm *.ppm *.pnm *.BMP *.PNG *.JPG *.JPEG *.TIF *.TIFF *.GIF *.WEBP)</source>
        <translation>Pictures (*.bmp *.png *.jpg *.jpeg *.jpe *.tif *.tiff *.gif *.webp *.pbm *.pgm *.ppm *.pnm *.BMP *.PNG *.JPG *.JPEG *.TIF *.TIFF *.GIF *.WEBP)</translation>
    </message>
    <message>
        <source>BMP画像(.bmp)</source>
        <translation>BMP picture (.bmp)</translation>
    </message>
    <message>
        <source>変換後の画像を PNG か TIFF で書き出します
変換後画像の書き出し</source>
        <translation>Write the result image as PNG or TIFF
Export Result Image</translation>
    </message>
    <message>
        <source>変換後の画像の書き出し(&amp;E)...</source>
        <translation>&amp;Export Result Image...</translation>
    </message>
    <message>
        <source>元画像の上をドラッグして長さと角度を測ります（Shift を押しながらでも）
測定</source>
        <translation>Drag on the original to measure a length and an angle (Shift and a drag do it too)
Measure</translation>
    </message>
    <message>
        <source>測定(&amp;R)</source>
        <translation>Measu&amp;re</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>変換ﾊﾟﾗﾒｰﾀ</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>Ortax Mode</source>
        <translation>Ortax Mode</translation>
    </message>
    <message>
        <source>Angle and Y-intercept</source>
        <translation>Angle and Y-intercept</translation>
    </message>
    <message>
        <source>Angle and Distance</source>
        <translation>Angle and Distance</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Resolution</translation>
    </message>
    <message>
        <source>Rough ( Fast )</source>
        <translation>Rough ( Fast )</translation>
    </message>
    <message>
        <source>High Precision ( Slow )</source>
        <translation>High Precision ( Slow )</translation>
    </message>
    <message>
        <source>Step</source>
        <translation>Step</translation>
    </message>
    <message>
        <source>Line Width</source>
        <translation>Line Width</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>その他</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>座標軸</source>
        <translation>Axes</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>投影プロファイル＆極点の計算方法</source>
        <translation>Profiles and extreme point by</translation>
    </message>
    <message>
        <source>Sum</source>
        <translation>Sum</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>保存形式</source>
        <translation>Saving</translation>
    </message>
    <message>
        <source>座標軸を画像に含める</source>
        <translation>Axes in the image</translation>
    </message>
    <message>
        <source>投影プロファイルも画像に含める</source>
        <translation>Profiles in the image too</translation>
    </message>
    <message>
        <source>投影プロファイルも保存する</source>
        <translation>Save the profiles too</translation>
    </message>
    <message>
        <source>( x.dat, y.dat および x.bmp, y.bmp )</source>
        <translation>( x.dat, y.dat and x.bmp, y.bmp )</translation>
    </message>
    <message>
        <source>詳細情報をテキストファイルで保存する</source>
        <translation>Save the details as a text file</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>自動</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>直線検出</source>
        <translation>Line Finder</translation>
    </message>
    <message>
        <source>検出</source>
        <translation>Finding</translation>
    </message>
    <message>
        <source>最大の本数</source>
        <translation>Most lines</translation>
    </message>
    <message>
        <source>角度の刻み (deg)</source>
        <translation>Angle step (deg)</translation>
    </message>
    <message>
        <source>同一とみなす角度差 (deg)</source>
        <translation>Same line within (deg)</translation>
    </message>
    <message>
        <source>同一とみなす距離差 (px)</source>
        <translation>Same line within (px)</translation>
    </message>
    <message>
        <source>しきい値 (階調)</source>
        <translation>Threshold (grey levels)</translation>
    </message>
    <message>
        <source>検出するもの</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>暗い直線</source>
        <translation>Dark lines</translation>
    </message>
    <message>
        <source>明るい直線</source>
        <translation>Light lines</translation>
    </message>
    <message>
        <source>縁</source>
        <translation>Edges</translation>
    </message>
    <message>
        <source>線分</source>
        <translation>Segments</translation>
    </message>
    <message>
        <source>直線上の線分も求める</source>
        <translation>Find the segments on each line</translation>
    </message>
    <message>
        <source>最短の長さ (px)</source>
        <translation>Shortest length (px)</translation>
    </message>
    <message>
        <source>つなぐ隙間 (px)</source>
        <translation>Bridge gaps up to (px)</translation>
    </message>
</context>
</TS>