#pragma once

#include <QString>

class QTextDocument;

// A readable picture of what the program sees in a document, for comparing in
// tests: one line per block, "* " in front of a bulleted one and "# " of a
// numbered one, "> " per quote level and "(author) ", "``` " in front of a code
// block's line; formatted runs as [b|...], [i|...], [#RRGGBB|...], [c|...] for
// code, [@address|...] for a link (combined as [bi#RRGGBBc@address|...]), and a
// break that carries formatting as {flags} at the end of its line.
namespace DocumentDump {

QString dump(const QTextDocument &document);

// The fonts the text shows, "Family size" in order of first use, joined by "; ".
QString fonts(const QTextDocument &document);

} // namespace DocumentDump
