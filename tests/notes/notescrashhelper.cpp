// Runs one operation of many steps on a note store and is expected to die
// on the way (QUORVANE_CRASH_AFTER_STEP), for the crash tests.
//
//   notes_crash_helper delete HOME NOTE
//   notes_crash_helper pack HOME DRIVE
//   notes_crash_helper unpack HOME DRIVE
//   notes_crash_helper rename HOME NAME    (renames note 0)

#include "notestore.h"
#include "packandgo.h"
#include "scriptedprompter.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() != 3)
        return 2;
    const QString mode = args.at(0);
    const QString home = args.at(1);
    if (mode == QLatin1String("rename")) {
        NoteStore store(home);
        QString error;
        QString problem;
        if (!store.load(&error, &problem))
            return 3;
        if (store.rename(0, args.at(2), &error))
            return 0;
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    if (mode == QLatin1String("delete")) {
        NoteStore store(home);
        QString error;
        QString problem;
        if (!store.load(&error, &problem))
            return 3;
        const NoteStore::DeleteResult result = store.remove(args.at(2).toInt());
        for (const NoteProblem &p : result.problems)
            std::printf("problem: %s %s\n", qPrintable(p.what), qPrintable(p.reason));
        if (!result.leftOver.isEmpty())
            std::printf("left over: %s\n", qPrintable(result.leftOver));
        return result.deleted ? 0 : 1;
    }
    qputenv("QUORVANE_DRIVE_A", QFile::encodeName(args.at(2)));
    ScriptedPrompter prompter;
    PackAndGo pg(&prompter, home);
    if (mode == QLatin1String("pack")) {
        NoteStore store(home);
        QString error;
        QString problem;
        if (!store.load(&error, &problem))
            return 3;
        return pg.pack(store.lastNote()) == PackAndGo::Outcome::Packed ? 0 : 1;
    }
    if (mode == QLatin1String("unpack")) {
        int lastNote = 0;
        return pg.unpack(&lastNote) == PackAndGo::Outcome::Unpacked ? 0 : 1;
    }
    return 2;
}
