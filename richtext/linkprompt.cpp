/*
 * Asks for a link address for the editor's selection and applies it through
 * RichTextBox::setSelLink. The editor's current link is offered first, else a clipboard address
 * that TextFormat::isSafeLink accepts, and a refused address is reported through the prompter.
 */
#include "linkprompt.h"

#include "prompter.h"
#include "richtextbox.h"
#include "textformat.h"

#include <QClipboard>
#include <QGuiApplication>

namespace LinkPrompt {

bool ask(RichTextBox *editor, Prompter *prompter)
{
    const QString current = editor->selLink();
    QString initial = current;
    if (initial.isEmpty()) {
        const QString clip = QGuiApplication::clipboard()->text().trimmed();
        if (TextFormat::isSafeLink(clip))
            initial = clip;
    }
    const QString prompt = current.isEmpty()
                               ? QStringLiteral("Address of the link (http://, https:// or mailto:):")
                               : QStringLiteral("Address of the link (empty removes the link):");
    const QString answer = prompter->input(prompt, QStringLiteral("Link"), initial);
    // Cancellation is tested on the untrimmed answer, since trimming would blur a null answer into
    // an empty one.
    const QString address = answer.trimmed();
    // Cancelled, or nothing to remove.
    if (answer.isNull() || (address.isEmpty() && current.isEmpty()))
        return false;
    // setSelLink returns false only for a non-empty address that isSafeLink rejects, and then
    // leaves the text unchanged.
    if (!editor->setSelLink(address)) {
        prompter->message(QStringLiteral("\"%1\" is not a link address a forum would take: it must start "
                                         "with http://, https:// or mailto: and hold no spaces.")
                              .arg(address),
                          QStringLiteral("Link"), Prompter::OkOnly, Prompter::Warning);
        return false;
    }
    return true;
}

} // namespace LinkPrompt
