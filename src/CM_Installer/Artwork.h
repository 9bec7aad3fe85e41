#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

// The window's pictures, drawn at start so no binary artwork is needed.
namespace Artwork {
QIcon WindowIcon();
QPixmap Background(QSize size);
QIcon ConfirmIcon();
QIcon StopIcon();
QIcon ExitIcon();
} // namespace Artwork
