// Beeps go to the backend; message boxes are shown by it and waited for by the
// runtime (dialogs/modal.cpp).
#include "../dialogs/dialog_internal.h"

void MessageBeep(UINT type) { orv::backend().beep(type); }

int16_t MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    orv::ModalRequest request;
    request.kind = orv::ModalRequest::MessageBox;
    request.owner = owner;
    request.text = text ? text : "";
    request.caption = caption ? caption : "Error";
    request.type = type;
    return orv::runModal(request).code;
}
