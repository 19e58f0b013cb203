#include "composerwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setApplicationVersion(QStringLiteral("0.5"));
    ComposerWindow window;
    window.show();
    return QApplication::exec();
}
