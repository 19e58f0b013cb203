#include "appfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace AppFolder {

QString path()
{
    const QString home = qEnvironmentVariable("QUORVANE_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(home);

    const QString exeDir = QCoreApplication::applicationDirPath();
    if (!exeDir.isEmpty() && QFileInfo(exeDir).isWritable())
        return exeDir;

    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(data);
    return data;
}

QString filePath(const QString &name)
{
    return path() + QLatin1Char('/') + name;
}

} // namespace AppFolder

bool PathExists(const QString &folder, const QString &name)
{
    const QFileInfo info(folder + name);
    return info.isFile() && !info.isHidden();
}
