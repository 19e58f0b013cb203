// The yardstick for start-up time: the least a Qt Widgets program does to show
// one text editor. Run it and quorvane with QUORVANE_QUIT_AFTER_SHOW=1 and
// compare the whole-process times, e.g. with /usr/bin/time -v.
#include <QApplication>
#include <QTextEdit>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTextEdit editor;
    editor.resize(416, 409);
    editor.show();
    if (qEnvironmentVariableIntValue("QUORVANE_QUIT_AFTER_SHOW") == 1)
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return QApplication::exec();
}
