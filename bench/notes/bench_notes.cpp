// Timings of the notes window on a full store: opening the window, deleting
// note 0 (every later note file renamed), Pack and Go to a folder and Unpack
// back from it.
//
//   bench_notes all [NOTES] [BODY_BYTES]   make a store in a temporary folder, time all four
//   bench_notes make DIR NOTES BODY_BYTES  only make a store in DIR
//   bench_notes open DIR                   only open the notes window on the store in DIR

#include "noteswindow.h"
#include "packandgo.h"
#include "scriptedprompter.h"
#include "textfile.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The first line of notes.ini is the last note's index, notes - 1, followed by one name line per
// note; files note0.rtf to note(notes-1).rtf hold bodyBytes of 'x' each. The function stops at the
// first failure and leaves the partial store in place.
bool makeStore(const QString &folder, int notes, int bodyBytes)
{
    QStringList lines{TextFile::wholeNumber(notes - 1)};
    for (int k = 0; k < notes; ++k)
        lines << QStringLiteral("Note number %1, with a name of ordinary length").arg(k);
    QString error;
    if (!TextFile::writeLines(folder + QStringLiteral("/notes.ini"), lines, &error))
        return false;
    const QByteArray body(bodyBytes, 'x');
    for (int k = 0; k < notes; ++k) {
        QFile file(folder + QStringLiteral("/note%1.rtf").arg(k));
        // A short write fails the store just as a failed open does.
        if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
            return false;
    }
    return true;
}

void report(const char *what, const QElapsedTimer &timer)
{
    // The label is left-aligned in 28 columns, and the flush keeps lines in order when stdout is
    // piped.
    std::printf("%-28s %10.1f ms\n", what, double(timer.nsecsElapsed()) / 1e6);
    std::fflush(stdout);
}

void openTimed(NotesWindow &window)
{
    QElapsedTimer timer;
    timer.start();
    window.open();
    // The pending events are handled inside the timing, so work that open posts is counted too.
    QCoreApplication::processEvents();
    report("open the notes window", timer);
}

int openOnly(const QString &folder)
{
    // This is set before the window is constructed.
    qputenv("QUORVANE_HOME", QFile::encodeName(folder));
    ScriptedPrompter prompter;
    NotesWindow window(&prompter);
    openTimed(window);
    // The exit status is 1 if the prompter showed anything at all.
    return prompter.shown.isEmpty() ? 0 : 1;
}

int all(int notes, int bodyBytes)
{
    QTemporaryDir home;
    QTemporaryDir drive;
    qputenv("QUORVANE_HOME", QFile::encodeName(home.path()));
    // A second temporary folder serves as the Pack and Go target.
    qputenv("QUORVANE_DRIVE_A", QFile::encodeName(drive.path()));
    if (!makeStore(home.path(), notes, bodyBytes)) {
        std::fprintf(stderr, "could not make the store\n");
        return 1;
    }
    std::printf("%d notes of %d bytes\n", notes, bodyBytes);

    ScriptedPrompter prompter;
    NotesWindow window(&prompter);
    openTimed(window);

    QElapsedTimer timer;
    // The row is chosen before the timer starts, so only the delete is timed.
    window.findChild<QListWidget *>(QStringLiteral("lstMain"))->setCurrentRow(0);
    timer.start();
    window.findChild<QAction *>(QStringLiteral("mnuDelete"))->trigger();
    report("delete note 0", timer);

    timer.start();
    window.findChild<QAction *>(QStringLiteral("mnuPack"))->trigger();
    report("Pack and Go", timer);

    timer.start();
    window.findChild<QAction *>(QStringLiteral("mnuUnpack"))->trigger();
    report("Unpack", timer);

    // After one of n notes is deleted, the last index is n - 2, no error was prompted, and the
    // drive holds the last packed file: with 32768 notes, lastNote is 32766 and note32766.rtf
    // exists.
    const bool ok = window.store().lastNote() == notes - 2 && prompter.count(QStringLiteral("error")) == 0
                    && QFile::exists(drive.filePath(QStringLiteral("note%1.rtf").arg(notes - 2)));
    if (!ok)
        std::fprintf(stderr, "unexpected result: %s\n", qPrintable(prompter.texts().join(QLatin1Char('|'))));
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // The offscreen platform is used unless the caller named one, so the run needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    // With no arguments the mode is "all". make and open need their exact argument counts, or the
    // program prints the usage and exits with 2.
    const QString mode = args.value(0, QStringLiteral("all"));
    if (mode == QLatin1String("make") && args.size() == 4)
        return makeStore(args.at(1), args.at(2).toInt(), args.at(3).toInt()) ? 0 : 1;
    if (mode == QLatin1String("open") && args.size() == 2)
        return openOnly(args.at(1));
    if (mode == QLatin1String("all"))
        return all(args.value(1, QStringLiteral("32768")).toInt(), args.value(2, QStringLiteral("300")).toInt());
    std::fprintf(stderr, "usage: bench_notes all [NOTES] [BODY_BYTES] | make DIR NOTES BODY_BYTES | open DIR\n");
    return 2;
}
