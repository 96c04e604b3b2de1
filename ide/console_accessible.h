// What screen readers see of the console. The console keeps many lines of output in one
// block of its document, their breaks shown by U+2028; the text area's own accessible
// interface would hand that character out and take a block for a line. This one gives the
// text with a newline for every line break, character for character at the document's
// positions, and lines, words and sentences as they show.
#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// The factory to install with QAccessible::installFactory: an interface for the console's
// text area, none for anything else.
QAccessibleInterface* MoxConsoleAccessibleFactory(const QString& key, QObject* object);
