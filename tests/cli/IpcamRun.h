#pragma once
// Runs the ipcam tool of the simulated-LAN tree (IPCAM) as its own process, and asks lan-sim
// (SIMLAN_LANSIM, SIMLAN_CONTROL) what its cameras hold.

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <ostream>

struct TRun {
    int exit = -1;
    QByteArray out;
    QByteArray err;
};

inline TRun RunIpcam(const QStringList& args, const QByteArray& input = QByteArray())
{
    QProcess p;
    p.start(qEnvironmentVariable("IPCAM"), args);
    if (!p.waitForStarted(5000))
        return {};
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    TRun r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

inline std::ostream& operator<<(std::ostream& os, const TRun& r)
{
    return os << "exit " << r.exit << ", out \"" << r.out.constData() << "\", err \""
              << r.err.constData() << "\"";
}

// One lan-sim control command's output; "(no answer)" when it failed.
inline QString Control(const QStringList& command)
{
    QProcess p;
    p.start(qEnvironmentVariable("SIMLAN_LANSIM"),
            QStringList{"--ctl", qEnvironmentVariable("SIMLAN_CONTROL")} + command);
    if (!p.waitForFinished(5000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("(no answer)");
    return QString::fromUtf8(p.readAllStandardOutput());
}

// "key = value" of lan-sim's show for one camera.
inline QString Shown(const char* id, const char* key)
{
    const QString prefix = QLatin1String(key) + QStringLiteral(" = ");
    for (const QString& line : Control({"show", id}).split(u'\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return QStringLiteral("<no %1>").arg(QLatin1String(key));
}
