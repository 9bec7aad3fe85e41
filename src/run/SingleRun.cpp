/*
 * Turns the lock attempt into go or stop: a lock taken, or one that cannot be made, lets the run
 * start; an empty result does not.
 */
#include "SingleRun.h"

#include "Prompts.h"
#include "RunLog.h"

#include <system_error>

bool TakeInstallerLock(Prompts& prompts, std::unique_ptr<platform::InstallerLock>& held) {
    try {
        held = platform::InstallerLock::TryTake();
    } catch (const std::system_error& e) {
        RunLogWarning(QStringLiteral("one run at a time"),
                      QStringLiteral("the installer's lock cannot be made (%1); two "
                                     "installations at once are not prevented")
                          .arg(QString::fromLocal8Bit(e.what())));
        // `held` is unchanged here, since TryTake threw before the assignment.
        return true;
    }
    if (held)
        return true;
    prompts.Failure(AnotherRunText);
    return false;
}
