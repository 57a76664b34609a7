#pragma once
// A message box drawn as a dialog of this layer: the program's own window shows it when SDL cannot show
// the box on the screen. Its buttons carry the box's answers (IDOK, IDCANCEL, ...) as their ids; closing
// it gives the refusing answer.
#include "platform/dialogs/Dialog.h"
#include "platform/sys/MessageBox.h"

namespace plat {

DialogTemplate BoxTemplate(const MessageBoxCall& call);

// The box's dialog procedure: a button ends the dialog with its answer, closing with the refusing one.
intptr_t BoxProc(Dialog& d, uint32_t msg, uintptr_t wParam, uint32_t flags);

}  // namespace plat
