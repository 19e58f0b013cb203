#pragma once

#include <QByteArray>

// A long forum post as the rich edit control saves one: prose with bold and
// italic runs, bold title-coloured names on lines of their own, other colours,
// bullet lists, \'hh and \uN characters. The same size always gives the same bytes.
namespace PostGenerator {

QByteArray rtf(qsizetype bytes);

} // namespace PostGenerator
