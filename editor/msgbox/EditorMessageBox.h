#pragma once
// The editor's message boxes. Every box the editor shows goes through ShowEditorMessage, the one place
// that will hand it to the platform layer's message box. Until then the text goes to standard error and
// the default answer is taken, which is what a headless run wants anyway.
#include <cstdint>
#include <functional>
#include <string>

namespace qv {

// YesNo: a question whose default is No; Yes answers Ok, No answers Cancel.
enum class MessageButtons { Ok, OkCancel, YesNo };
enum class MessageIcon { None, Warning, Error };
enum class MessageAnswer { Ok, Cancel };

struct EditorMessage {
    std::string text;
    std::string caption;
    MessageButtons buttons;
    MessageIcon icon;
    // The box asks before discarding the user's work: on a screen where it cannot be shown, it is
    // answered Cancel.
    bool discardsWork = false;
};

// Shows a box and returns the button chosen (headless: OK).
MessageAnswer ShowEditorMessage(const std::string& text, const std::string& caption,
                                MessageButtons buttons = MessageButtons::Ok, MessageIcon icon = MessageIcon::None,
                                bool discardsWork = false);

// The box through the dialog layer, so that every box is logged and scripts can answer it.
MessageAnswer ShowThroughDialogLayer(const EditorMessage& message);

// Tests see every box here and choose the answer; an empty hook restores the default.
using EditorMessageHook = std::function<MessageAnswer(const EditorMessage&)>;
void SetEditorMessageHook(EditorMessageHook hook);

}  // namespace qv
