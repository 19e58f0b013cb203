/*
 * Strips Qt's own command-line options out of the arguments, then parses what is left for --help,
 * --version and the FILE arguments. When neither help nor version is asked for and parsing
 * succeeds, it returns -1 with the FILEs and creates no application object, so the caller can
 * build its own QApplication afterwards. Only when something must be printed does it make a
 * QCoreApplication, which supplies the program name and version.
 */
#include "commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

// Qt's own options, which QApplication takes out of the arguments itself.
const QStringList QtOptionsWithValue{
    QStringLiteral("platform"), QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"), QStringLiteral("plugin"), QStringLiteral("qmljsdebugger"),
    QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"), QStringLiteral("session"), QStringLiteral("display"),
    QStringLiteral("geometry"), QStringLiteral("style"), QStringLiteral("stylesheet"),
    QStringLiteral("name"), QStringLiteral("title"), QStringLiteral("visual"),
    QStringLiteral("ncols"), QStringLiteral("cmap")};
const QStringList QtFlags{QStringLiteral("reverse"), QStringLiteral("nograb"),
                          QStringLiteral("dograb"), QStringLiteral("sync"),
                          QStringLiteral("widgetcount")};

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

} // namespace

int handleCommandLine(int argc, char *argv[], QStringList *files)
{
    QStringList args{argc > 0 ? QString::fromLocal8Bit(argv[0]) : QStringLiteral("quorvane")};
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // Takes off one or two leading dashes and any inline value, so both "--style=fusion" and
        // "-style" come out as "style".
        QString name = arg.startsWith(QLatin1String("--")) ? arg.mid(2) : arg.mid(1);
        const bool inlineValue = name.contains(QLatin1Char('='));
        name = name.section(QLatin1Char('='), 0, 0);
        if (arg.startsWith(QLatin1Char('-')) && QtOptionsWithValue.contains(name)) {
            // A value written as a separate argument is skipped with its option. In "-style
            // fusion", "fusion" is dropped; when the option is the last argument, the loop simply
            // ends.
            if (!inlineValue)
                ++i;
            continue;
        }
        if (arg.startsWith(QLatin1Char('-')) && QtFlags.contains(name))
            continue;
        args << arg;
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Write a forum post with bold, italic, lists and titles, and copy its markup.\n"
                       "Qt's own options (-platform, -style, ...) are accepted too."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("An RTF or text file to open in the composer; of several, the first."),
                                 QStringLiteral("[FILE...]"));
    const bool parsed = parser.parse(args);
    // --help-all also counts as a help request, alongside the option added by addHelpOption.
    const bool wantsHelp = parsed && (parser.isSet(help) || parser.isSet(QStringLiteral("help-all")));
    const bool wantsVersion = parsed && parser.isSet(version);
    // The usual start-up path leaves here before any application object exists.
    if (parsed && !wantsHelp && !wantsVersion) {
        *files = parser.positionalArguments();
        return -1;
    }

    // The help text names the program through the application object; no
    // display is needed for it.
    QCoreApplication core(argc, argv);
    if (!parsed) {
        // A parse error goes to standard error, followed by the full help text, with exit status
        // 1.
        print(stderr, QStringLiteral("quorvane: %1\n\n").arg(parser.errorText()) + parser.helpText());
        return 1;
    }
    if (wantsHelp)
        print(stdout, parser.helpText());
    else
        print(stdout, QStringLiteral("quorvane %1\n").arg(QCoreApplication::applicationVersion()));
    return 0;
}
