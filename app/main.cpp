#include "appfolder.h"
#include "appicon.h"
#include "commandline.h"
#include "composerwindow.h"
#include "instancelock.h"
#include "qtprompter.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVANE_VERSION));
    QStringList files;
    if (const int status = handleCommandLine(argc, argv, &files); status >= 0)
        return status;

    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral(QUORVANE_APP_ID));
    QApplication::setWindowIcon(AppIcon::icon());
    // The composer ends the program when it closes; closing a side window never does.
    QApplication::setQuitOnLastWindowClosed(false);

    QtPrompter prompter;

    // One copy per data folder, held until the program ends, made before
    // anything is written. A second copy leaves before it reads or writes
    // anything; so does a copy that can make no lock (a full or read-only
    // folder), rather than run unlocked beside another.
    InstanceLock lock(AppFolder::path());
    switch (lock.acquire()) {
    case InstanceLock::Result::HeldElsewhere:
        prompter.message(lock.heldElsewhereMessage(), QStringLiteral("Quorvane"), Prompter::OkOnly,
                         Prompter::Warning);
        return 1;
    case InstanceLock::Result::Failed:
        prompter.message(lock.failedMessage(), QStringLiteral("Quorvane"), Prompter::OkOnly, Prompter::Critical);
        return 1;
    case InstanceLock::Result::Acquired:
        break;
    }

    ComposerWindow window(&prompter);
    prompter.setParent(&window);
    window.load();
    if (!files.isEmpty())
        window.openFile(files.constFirst());
    // One post at a time: the others are named, so that none goes unnoticed.
    if (files.size() > 1) {
        QStringList others;
        for (qsizetype i = 1; i < files.size(); ++i)
            others << QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(files.at(i)));
        prompter.message(QStringLiteral("Only one file opens at a time. Not opened:\r\n") + others.join(QStringLiteral("\r\n")),
                         QStringLiteral("Quorvane"), Prompter::OkOnly, Prompter::Warning);
    }

    // For start-up measurements: leave as soon as the shown window is usable.
    if (qEnvironmentVariableIntValue("QUORVANE_QUIT_AFTER_SHOW") == 1)
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    // A lock file that had to be worked around is told once the window is up.
    if (const QString notice = lock.notice(); !notice.isEmpty())
        QTimer::singleShot(0, &window, [&prompter, notice] {
            prompter.message(notice, QStringLiteral("Quorvane"), Prompter::OkOnly, Prompter::Warning);
        });
    return QApplication::exec();
}
