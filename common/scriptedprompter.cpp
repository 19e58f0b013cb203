/*
 * Stands in for the user's dialogs in tests. Each method first appends a Shown record of the
 * question to `shown`, then answers from its own queue or falls back to a fixed default. Tests
 * fill the queues before the code under test runs, and afterwards read `shown` directly or through
 * count and texts. Because recording comes before answering, a cancelled question is counted too.
 */
#include "scriptedprompter.h"

int ScriptedPrompter::message(const QString &text, const QString &caption, Buttons buttons, Icon icon,
                               const QString &detail)
{
    Shown s;
    s.kind = QStringLiteral("message");
    s.text = text;
    s.caption = caption;
    s.buttons = buttons;
    s.icon = icon;
    s.detail = detail;
    shown.append(s);
    // When onMessage is set it answers every message and leaves `answers` untouched, so queued
    // answers wait until onMessage is cleared.
    if (onMessage)
        return onMessage(s);
    if (!answers.isEmpty())
        return answers.dequeue();
    // Only YesNo defaults to Yes; every other button set, OkCancel included, gets Ok.
    return buttons == YesNo ? Yes : Ok;
}

QString ScriptedPrompter::input(const QString &prompt, const QString &title, const QString &initial)
{
    Shown s;
    s.kind = QStringLiteral("input");
    s.text = prompt;
    s.caption = title;
    s.initial = initial;
    shown.append(s);
    return inputs.isEmpty() ? QString() : inputs.dequeue();
}

Prompter::FileChoice ScriptedPrompter::chooseFile(FileMode mode, const QString &filters,
                                                  const QString &title, int filterIndex)
{
    Shown s;
    s.kind = QStringLiteral("file");
    s.text = filters;
    s.caption = title;
    // The file mode is kept in the buttons field, as an int.
    s.buttons = mode;
    s.filterIndex = filterIndex;
    shown.append(s);
    // As the real dialog: a cancelled one keeps the old filter position,
    // whichever filter the user had moved to.
    if (files.isEmpty())
        return FileChoice{QString(), filterIndex};
    FileChoice choice = files.dequeue();
    if (choice.path.isEmpty())
        choice.filterIndex = filterIndex;
    return choice;
}

quint32 ScriptedPrompter::chooseColour(quint32 current)
{
    Shown s;
    s.kind = QStringLiteral("colour");
    // The colour is recorded as its decimal number, so 255 becomes "255".
    s.text = QString::number(current);
    shown.append(s);
    return colours.isEmpty() ? current : colours.dequeue();
}

QString ScriptedPrompter::chooseFolder(const QString &title, const QString &startFolder)
{
    Shown s;
    s.kind = QStringLiteral("folder");
    s.text = startFolder;
    s.caption = title;
    shown.append(s);
    return folders.isEmpty() ? QString() : folders.dequeue();
}

void ScriptedPrompter::error(const QString &text, const QString &detail)
{
    Shown s;
    s.kind = QStringLiteral("error");
    s.text = text;
    s.detail = detail;
    shown.append(s);
}

int ScriptedPrompter::count(const QString &kind) const
{
    int n = 0;
    for (const Shown &s : shown)
        n += s.kind == kind;
    return n;
}

QStringList ScriptedPrompter::texts(const QString &kind) const
{
    QStringList result;
    // An empty kind selects the text of every record, in the order the questions were asked.
    for (const Shown &s : shown)
        if (kind.isEmpty() || s.kind == kind)
            result << s.text;
    return result;
}
