#include "characterpicker.h"

CharacterPicker::CharacterPicker(RichTextBox *editor, const Style &style, Prompter *prompter,
                                 QWidget *owner)
    : QDialog(owner)
{
    Q_UNUSED(editor);
    Q_UNUSED(style);
    Q_UNUSED(prompter);
    setObjectName(QStringLiteral("forCharacters"));
    setWindowTitle(QStringLiteral("Select Character"));
}
