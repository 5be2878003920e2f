// The messages the desktop tests and their peer program exchange: registered by name in
// both programs, the ones that carry text with the text codec.
#pragma once
#include "orvplat/win.h"
#include "support/text_codec.h"

namespace orvtest {

inline UINT msgReport, msgReady, msgEcho, msgCross, msgPing, msgBytes, msgDone, msgQuit, msgNote;

inline void registerDesktopMessages() {
    msgReport = RegisterWindowMessage("PeerReport");
    msgReady = RegisterWindowMessage("PeerReady");
    msgEcho = RegisterWindowMessage("PeerEcho");
    msgCross = RegisterWindowMessage("PeerCross");
    msgPing = RegisterWindowMessage("OwnerPing");
    msgBytes = RegisterWindowMessage("PortBytes");
    msgDone = RegisterWindowMessage("PortDone");
    msgQuit = RegisterWindowMessage("PeerQuit");
    msgNote = RegisterWindowMessage("PeerNote");
    for (UINT m : {msgReport, msgEcho, msgBytes}) RegisterMessageCodec(m, &kTextCodec);
}

}  // namespace orvtest
