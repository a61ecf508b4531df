#include "app/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>
#include <cmath>

#include "app/doc_commands.h"
#include "app/found_lines_panel.h"
#include "app/frame_owner.h"
#include "app/icons.h"
#include "app/lock_state.h"
#include "app/resources.h"
#include "document/ortax_doc.h"
#include "view/command_ids.h"
#include "view/ortax_view.h"

namespace {

// How often the toolbar's enabling and the lock indicators are brought up to date.
constexpr int kIdleIntervalMs = 200;

bool IsRecentFileCommand(UINT nID) {
    return nID >= ID_FILE_MRU_FILE1 && nID < ID_FILE_MRU_FILE1 + kMaxRecentFiles;
}

}  // namespace

CMainFrame::CMainFrame(QWidget* pParent) : QMainWindow(pParent) {
    setAcceptDrops(true);
    connect(&m_idleTimer, &QTimer::timeout, this, &CMainFrame::OnIdle);
}

CMainFrame::~CMainFrame() = default;

QAction* CMainFrame::MakeAction(UINT nID, const QString& text) {
    auto* pAction = new QAction(text, this);
    pAction->setStatusTip(QString::fromStdString(PromptStatusText(nID)));
    const std::string tip = PromptToolTip(nID);
    if (!tip.empty()) pAction->setToolTip(QString::fromStdString(tip));
    connect(pAction, &QAction::triggered, this, [this, nID] { OnCmdMsg(nID); });
    return pAction;
}

int CMainFrame::OnCreate() {
    // Menu: one action per command, shared with the toolbar.
    QMenu* pMenu = nullptr;
    for (const MenuEntry& e : MainMenu()) {
        switch (e.kind) {
            case MenuEntryKind::Popup:
                pMenu = menuBar()->addMenu(ResourceText(e.text));
                m_popups.push_back(pMenu);
                connect(pMenu, &QMenu::aboutToShow, this,
                        [this, pMenu] { UpdateMenuCmdUI(pMenu); });
                break;
            case MenuEntryKind::Separator:
                if (pMenu) pMenu->addSeparator();
                break;
            case MenuEntryKind::Item: {
                if (!pMenu) return -1;
                QAction* pAction = MakeAction(e.nID, ResourceText(e.text));
                if (e.nID == ID_VIEW_OVERLAYS || e.nID == ID_VIEW_MEASURE ||
                    e.nID == ID_VIEW_LANGUAGE_JA || e.nID == ID_VIEW_LANGUAGE_EN ||
                    e.nID == ID_VIEW_LINES_PANEL)
                    pAction->setCheckable(true);
                if (e.nID == ID_VIEW_TOOLBAR || e.nID == ID_VIEW_STATUS_BAR) {
                    pAction->setCheckable(true);
                    pAction->setChecked(true);
                }
                if (e.nID == ID_FILE_MRU_FILE1) {
                    pAction->setEnabled(false);
                    m_pRecentFilePlaceholder = pAction;
                }
                pMenu->addAction(pAction);
                m_actions[e.nID] = pAction;
                break;
            }
            case MenuEntryKind::End:
                pMenu = nullptr;
                break;
        }
    }

    // Toolbar: dockable on any side, or floating.
    m_wndToolBar = new QToolBar(this);
    m_wndToolBar->setObjectName(QStringLiteral("toolbar"));
    m_wndToolBar->setMovable(true);
    m_wndToolBar->setFloatable(true);
    m_wndToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    m_wndToolBar->setIconSize(QSize(kToolbarButtonWidth, kToolbarButtonHeight));
    m_wndToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (UINT nID : MainToolbar()) {
        if (nID == ID_SEPARATOR) {
            m_wndToolBar->addSeparator();
            continue;
        }
        QAction* pAction = GetAction(nID);
        const QImage image = ToolbarButtonImage(nID);
        if (!pAction || image.isNull()) return -1;
        pAction->setIcon(QIcon(QPixmap::fromImage(image)));
        pAction->setIconVisibleInMenu(false);  // the menus show text only
        m_wndToolBar->addAction(pAction);
    }
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);

    // Status bar: the message pane shows the idle text or the pixel under the cursor; a prompt
    // covers it while shown. Below it the marker's read-out, beside them the points with the
    // state and the measuring line: two rows, so that none pushes the window wider.
    m_wndStatusBar = new QStatusBar(this);
    auto* pInfo = new QWidget(m_wndStatusBar);
    auto* pRows = new QGridLayout(pInfo);
    pRows->setContentsMargins(0, 0, 0, 0);
    pRows->setHorizontalSpacing(16);
    pRows->setVerticalSpacing(0);
    const auto pane = [pInfo](const char* name) {
        auto* pLabel = new QLabel(pInfo);
        pLabel->setObjectName(QString::fromLatin1(name));
        // As wide as its text while there is room, clipped rather than widening the window
        // when it is narrow.
        pLabel->setMinimumWidth(40);
        return pLabel;
    };
    for (UINT nID : StatusIndicators()) {
        if (nID == ID_SEPARATOR) {
            m_pMessagePane = pane("message");
            m_pMessagePane->setText(ResourceText(kIdleMessage));
            pRows->addWidget(m_pMessagePane, 0, 0);
            m_wndStatusBar->addWidget(pInfo, 1);
            continue;
        }
        auto* pPane = new QLabel(m_wndStatusBar);
        pPane->setAlignment(Qt::AlignCenter);
        pPane->setMinimumWidth(
            pPane->fontMetrics().horizontalAdvance(ResourceText(IndicatorText(nID))) + 12);
        m_wndStatusBar->addPermanentWidget(pPane);
        m_indicators[nID] = pPane;
    }
    if (!m_pMessagePane) return -1;
    // The marker's read-out, the points and the state (as the texts under the pictures have
    // them) and the measuring line: whatever the zoom, they can be read here.
    m_pReadoutPane = pane("readout");
    m_pPointsPane = pane("points");
    m_pMeasurePane = pane("measure");
    m_pMeasurePane->hide();
    pRows->addWidget(m_pPointsPane, 0, 1);
    pRows->addWidget(m_pReadoutPane, 1, 0);
    pRows->addWidget(m_pMeasurePane, 1, 1);
    pRows->setColumnStretch(1, 1);
    m_pZoomPane = new QLabel(m_wndStatusBar);
    m_pZoomPane->setObjectName(QStringLiteral("zoom"));
    m_pZoomPane->setAlignment(Qt::AlignCenter);
    m_pZoomPane->setMinimumWidth(m_pZoomPane->fontMetrics().horizontalAdvance("1/16 (6.25%)") + 12);
    m_wndStatusBar->insertPermanentWidget(1, m_pZoomPane);
    SetZoomText(1.0);
    setStatusBar(m_wndStatusBar);

    // Accelerators: the real keys; the menu texts only show them.
    for (const Accelerator& a : MainAccelerators()) {
        auto* pShortcut = new QShortcut(QKeySequence(a.key), this);
        pShortcut->setContext(Qt::WindowShortcut);
        const UINT nID = a.nID;
        connect(pShortcut, &QShortcut::activated, this, [this, nID] { OnCmdMsg(nID); });
        m_accelerators.push_back(pShortcut);
    }

    setWindowIcon(AppIcon());
    UpdateToolbarCmdUI();
    m_idleTimer.start(kIdleIntervalMs);
    return 0;
}

void CMainFrame::SetCommandTargets(IFrameOwner* pApp, COrtaxDoc* pDoc, COrtaxView* pView) {
    m_pApp = pApp;
    m_pDoc = pDoc;
    m_pView = pView;
    if (m_pView) {
        connect(m_pView, &COrtaxView::zoomChanged, this, &CMainFrame::SetZoomText);
        connect(m_pView, &COrtaxView::readoutChanged, this, [this](const QString& text) {
            if (m_pReadoutPane) m_pReadoutPane->setText(text);
        });
        connect(m_pView, &COrtaxView::pointsChanged, this, [this](const QString& text) {
            if (m_pPointsPane) m_pPointsPane->setText(text);
        });
        connect(m_pView, &COrtaxView::measureChanged, this, [this](const QString& text) {
            if (!m_pMeasurePane) return;
            m_pMeasurePane->setText(text);
            m_pMeasurePane->setVisible(!text.isEmpty());
        });
        // The pixel under the cursor takes the message pane, as the idle text does; a prompt
        // of a menu still covers it while shown.
        connect(m_pView, &COrtaxView::cursorChanged, this, [this](const QString& text) {
            if (m_pMessagePane) m_pMessagePane->setText(text.isEmpty() ? IdleText() : text);
        });
        SetZoomText(m_pView->Zoom());
    }
}

QString CMainFrame::IdleText() const {
    return m_strNote.isEmpty() ? ResourceText(kIdleMessage) : m_strNote;
}

void CMainFrame::SetNote(const QString& note) {
    m_strNote = note;
    if (m_pMessagePane) m_pMessagePane->setText(IdleText());
}

void CMainFrame::SetZoomText(double dZoom) {
    if (!m_pZoomPane) return;
    // Whole factors and fractions of powers of two as such, a fitted factor as a percentage.
    const double inverse = 1.0 / dZoom;
    QString text;
    if (dZoom >= 1.0 && dZoom == std::floor(dZoom))
        text = QStringLiteral("%1:1").arg(static_cast<int>(dZoom));
    else if (inverse == std::floor(inverse))
        text = QStringLiteral("1:%1").arg(static_cast<int>(inverse));
    else
        text = QStringLiteral("%1%").arg(dZoom * 100.0, 0, 'f', 1);
    m_pZoomPane->setText(text);
}

BOOL CMainFrame::IsCommandEnabled(UINT nID) const {
    CCmdUI ui;
    if (m_pView && m_pView->OnUpdateCmdUI(nID, &ui)) return ui.m_bEnabled;
    if (m_pDoc && DocOnUpdateCmdUI(*m_pDoc, nID, &ui)) return ui.m_bEnabled;
    if (m_pApp && m_pApp->OnUpdateCmdUI(nID, &ui)) return ui.m_bEnabled;
    switch (nID) {
        // Nobody handles these in a one-pane window without a clipboard format of its own.
        case ID_EDIT_CUT:
        case ID_EDIT_COPY:
        case ID_EDIT_PASTE:
        case ID_NEXT_PANE:
        case ID_PREV_PANE:
            return FALSE;
        default:
            return !IsRecentFileCommand(nID);
    }
}

BOOL CMainFrame::OnCmdMsg(UINT nID) {
    if (!IsCommandEnabled(nID)) return FALSE;
    BOOL bHandled = FALSE;
    if (nID == ID_VIEW_LINES_PANEL && m_pLinesPanel) {
        m_pLinesPanel->setVisible(m_pLinesPanel->isHidden());
        bHandled = TRUE;
    } else if (m_pView && m_pView->OnCmdMsg(nID)) {
        bHandled = TRUE;
        // The list the finder made is what the user looks at next.
        if (nID == ID_FIND_LINES && m_pLinesPanel) {
            m_pLinesPanel->show();
            m_pLinesPanel->Refresh();
        }
    } else if (m_pDoc &&
               DocOnCmdMsg(*m_pDoc, nID, this, m_pApp ? m_pApp->GetOriginalPath() : std::string()))
        bHandled = TRUE;
    else if (m_pApp && m_pApp->OnCmdMsg(nID))
        bHandled = TRUE;
    else {
        switch (nID) {
            case ID_VIEW_TOOLBAR:
                OnViewToolbar();
                bHandled = TRUE;
                break;
            case ID_VIEW_STATUS_BAR:
                OnViewStatusBar();
                bHandled = TRUE;
                break;
            case ID_APP_EXIT:
                close();
                bHandled = TRUE;
                break;
            default:
                break;
        }
    }
    // A job's dialog has no parent; when it closes, the keys belong to the frame again.
    if (isVisible() && !QApplication::activeWindow()) activateWindow();
    UpdateToolbarCmdUI();
    return bHandled;
}

void CMainFrame::ApplyCmdUI(QAction* pAction, UINT nID) {
    pAction->setEnabled(IsCommandEnabled(nID));
    if (nID == ID_VIEW_TOOLBAR) pAction->setChecked(m_wndToolBar && !m_wndToolBar->isHidden());
    if (nID == ID_VIEW_STATUS_BAR)
        pAction->setChecked(m_wndStatusBar && !m_wndStatusBar->isHidden());
    if (nID == ID_VIEW_OVERLAYS && m_pView) pAction->setChecked(m_pView->OverlaysShown());
    if (nID == ID_VIEW_MEASURE && m_pView) pAction->setChecked(m_pView->MeasureToolOn());
    if (nID == ID_VIEW_LINES_PANEL)
        pAction->setChecked(m_pLinesPanel && !m_pLinesPanel->isHidden());
    if ((nID == ID_VIEW_LANGUAGE_JA || nID == ID_VIEW_LANGUAGE_EN) && m_pApp)
        pAction->setChecked(
            m_pApp->ChosenLanguage() ==
            (nID == ID_VIEW_LANGUAGE_JA ? QStringLiteral("ja") : QStringLiteral("en")));
}

void CMainFrame::UpdateMenuCmdUI(QMenu* pMenu) {
    for (const auto& [nID, pAction] : m_actions) {
        if (pAction == m_pRecentFilePlaceholder) continue;  // always grayed
        if (pAction->associatedObjects().contains(pMenu)) ApplyCmdUI(pAction, nID);
    }
    for (std::size_t i = 0; i < m_recentFileActions.size(); ++i)
        ApplyCmdUI(m_recentFileActions[i], ID_FILE_MRU_FILE1 + static_cast<UINT>(i));
}

void CMainFrame::UpdateToolbarCmdUI() {
    if (!m_wndToolBar) return;
    for (UINT nID : MainToolbar())
        if (QAction* pAction = nID == ID_SEPARATOR ? nullptr : GetAction(nID))
            ApplyCmdUI(pAction, nID);
    // The bar toggles are not on the toolbar, but their marks follow the bars.
    if (QAction* p = GetAction(ID_VIEW_TOOLBAR)) ApplyCmdUI(p, ID_VIEW_TOOLBAR);
    if (QAction* p = GetAction(ID_VIEW_STATUS_BAR)) ApplyCmdUI(p, ID_VIEW_STATUS_BAR);
}

void CMainFrame::UpdateIndicators() {
    const LockState state = ReadLockState();
    const std::pair<UINT, bool> panes[] = {
        {ID_INDICATOR_KANA, state.bKana},
        {ID_INDICATOR_CAPS, state.bCaps},
        {ID_INDICATOR_NUM, state.bNum},
        {ID_INDICATOR_SCRL, state.bScroll},
    };
    for (const auto& [nID, bOn] : panes) {
        QLabel* pPane = IndicatorPane(nID);
        if (!pPane) continue;
        const QString text = state.bKnown && bOn ? ResourceText(IndicatorText(nID)) : QString();
        if (pPane->text() != text) pPane->setText(text);
    }
}

void CMainFrame::OnIdle() {
    UpdateToolbarCmdUI();
    UpdateIndicators();
}

void CMainFrame::SetRecentFileNames(const std::vector<std::string>& names) {
    if (!m_pRecentFilePlaceholder) return;
    QMenu* pMenu = m_popups.empty() ? nullptr : m_popups.front();
    if (!pMenu) return;
    // The list changes while one of its own items is being triggered, so the old items are
    // only taken out of the menu now and deleted later.
    for (QAction* pAction : m_recentFileActions) {
        pMenu->removeAction(pAction);
        pAction->deleteLater();
    }
    m_recentFileActions.clear();
    // The entries go where the placeholder is, which stays (hidden) to mark the place.
    for (std::size_t i = 0; i < names.size() && i < static_cast<std::size_t>(kMaxRecentFiles);
         ++i) {
        const UINT nID = ID_FILE_MRU_FILE1 + static_cast<UINT>(i);
        QAction* pAction = MakeAction(nID, QString::fromStdString(names[i]));
        pMenu->insertAction(m_pRecentFilePlaceholder, pAction);
        m_recentFileActions.push_back(pAction);
    }
    m_pRecentFilePlaceholder->setVisible(m_recentFileActions.empty());
}

void CMainFrame::SetLinesPanel(CFoundLinesPanel* pPanel) {
    m_pLinesPanel = pPanel;
    if (!pPanel) return;
    pPanel->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable |
                        QDockWidget::DockWidgetClosable);
    addDockWidget(Qt::RightDockWidgetArea, pPanel);
    pPanel->m_onExport = [this] { OnCmdMsg(ID_FILE_EXPORT_LINES); };
}

void CMainFrame::OnViewToolbar() {
    m_wndToolBar->setVisible(m_wndToolBar->isHidden());
    UpdateToolbarCmdUI();
}

void CMainFrame::OnViewStatusBar() {
    m_wndStatusBar->setVisible(m_wndStatusBar->isHidden());
    UpdateToolbarCmdUI();
}

QAction* CMainFrame::GetAction(UINT nID) const {
    if (IsRecentFileCommand(nID)) {
        const std::size_t i = nID - ID_FILE_MRU_FILE1;
        if (i < m_recentFileActions.size()) return m_recentFileActions[i];
    }
    const auto it = m_actions.find(nID);
    return it == m_actions.end() ? nullptr : it->second;
}

QMenu* CMainFrame::GetPopup(int nIndex) const {
    return nIndex >= 0 && nIndex < static_cast<int>(m_popups.size())
               ? m_popups[static_cast<std::size_t>(nIndex)]
               : nullptr;
}

QLabel* CMainFrame::IndicatorPane(UINT nID) const {
    const auto it = m_indicators.find(nID);
    return it == m_indicators.end() ? nullptr : it->second;
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* pData = event->mimeData();
    if (pData && pData->hasUrls() && !pData->urls().isEmpty() &&
        pData->urls().first().isLocalFile())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    const QMimeData* pData = event->mimeData();
    if (!pData || !pData->hasUrls() || pData->urls().isEmpty()) return;
    const QUrl url = pData->urls().first();
    if (!url.isLocalFile()) return;
    event->acceptProposedAction();
    raise();
    activateWindow();
    // Opened after the drop has ended, so the source is not kept waiting by a question.
    const std::string path = url.toLocalFile().toStdString();
    QTimer::singleShot(0, this, [this, path] {
        if (m_pApp) m_pApp->OpenDocumentFile(path);
    });
}
