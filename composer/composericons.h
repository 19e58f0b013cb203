#pragma once

#include <QIcon>
#include <QPalette>

// The pictures of the composer's toggles and buttons, drawn by the program so
// it needs no image files. Lines and letters take the palette's button-text
// colour, so they stay visible on light and dark buttons; they are drawn again
// when the palette changes.
namespace ComposerIcons {

QIcon bold(const QPalette &palette);
// A bold B in the default title colour, outlined so that it reads on dark
// buttons too; its ground is the button's, which shows whether it is down.
QIcon title(const QPalette &palette);
QIcon italic(const QPalette &palette);
// 21 x 21, as the program has always had it.
QIcon bullet(const QPalette &palette);
QIcon clear(const QPalette &palette);
QIcon save(const QPalette &palette);
QIcon open(const QPalette &palette);
QIcon window();

// The title colour of the Title picture, red 0, green 0x33, blue 0xFF.
QColor titleInk();

} // namespace ComposerIcons
