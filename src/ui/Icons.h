#pragma once
// The small pictures of the shared widgets, drawn here so the program needs
// no image files for them.

#include <QIcon>

namespace dalu::Icons {

QIcon add();      // a green plus
QIcon modify();   // a pencil
QIcon remove();   // a red cross
QIcon calendar(); // a calendar page
QIcon search();   // a magnifying glass

} // namespace dalu::Icons
