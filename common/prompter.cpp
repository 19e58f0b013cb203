/*
 * Out-of-line destructor, and reportError, which hands its arguments to error unchanged.
 */
#include "prompter.h"

Prompter::~Prompter() = default;

void Prompter::reportError(const QString &what, const QString &reason)
{
    error(what, reason);
}
