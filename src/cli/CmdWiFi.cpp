// ipcam wifi: the wireless networks a camera sees and its own wireless settings; has it join a
// network or leave its wireless LAN off, through the family's wireless capability that the
// wizard's step 5 uses, and waits until the camera is back from the restart that follows.

#include "CliCommands.h"

#include "CameraCapabilities.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace Cli {
namespace {

constexpr int kWiFiWaitSeconds = 90;
constexpr int kWiFiMaxWaitSeconds = 3600;

const char kWiFiUsage[] =
    "Usage: ipcam wifi CAMERA [--join SSID [--key K] [--security S] | --off] [--json]\n"
    "                 [--user U] [--password P] [--seconds N] [--wait N]\n"
    "Without --join or --off: lists the wireless networks the camera sees and its own\n"
    "wireless settings (never its keys). With --join the camera uses the network SSID, with\n"
    "--off it stops using its wireless LAN; either way it restarts, and the tool waits until\n"
    "it has been away and answers again (at most --wait seconds, default 90). A camera that is\n"
    "to go on over the wireless LAN alone needs its network cable unplugged after that.\n"
    "CAMERA is its MAC (any case, with or without \":\" or \"-\") or its current IPv4 address;\n"
    "it is searched for at most --seconds (default 3).\n"
    "\n"
    "  --join SSID   the network to use; some families join only networks the camera sees\n"
    "  --key K       its key: the WPA pass phrase, or WEP key 1 (5 or 13 characters, or 10\n"
    "                or 26 hexadecimal digits); \"-\" reads it from a line of standard input\n"
    "                (after the password's line when --password is \"-\" too)\n"
    "  --security S  none, wep, wpa-aes, wpa-tkip, wpa2-aes or wpa2-tkip (default: as the\n"
    "                camera sees the network)\n"
    "  --off         leave the wireless LAN off\n"
    "  --json        the settings and networks as a JSON object\n"
    "  --user U      the camera's user name (default admin)\n"
    "  --password P  its password (default: the family's factory password, else empty);\n"
    "                \"-\" reads it from the first line of standard input\n"
    "  --seconds N   search for the camera at most N seconds (1 to 86400)\n"
    "  --wait N      wait at most N seconds for the camera's restart (1 to 3600)\n"
    "\n";

// Security as the CGI families number it (TWiFiSecurity); a single-key family knows only open
// (0) and secured (1).
const char* const kSecurityNames[] = {"none", "wep", "wpa-aes", "wpa-tkip", "wpa2-aes", "wpa2-tkip", "other"};

QString SecurityName(const TWiFiPageRules& rules, qint32 security)
{
    if (rules.singleKey)
        return security == 0 ? QStringLiteral("none") : QStringLiteral("secured");
    if (security < 0 || security >= qint32(std::size(kSecurityNames)))
        return QStringLiteral("unknown");
    return QString::fromLatin1(kSecurityNames[security]);
}

std::optional<qint32> ParseSecurity(const TWiFiPageRules& rules, const QString& name)
{
    for (qint32 i = 0; i < kWiFiOther; ++i) {
        if (name == QLatin1String(kSecurityNames[i]))
            return rules.singleKey ? qint32(i == kWiFiNone ? 0 : 1) : i;
    }
    return std::nullopt;
}

// Texts from the camera, on a terminal line: control characters would move the cursor.
QString Printable(QString text)
{
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u'?';
    }
    return text;
}

bool IsHex(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
}

// WEP key 1 as the page's key fields hold it; false when K is no WEP key.
bool PutWepKey(const QString& key, TWiFiSettings& s)
{
    const qsizetype n = key.size();
    const bool hex = (n == 10 || n == 26) && IsHex(key);
    if (!hex && n != 5 && n != 13)
        return false;
    s.keys[0] = key;
    s.keyBits[0] = n == 5 || n == 10 ? 0 : 1;
    s.keyFormat = hex ? 0 : 1;
    s.defaultKey = 0;
    return true;
}

QByteArray Listing(const TWiFiPageRules& rules, const TWiFiRead& read, const TWiFiScan& scan, bool json)
{
    const TWiFiSettings& s = read.settings;
    const bool known = read.status == TWiFiStatus::kOk;
    if (json) {
        QJsonObject o;
        if (known) {
            o.insert(QStringLiteral("enable"), s.enable);
            o.insert(QStringLiteral("ssid"), s.ssid);
            o.insert(QStringLiteral("security"), SecurityName(rules, s.security));
            o.insert(QStringLiteral("mode"), s.mode == 1 ? QStringLiteral("adhoc") : QStringLiteral("infra"));
        }
        QJsonArray networks;
        for (const TWiFiNetwork& n : scan.networks) {
            networks.append(QJsonObject{{QStringLiteral("ssid"), n.ssid},
                                        {QStringLiteral("security"), SecurityName(rules, n.security)},
                                        {QStringLiteral("signal"), n.signal},
                                        {QStringLiteral("mac"), n.mac},
                                        {QStringLiteral("mode"), n.mode == 1 ? QStringLiteral("adhoc") : QStringLiteral("infra")}});
        }
        o.insert(QStringLiteral("networks"), networks);
        return QJsonDocument(o).toJson(QJsonDocument::Indented);
    }
    QString out;
    if (known) {
        out += QStringLiteral("wireless LAN: %1\n").arg(s.enable ? QStringLiteral("on") : QStringLiteral("off"));
        out += QStringLiteral("network: %1\n").arg(Printable(s.ssid));
        out += QStringLiteral("security: %1\n").arg(SecurityName(rules, s.security));
    } else {
        out += QStringLiteral("wireless LAN: settings not readable\n");
    }
    out += QStringLiteral("networks the camera sees: %1\n").arg(scan.networks.size());
    for (const TWiFiNetwork& n : scan.networks)
        out += QStringLiteral("  %1\t%2\t%3\n").arg(Printable(n.ssid), SecurityName(rules, n.security), Printable(n.signal));
    return out.toUtf8();
}

int RunWiFi(const QStringList& argv)
{
    const QString cmd = QStringLiteral("wifi");
    TArgs args;
    QString error;
    int startExit = kExitDone;
    const std::optional<TCameraRef> ref = StartCameraCommand(
        cmd, argv,
        {{"join", true}, {"key", true}, {"security", true}, {"off", false}, {"json", false}, {"user", true},
         {"password", true}, {"seconds", true}, {"wait", true}},
        1, kWiFiUsage, QStringLiteral("name the camera by its MAC or its address"), args, startExit);
    if (!ref)
        return startExit;
    const bool join = args.Has("join"), off = args.Has("off");
    if (join && off)
        return UsageError(cmd, QStringLiteral("--join and --off exclude each other"));
    if (!join && (args.Has("key") || args.Has("security")))
        return UsageError(cmd, QStringLiteral("--key and --security go with --join"));
    const QString ssid = args.Value("join");
    if (join && ssid.isEmpty())
        return UsageError(cmd, QStringLiteral("--join needs a network name"));
    int seconds = 3, waitSeconds = kWiFiWaitSeconds;
    if (!NumberOption(args, "seconds", 1, kMaxSearchSeconds, seconds, error))
        return UsageError(cmd, error);
    if (!NumberOption(args, "wait", 1, kWiFiMaxWaitSeconds, waitSeconds, error))
        return UsageError(cmd, error);
    TLoginArgs loginArgs;
    if (!ReadLoginArgs(args, loginArgs, error))
        return UsageError(cmd, error);
    QString key = args.Value("key");
    if (key == QLatin1String("-") && !ReadSecretLine(key))
        return UsageError(cmd, QStringLiteral("--key -: no line on standard input"));

    TSearch search;
    int exit = kExitDone;
    const std::optional<TDevInfo> found = StartAndFindOne(search, cmd, *ref, seconds, exit);
    if (!found)
        return exit;
    const TDevInfo cam = *found;
    ICameraFamily& family = search.Families().Get(cam.Family);
    const QString familyName = FamilyName(search.Families(), cam.Family);
    ICameraWiFi* wifi = family.WiFi();
    if (!wifi) {
        Error(QStringLiteral("the camera's %1 has no wireless LAN settings").arg(familyName));
        return kExitUsage;
    }
    const TWiFiPageRules& rules = wifi->Rules();
    const TLogin login = LoginFor(loginArgs, family.Traits());

    const TWiFiScan scan = search.OffThread([&] { return wifi->Scan(cam, login); });
    if (scan.status == TWiFiStatus::kNoConnection) {
        Error(QStringLiteral("the camera could not be reached"));
        return kExitFailed;
    }
    const TWiFiRead read = search.OffThread([&] { return wifi->Read(cam, login); });
    if (read.status == TWiFiStatus::kNoConnection) {
        Error(QStringLiteral("the camera could not be reached"));
        return kExitFailed;
    }
    if (read.status != TWiFiStatus::kOk && scan.status != TWiFiStatus::kOk) {
        Error(QStringLiteral("the camera gave neither its networks nor its settings (a wrong user name or password?)"));
        return kExitFailed;
    }
    if (!join && !off) {
        Print(Listing(rules, read, scan, args.Has("json")));
        return kExitDone;
    }
    if (read.status != TWiFiStatus::kOk) {
        Error(QStringLiteral("the camera did not give its wireless settings (a wrong user name or password?)"));
        return kExitFailed;
    }

    // The settings as read, changed as the page changes them.
    TWiFiSettings settings = read.settings;
    const TWiFiNetwork* network = nullptr;
    if (off) {
        if (!rules.onOffShown) {
            Error(QStringLiteral("the camera's %1 cannot leave its wireless LAN off").arg(familyName));
            return kExitUsage;
        }
        settings.enable = false;
    } else {
        for (const TWiFiNetwork& n : scan.networks) {
            if (n.ssid == ssid) {
                network = &n;
                break;
            }
        }
        if (!network && !rules.ssidEditable) {
            Error(QStringLiteral("the camera does not see that network; the camera's %1 joins only networks it sees")
                      .arg(familyName));
            return kExitUsage;
        }
        if (network && network->security == kWiFiOther && !rules.singleKey && !rules.takesOtherSecurity) {
            Error(QStringLiteral("that network's security is none the camera can join"));
            return kExitUsage;
        }
        std::optional<qint32> security;
        if (args.Has("security")) {
            security = ParseSecurity(rules, args.Value("security"));
            if (!security)
                return UsageError(cmd, QStringLiteral("--security: none, wep, wpa-aes, wpa-tkip, wpa2-aes or wpa2-tkip"));
        } else if (network) {
            security = network->security;
        } else {
            return UsageError(cmd, QStringLiteral("the camera does not see that network: --security is needed"));
        }
        const bool open = *security == kWiFiNone;
        if (!open && key.isEmpty())
            return UsageError(cmd, QStringLiteral("a secured network needs --key"));
        settings.enable = true;
        settings.ssid = ssid;
        settings.security = *security;
        if (network)
            settings.mode = network->mode;
        if (!open && *security == kWiFiWep && !rules.singleKey) {
            if (!PutWepKey(key, settings))
                return UsageError(cmd, QStringLiteral("--key: a WEP key is 5 or 13 characters, or 10 or 26 hexadecimal digits"));
        } else if (!open) {
            settings.sharedKey = key;
        }
    }

    const TWiFiApply applied = search.OffThread([&] { return wifi->Apply(cam, login, settings, network); });
    int result = kExitDone;
    switch (applied) {
    case TWiFiApply::kNotTaken:
        Error(QStringLiteral("the camera did not take the settings (a wrong user name or password?)"));
        result = kExitFailed;
        break;
    case TWiFiApply::kRestartFailed:
        Error(QStringLiteral("the camera took the settings but could not be asked to restart; restart it (ipcam restart)"));
        result = kExitFailed;
        break;
    case TWiFiApply::kRestarting:
        Print(QByteArrayLiteral("the camera took the settings and restarts\n"));
        if (WaitForCameraRestart(search, cam.MacHex, waitSeconds * 1000)) {
            Print(QByteArrayLiteral("the camera is back\n"));
        } else {
            Error(QStringLiteral("the camera did not restart and answer again within %1 s").arg(waitSeconds));
            result = kExitFailed;
        }
        break;
    }
    search.OffThread([&] {
        wifi->EndApply(cam);
        return true;
    });
    return result;
}

}  // namespace

const TCliCommand kWiFiCommand{"wifi", "a camera's wireless LAN: its networks, join one, or off", kWiFiUsage, RunWiFi};

}  // namespace Cli
