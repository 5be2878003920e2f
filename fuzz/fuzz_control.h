// What the fuzz targets over a control share: a quiet headless runtime and a fresh
// control whose COMn is a scripted device.
#pragma once
#include "orvobj10.h"
#include "support/scripted_device.h"
#include "orvplat/headless.h"
#include "support/host_window.h"

namespace orvfuzz {

inline void quietRuntime() {
    orv::headless::reset();
    orv::headless::setRecording(false);
}

// A new control on a new host window, set to use COMport, which is a scripted device
// the caller plays; 0 when the control could not be made.
inline HWND controlOnScriptedPort(int16_t port, orv::commscript::Device** device) {
    orv::commscript::removeAll();
    quietRuntime();
    *device = orv::commscript::install(port);
    HWND control = CREATECOMMOBJECT(orvtest::makeHostWindow("OrvaneFuzzParent", DefWindowProc, 640, 480));
    if (control) SETPORT(control, port);
    return control;
}

}  // namespace orvfuzz
