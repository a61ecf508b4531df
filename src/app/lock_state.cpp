/*
 * Asks the X server by name whether each lock indicator is lit; without X11 support, an
 * application object or an X11 display, the default state is returned with bKnown false.
 */
#include "app/lock_state.h"

#include <QGuiApplication>

#if defined(ORTAX_HAVE_X11)
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#endif

namespace {

#if defined(ORTAX_HAVE_X11)
bool NamedIndicator(Display* pDisplay, const char* name) {
    // True means look up only: an unknown name gives 0 and is not created on the server.
    const Atom atom = XInternAtom(pDisplay, name, True);
    if (atom == 0) return false;  // no such indicator on this server
    Bool bOn = False;
    if (!XkbGetNamedIndicator(pDisplay, atom, nullptr, &bOn, nullptr, nullptr)) return false;
    return bOn != False;
}
#endif

}  // namespace

LockState ReadLockState() {
    LockState state;
#if defined(ORTAX_HAVE_X11)
    if (!qGuiApp) return state;
    auto* pX11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!pX11 || !pX11->display()) return state;
    Display* pDisplay = pX11->display();
    // From here on, an indicator that cannot be read counts as off.
    state.bKnown = true;
    state.bKana = NamedIndicator(pDisplay, "Kana");
    state.bCaps = NamedIndicator(pDisplay, "Caps Lock");
    state.bNum = NamedIndicator(pDisplay, "Num Lock");
    state.bScroll = NamedIndicator(pDisplay, "Scroll Lock");
#endif
    return state;
}
