// CMainFrame: the main window with the menu, the toolbar, the status bar and the keyboard
// accelerators, all built from the tables in resources.h. Every command, from a menu, a
// button or a key, goes through OnCmdMsg, which runs it only when it is enabled and hands it
// to the view, the document, the application and the frame in turn.
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <map>
#include <string>
#include <vector>

#include "platform/document.h"
#include "platform/wintypes.h"

class CFoundLinesPanel;
class IFrameOwner;
class COrtaxDoc;
class COrtaxView;
class QAction;
class QLabel;
class QMenu;
class QShortcut;
class QStatusBar;
class QToolBar;

class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    explicit CMainFrame(QWidget* pParent = nullptr);
    ~CMainFrame() override;

    // Builds the menu, the toolbar, the status bar and the accelerators; 0 on success, -1
    // when a bar cannot be made.
    int OnCreate();
    // Where commands go after the frame's enabling; any of them may be null. The owner is the
    // application, reached only through IFrameOwner.
    void SetCommandTargets(IFrameOwner* pApp, COrtaxDoc* pDoc, COrtaxView* pView);

    // Runs the command if it is enabled; FALSE when it is disabled or nobody handles it.
    BOOL OnCmdMsg(UINT nID);
    // The enabling the update rules give the command now.
    BOOL IsCommandEnabled(UINT nID) const;
    // Applies the enabling and the check marks to every item of the menu, or to the toolbar.
    void UpdateMenuCmdUI(QMenu* pMenu);
    void UpdateToolbarCmdUI();
    void UpdateIndicators();
    // Shows these names (already in "&1 name" form) in place of the grayed recent-file item.
    void SetRecentFileNames(const std::vector<std::string>& names);

    void OnViewToolbar();
    void OnViewStatusBar();
    // The found lines' panel, docked on the right; shown again by the finder.
    void SetLinesPanel(CFoundLinesPanel* pPanel);
    CFoundLinesPanel* LinesPanel() const { return m_pLinesPanel; }

    // The action of a command in the menu and on the toolbar (the recent-file placeholder
    // for ID_FILE_MRU_FILE1 when the list is empty); null when there is none.
    QAction* GetAction(UINT nID) const;
    QMenu* GetPopup(int nIndex) const;
    const std::vector<QAction*>& RecentFileActions() const { return m_recentFileActions; }
    QLabel* MessagePane() const { return m_pMessagePane; }
    QLabel* ReadoutPane() const { return m_pReadoutPane; }
    QLabel* ZoomPane() const { return m_pZoomPane; }
    QLabel* PointsPane() const { return m_pPointsPane; }
    // A note the message pane shows in place of the idle text until the next one (empty: the
    // idle text again), such as that only a picture's first page was opened.
    void SetNote(const QString& note);
    QString IdleText() const;
    QLabel* MeasurePane() const { return m_pMeasurePane; }
    QLabel* IndicatorPane(UINT nID) const;

    QStatusBar* m_wndStatusBar = nullptr;
    QToolBar* m_wndToolBar = nullptr;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QAction* MakeAction(UINT nID, const QString& text);
    void SetZoomText(double dZoom);
    void ApplyCmdUI(QAction* pAction, UINT nID);
    void OnIdle();

    IFrameOwner* m_pApp = nullptr;
    COrtaxDoc* m_pDoc = nullptr;
    COrtaxView* m_pView = nullptr;
    CFoundLinesPanel* m_pLinesPanel = nullptr;
    std::map<UINT, QAction*> m_actions;
    std::vector<QMenu*> m_popups;
    QAction* m_pRecentFilePlaceholder = nullptr;
    std::vector<QAction*> m_recentFileActions;
    std::vector<QShortcut*> m_accelerators;
    QLabel* m_pMessagePane = nullptr;
    QLabel* m_pReadoutPane = nullptr;
    QLabel* m_pZoomPane = nullptr;
    QLabel* m_pPointsPane = nullptr;
    QString m_strNote;
    QLabel* m_pMeasurePane = nullptr;
    std::map<UINT, QLabel*> m_indicators;
    QTimer m_idleTimer;
};
