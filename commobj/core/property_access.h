// The shape every plain accessor shares: find the control's record, then read or
// store one field; a window without a record reads as zero and stores nothing.
#pragma once
#include "comm_object.h"

template <typename T>
T getField(HWND control, T CommObject::*field) {
    CommObject* o = findCommObject(control);
    return o ? o->*field : T{};
}

template <typename T>
T setField(HWND control, T CommObject::*field, T value) {
    CommObject* o = findCommObject(control);
    if (!o) return T{};
    o->*field = value;
    return value;
}
