#include "appfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace AppFolder {

namespace {

// An installed copy has its menu entry under the same prefix; it keeps its
// data in the user's folder even where it could write beside the binary (as
// root in /usr/bin).
bool isInstalled(const QString &exeDir)
{
    return QFileInfo::exists(exeDir + QStringLiteral("/../share/applications/")
                             + QStringLiteral(QUORVANE_APP_ID) + QStringLiteral(".desktop"));
}

} // namespace

QString path()
{
    const QString home = qEnvironmentVariable("QUORVANE_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(home);

    const QString exeDir = QCoreApplication::applicationDirPath();
    if (!exeDir.isEmpty() && QFileInfo(exeDir).isWritable() && !isInstalled(exeDir))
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
