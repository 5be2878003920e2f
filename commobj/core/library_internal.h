// Internal operations of the comm object core, shared between its files.
#pragma once
#include "comm_object.h"

bool attachCommObject(HWND control, CommObject* object);
void detachCommObject(HWND control);

// Delivers an event to the handler or the parent; callers check IsWindow afterwards,
// since the client may destroy the control while handling it.
int32_t deliverEvent(HWND control, int16_t code);

// Shows bytes on the screen only: Binary capture, then the active emulation.
void printToTerminal(HWND control, const uint8_t* bytes, int16_t count);

// The built-in modem definition, stored at creation.
void storeModemLine(CommObject* o, const char* line);
extern const char* const kBuiltInModemLine;
