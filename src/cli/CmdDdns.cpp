// ipcam ddns: the dynamic-DNS check of the wizard's step 6 (RunDdnsCheck), or a new DDNS
// account for the camera where its family lets it be changed (the step's "Modify" dialog).

#include "CliCommands.h"

#include "CancelToken.h"
#include "DdnsCheck.h"

namespace Cli {
namespace {

const char kDdnsUsage[] =
    "Usage: ipcam ddns CAMERA [--account A --ddns-password P [--server S] | --reach]\n"
    "                 [--user U] [--password P] [--seconds N]\n"
    "Without --account: checks the camera's dynamic DNS as the wizard's step 6 does: its own\n"
    "DDNS settings where its family reads them, then whether its account is registered, asked\n"
    "of the camera or of the check service (port 808 of its DDNS server). Exit code 0 when it\n"
    "is, 1 when it is not or the check could not be made.\n"
    "With --account: gives the camera a new DDNS account, password and server (where its family\n"
    "lets them be changed); the camera restarts its DDNS client, and the check runs again.\n"
    "With --reach: checks as the wizard's step 7 does whether the camera can be reached from\n"
    "the Internet at its account's public address (the check service fetches a file from\n"
    "there); exit code 0 when it can.\n"
    "CAMERA is its MAC (any case, with or without \":\" or \"-\") or its current IPv4 address;\n"
    "it is searched for at most --seconds (default 3).\n"
    "\n"
    "  --account A        the DDNS account (the camera's serial number as a rule)\n"
    "  --ddns-password P  its password; \"-\" reads it from a line of standard input (after\n"
    "                     the camera password's line when --password is \"-\" too)\n"
    "  --server S         the DDNS server (default: the camera's own)\n"
    "  --reach            whether the camera can be reached from the Internet\n"
    "  --user U           the camera's user name (default admin)\n"
    "  --password P       its password (default: the family's factory password, else empty);\n"
    "                     \"-\" reads it from the first line of standard input\n"
    "  --seconds N        search for the camera at most N seconds (1 to 86400)\n"
    "\n";

void DdnsLine(const QString& text)
{
    Print((text + u'\n').toUtf8());
}

QString ConfigText(TDdnsConfig status)
{
    switch (status) {
    case TDdnsConfig::kComplete: return QStringLiteral("complete");
    case TDdnsConfig::kNoService: return QStringLiteral("no DDNS service chosen");
    case TDdnsConfig::kWrongService: return QStringLiteral("another DDNS service than the vendor's");
    case TDdnsConfig::kNoServer: return QStringLiteral("no DDNS server or port");
    case TDdnsConfig::kNoAccount: return QStringLiteral("no DDNS account");
    case TDdnsConfig::kRefused: return QStringLiteral("the camera refused the login (a wrong user name or password?)");
    case TDdnsConfig::kUnreachable: break;
    }
    return QStringLiteral("the camera could not be reached");
}

// The check's stages as lines on standard output; registered tells the outcome.
class TLineReport final : public IDdnsCheckReport {
public:
    bool registered = false;

    void SettingsRead(TDdnsConfig status) override { DdnsLine(QStringLiteral("settings: ") + ConfigText(status)); }
    void CameraAnswered(TDdnsRegistration r) override
    {
        switch (r) {
        case TDdnsRegistration::kRegistered: Registered(); return;
        case TDdnsRegistration::kServerUnreachable: Registration(QStringLiteral("the DDNS server could not be reached")); return;
        case TDdnsRegistration::kNotRegistered: Registration(QStringLiteral("not registered")); return;
        case TDdnsRegistration::kNoConnection: Registration(QStringLiteral("the camera could not be asked")); return;
        case TDdnsRegistration::kUnknown:
        case TDdnsRegistration::kSilent: break;
        }
        Registration(QStringLiteral("unknown"));
    }
    void ServiceAnswered(const ddns::TRemoteAnswer& remote) override
    {
        switch (remote.Kind) {
        case ddns::TRemoteKind::Online:
            Registered();
            if (!remote.PublicAddress.isEmpty())
                DdnsLine(QStringLiteral("public address: ") + remote.PublicAddress);
            return;
        case ddns::TRemoteKind::NoId: Registration(QStringLiteral("the account is unknown to the DDNS server")); return;
        case ddns::TRemoteKind::NoReply: Registration(QStringLiteral("the check service could not be reached")); return;
        case ddns::TRemoteKind::Unrecognised: Registration(QStringLiteral("the check service gave no answer it knows")); return;
        case ddns::TRemoteKind::Offline: return;  // the account's login tells more
        }
    }
    void AuthAnswered(const ddns::TAuthAnswer& auth) override
    {
        switch (auth.Kind) {
        case ddns::TAuthKind::LoggedOut:
            Registration(QStringLiteral("not registered (account and password are right; the camera has not logged in)"));
            return;
        case ddns::TAuthKind::NoId: Registration(QStringLiteral("the account is unknown to the DDNS server")); return;
        case ddns::TAuthKind::WrongPassword: Registration(QStringLiteral("the DDNS password is wrong")); return;
        case ddns::TAuthKind::NoReply: Registration(QStringLiteral("the check service could not be reached")); return;
        case ddns::TAuthKind::Unrecognised: Registration(QStringLiteral("the check service gave no answer it knows")); return;
        }
    }

private:
    void Registration(const QString& text) { DdnsLine(QStringLiteral("registration: ") + text); }
    void Registered()
    {
        registered = true;
        Registration(QStringLiteral("registered"));
    }
};

// Step 7's check as lines; the exit code tells whether the camera was reached.
class TReachLines final : public IReachCheckReport {
public:
    bool reached = false;

    void ServiceAnswered(const ddns::TRemoteAnswer& remote) override
    {
        switch (remote.Kind) {
        case ddns::TRemoteKind::Online:
            DdnsLine(QStringLiteral("public address: ") +
                 (remote.PublicAddress.isEmpty() ? QStringLiteral("(none the service could fetch from)") : remote.PublicAddress));
            return;
        case ddns::TRemoteKind::NoId: DdnsLine(QStringLiteral("reach: the account is unknown to the DDNS server")); return;
        case ddns::TRemoteKind::Offline: DdnsLine(QStringLiteral("reach: the camera is not online at the DDNS server")); return;
        case ddns::TRemoteKind::NoReply: DdnsLine(QStringLiteral("reach: the check service could not be reached")); return;
        case ddns::TRemoteKind::Unrecognised: DdnsLine(QStringLiteral("reach: the check service gave no answer it knows")); return;
        }
    }
    void Outcome(TReachOutcome outcome) override
    {
        switch (outcome) {
        case TReachOutcome::kReached:
            reached = true;
            DdnsLine(QStringLiteral("reach: reached from the Internet"));
            return;
        case TReachOutcome::kNotReached:
            DdnsLine(QStringLiteral("reach: not reached from the Internet (does the router forward the camera's port? "
                                "see ipcam portmap)"));
            return;
        case TReachOutcome::kNoReply: DdnsLine(QStringLiteral("reach: the check service could not be reached")); return;
        }
    }

};

int Reach(TSearch& search, const TDevInfo& cam)
{
    if (cam.DdnsUser.isEmpty()) {
        Error(QStringLiteral("the camera reports no DDNS account"));
        return kExitFailed;
    }
    TReachLines report;
    TCancelToken never;
    search.OffThread([&] {
        RunReachCheck(cam.DdnsServer, cam.DdnsUser, never, {}, report);
        return true;
    });
    return report.reached ? kExitDone : kExitFailed;
}

int Check(TSearch& search, ICameraFamily& family, const TDevInfo& cam, const TLogin& login)
{
    TDdnsAccount account{cam.DdnsServer, cam.DdnsUser, cam.DdnsPwd};
    TLineReport report;
    TCancelToken never;
    search.OffThread([&] {
        RunDdnsCheck(family, cam, login, account, never, {}, report);
        return true;
    });
    if (!account.user.isEmpty())
        Print((QStringLiteral("account: %1 at %2\n").arg(account.user, account.server)).toUtf8());
    return report.registered ? kExitDone : kExitFailed;
}

int RunDdns(const QStringList& argv)
{
    const QString cmd = QStringLiteral("ddns");
    TArgs args;
    QString error;
    int startExit = kExitDone;
    const std::optional<TCameraRef> ref = StartCameraCommand(
        cmd, argv,
        {{"account", true}, {"ddns-password", true}, {"server", true}, {"reach", false}, {"user", true},
         {"password", true}, {"seconds", true}},
        1, kDdnsUsage, QStringLiteral("name the camera by its MAC or its address"), args, startExit);
    if (!ref)
        return startExit;
    const bool change = args.Has("account");
    if (change && args.Has("reach"))
        return UsageError(cmd, QStringLiteral("--account and --reach exclude each other"));
    if (!change && (args.Has("ddns-password") || args.Has("server")))
        return UsageError(cmd, QStringLiteral("--ddns-password and --server go with --account"));
    if (change && args.Value("account").trimmed().isEmpty())
        return UsageError(cmd, QStringLiteral("--account needs an account"));
    if (change && !args.Has("ddns-password"))
        return UsageError(cmd, QStringLiteral("--account needs --ddns-password"));
    int seconds = 3;
    if (!NumberOption(args, "seconds", 1, kMaxSearchSeconds, seconds, error))
        return UsageError(cmd, error);
    TLoginArgs loginArgs;
    if (!ReadLoginArgs(args, loginArgs, error))
        return UsageError(cmd, error);
    QString ddnsPassword = args.Value("ddns-password");
    if (ddnsPassword == QLatin1String("-") && !ReadSecretLine(ddnsPassword))
        return UsageError(cmd, QStringLiteral("--ddns-password -: no line on standard input"));

    TSearch search;
    int exit = kExitDone;
    const std::optional<TDevInfo> found = StartAndFindOne(search, cmd, *ref, seconds, exit);
    if (!found)
        return exit;
    const TDevInfo cam = *found;
    ICameraFamily& family = search.Families().Get(cam.Family);
    const QString familyName = FamilyName(search.Families(), cam.Family);
    ICameraDdns* ddns = family.Ddns();
    const TLogin login = LoginFor(loginArgs, family.Traits());
    if (args.Has("reach"))
        return Reach(search, cam);
    if (!change) {
        // A family without DDNS of its own is checked with the account its search answer gave.
        if (!ddns && cam.DdnsUser.isEmpty()) {
            Error(QStringLiteral("the camera reports no DDNS account"));
            return kExitFailed;
        }
        return Check(search, family, cam, login);
    }
    if (!ddns || !family.Traits().ddnsEditable) {
        Error(QStringLiteral("the camera's %1 does not let its DDNS account be changed").arg(familyName));
        return kExitUsage;
    }
    const QString account = args.Value("account").trimmed();
    const QString server = args.Has("server") ? args.Value("server").trimmed() : cam.DdnsServer;
    const TDdnsChange changed =
        search.OffThread([&] { return ddns->Change(cam, login, account, ddnsPassword.trimmed(), server); });
    switch (changed) {
    case TDdnsChange::kAccepted:
        break;
    case TDdnsChange::kRefused:
        Error(QStringLiteral("the camera refused the login (a wrong user name or password?)"));
        return kExitFailed;
    case TDdnsChange::kNoConnection:
        Error(QStringLiteral("the camera could not be reached"));
        return kExitFailed;
    case TDdnsChange::kUnsupported:
        Error(QStringLiteral("the camera's %1 does not let its DDNS account be changed").arg(familyName));
        return kExitUsage;
    }
    Print(QByteArrayLiteral("the camera took the account\n"));
    // Checked with the values just given; the camera reads them back where its family does.
    TDevInfo changedCam = cam;
    changedCam.DdnsUser = account;
    changedCam.DdnsPwd = ddnsPassword.trimmed();
    changedCam.DdnsServer = server;
    return Check(search, family, changedCam, login);
}

}  // namespace

const TCliCommand kDdnsCommand{"ddns", "check a camera's dynamic DNS, or give it a new account", kDdnsUsage,
                               RunDdns};

}  // namespace Cli
