/*
 * Compares two folder trees, first by their file names and then by content. ExpectSameFiles
 * collects relative names with FilesBelow, so trees at different places can be matched, and calls
 * SameBytes only once the name sets agree. Folders themselves are not compared: an empty one goes
 * unnoticed.
 */
#include "SameFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>

namespace bench {

namespace {

QSet<QString> FilesBelow(const QString& root) {
    QSet<QString> files;
    const QDir base(root);
    for (QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();)
        files.insert(base.relativeFilePath(it.next()));
    return files;
}

bool SameBytes(const QString& a, const QString& b) {
    QFile x(a), y(b);
    // A file that cannot be opened counts as different. Equal sizes let the loop below watch only
    // one file's end.
    if (!x.open(QIODevice::ReadOnly) || !y.open(QIODevice::ReadOnly) || x.size() != y.size())
        return false;
    constexpr qint64 Block = 1 << 20;
    while (!x.atEnd())
        if (x.read(Block) != y.read(Block))
            return false;
    return true;
}

} // namespace

void ExpectSameFiles(const QString& reference, const QString& output,
                     const QStringList& alsoAllowed) {
    const QSet<QString> expected = FilesBelow(reference);
    QSet<QString> found = FilesBelow(output);
    // Allowed, not required: removing a name that is not there does nothing.
    for (const QString& name : alsoAllowed)
        found.remove(name);
    // An empty reference fails, else two empty trees would pass as equal.
    if (expected.isEmpty() || found != expected) {
        QStringList missing = (expected - found).values(), extra = (found - expected).values();
        qFatal("%s differs from %s: %lld missing (%s), %lld more (%s)", qPrintable(output),
               qPrintable(reference), static_cast<long long>(missing.size()),
               qPrintable(missing.mid(0, 3).join(u' ')), static_cast<long long>(extra.size()),
               qPrintable(extra.mid(0, 3).join(u' ')));
    }
    for (const QString& name : expected)
        if (!SameBytes(reference + u'/' + name, output + u'/' + name))
            qFatal("%s/%s differs from the reference", qPrintable(output), qPrintable(name));
}

} // namespace bench
