/*
 * Parses a zip's central directory directly, without unpacking anything. DirectorySpan finds it
 * from the end record through a read callback, so one search serves both a file on disk and a tail
 * held in memory. ForEachRecord walks the records of a file and feeds the listings of pipes and of
 * regular files; ZipDirectoryEntries walks a directory already in memory. Both take records apart
 * with RecordAt, but damage ends the first walk quietly, keeping what was reported so far, while
 * the second then returns nothing.
 */
#include "ZipDirectory.h"

#include "AnsiCodePage.h"
#include "EscapedText.h"

#include <QFile>
#include <algorithm>
#include <functional>
#include <optional>

namespace {

constexpr unsigned UnixSystem = 3;
constexpr unsigned TypeBits = 0170000;
constexpr unsigned NamedPipe = 0010000;
constexpr unsigned RegularFile = 0100000;
constexpr quint16 Utf8NameFlag = 0x0800;
constexpr quint16 InfoZipAttributesField = 0x6c78; // "xl": may carry the attributes again

// Lowest byte first: 50 4B read with size 2 gives 0x4B50. The caller has to check that the bytes
// are there.
quint64 Little(const QByteArray& bytes, qsizetype at, int size) {
    quint64 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<quint8>(bytes[at + i]);
    return value;
}

using ReadAt = std::function<QByteArray(qint64 at, qint64 size)>;

QByteArray ReadFileAt(QFile& file, qint64 at, qint64 size) {
    if (at < 0 || size < 0 || !file.seek(at))
        return {};
    // A short read counts as a failed one, so callers get exactly the bytes they asked for or
    // none.
    QByteArray bytes = file.read(size);
    return bytes.size() == size ? bytes : QByteArray();
}

// Where the directory lies, from the last end record (and its zip64 form):
// as libarchive takes it, just before the end record, so that bytes put in
// front of the archive change nothing.
std::optional<ZipDirectorySpan> DirectorySpan(const ReadAt& read, qint64 size) {
    const qint64 tail = std::min<qint64>(size, ZipEndSearch);
    const QByteArray end = read(size - tail, tail);
    // The last signature in the tail counts, and the record's fixed 22 bytes must follow it.
    const qsizetype at = end.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (at < 0 || at + 22 > end.size())
        return std::nullopt;
    const qint64 record = size - tail + at;
    const qint64 directorySize = static_cast<qint64>(Little(end, at + 12, 4));
    // A zip64 locator, when there is one, takes the 20 bytes before the end record. Its offset 8
    // holds the position of the zip64 end record, which keeps the directory's size at 40 and its
    // start at 48.
    if (at >= 20 && end.mid(at - 20, 4) == QByteArray("PK\x06\x07", 4)) {
        const QByteArray zip64 = read(static_cast<qint64>(Little(end, at - 20 + 8, 8)), 56);
        if (zip64.startsWith(QByteArray("PK\x06\x06", 4)))
            return ZipDirectorySpan{static_cast<qint64>(Little(zip64, 48, 8)),
                                    static_cast<qint64>(Little(zip64, 40, 8))};
    }
    // With 1000 bytes, no comment and a directory of 100, the end record is at 978 and the
    // directory at 878, whatever start the record states.
    return ZipDirectorySpan{record - directorySize, directorySize};
}

// One entry of a directory at `at`, when a whole one is there.
struct DirectoryRecord {
    // The high byte of "version made by". It decides whether the upper half of the attributes is
    // read as a Unix mode.
    unsigned system;
    quint16 flags;
    quint32 crc;
    quint64 size;
    quint32 attributes;
    QByteArray name;
    QByteArray extra;
    // Fixed part, name, extra field and comment together: the step to the next record.
    qsizetype length;
};

std::optional<DirectoryRecord> RecordAt(const QByteArray& directory, qsizetype at) {
    if (at + 46 > directory.size() || directory.mid(at, 4) != QByteArray("PK\x01\x02", 4))
        return std::nullopt;
    // Offsets count from the record's signature. The three lengths describe the parts that follow
    // the fixed 46 bytes, in this order.
    const auto nameSize = static_cast<qsizetype>(Little(directory, at + 28, 2));
    const auto extraSize = static_cast<qsizetype>(Little(directory, at + 30, 2));
    const auto commentSize = static_cast<qsizetype>(Little(directory, at + 32, 2));
    return DirectoryRecord{static_cast<unsigned>(static_cast<quint8>(directory[at + 5])),
                           static_cast<quint16>(Little(directory, at + 8, 2)),
                           static_cast<quint32>(Little(directory, at + 16, 4)),
                           Little(directory, at + 24, 4),
                           static_cast<quint32>(Little(directory, at + 38, 4)),
                           directory.mid(at + 46, nameSize),
                           directory.mid(at + 46 + nameSize, extraSize),
                           46 + nameSize + extraSize + commentSize};
}

// The unpacked size, from the zip64 field where the record holds 0xFFFFFFFF.
qint64 UnpackedSize(const DirectoryRecord& record) {
    if (record.size != 0xFFFFFFFFu)
        return static_cast<qint64>(record.size);
    for (qsizetype at = 0; at + 4 <= record.extra.size();) {
        const auto id = static_cast<quint16>(Little(record.extra, at, 2));
        const auto size = static_cast<qsizetype>(Little(record.extra, at + 2, 2));
        // The unpacked size comes first in the zip64 field, right behind the field's id and
        // length. Without a usable field the marker value itself is returned.
        if (id == 0x0001 && size >= 8 && at + 12 <= record.extra.size())
            return static_cast<qint64>(Little(record.extra, at + 4, 8));
        // The step is at least 4, so even an empty field moves the walk on.
        at += 4 + size;
    }
    return static_cast<qint64>(record.size);
}

// The Unix file type an entry declares, from its attributes or from the
// extra field that repeats them; 0 when it declares none.
unsigned DeclaredType(unsigned system, quint32 attributes, const QByteArray& extra) {
    // The mode is in the upper 16 bits: 0x81A40000 gives 0100644, and the mask leaves 0100000, a
    // regular file.
    unsigned type = system == UnixSystem ? (attributes >> 16) & TypeBits : 0;
    for (qsizetype at = 0; at + 4 <= extra.size();) {
        const auto id = static_cast<quint16>(Little(extra, at, 2));
        const auto size = static_cast<qsizetype>(Little(extra, at + 2, 2));
        const QByteArray data = extra.mid(at + 4, size);
        at += 4 + size;
        if (id != InfoZipAttributesField || data.isEmpty())
            continue;
        // The bitmap tells which values follow, in bit order, so each one present moves the offset
        // of the next. With bits 0 to 2 set, the attributes start at 1 + 2 + 2 = 5.
        const auto bitmap = static_cast<quint8>(data[0]);
        qsizetype offset = 1;
        if ((bitmap & 1) && offset + 2 <= data.size()) {
            // Has to come before the attributes are judged below, since this system decides how
            // they are read.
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

// Names without the UTF-8 flag are CP949, which keeps ASCII as it is.
std::optional<QString> DecodedName(const QByteArray& raw, quint16 flags) {
    // No value means that the raw bytes serve as they are: flagged as UTF-8, plain ASCII, or not
    // decodable as CP949.
    if ((flags & Utf8NameFlag) ||
        std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<quint8>(c) < 0x80; }))
        return std::nullopt;
    if (const auto decoded = platform::DecodeText(raw.toStdString(), "CP949"))
        return QString::fromStdU16String(*decoded);
    return std::nullopt;
}

QString ShownName(const QByteArray& raw, quint16 flags) {
    if (const auto decoded = DecodedName(raw, flags))
        return EscapedText(*decoded);
    return EscapedText(raw);
}

// Calls `each` for every record of the zip's directory, at most maxEntries,
// reading one record at a time: a directory of many entries is megabytes.
template <typename Each> void ForEachRecord(const QString& zipFile, qint64 maxEntries, Each each) {
    QFile file(zipFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const auto span = DirectorySpan(
        [&file](qint64 at, qint64 size) { return ReadFileAt(file, at, size); }, file.size());
    if (!span || span->size > file.size() || !file.seek(span->start))
        return;
    for (qint64 entry = 0, left = span->size; entry <= maxEntries && left >= 46; ++entry) {
        QByteArray bytes = file.read(46);
        if (bytes.size() != 46 || !bytes.startsWith(QByteArray("PK\x01\x02", 4)))
            break;
        // Each length is at most 65535, so one record takes no more than 46 + 3 * 65535 = 196651
        // bytes of memory.
        const qint64 rest =
            static_cast<qint64>(Little(bytes, 28, 2) + Little(bytes, 30, 2) + Little(bytes, 32, 2));
        // A record that claims more than the directory has left is damage, and is not reported.
        if (46 + rest > left)
            break;
        bytes += file.read(rest);
        const auto record = RecordAt(bytes, 0);
        if (!record)
            break;
        each(*record);
        left -= record->length;
    }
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

void ForEachArchiveFile(const QString& zipFile, qint64 maxEntries,
                        const std::function<void(const ArchiveFile&)>& each) {
    ForEachRecord(zipFile, maxEntries, [&](const DirectoryRecord& r) {
        const unsigned type = DeclaredType(r.system, r.attributes, r.extra);
        // A folder is told by its trailing slash, links and other special entries by their
        // declared type. Type 0 declares nothing and counts as a regular file.
        if (r.name.endsWith('/') || (type != 0 && type != RegularFile))
            return;
        const auto decoded = DecodedName(r.name, r.flags);
        each({decoded ? decoded->toUtf8() : r.name, UnpackedSize(r), r.crc});
    });
}

std::optional<ZipDirectorySpan> ZipDirectorySpanIn(const QByteArray& tail, qint64 fileSize) {
    const qint64 start = fileSize - tail.size();
    return DirectorySpan(
        [&](qint64 at, qint64 size) {
            // Positions are those of the whole file and are shifted to the tail; a request that
            // reaches in front of the tail gets no bytes.
            return at >= start && at + size <= fileSize ? tail.mid(at - start, size) : QByteArray();
        },
        fileSize);
}

std::optional<QList<ZipEntrySize>> ZipDirectoryEntries(const QByteArray& directory,
                                                       qint64 maxEntries) {
    QList<ZipEntrySize> entries;
    qsizetype at = 0;
    while (at < directory.size()) {
        const auto record = RecordAt(directory, at);
        // The limit is tested before adding: with maxEntries 2, a third record gives no list at
        // all instead of the first two. An empty directory gives an empty list.
        if (!record || entries.size() >= maxEntries)
            return std::nullopt;
        entries.push_back(
            {QString::fromUtf8(record->name), UnpackedSize(*record), record->name.endsWith('/')});
        at += record->length;
    }
    return entries;
}
