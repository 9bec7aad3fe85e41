#include "ZipDirectory.h"

#include "AnsiCodePage.h"
#include "EscapedText.h"

#include <QFile>
#include <optional>

namespace {

constexpr unsigned UnixSystem = 3;
constexpr unsigned TypeBits = 0170000;
constexpr unsigned NamedPipe = 0010000;
constexpr quint16 Utf8NameFlag = 0x0800;
constexpr quint16 InfoZipAttributesField = 0x6c78; // "xl": may carry the attributes again

quint64 Little(const QByteArray& bytes, qsizetype at, int size) {
    quint64 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<quint8>(bytes[at + i]);
    return value;
}

struct Span {
    qint64 start;
    qint64 size;
};

QByteArray ReadAt(QFile& file, qint64 at, qint64 size) {
    if (at < 0 || size < 0 || !file.seek(at))
        return {};
    QByteArray bytes = file.read(size);
    return bytes.size() == size ? bytes : QByteArray();
}

// Where the directory lies, from the last end record (and its zip64 form):
// as libarchive takes it, just before the end record, so that bytes put in
// front of the archive change nothing.
std::optional<Span> DirectorySpan(QFile& file) {
    const qint64 size = file.size();
    const qint64 tail = std::min<qint64>(size, 65535 + 22);
    const QByteArray end = ReadAt(file, size - tail, tail);
    const qsizetype at = end.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (at < 0 || at + 22 > end.size())
        return std::nullopt;
    const qint64 record = size - tail + at;
    const qint64 directorySize = static_cast<qint64>(Little(end, at + 12, 4));
    if (at >= 20 && end.mid(at - 20, 4) == QByteArray("PK\x06\x07", 4)) {
        const QByteArray zip64 = ReadAt(file, static_cast<qint64>(Little(end, at - 20 + 8, 8)), 56);
        if (zip64.startsWith(QByteArray("PK\x06\x06", 4)))
            return Span{static_cast<qint64>(Little(zip64, 48, 8)),
                        static_cast<qint64>(Little(zip64, 40, 8))};
    }
    return Span{record - directorySize, directorySize};
}

// The Unix file type an entry declares, from its attributes or from the
// extra field that repeats them; 0 when it declares none.
unsigned DeclaredType(unsigned system, quint32 attributes, const QByteArray& extra) {
    unsigned type = system == UnixSystem ? (attributes >> 16) & TypeBits : 0;
    for (qsizetype at = 0; at + 4 <= extra.size();) {
        const auto id = static_cast<quint16>(Little(extra, at, 2));
        const auto size = static_cast<qsizetype>(Little(extra, at + 2, 2));
        const QByteArray data = extra.mid(at + 4, size);
        at += 4 + size;
        if (id != InfoZipAttributesField || data.isEmpty())
            continue;
        const auto bitmap = static_cast<quint8>(data[0]);
        qsizetype offset = 1;
        if ((bitmap & 1) && offset + 2 <= data.size()) {
            system = static_cast<unsigned>(Little(data, offset, 2) >> 8);
            offset += 2;
        }
        if (bitmap & 2)
            offset += 2;
        if ((bitmap & 4) && offset + 4 <= data.size())
            type = system == UnixSystem
                       ? (static_cast<quint32>(Little(data, offset, 4)) >> 16) & TypeBits
                       : 0;
    }
    return type;
}

QString ShownName(const QByteArray& raw, quint16 flags) {
    if (!(flags & Utf8NameFlag))
        if (const auto decoded = platform::DecodeText(raw.toStdString(), "CP949"))
            return EscapedText(QString::fromStdU16String(*decoded));
    return EscapedText(raw);
}

} // namespace

namespace {

constexpr unsigned RegularFile = 0100000;
constexpr quint16 Zip64Field = 0x0001;

// One record of the central directory.
struct DirectoryRecord {
    unsigned system;
    quint16 flags;
    quint32 crc;
    quint64 size;
    quint32 attributes;
    QByteArray name, extra;
};

// Calls `each` for every record of the zip's directory, at most maxEntries.
template <typename Each> void ForEachRecord(const QString& zipFile, qint64 maxEntries, Each each) {
    QFile file(zipFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const auto span = DirectorySpan(file);
    if (!span || span->size > file.size())
        return;
    const QByteArray directory = ReadAt(file, span->start, span->size);
    qsizetype at = 0;
    for (qint64 entry = 0; entry <= maxEntries && at + 46 <= directory.size(); ++entry) {
        if (directory.mid(at, 4) != QByteArray("PK\x01\x02", 4))
            break;
        const auto nameSize = static_cast<qsizetype>(Little(directory, at + 28, 2));
        const auto extraSize = static_cast<qsizetype>(Little(directory, at + 30, 2));
        const auto commentSize = static_cast<qsizetype>(Little(directory, at + 32, 2));
        each(DirectoryRecord{
            static_cast<unsigned>(static_cast<quint8>(directory[at + 5])),
            static_cast<quint16>(Little(directory, at + 8, 2)),
            static_cast<quint32>(Little(directory, at + 16, 4)), Little(directory, at + 24, 4),
            static_cast<quint32>(Little(directory, at + 38, 4)), directory.mid(at + 46, nameSize),
            directory.mid(at + 46 + nameSize, extraSize)});
        at += 46 + nameSize + extraSize + commentSize;
    }
}

// The size a zip64 record keeps in its extra field.
quint64 Zip64Size(const QByteArray& extra, quint64 size) {
    if (size != 0xffffffffu)
        return size;
    for (qsizetype at = 0; at + 4 <= extra.size();) {
        const auto id = static_cast<quint16>(Little(extra, at, 2));
        const auto length = static_cast<qsizetype>(Little(extra, at + 2, 2));
        if (id == Zip64Field && length >= 8 && at + 12 <= extra.size())
            return Little(extra, at + 4, 8);
        at += 4 + length;
    }
    return size;
}

} // namespace

QStringList NamedPipeEntries(const QString& zipFile, qint64 maxEntries) {
    QStringList pipes;
    ForEachRecord(zipFile, maxEntries, [&](const DirectoryRecord& r) {
        if (DeclaredType(r.system, r.attributes, r.extra) == NamedPipe)
            pipes << ShownName(r.name, r.flags);
    });
    return pipes;
}

QList<ArchiveFile> ArchiveFiles(const QString& zipFile, qint64 maxEntries) {
    QList<ArchiveFile> files;
    ForEachRecord(zipFile, maxEntries, [&](const DirectoryRecord& r) {
        const unsigned type = DeclaredType(r.system, r.attributes, r.extra);
        if (r.name.endsWith('/') || (type != 0 && type != RegularFile))
            return;
        QByteArray name = r.name;
        if (!(r.flags & Utf8NameFlag))
            if (const auto decoded = platform::DecodeText(r.name.toStdString(), "CP949"))
                name = QString::fromStdU16String(*decoded).toUtf8();
        files.push_back({name, static_cast<qint64>(Zip64Size(r.extra, r.size)), r.crc});
    });
    return files;
}
