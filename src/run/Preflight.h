#pragma once

#include "InstallRun.h"

#include <QList>
#include <QStringList>

// A look at what an installation would meet, before it starts: what stops
// it (`reasons`) and what was found on the way (`notes`: the space each disk
// needs and has, sizes that were estimated).
struct PreflightResult {
    QStringList reasons;
    QStringList notes;
    bool Ok() const { return reasons.isEmpty(); }
};

// After a dry run of `run` found `files`: the deployment's scrambler
// constants; a checksum for each file where they are required; free space
// on each disk for the downloads and for the archives unpacked (their
// sizes read from the archives' directories where the source gives those
// parts, else estimated, and said so); the install folder, the installer's
// own folder (the archives land there) and the registry store writable;
// the desktop folder there or possible to make. Writes nothing.
PreflightResult LookBeforeInstall(InstallRun& run, int productKind, const QList<RemoteFile>& files);

// How many times its own size an archive is taken to unpack to when its
// directory cannot be read.
inline constexpr int EstimatedExpansion = 3;
