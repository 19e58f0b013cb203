#pragma once

#include <QLabel>

// What a screen reader is told about the program's windows and controls,
// where Qt's own guess is wrong: a top-level window is a frame (Qt says
// "filler"), and its hidden controls are not among its children.
namespace AccessibleRoles {

// Installs the rules once; every window calls it before its first query.
void install();

} // namespace AccessibleRoles

// A label that acts as a button (on a click or a key): a screen reader is
// told it is a button, and pressing it there clicks it.
class ButtonLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ButtonLabel(const QString &text, QWidget *parent = nullptr);
};
