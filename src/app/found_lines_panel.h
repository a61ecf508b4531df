// CFoundLinesPanel: the dock widget that lists the document's found lines (rank, angle, offset,
// strength and the uncertainties), lets the user choose rows, and repeats the marker's read-out.
//
// Choosing rows highlights their lines in the view; the current row puts the extreme marker on
// its line's spot, as a right click there would. The list is the document's: the panel shows it
// anew whenever the document's list has changed (a finder run, a new picture, a transform).
#pragma once

#include <QDockWidget>
#include <QString>
#include <QTableWidget>
#include <functional>
#include <vector>

class COrtaxDoc;
class COrtaxView;
class QLabel;
class QPushButton;

class CFoundLinesPanel : public QDockWidget {
    Q_OBJECT

public:
    CFoundLinesPanel(COrtaxDoc* pDoc, COrtaxView* pView, QWidget* pParent = nullptr);

    // Shows the document's list when it changed since the panel last showed it.
    void Refresh();
    // The chosen lines (indices into the document's list), in the list's order.
    std::vector<int> SelectedLines() const;
    // The chosen lines as CSV text (the header, then their rows), when the panel has the
    // keyboard and rows are chosen; empty otherwise.
    QString CopyText() const;

    QTableWidget* Table() const { return m_pTable; }
    QLabel* StatusLabel() const { return m_pStatus; }
    QLabel* ReadoutLabel() const { return m_pReadout; }
    QPushButton* ExportButton() const { return m_pExport; }

    // Runs the export command (the frame's, so that its enabling applies).
    std::function<void()> m_onExport;

private:
    // The table, asking for the width its columns need.
    class CTable : public QTableWidget {
    public:
        CTable(CFoundLinesPanel* pPanel, QWidget* pParent)
            : QTableWidget(pParent), m_pPanel(pPanel) {}
        QSize sizeHint() const override;

    private:
        CFoundLinesPanel* m_pPanel;
    };

    void Fill();
    void OnSelectionChanged();
    void OnCurrentRowChanged();
    void ShowStatus();
    void FitWidth();
    void WidenToContent();

    COrtaxDoc* m_pDoc;
    COrtaxView* m_pView;
    QTableWidget* m_pTable;
    QLabel* m_pStatus;
    QLabel* m_pReadout;
    QPushButton* m_pExport;
    unsigned m_nSerial = ~0u;
    int m_nContentWidth = 0;
    bool m_bFilling = false;
    QString m_strSpotNote;
};
