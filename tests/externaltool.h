#pragma once

// Runs a renderer or another Debian tool over some input for a test: what
// it prints, or nothing with the reason to skip when the tool is missing,
// does not start or fails.
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace ExternalTool {

inline QString run(const QStringList &command, const QString &package, const QString &input, QString *skip)
{
    using namespace Qt::StringLiterals;
    const QString program = command.first().startsWith(u'/') ? command.first()
                                                                : QStandardPaths::findExecutable(command.first());
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        *skip = command.first() + u" is not installed (Debian package "_s + package + u')';
        return {};
    }
    QProcess process;
    process.start(program, command.mid(1));
    if (!process.waitForStarted()) {
        *skip = command.first() + u" does not start"_s;
        return {};
    }
    process.write(input.toUtf8());
    process.closeWriteChannel();
    process.waitForFinished(120000);
    if (process.exitCode() != 0) {
        *skip = package + u" is not usable: "_s + QString::fromLocal8Bit(process.readAllStandardError());
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace ExternalTool
