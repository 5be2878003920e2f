// What others outside the dialog manager (the script driver) read of it, as plain
// values, and the one thing they do there: answer the common dialog that is open, as
// its buttons would.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "orvplat/backend.h"
#include "orvplat/win.h"

namespace orv {

// The open dialogs, innermost last.
std::vector<HWND> openDialogs();
bool isDialog(HWND hwnd);
// The name of the template a dialog was made from; nothing for a window that is no
// dialog or a dialog made without one.
std::optional<std::string> dialogTemplateName(HWND hwnd);

// The id of the innermost common dialog still open, 0 for none.
int innermostModal();
// What that dialog was asked to show; nothing for none.
std::optional<ModalRequest> innermostModalRequest();
// Closes common dialog `id` with `answer`, as the user's choice in it would.
void answerModal(int id, const ModalAnswer& answer);

}  // namespace orv
