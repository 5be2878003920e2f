// Answers to terminal queries go out on the control's own port, and nowhere else:
// they are neither shown nor captured.
#include "terminal.h"

namespace {

// The comm driver is linked in by the port layer; until then replies reach only a
// writer that a test installs.
TerminalReplyWriter replyWriter = nullptr;

}  // namespace

void setTerminalReplyWriter(TerminalReplyWriter writer) { replyWriter = writer; }

void sendTerminalReply(CommObject* o, const char* text, int16_t count) {
    if (!o->portOpen || count <= 0) return;
    if (replyWriter) replyWriter(o, text, count);
}
