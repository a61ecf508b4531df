/*
 * Shows the document's found lines as a sortable table and keeps it in step with the view. Signals
 * from the view lead to Refresh, which refills the table only when the document's serial number
 * has changed. In the other direction, a selection or click sends the chosen lines to the view and
 * places its marker. Rows can be sorted freely, so each carries its index into the document's
 * list, and every use of a row goes through that index. While m_bFilling is set, the selection
 * handlers do nothing.
 */
#include "app/found_lines_panel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "document/lines_format.h"
#include "document/ortax_doc.h"
#include "engine/line_finder.h"
#include "view/ortax_view.h"

namespace {

// The context must be the one in the QT_TRANSLATE_NOOP marks below, or the lookup finds no
// translation.
QString Tr(const char* source) {
    return QCoreApplication::translate("CFoundLinesPanel", source);
}

constexpr const char* kTitle = QT_TRANSLATE_NOOP("CFoundLinesPanel", "検出した直線");
constexpr const char* kHint =
    QT_TRANSLATE_NOOP("CFoundLinesPanel", "変換 > 直線検出 で一覧にします");
constexpr const char* kCount = QT_TRANSLATE_NOOP("CFoundLinesPanel", "%1 本の直線");
constexpr const char* kNone = QT_TRANSLATE_NOOP("CFoundLinesPanel", "直線は見つかりませんでした");
constexpr const char* kStopped =
    QT_TRANSLATE_NOOP("CFoundLinesPanel", "直線検出を中断しました（一覧は前のまま）");
constexpr const char* kStale = QT_TRANSLATE_NOOP(
    "CFoundLinesPanel", "原点、Ｘ軸方向か変換モードが検出の後に変わったため、極点は置けません");
constexpr const char* kOutside =
    QT_TRANSLATE_NOOP("CFoundLinesPanel", "この直線の点は変換後の画像の外にあります");
constexpr const char* kNoMarker = QT_TRANSLATE_NOOP("CFoundLinesPanel", "極点なし");
constexpr const char* kExport = QT_TRANSLATE_NOOP("CFoundLinesPanel", "CSV に書き出す...");
constexpr const char* kRank = QT_TRANSLATE_NOOP("CFoundLinesPanel", "順位");
constexpr const char* kAngle = QT_TRANSLATE_NOOP("CFoundLinesPanel", "角度 (deg)");
constexpr const char* kDistance = QT_TRANSLATE_NOOP("CFoundLinesPanel", "距離 (px)");
constexpr const char* kIntercept = QT_TRANSLATE_NOOP("CFoundLinesPanel", "Y切片 (px)");
constexpr const char* kStrength = QT_TRANSLATE_NOOP("CFoundLinesPanel", "強度");
constexpr const char* kKind = QT_TRANSLATE_NOOP("CFoundLinesPanel", "種類");
constexpr const char* kKindDark = QT_TRANSLATE_NOOP("CFoundLinesPanel", "暗い線");
constexpr const char* kKindLight = QT_TRANSLATE_NOOP("CFoundLinesPanel", "明るい線");
constexpr const char* kKindEdge = QT_TRANSLATE_NOOP("CFoundLinesPanel", "エッジ");

// The order must match the header labels set in the constructor; kColumns, being last, gives their
// number.
enum Column {
    kColRank,
    kColAngle,
    kColAngleSd,
    kColOffset,
    kColOffsetSd,
    kColStrength,
    kColKind,
    kColumns
};

// The kind as the panel shows it; an edge with its darker side (+, - or mixed).
QString KindText(const FoundLine& l) {
    switch (l.kind) {
        case LineKind::kLight:
            return Tr(kKindLight);
        case LineKind::kEdge:
            return Tr(kKindEdge) + QLatin1Char(' ') +
                   QString::fromUtf8(DarkerSideName(l.darkerSide));
        // A dark line leaves the switch for the return at the end, which also serves any value
        // without a case.
        case LineKind::kDark:
            break;
    }
    return Tr(kKindDark);
}

// A cell that sorts by its number, not by its text.
class CNumberItem : public QTableWidgetItem {
public:
    CNumberItem(double dValue, const QString& text) : QTableWidgetItem(text) {
        // The number is kept apart from the rounded text, and operator< compares it. As text,
        // "10.0" would sort before "9.5".
        setData(Qt::UserRole, dValue);
        setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }
    bool operator<(const QTableWidgetItem& other) const override {
        return data(Qt::UserRole).toDouble() < other.data(Qt::UserRole).toDouble();
    }
};

// The row's index into the document's list, kept on its first cell.
constexpr int kIndexRole = Qt::UserRole + 1;

}  // namespace

CFoundLinesPanel::CFoundLinesPanel(COrtaxDoc* pDoc, COrtaxView* pView, QWidget* pParent)
    : QDockWidget(Tr(kTitle), pParent), m_pDoc(pDoc), m_pView(pView) {
    setObjectName(QStringLiteral("foundLines"));
    auto* pBody = new QWidget(this);
    m_pStatus = new QLabel(pBody);
    m_pStatus->setObjectName(QStringLiteral("status"));
    m_pStatus->setWordWrap(true);

    m_pTable = new CTable(this, pBody);
    m_pTable->setColumnCount(kColumns);
    m_pTable->setObjectName(QStringLiteral("lines"));
    m_pTable->setHorizontalHeaderLabels({Tr(kRank), Tr(kAngle), QStringLiteral("±"), Tr(kDistance),
                                         QStringLiteral("±"), Tr(kStrength), Tr(kKind)});
    m_pTable->verticalHeader()->setVisible(false);
    m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTable->setSortingEnabled(true);
    m_pTable->horizontalHeader()->setStretchLastSection(true);
    m_pTable->verticalHeader()->setDefaultSectionSize(m_pTable->fontMetrics().height() + 6);
    m_pTable->setMinimumWidth(160);

    m_pReadout = new QLabel(pBody);
    m_pReadout->setObjectName(QStringLiteral("readout"));
    m_pReadout->setWordWrap(true);
    m_pReadout->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_pExport = new QPushButton(Tr(kExport), pBody);
    m_pExport->setObjectName(QStringLiteral("export"));
    // The button does nothing until m_onExport has been set.
    connect(m_pExport, &QPushButton::clicked, this, [this] {
        if (m_onExport) m_onExport();
    });

    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch(1);
    pButtons->addWidget(m_pExport);
    auto* pLayout = new QVBoxLayout(pBody);
    pLayout->addWidget(m_pStatus);
    pLayout->addWidget(m_pTable, 1);
    pLayout->addWidget(m_pReadout);
    pLayout->addLayout(pButtons);
    setWidget(pBody);
    FitWidth();

    connect(m_pTable, &QTableWidget::itemSelectionChanged, this,
            &CFoundLinesPanel::OnSelectionChanged);
    // A click on the row that is current already places the marker again, as a right click
    // on the same spot would.
    connect(m_pTable, &QTableWidget::cellClicked, this, [this] { OnCurrentRowChanged(); });
    if (m_pView) {
        // The marker's read-out, and the measuring line while there is one.
        const auto showReadout = [this] {
            // An empty read-out means that there is no marker, and the label says so. Both signals
            // below use this one function, so the marker and the measuring line are always written
            // together.
            QString text = m_pView->ReadoutText();
            if (text.isEmpty()) text = Tr(kNoMarker);
            if (m_pView->HasMeasure()) text += QLatin1Char('\n') + m_pView->MeasureText();
            m_pReadout->setText(text);
        };
        connect(m_pView, &COrtaxView::readoutChanged, this, showReadout);
        connect(m_pView, &COrtaxView::measureChanged, this, showReadout);
        connect(m_pView, &COrtaxView::analysisStateChanged, this, &CFoundLinesPanel::Refresh);
        connect(m_pView, &COrtaxView::pictureUpdated, this, &CFoundLinesPanel::Refresh);
        // Called once by hand, because the signals report only later changes.
        showReadout();
    }
    Refresh();
}

void CFoundLinesPanel::Refresh() {
    // The serial tells a new list from a mere redraw. Without the test, each pictureUpdated signal
    // would refill the table and lose the user's selection and sorting.
    if (m_pDoc->m_nLinesSerial != m_nSerial) {
        m_nSerial = m_pDoc->m_nLinesSerial;
        m_strSpotNote.clear();
        // A stopped run's note belongs to the list it left; a new list replaces it.
        if (m_pView) m_pView->m_lastFindStatus = FindStatus::kDone;
        Fill();
    }
    // The list may have been filled while the panel was hidden, before its style was known.
    if (isVisible()) FitWidth();
    ShowStatus();
}

void CFoundLinesPanel::Fill() {
    // Emptying and sorting the table can emit selection signals. The flag makes the handlers
    // ignore them, so that no marker is placed from a half-filled row.
    m_bFilling = true;
    // With sorting on, setting a cell of the sorted column can move its row at once, and the next
    // setItem(i, ...) would then hit another line.
    m_pTable->setSortingEnabled(false);
    m_pTable->clearContents();
    // The offset column is headed as an intercept only when there is a list and it was found in
    // mode 0; otherwise it is headed as a distance.
    const bool bIntercept = m_pDoc->m_bHaveLines && m_pDoc->m_nLinesMode == 0;
    m_pTable->horizontalHeaderItem(kColOffset)->setText(Tr(bIntercept ? kIntercept : kDistance));
    // The conditional yields a temporary copy of the list, or an empty one, and the const
    // reference keeps it alive to the end of the method.
    const std::vector<FoundLine>& lines =
        m_pDoc->m_bHaveLines ? m_pDoc->m_foundLines : std::vector<FoundLine>();
    m_pTable->setRowCount(static_cast<int>(lines.size()));
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        const FoundLine& l = lines[static_cast<std::size_t>(i)];
        auto* pRank = new CNumberItem(l.nRank, QString::number(l.nRank));
        // The first cell keeps the position in the document's list, because the row number stops
        // matching it as soon as the user sorts by another column.
        pRank->setData(kIndexRole, i);
        m_pTable->setItem(i, kColRank, pRank);
        m_pTable->setItem(i, kColAngle,
                          new CNumberItem(l.dAngle, QString::number(l.dAngle, 'f', 3)));
        m_pTable->setItem(i, kColAngleSd,
                          new CNumberItem(l.dAngleSd, QString::number(l.dAngleSd, 'f', 3)));
        m_pTable->setItem(i, kColOffset,
                          new CNumberItem(l.dOffset, QString::number(l.dOffset, 'f', 2)));
        m_pTable->setItem(i, kColOffsetSd,
                          new CNumberItem(l.dOffsetSd, QString::number(l.dOffsetSd, 'f', 2)));
        m_pTable->setItem(i, kColStrength,
                          new CNumberItem(l.dStrength, QString::number(l.dStrength, 'f', 1)));
        auto* pKind = new QTableWidgetItem(KindText(l));
        pKind->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        m_pTable->setItem(i, kColKind, pKind);
    }
    m_pTable->setSortingEnabled(true);
    // A new list starts in rank order, whatever column was sorted before.
    m_pTable->sortByColumn(kColRank, Qt::AscendingOrder);
    FitWidth();
    m_pTable->clearSelection();
    m_pExport->setEnabled(m_pDoc->m_bHaveLines);
    m_bFilling = false;
    // The view has to be told directly, as the handler that would pass on the cleared selection
    // was held back by the flag.
    if (m_pView) m_pView->SetSelectedLines({});
}

void CFoundLinesPanel::FitWidth() {
    // Every column readable without scrolling sideways, while the window leaves the panel
    // that much room; the user may still make it narrower.
    // The columns' own widths, without the last one's stretch.
    QHeaderView* pHeader = m_pTable->horizontalHeader();
    pHeader->setStretchLastSection(false);
    m_pTable->resizeColumnsToContents();
    const int columns = pHeader->length();
    pHeader->setStretchLastSection(true);
    // The table's frame on both sides and the vertical scroll bar are added to the columns. With
    // columns of 400, a frame of 1 and a bar of 14 pixels, the width is 416.
    m_nContentWidth =
        columns + 2 * m_pTable->frameWidth() + m_pTable->verticalScrollBar()->sizeHint().width();
    // CTable::sizeHint reads m_nContentWidth, so the layout must be told that the hint has
    // changed.
    m_pTable->updateGeometry();
    WidenToContent();
}

void CFoundLinesPanel::WidenToContent() {
    // A docked panel keeps the width it had; it widens to show every column. After the window
    // has laid out a panel just shown, which would undo it.
    QTimer::singleShot(0, this, [this] {
        // The test is made when the timer fires, as the panel may have been hidden or floated by
        // then. Passing this as the context drops the call if the panel is destroyed first.
        auto* pWindow = qobject_cast<QMainWindow*>(parentWidget());
        // The new width keeps what surrounds the table: a panel of 220 pixels with a table of 200
        // and a content width of 416 is resized to 436. A panel already wide enough is left alone.
        if (pWindow && isVisible() && !isFloating() && m_pTable->width() < m_nContentWidth)
            pWindow->resizeDocks({this}, {width() - m_pTable->width() + m_nContentWidth},
                                 Qt::Horizontal);
    });
}

QSize CFoundLinesPanel::CTable::sizeHint() const {
    const QSize hint = QTableWidget::sizeHint();
    return {std::max(hint.width(), m_pPanel->m_nContentWidth), hint.height()};
}

void CFoundLinesPanel::ShowStatus() {
    QString text;
    // No list and an empty list are different cases: the first shows the hint on how to get one,
    // the second says that a search found nothing.
    if (!m_pDoc->m_bHaveLines)
        text = Tr(kHint);
    else if (m_pDoc->m_foundLines.empty())
        text = Tr(kNone);
    else
        text = Tr(kCount).arg(m_pDoc->m_foundLines.size());
    // The notes are added below the count and do not replace it, since a stopped run leaves the
    // earlier list in place.
    if (m_pView && m_pView->m_lastFindStatus == FindStatus::kStopped)
        text += QLatin1Char('\n') + Tr(kStopped);
    if (!m_strSpotNote.isEmpty()) text += QLatin1Char('\n') + m_strSpotNote;
    m_pStatus->setText(text);
    m_pExport->setEnabled(m_pDoc->m_bHaveLines);
}

std::vector<int> CFoundLinesPanel::SelectedLines() const {
    std::vector<int> rows;
    for (const QModelIndex& index : m_pTable->selectionModel()->selectedRows(kColRank)) {
        const QTableWidgetItem* pItem = m_pTable->item(index.row(), kColRank);
        if (pItem) rows.push_back(pItem->data(kIndexRole).toInt());
    }
    // The selection follows the table's sorting, so the indices are put back in the document's
    // order. The view and the copied text thus get the same order however the table is sorted.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CFoundLinesPanel::OnSelectionChanged() {
    if (m_bFilling || !m_pView) return;
    m_pView->SetSelectedLines(SelectedLines());
    // The current row changes before the selection does: its line is placed once it is chosen.
    OnCurrentRowChanged();
}

void CFoundLinesPanel::OnCurrentRowChanged() {
    if (m_bFilling || !m_pView) return;
    const int row = m_pTable->currentRow();
    const QTableWidgetItem* pItem = row >= 0 ? m_pTable->item(row, kColRank) : nullptr;
    // The current row can be unselected, for example after a Ctrl+click that takes it out of the
    // selection. No marker is placed for it then.
    if (!pItem || !m_pTable->selectionModel()->isRowSelected(row, QModelIndex())) return;
    const int nIndex = pItem->data(kIndexRole).toInt();
    // On failure, the note gives one of two reasons: the frame has changed since the search, or
    // the line's point lies outside the transformed image. It stays in m_strSpotNote until a line
    // is placed or a new list arrives.
    if (m_pView->ShowFoundLine(nIndex))
        m_strSpotNote.clear();
    else
        m_strSpotNote = Tr(m_pDoc->FoundLinesMatchFrame() ? kOutside : kStale);
    ShowStatus();
}

QString CFoundLinesPanel::CopyText() const {
    const QWidget* pFocus = window() ? window()->focusWidget() : nullptr;
    // Returns text only while the keyboard focus is on this panel or a widget inside it; otherwise
    // the result is empty.
    if (!pFocus || !(pFocus == this || isAncestorOf(pFocus))) return {};
    const std::vector<int> rows = SelectedLines();
    if (rows.empty() || !m_pDoc->m_bHaveLines) return {};
    // The indices come from the table, which follows the document only at the next Refresh, so
    // each is checked against the current list before it is used.
    std::vector<FoundLine> chosen;
    for (int i : rows)
        if (i >= 0 && i < static_cast<int>(m_pDoc->m_foundLines.size()))
            chosen.push_back(m_pDoc->m_foundLines[static_cast<std::size_t>(i)]);
    // The text has the same CSV form as the export, limited to the selected lines.
    return QString::fromStdString(FormatLinesCsv(chosen, m_pDoc->m_bLinesSegments));
}
