#pragma once

#include <QPoint>
#include <QString>

#include <functional>

class QMenu;
class QTextEdit;
class QWidget;
class SpellChecker;

// The spelling items of the popup menus.
namespace SpellingMenu {

// Puts up to five suggestions, "Add to dictionary" and "Ignore all" at the top
// of `menu` when the word under `viewportPos` of `editor` is marked; they go
// again when the menu closes. Does nothing elsewhere.
void addSuggestions(QMenu *menu, QTextEdit *editor, QPoint viewportPos);

// Replaces the word at [start, start + length) of `editor` with `replacement`
// in the word's own formatting, as one undo step.
void replaceWord(QTextEdit *editor, int start, int length, const QString &replacement);

// A dictionary's name in the menu: its language and country ("English
// (United Kingdom)"), or its language alone when the tag names no country.
QString languageName(const QString &tag);

// The "Spelling" submenu: "Check spelling" and the installed languages; the
// choice goes to the settings file. `reportError` hears of a failed write.
QMenu *createSettingsMenu(QWidget *parent, SpellChecker *checker,
                          std::function<void(const QString &what, const QString &reason)> reportError);

} // namespace SpellingMenu
