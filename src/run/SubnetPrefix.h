#pragma once

#include <QString>

// The network part of a dotted IPv4 address: up to and including its third
// dot ("10.1.2.3" gives "10.1.2."), or its last dot when it has fewer, or
// empty when it has none.
QString SubnetPrefix(const QString& address);
