// Finding a text in the edit area, down from the selection or up before it.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

class QPlainTextEdit;
class QWidget;

namespace valuefind {

// Where the next occurrence of `search` starts: going down, the first one at
// or after the selection's end; going up, the last one that starts before the
// selection's start, counting occurrences from the beginning of the text
// without overlap. None when there is none or the search is empty.
std::optional<qsizetype> FindInText(QStringView text, QStringView search,
                                    Qt::CaseSensitivity cs, bool down, qsizetype selectionStart,
                                    qsizetype selectionEnd);

// One find-next in the edit area: a match is selected and the edit area gets
// the focus. With no match the user is told, the caret goes where the next
// search in the same direction starts again (the start going down, the end
// going up) and the edit area's window takes the keyboard back from the
// message. An empty search does nothing. True when a match was found.
bool FindNext(QPlainTextEdit& edit, const QString& search, bool matchCase, bool down,
              QWidget* messageParent);

}  // namespace valuefind
