// The shape every plain accessor shares: find the control's record, then read or
// store one field of one of its sub-records; a window without a record reads as zero
// and stores nothing.
#pragma once
#include "comm_object.h"

namespace orvobj {

// The field named by a sub-record of the record and a field of that sub-record.
template <typename G, typename T>
T& fieldOf(CommObject* o, G CommObject::*group, T G::*field) {
    return (o->*group).*field;
}

template <typename G, typename T>
T getField(HWND control, G CommObject::*group, T G::*field) {
    CommObject* o = findCommObject(control);
    return o ? fieldOf(o, group, field) : T{};
}

template <typename G, typename T>
T setField(HWND control, G CommObject::*group, T G::*field, T value) {
    CommObject* o = findCommObject(control);
    if (!o) return T{};
    fieldOf(o, group, field) = value;
    return value;
}

}  // namespace orvobj
