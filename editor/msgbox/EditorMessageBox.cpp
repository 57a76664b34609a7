/*
 * Routes every editor message box either to a test hook or to the platform layer's message box.
 * The hook lives in a function-local static, so it exists on first use. Setting an empty function
 * makes the test in ShowEditorMessage fail and brings back the dialog layer.
 */
#include "editor/msgbox/EditorMessageBox.h"

#include "platform/dialogs/Modal.h"
#include <utility>

namespace qv {

namespace {
EditorMessageHook& Hook() {
    static EditorMessageHook hook;
    return hook;
}
}  // namespace

MessageAnswer ShowEditorMessage(const std::string& text, const std::string& caption, MessageButtons buttons,
                                MessageIcon icon, bool discardsWork) {
    const EditorMessage message{text, caption, buttons, icon, discardsWork};
    // An empty std::function converts to false, so with no hook the platform box is shown.
    return Hook() ? Hook()(message) : ShowThroughDialogLayer(message);
}

MessageAnswer ShowThroughDialogLayer(const EditorMessage& m) {
    uint32_t flags = m.buttons == MessageButtons::OkCancel ? plat::MB_OKCANCEL
                     : m.buttons == MessageButtons::YesNo  ? plat::MB_YESNO | plat::MB_DEFBUTTON2
                                                           : plat::MB_OK;
    if (m.icon == MessageIcon::Warning) flags |= plat::MB_ICONEXCLAMATION;
    if (m.icon == MessageIcon::Error) flags |= plat::MB_ICONERROR;
    if (m.discardsWork) flags |= plat::MB_DISCARDS_WORK;
    const int answer = plat::ShowMessageBox(m.text, m.caption, flags);
    // Only IDCANCEL and IDNO map to Cancel; every other return value counts as Ok.
    return answer == plat::IDCANCEL || answer == plat::IDNO ? MessageAnswer::Cancel : MessageAnswer::Ok;
}

void SetEditorMessageHook(EditorMessageHook hook) { Hook() = std::move(hook); }

}  // namespace qv
