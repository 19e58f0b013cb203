/*
 * Builds the spelling items of the editors' popup menus and the Spelling settings submenu on top
 * of SpellChecker and SpellHighlighter. addSuggestions asks the editor's highlighter for the
 * marked word under the mouse and inserts suggestion, dictionary and ignore actions above the
 * menu's own items; a chosen suggestion goes through replaceWord. createSettingsMenu rebuilds its
 * items through fill each time the menu is about to show, so the check mark and the language match
 * the checker at that moment, and each choice is written to the settings file at once.
 */
#include "spellingmenu.h"

#include "appsettings.h"
#include "spellchecker.h"
#include "spellhighlighter.h"

#include <QAction>
#include <QActionGroup>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QTextCursor>
#include <QTextEdit>

namespace SpellingMenu {

void replaceWord(QTextEdit *editor, int start, int length, const QString &replacement)
{
    QTextCursor cursor(editor->document());
    // The format of the word's first character.
    cursor.setPosition(start + 1);
    // QTextCursor::charFormat gives the format of the character before the cursor, hence start +
    // 1: for a bold word after plain text, a cursor at start would give the plain format.
    const QTextCharFormat format = cursor.charFormat();
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    cursor.beginEditBlock();
    cursor.insertText(replacement, format);
    cursor.endEditBlock();
    editor->setTextCursor(cursor);
}

void addSuggestions(QMenu *menu, QTextEdit *editor, QPoint viewportPos)
{
    // An editor without a highlighter, or a click away from a marked word, leaves the menu
    // untouched.
    SpellHighlighter *highlighter = SpellHighlighter::of(editor);
    if (!highlighter)
        return;
    const int position = editor->cursorForPosition(viewportPos).position();
    const std::optional<SpellChecker::Word> word = highlighter->misspelledWordAt(position);
    if (!word)
        return;
    const QString text = editor->document()->toPlainText().mid(word->start, word->length);
    SpellChecker *checker = highlighter->checker();

    QList<QAction *> added;
    // Each item goes in before what was the first action, so the suggestions, the two word actions
    // and the separator keep their order above the menu's own items; on an empty menu before is
    // null and insertAction appends.
    QAction *before = menu->actions().isEmpty() ? nullptr : menu->actions().constFirst();
    const auto add = [&](QAction *action) {
        menu->insertAction(before, action);
        added.append(action);
    };
    // Start and length are copied as they were when the menu opened, and the QPointer lets a
    // suggestion chosen after the editor is gone do nothing.
    const QPointer<QTextEdit> target(editor);
    const int start = word->start;
    const int length = word->length;
    for (const QString &suggestion : checker->suggestions(text)) {
        auto *action = new QAction(suggestion, menu);
        action->setObjectName(QStringLiteral("mnuSuggestion"));
        QObject::connect(action, &QAction::triggered, editor, [target, start, length, suggestion] {
            if (target)
                replaceWord(target, start, length, suggestion);
        });
        add(action);
    }
    auto *addWord = new QAction(QStringLiteral("Add to dictionary"), menu);
    addWord->setObjectName(QStringLiteral("mnuAddToDictionary"));
    QObject::connect(addWord, &QAction::triggered, checker, [checker, text] { checker->addToDictionary(text); });
    add(addWord);
    auto *ignore = new QAction(QStringLiteral("Ignore all"), menu);
    ignore->setObjectName(QStringLiteral("mnuIgnoreAll"));
    QObject::connect(ignore, &QAction::triggered, checker, [checker, text] { checker->ignoreAll(text); });
    add(ignore);
    auto *separator = new QAction(menu);
    separator->setSeparator(true);
    add(separator);

    // Gone when the menu closes, after a chosen item has run.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu, added] {
        // The connection is single-shot and queued, so the removal runs once, on a later pass of
        // the event loop, and a reused menu opens without the previous word's items.
        for (QAction *action : added) {
            menu->removeAction(action);
            action->deleteLater();
        }
    }, static_cast<Qt::ConnectionType>(Qt::SingleShotConnection | Qt::QueuedConnection));
}

namespace {


void fill(QMenu *menu, SpellChecker *checker,
          const std::function<void(const QString &, const QString &)> &reportError)
{
    menu->clear();
    // Each choice writes its key at once through a fresh AppSettings; a failed write goes to
    // reportError with the settings file's path, and is dropped when reportError is empty.
    const auto save = [reportError](const QString &key, const QString &value) {
        AppSettings settings;
        QString reason;
        if (!settings.setValue(key, value, &reason) && reportError)
            reportError(QStringLiteral("Could not save the spelling setting in \"%1\".").arg(settings.path()),
                        reason);
    };

    QAction *check = menu->addAction(QStringLiteral("Check spelling"));
    check->setObjectName(QStringLiteral("mnuCheckSpelling"));
    check->setCheckable(true);
    check->setChecked(checker->isEnabled());
    check->setEnabled(!checker->languages().isEmpty());
    QObject::connect(check, &QAction::triggered, checker, [checker, save](bool on) {
        checker->setEnabled(on);
        save(SettingsKey::SpellCheck, on ? QStringLiteral("on") : QStringLiteral("off"));
    });

    // The checker's problem text shows as a disabled item, so it reads as a note and does nothing
    // when clicked.
    if (!checker->problem().isEmpty()) {
        QAction *why = menu->addAction(checker->problem());
        why->setObjectName(QStringLiteral("mnuSpellingProblem"));
        why->setEnabled(false);
    }
    if (checker->languages().isEmpty())
        return;
    menu->addSeparator();
    auto *group = new QActionGroup(menu);
    QStringList names;
    for (const QString &tag : checker->languages()) {
        const QString name = languageName(tag);
        // Two tags giving the same display name, such as en_GB and en-GB, show once; the tag that
        // comes first in languages() is the one offered.
        if (names.contains(name))
            continue;
        names << name;
        QAction *language = menu->addAction(name);
        language->setObjectName(QStringLiteral("mnuLanguage_") + tag);
        language->setCheckable(true);
        language->setChecked(tag == checker->language());
        group->addAction(language);
        QObject::connect(language, &QAction::triggered, checker, [checker, tag, save] {
            checker->setLanguage(tag);
            save(SettingsKey::SpellLanguage, tag);
        });
    }
}

} // namespace

// Example: "en" gives "English"; "en_GB" or "en-GB" gives "English (United Kingdom)"; a tag that
// Qt maps to the C locale is returned as it stands.
QString languageName(const QString &tag)
{
    const QLocale locale(tag);
    if (locale.language() == QLocale::C)
        return tag;
    const QString language = QLocale::languageToString(locale.language());
    // QLocale("en") stands for English as in the United States: a dictionary
    // without a country is named by its language alone.
    const QStringList parts = QString(tag).replace(QLatin1Char('-'), QLatin1Char('_')).split(QLatin1Char('_'));
    // A two-part tag is still named by its language alone when Qt reports AnyTerritory for it.
    if (parts.size() < 2 || locale.territory() == QLocale::AnyTerritory)
        return language;
    return QStringLiteral("%1 (%2)").arg(language, QLocale::territoryToString(locale.territory()));
}

QMenu *createSettingsMenu(QWidget *parent, SpellChecker *checker,
                          std::function<void(const QString &what, const QString &reason)> reportError)
{
    auto *menu = new QMenu(QStringLiteral("Spelling"), parent);
    menu->setObjectName(QStringLiteral("mnuSpelling"));
    menu->menuAction()->setObjectName(QStringLiteral("mnuSpelling"));
    fill(menu, checker, reportError);
    // The state shown is the state when the menu opens.
    QObject::connect(menu, &QMenu::aboutToShow, menu,
                     [menu, checker, reportError] { fill(menu, checker, reportError); });
    return menu;
}

} // namespace SpellingMenu
