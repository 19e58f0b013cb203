// quorvane-convert: loads a file as the composer's Open does and prints its
// forum markup in the chosen format (or its plain Text) to standard output.
#include "markupconverter.h"
#include "markupformat.h"
#include "markupreader.h"
#include "plaintext.h"
#include "richtextfile.h"
#include "textfile.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char Usage[] =
    "Usage: quorvane-convert [--format FORMAT] [--title-colour N] [--plain] FILE\n"
    "       quorvane-convert --from MARKUP [--format FORMAT] [--title-colour N] [--plain] FILE\n"
    "\n"
    "Loads FILE as Quorvane's Open command does (RTF, or plain text when the file\n"
    "does not start with {\\rtf) and prints to standard output, as UTF-8:\n"
    "  the forum markup of Convert & Copy, or\n"
    "  --plain               the editor's plain text, lines ended by CR LF.\n"
    "\n"
    "  --from MARKUP         read FILE as forum markup instead (UTF-8, or\n"
    "                        Windows-1252 when it is not), one of the formats\n"
    "                        below, or detect for the one whose tags it holds\n"
    "                        (plain text when none)\n"
    "  --format FORMAT       the markup to write, one of:\n"
    "                          original  the original tags (the default)\n"
    "                          bbcode    BBCode\n"
    "                          markdown  Markdown (CommonMark)\n"
    "                          html      HTML\n"
    "  --title-colour N      the title colour as 0x00BBGGRR in decimal\n"
    "                        (default 16724736, which is #0033FF)\n"
    "  --help                show this text\n"
    "  --version             show the version\n"
    "\n"
    "Errors go to standard error and the exit status is 1.\n";

// Returns 1 so that a caller can write `return fail(...)` and exit with that status.
int fail(const QString &message)
{
    std::fprintf(stderr, "quorvane-convert: %s\n", message.toLocal8Bit().constData());
    return 1;
}

// Qt's notices about the environment (no runtime folder and the like) are no
// concern of someone converting a file; real failures still get through.
void quietQt(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Only critical and fatal messages are printed; warnings, info and debug messages are dropped.
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "quorvane-convert: %s\n", message.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char *argv[])
{
    // Arguments first: --help and mistakes need no display.
    double titleColour = MarkupConverter::DefaultTitleColour;
    bool plain = false;
    MarkupFormat format = MarkupFormat::Original;
    // Set with --from: read the file as markup; an empty inner value detects.
    std::optional<std::optional<MarkupFormat>> from;
    const char *file = nullptr;
    // Arguments are handled in order, so the first mistake ends the program. For example,
    // "--format bogus --help" fails without printing the help.
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-v") == 0) {
            std::fputs("quorvane-convert " QUORVANE_VERSION "\n", stdout);
            return 0;
        }
        if (std::strcmp(arg, "--plain") == 0) {
            plain = true;
        } else if (std::strcmp(arg, "--format") == 0 || std::strcmp(arg, "--from") == 0) {
            const bool reading = std::strcmp(arg, "--from") == 0;
            // A trailing --format or --from with nothing after it uses an empty name, and that
            // name then goes through the same checks.
            const QString name = i + 1 < argc ? QString::fromLocal8Bit(argv[++i]) : QString();
            const std::optional<MarkupFormat> chosen = MarkupFormats::fromName(name);
            // The detect name is checked before the lookup, so it is accepted only after --from.
            // After --format it gets the same lookup as any other name.
            if (reading && name == MarkupReader::detectName()) {
                from = std::optional<MarkupFormat>();
                continue;
            }
            if (!chosen) {
                QStringList names;
                // The error lists every valid name. The detect name is added only for --from,
                // because only --from takes it.
                for (MarkupFormat f : MarkupFormats::all())
                    names << MarkupFormats::name(f);
                if (reading)
                    names << MarkupReader::detectName();
                return fail(QStringLiteral("unknown format \"%1\"; the formats are: %2.")
                                .arg(name, names.join(QStringLiteral(", "))));
            }
            if (reading)
                from = chosen;
            else
                format = *chosen;
        } else if (std::strcmp(arg, "--title-colour") == 0) {
            if (i + 1 >= argc)
                return fail(QStringLiteral("--title-colour needs a number.")), std::fputs(Usage, stderr), 1;
            bool ok = false;
            // Takes the colour as a decimal number. The default 16724736 is 0x00FF3300 in the
            // 0x00BBGGRR layout.
            titleColour = QString::fromLocal8Bit(argv[++i]).toDouble(&ok);
            if (!ok)
                return fail(QStringLiteral("--title-colour needs a number, not \"%1\".")
                                .arg(QString::fromLocal8Bit(argv[i])));
        } else if (std::strcmp(arg, "--") == 0 && i + 1 < argc && !file) {
            file = argv[++i];
        } else if (arg[0] == '-' && arg[1] != '\0') {
            fail(QStringLiteral("unknown option %1").arg(QString::fromLocal8Bit(arg)));
            std::fputs(Usage, stderr);
            return 1;
        } else if (!file) {
            file = arg;
        } else {
            fail(QStringLiteral("only one FILE, please."));
            std::fputs(Usage, stderr);
            return 1;
        }
    }
    if (!file) {
        fail(QStringLiteral("no FILE given."));
        std::fputs(Usage, stderr);
        return 1;
    }

    // QTextDocument needs a QGuiApplication for its fonts; no display is needed.
    qInstallMessageHandler(quietQt);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QString path = QString::fromLocal8Bit(file);
    QTextDocument document;
    if (from) {
        QByteArray data;
        QString error;
        // Markup input is read as raw bytes and decoded here, rather than through the RTF loader
        // used in the other branch.
        if (!TextFile::readBytes(path, &data, &error))
            return fail(QStringLiteral("cannot load %1: %2").arg(path, error));
        const QString markup = PlainText::decode(data);
        const MarkupReader::Result read = MarkupReader::read(
            markup, from->has_value() ? *from : MarkupReader::detect(markup), titleColour, &document);
        if (!read.ok)
            return fail(QStringLiteral("cannot load %1: %2").arg(path, read.error));
    } else {
        const RichTextFile::Result loaded = RichTextFile::load(path, RichTextFile::Rtf, &document);
        if (!loaded.ok)
            return fail(QStringLiteral("cannot load %1: %2").arg(path, loaded.error));
    }

    // --plain skips markup generation completely, so --format and --title-colour have no effect on
    // the output.
    const QString text = plain ? PlainText::fromDocument(document)
                               : MarkupConverter::convert(document, titleColour, format);
    const QByteArray bytes = text.toUtf8();
    // A short write or a failed flush, for example into a closed pipe, is reported with status 1
    // rather than ending with success.
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())
        || std::fflush(stdout) != 0)
        return fail(QStringLiteral("cannot write to standard output."));
    // Everything is written: leave without tearing down a large document and
    // the font database, which only costs time at exit.
    std::_Exit(0);
}
