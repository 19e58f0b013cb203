#pragma once

class Prompter;
class RichTextBox;

namespace LinkPrompt {

// The Link… command on `editor`: asks for the address, offering the link's
// own at a link, else a safe address on the clipboard; makes, edits or (with
// an empty answer) removes the link. A refused address is told and changes
// nothing. True when the post changed.
bool ask(RichTextBox *editor, Prompter *prompter);

} // namespace LinkPrompt
