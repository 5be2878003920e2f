// What the two halves of the modem share: the byte and call side (hayes_modem.cpp)
// and the command line (hayes_command.cpp).
#pragma once
#include "hayes_modem.h"

namespace orv::hayes {

Profile factoryProfile();
void sendResult(Modem& m, Result r, Output& out);
void sendConnect(Modem& m, Output& out);
void sendInfo(Modem& m, const std::string& text, Output& out);
void goOnline(Modem& m, uint32_t now, Output& out);
void hangUp(Modem& m, Output& out);
void answerCall(Modem& m, uint32_t now, Output& out);
void turnAwayCaller(Modem& m, Output& out);
uint32_t guardMs(const Modem& m);

// Runs one command line (the text after "AT"); sends the results it has at once.
void runCommandLine(Modem& m, const char* line, size_t length, uint32_t now, Output& out);

}  // namespace orv::hayes
