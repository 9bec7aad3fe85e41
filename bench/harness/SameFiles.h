#pragma once

#include <QString>
#include <QStringList>

namespace bench {

// Ends the benchmark unless every file below `reference` is below `output`
// with the same bytes, and `output` holds no other file than those and the
// `alsoAllowed` relative names.
void ExpectSameFiles(const QString& reference, const QString& output,
                     const QStringList& alsoAllowed = {});

} // namespace bench
