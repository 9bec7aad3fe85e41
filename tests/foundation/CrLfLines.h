#pragma once

#include "TempWorkspace.h"

#include <QByteArray>
#include <QList>
#include <gtest/gtest.h>

// The lines of a file that must end every line with CR LF, without their
// line ends; a line without CR LF fails the calling test.
inline QList<QByteArray> CrLfLines(const QString& file) {
    QList<QByteArray> lines = ReadFileBytes(file).split('\n');
    EXPECT_TRUE(lines.takeLast().isEmpty()) << "the last line ends with a line break";
    for (QByteArray& line : lines) {
        EXPECT_TRUE(line.endsWith('\r'));
        line.chop(1);
    }
    return lines;
}
