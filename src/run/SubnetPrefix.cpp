/*
 * Moves up to three dotted pieces across, whatever they contain: "10.1" gives "10.", "localhost"
 * gives nothing.
 */
#include "SubnetPrefix.h"

QString SubnetPrefix(const QString& address) {
    QString rest = address;
    QString result;
    for (int i = 0; i < 3; ++i) {
        const qsizetype dot = rest.indexOf(u'.');
        if (dot < 0)
            break;
        result += rest.left(dot + 1);
        rest.remove(0, dot + 1);
    }
    return result;
}
