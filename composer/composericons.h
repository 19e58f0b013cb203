#pragma once

#include <QIcon>

// The pictures of the composer's toggles and buttons, drawn at start-up so the
// program needs no image files and looks the same on every desktop theme.
namespace ComposerIcons {

QIcon bold();
// A bold B in the default title colour on light grey.
QIcon title();
QIcon italic();
// 21 x 21, as the program has always had it.
QIcon bullet();
QIcon clear();
QIcon save();
QIcon open();
QIcon window();

} // namespace ComposerIcons
