#include "CheckDdnsThread.h"

#include "CameraCapabilities.h"
#include "DdnsCheck.h"
#include "LangRes.h"
#include "StepReport.h"

namespace {

const char* ConfigErrorKey(TDdnsConfig status) {
    switch (status) {
    case TDdnsConfig::kNoService: return "IDS_CHECKDDNS_GETCONFIG_ERR";
    case TDdnsConfig::kWrongService: return "IDS_CHECKDDNS_GETCONFIG_ERR2";
    case TDdnsConfig::kNoServer: return "IDS_CHECKDDNS_GETCONFIG_ERR3";
    case TDdnsConfig::kNoAccount: return "IDS_CHECKDDNS_GETCONFIG_ERR4";
    case TDdnsConfig::kRefused: return "IDS_CHECKDDNS_GETCONFIG_ERR5";
    case TDdnsConfig::kUnreachable:
    case TDdnsConfig::kComplete: break;
    }
    return "IDS_CHECKDDNS_GETCONFIG_ERR6";
}

}  // namespace

TCheckDDNSThread::TCheckDDNSThread(ICameraFamily& family, const TDevInfo& rec, const QString& pwd,
                                   const QString& user, const QString& baseUrl, ddns::TDdnsCheckService::Fetch fetch)
    : Family(rec.Family), DdnsServer(rec.DdnsServer), DdnsUser(rec.DdnsUser), DdnsPwd(rec.DdnsPwd), Host(rec.IP),
      Port(rec.HttpPort), BaseUrl(baseUrl), User(user), Pwd(pwd), family_(family), rec_(rec), fetch_(std::move(fetch)) {}

TCheckDDNSThread::~TCheckDDNSThread() { Stop(); }

namespace {

// The check's stages as the page's lines.
class TPageReport final : public IDdnsCheckReport {
public:
    explicit TPageReport(TStepLink& link) : link_(link) {}

    void ReadingSettings() override { Add(Text("IDS_CHECKDDNS_GETCONFIG")); }
    void SettingsRead(TDdnsConfig status) override
    {
        if (status != TDdnsConfig::kComplete)
            Add(Text(ConfigErrorKey(status)));
        else
            link_.Report(kStepReplace, Text("IDS_CHECKDDNS_GETCONFIG") + Text("IDS_CHECKDDNS_GETCONFIG_SUCC"));
    }
    void AskingCamera() override { Add(Text("IDS_CHECKING2")); }
    void CameraAnswered(TDdnsRegistration registration) override
    {
        switch (registration) {
        case TDdnsRegistration::kRegistered: Registered(); break;
        case TDdnsRegistration::kServerUnreachable: Indented("IDS_CANNOTCONNECTSERVER"); break;
        case TDdnsRegistration::kUnknown:
        case TDdnsRegistration::kNoConnection: Indented("IDS_UNKNOWERR"); break;
        case TDdnsRegistration::kNotRegistered: Indented("IDS_NOREG"); break;
        case TDdnsRegistration::kSilent: break;
        }
    }
    void AskingService() override { Add(Text("IDS_CHECKDDNS2")); }
    void ServiceAnswered(const ddns::TRemoteAnswer& remote) override
    {
        switch (remote.Kind) {
        case ddns::TRemoteKind::NoReply: Indented("IDS_CANNOTCONNECTSERVER"); break;
        case ddns::TRemoteKind::Online: Registered(); break;
        case ddns::TRemoteKind::NoId:
            Indented("IDS_NOID");
            Indented("IDS_CHECKDDNS2_ERR_DO");
            break;
        case ddns::TRemoteKind::Unrecognised: Indented("IDS_UNKNOWERR"); break;
        case ddns::TRemoteKind::Offline: break;
        }
    }
    void AuthAnswered(const ddns::TAuthAnswer& auth) override
    {
        switch (auth.Kind) {
        case ddns::TAuthKind::NoReply: Indented("IDS_CANNOTCONNECTSERVER"); break;
        case ddns::TAuthKind::LoggedOut:
            Indented("IDS_NOREG");
            Indented("IDS_CHECKDDNS2_ERR_DO2");
            break;
        case ddns::TAuthKind::NoId: Indented("IDS_NOID"); break;
        case ddns::TAuthKind::WrongPassword: Indented("IDS_ERRPWD"); break;
        case ddns::TAuthKind::Unrecognised: Indented("IDS_UNKNOWERR"); break;
        }
    }

private:
    static QString Text(const char* key) { return GetResString(QLatin1String(key)); }
    void Add(const QString& text) { link_.Report(kStepAdd, text); }
    void Indented(const char* key) { Add(kStepIndent + Text(key)); }
    void Registered() { link_.Report(kStepSuccess, Text("IDS_CHECKDDNS2") + Text("IDS_CHECKDDNS2_SUCC")); }

    TStepLink& link_;
};

}  // namespace

void TCheckDDNSThread::Execute() {
    TPageReport page(Link());
    TDdnsAccount account{DdnsServer, DdnsUser, DdnsPwd};
    RunDdnsCheck(family_, rec_, TLogin{User, Pwd}, account, Token(), fetch_, page);
    DdnsServer = account.server;
    DdnsUser = account.user;
    DdnsPwd = account.password;
}
