// The keyboard's lock indicators, where the window system tells them.
#pragma once

struct LockState {
    bool bKnown = false;  // false: the platform does not tell; show no indicator
    bool bKana = false;
    bool bCaps = false;
    bool bNum = false;
    bool bScroll = false;
};

LockState ReadLockState();
