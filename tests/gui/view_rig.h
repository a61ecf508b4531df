// A document opened on a small grey picture and a shown view on it, for the view's suites.
// Message boxes are answered by a script; pixels are read from the view's buffer and window.
#pragma once

#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "document/ortax_doc.h"
#include "grey_picture.h"
#include "image/dib.h"
#include "platform/message_box.h"
#include "support/scripted_message_box.h"
#include "view/ortax_view.h"

inline QRgb Rgb(COLORREF cr) {
    return qRgb(GetRValue(cr), GetGValue(cr), GetBValue(cr));
}

// Whether any pixel of the rectangle differs from white.
inline bool Inked(const QImage& img, const QRect& rc) {
    for (int y = rc.top(); y <= rc.bottom(); ++y)
        for (int x = rc.left(); x <= rc.right(); ++x)
            if ((img.pixel(x, y) | 0xFF000000u) != qRgb(255, 255, 255)) return true;
    return false;
}

struct ViewRig {
    explicit ViewRig(int w = 120, int h = 90, bool bOpen = true) {
        if (bOpen) Open(w, h);
        view = std::make_unique<COrtaxView>(&doc);
        doc.m_onUpdateViews = [this] { view->OnUpdate(); };
        view->resize(1400, 1000);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        view->OnInitialUpdate();
    }
    void Open(int w, int h) {
        path = dir.filePath(QStringLiteral("pic.bmp")).toStdString();
        MakeGreyPicture(w, h)->Save(path.c_str());
        QVERIFY(doc.OnOpenDocument(path));
    }
    // Picture and window pixels without alpha.
    QRgb Buffer(int x, int y) const { return view->m_pMemBitmap.pixel(x, y) | 0xFF000000u; }
    QRgb Screen(int x, int y) const { return view->m_screen.pixel(x, y) | 0xFF000000u; }
    // Client point of a picture point (the view is not scrolled in these tests).
    QPoint Client(int px, int py) const {
        return QPoint(px + view->m_ptBlit.x, py + view->m_ptBlit.y);
    }
    int W() const { return doc.GetDib('1')->GetWidth(); }
    int H() const { return doc.GetDib('1')->GetHeight(); }
    int X0() const { return ResultImageLeft(W()); }

    QTemporaryDir dir;
    std::string path;
    CScriptedMessageBox boxes;
    COrtaxDoc doc;
    std::unique_ptr<COrtaxView> view;
};
