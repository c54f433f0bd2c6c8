// ipcam portmap: has the router forward a camera's ports to it, through the plug-in of the
// router's model, as the port-mapping dialog does (read the router's table, settle conflicts,
// send the whole table back, check what the router then holds).

#include "CliCommands.h"

#include "NetAddress.h"
#include "PlugInCall.h"
#include "PortMapping.h"
#include "RouterList.h"

#include <QFileInfo>

namespace Cli {
namespace {

const char kPortMapUsage[] =
    "Usage: ipcam portmap CAMERA --router-user U [--router-password P] [--model M] [--router A]\n"
    "                     [--replace] [--seconds N]\n"
    "       ipcam portmap --models\n"
    "Has the router forward the camera's web port (and the data port, where its family has\n"
    "one) to the camera, through the plug-in of the router's model, as the port-mapping dialog\n"
    "does. The models and their plug-ins are those of the \"Router\" folder beside the program\n"
    "and of the user's folder, where the window downloads them; --models lists them.\n"
    "CAMERA is its MAC (any case, with or without \":\" or \"-\") or its current IPv4 address;\n"
    "it is searched for at most --seconds (default 3).\n"
    "\n"
    "  --router-user U      the router's user name\n"
    "  --router-password P  its password; \"-\" reads it from the first line of standard input\n"
    "  --model M            the router's model: its number or its name in --models (needed\n"
    "                       when there is more than one)\n"
    "  --router A           the router's address (default: the gateway of the network adapter\n"
    "                       the camera answered on, else the camera's gateway)\n"
    "  --replace            take over a public port the router forwards to another address\n"
    "  --seconds N          search for the camera at most N seconds (1 to 86400)\n"
    "\n";

// The dialog's messages for a plug-in's result codes, in words for the shell.
QString CodeText(int code)
{
    switch (code) {
    case PlugInCode::InvalidUser: return QStringLiteral("the router refused the user name or password");
    case PlugInCode::WrongRouter: return QStringLiteral("the router is not of the chosen model");
    case PlugInCode::ReadError: return QStringLiteral("the router's port mappings could not be read");
    case PlugInCode::DataError: return QStringLiteral("the router's port mappings are in a form the plug-in does not know");
    case PlugInCode::ProgramError: return QStringLiteral("the plug-in failed (it could not be loaded, crashed or did not answer)");
    case PlugInCode::ParameterError: return QStringLiteral("the plug-in refused its input");
    default: break;
    }
    return QStringLiteral("the router's configuration could not be reached (code %1)").arg(code);
}

std::optional<TRouter> PickModel(const QList<TRouter>& models, const QString& wanted, QString& error)
{
    if (models.isEmpty()) {
        error = QStringLiteral("no router model is known (no Router.ini with plug-ins)");
        return std::nullopt;
    }
    if (wanted.isEmpty()) {
        if (models.size() == 1)
            return models.front();
        error = QStringLiteral("%1 router models are known: choose one with --model (see --models)").arg(models.size());
        return std::nullopt;
    }
    for (const TRouter& r : models) {
        if (QString::number(r.Number) == wanted || r.DisplayName.compare(wanted, Qt::CaseInsensitive) == 0)
            return r;
    }
    error = QStringLiteral("--model: no such router model (see --models)");
    return std::nullopt;
}

int RunPortMap(const QStringList& argv)
{
    const QString cmd = QStringLiteral("portmap");
    const TPortMapSetup setup = TPortMapSetup::Default();
    const QList<TRouter> models = LoadRouterList(setup.Find(QStringLiteral("Router.ini")), QStringLiteral("en"));
    if (argv.contains(QStringLiteral("--models")) && argv.size() == 1) {
        QByteArray out;
        for (const TRouter& r : models) {
            const bool present = QFileInfo(setup.Find(r.PlugInFile)).isFile();
            out += QStringLiteral("%1\t%2%3\n")
                       .arg(r.Number)
                       .arg(r.DisplayName, present ? QString() : QStringLiteral("\t(plug-in not downloaded)"))
                       .toUtf8();
        }
        Print(out);
        return kExitDone;
    }

    TArgs args;
    QString error;
    int startExit = kExitDone;
    const std::optional<TCameraRef> ref = StartCameraCommand(
        cmd, argv,
        {{"router-user", true}, {"router-password", true}, {"model", true}, {"router", true}, {"replace", false},
         {"seconds", true}},
        1, kPortMapUsage, QStringLiteral("name the camera by its MAC or its address"), args, startExit);
    if (!ref)
        return startExit;
    const QString routerUser = args.Value("router-user").trimmed();
    if (routerUser.isEmpty())
        return UsageError(cmd, QStringLiteral("--router-user is needed"));
    const std::optional<TRouter> model = PickModel(models, args.Value("model").trimmed(), error);
    if (!model)
        return UsageError(cmd, error);
    const QString plugIn = setup.Find(model->PlugInFile);
    if (!QFileInfo(plugIn).isFile()) {
        Error(QStringLiteral("the plug-in of %1 is not there (the window's port-mapping dialog downloads it)")
                  .arg(model->DisplayName));
        return kExitUsage;
    }
    if (args.Has("router") && !ValidIp(args.Value("router")))
        return UsageError(cmd, QStringLiteral("--router: not four numbers 0 to 255"));
    int seconds = 3;
    if (!NumberOption(args, "seconds", 1, kMaxSearchSeconds, seconds, error))
        return UsageError(cmd, error);
    QString routerPassword = args.Value("router-password");
    if (routerPassword == QLatin1String("-") && !ReadSecretLine(routerPassword))
        return UsageError(cmd, QStringLiteral("--router-password -: no line on standard input"));
    routerPassword = routerPassword.trimmed();

    TSearch search;
    int exit = kExitDone;
    const std::optional<TDevInfo> found = StartAndFindOne(search, cmd, *ref, seconds, exit);
    if (!found)
        return exit;
    const TDevInfo cam = *found;
    QString router = args.Value("router");
    if (router.isEmpty()) {
        const std::optional<TNET_CARD> card = AdapterCard(cam.Adapter);
        router = card && ValidIp(card->Gateway) ? card->Gateway : cam.Gateway;
    }
    if (!ValidIp(router) || router == QLatin1String("0.0.0.0")) {
        Error(QStringLiteral("the router's address is not known: give it with --router"));
        return kExitUsage;
    }

    TPortMapping map;
    map.AddMapping(cam.IP, QString::number(cam.HttpPort), QStringLiteral("TCP"));
    if (search.Families().Traits(cam.Family).mapsDataPort && cam.DataPort != 0)
        map.AddMapping(cam.IP, QString::number(cam.DataPort), QStringLiteral("TCP"));
    if (map.dsNeed.ShownCount() == 0) {
        Error(QStringLiteral("the camera reports no port to forward"));
        return kExitUsage;
    }
    TPlugInCallOptions options;
    options.hostPath = setup.PlugInHost;

    QByteArray table;
    int code = search.OffThread([&] {
        return int(CallPlugIn(plugIn, QStringLiteral("GetPortForward"), router, routerUser, routerPassword, table, options));
    });
    if (code != PlugInCode::Ok) {
        Error(CodeText(code));
        return kExitFailed;
    }
    if (!map.ParseRouterXml(table)) {
        Error(QStringLiteral("the router's port mappings could not be read (%1)").arg(CodeText(PlugInCode::RouterConfigError)));
        return kExitFailed;
    }
    if (map.FindConflicts()) {
        bool taken = false;  // a port forwarded to another address, not only the same mapping again
        for (const TPortMapRecord* r : map.dsNeed.Shown())
            taken = taken || r->isUse;
        if (taken && !args.Has("replace")) {
            Error(QStringLiteral("the router forwards that port to another address already; --replace takes it over"));
            return kExitFailed;
        }
        map.ReplaceConflicts();
    }
    map.MergeNeeded();
    table = map.BuildRouterXml();
    if (table.isEmpty()) {
        Error(QStringLiteral("the router's table could not be written"));
        return kExitFailed;
    }
    const QByteArray sent = table;
    code = search.OffThread([&] {
        return int(CallPlugIn(plugIn, QStringLiteral("SetPortForward"), router, routerUser, routerPassword, table, options));
    });
    if (code != PlugInCode::Ok) {
        Error(CodeText(code));
        return kExitFailed;
    }
    if (!TPortMapping::VerifyResult(sent, table)) {
        Error(QStringLiteral("the router does not hold the mapping it was sent"));
        return kExitFailed;
    }
    QByteArray out;
    for (const TPortMapRecord* r : map.dsNeed.Shown())
        out += QStringLiteral("%1 forwards port %2 to %3\n").arg(router).arg(r->PPort).arg(r->IP).toUtf8();
    Print(out);
    return kExitDone;
}

}  // namespace

const TCliCommand kPortMapCommand{"portmap", "have the router forward a camera's ports to it", kPortMapUsage,
                                  RunPortMap};

}  // namespace Cli
