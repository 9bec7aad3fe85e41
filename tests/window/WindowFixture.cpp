/*
 * Builds the state that each window test starts from and decodes the log the window writes. The
 * settings are reset before the window is constructed, so its constructor already sees the start
 * values.
 */
#include "WindowFixture.h"

#include "ConnectionSettings.h"
#include "DeploymentSettings.h"
#include "InstallerState.h"

#include <QFile>
#include <QStringDecoder>

WindowTest::WindowTest() {
    ConnectionSettings = TConnectionSettings{};
    InstallerState = TInstallerState{};
    Deployment() = DeploymentSettings{};
    auto scripted = std::make_unique<ScriptedPrompts>();
    // The raw pointer is taken before the move, because the window receives ownership.
    prompts = scripted.get();
    window = std::make_unique<TCMInstaller>(std::move(scripted));
}

WindowTest::~WindowTest() = default;

QStringList WindowTest::LogMessages() const {
    QFile file(QStringLiteral("Log.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Qt may lack this codec, in which case the system's 8-bit encoding is used.
    QStringDecoder cp949("CP949");
    const QString text =
        cp949.isValid() ? cp949.decode(file.readAll()) : QString::fromLocal8Bit(file.readAll());
    QStringList messages;
    for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        messages << line.mid(17); // "YYYYMMDD HH:MM:SS"
    return messages;
}
