/*
 * Lays a file system over a folder for as long as an object lives, giving a test a tiny or a
 * read-only disk. Both factories create the folder and return null when the system refuses the
 * mount, as it does without the needed privilege, so callers must check the result.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <memory>
#include <sys/mount.h>

// A mount over `folder` for the life of the object.
class Mount {
public:
    // A tmpfs of `size` ("1m"), or `folder` bound onto itself read-only.
    static std::unique_ptr<Mount> SmallDisk(const QString& folder, const char* size) {
        QDir().mkpath(folder);
        const QByteArray path = folder.toLocal8Bit();
        const QByteArray options = QByteArray("size=") + size;
        if (::mount("tmpfs", path.constData(), "tmpfs", 0, options.constData()) != 0)
            return nullptr;
        return std::unique_ptr<Mount>(new Mount(path));
    }
    static std::unique_ptr<Mount> ReadOnly(const QString& folder) {
        QDir().mkpath(folder);
        const QByteArray path = folder.toLocal8Bit();
        if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0)
            return nullptr;
        auto mount = std::unique_ptr<Mount>(new Mount(path));
        // Linux ignores the read-only flag on the first bind, so a remount has to set it. If that
        // fails, `mount` goes out of scope and removes the bind.
        if (::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                    nullptr) != 0)
            return nullptr;
        return mount;
    }
    // MNT_DETACH takes the mount away even while files in it are still open.
    ~Mount() { ::umount2(path_.constData(), MNT_DETACH); }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

private:
    explicit Mount(QByteArray path) : path_(std::move(path)) {}
    QByteArray path_;
};
