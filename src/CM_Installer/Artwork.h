#pragma once

#include <QIcon>
#include <QPicture>
#include <QPixmap>
#include <QSize>

// The window's pictures, drawn rather than stored: no binary artwork, and
// sharp at any display scale, as each is drawn at the size it is shown.
namespace Artwork {
QIcon WindowIcon();
// Recorded drawing rather than pixels: a window-sized pixmap would hold
// about a megabyte for the whole run.
QPicture Background(QSize size);
QIcon ConfirmIcon();
QIcon StopIcon();
QIcon ExitIcon();
} // namespace Artwork
