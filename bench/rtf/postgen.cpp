// Writes the generated benchmark post: postgen MEGABYTES FILE
#include "postgenerator.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fputs("usage: rtf-postgen MEGABYTES FILE\n", stderr);
        return 1;
    }
    // atoi gives 0 for non-numeric text, which the check below rejects along with negative sizes.
    const qsizetype megabytes = std::atoi(argv[1]);
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (megabytes <= 0 || !file.open(QIODevice::WriteOnly)) {
        std::fputs("rtf-postgen: bad size or file\n", stderr);
        return 1;
    }
    const QByteArray data = PostGenerator::rtf(megabytes * 1024 * 1024);
    // A short write or a failed flush also exits with 1, so a partial file is reported.
    return file.write(data) == data.size() && file.flush() ? 0 : 1;
}
