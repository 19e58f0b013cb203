#include "appfolder.h"
#include "appicon.h"
#include "commandline.h"
#include "composerwindow.h"
#include "instancelock.h"
#include "qtprompter.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVANE_VERSION));
    QString file;
    if (const int status = handleCommandLine(argc, argv, &file); status >= 0)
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
    if (!file.isEmpty())
        window.openFile(file);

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
