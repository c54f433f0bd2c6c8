// ipcam wifi against lan-sim's cameras of every family with a wireless LAN (wifi.ini of this
// folder): the networks and settings listed without a key, a network joined and the camera
// restarted and back, the wireless LAN left off, and what a family cannot do refused before
// anything is sent.

#include "IpcamRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

struct TCam {
    const char* id;
    const char* address;
    const char* password;
};
const TCam kMoi{"moi-w", "192.168.7.21", "moipw"};
const TCam kCtp{"ctp-w", "00:05:a0:00:0b:01", "ctppw"};
const TCam kBin8{"bin8-w", "192.168.7.81", ""};
const TCam kT9{"t9-w", "192.168.7.91", "t9secret"};

QStringList Args(const TCam& c, QStringList more)
{
    QStringList a{"wifi", QString::fromLatin1(c.address), "--seconds", "2", "--wait", "20"};
    if (*c.password)
        a << "--password" << QString::fromLatin1(c.password);
    return a + more;
}

class IpcamWiFi : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("SIMLAN_CONTROL"))
            GTEST_SKIP() << "runs inside scripts/simlan only";
        ASSERT_EQ(Control({"reset", "all"}), "ok 4\n");
    }
};

TEST_F(IpcamWiFi, ListsTheNetworksAndTheSettingsButNoKey)
{
    const TRun r = RunIpcam(Args(kT9, {"--json"}));
    ASSERT_EQ(r.exit, 0) << r;
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(o.value("enable").toBool(), true);
    EXPECT_EQ(o.value("ssid").toString(), "Home");
    EXPECT_EQ(o.value("security").toString(), "wpa2-aes");
    const QJsonArray networks = o.value("networks").toArray();
    ASSERT_EQ(networks.size(), 2) << r;
    EXPECT_EQ(networks[1].toObject().value("ssid").toString(), "Cafe Guest");
    EXPECT_EQ(networks[1].toObject().value("security").toString(), "none");
    EXPECT_FALSE(r.out.contains("old key")) << r;

    // Family 5 knows only open and secured.
    const TRun ctp = RunIpcam(Args(kCtp, {}));
    ASSERT_EQ(ctp.exit, 0) << ctp;
    EXPECT_TRUE(ctp.out.contains("network: Old\n")) << ctp;
    EXPECT_TRUE(ctp.out.contains("  Neighbour\tsecured\t41\n")) << ctp;
}

// Each family joins "Home" with a new key, restarts, and is found again; the camera holds the
// network and the key.
TEST_F(IpcamWiFi, EveryFamilyJoinsANetworkAndComesBack)
{
    for (const TCam& c : {kMoi, kCtp, kBin8, kT9}) {
        SCOPED_TRACE(c.id);
        const int restarts = Shown(c.id, "restarts").toInt();
        const TRun r = RunIpcam(Args(c, {"--join", "Home", "--key", "-"}), "joined key\n");
        ASSERT_EQ(r.exit, 0) << r;
        EXPECT_EQ(r.out, "the camera took the settings and restarts\nthe camera is back\n");
        EXPECT_EQ(Shown(c.id, "wifi_ssid"), "Home");
        EXPECT_EQ(Shown(c.id, "wifi_key"), "joined key");
        EXPECT_EQ(Shown(c.id, "wifi_enable"), "1");
        EXPECT_EQ(Shown(c.id, "restarts").toInt(), restarts + 1);
    }
    EXPECT_EQ(Shown(kCtp.id, "wifi_authmode"), "WPA2PSK");
    EXPECT_EQ(Shown(kMoi.id, "wifi_encrypt"), "4");
}

TEST_F(IpcamWiFi, OffAndWepAndAnOpenNetwork)
{
    TRun r = RunIpcam(Args(kT9, {"--off"}));
    ASSERT_EQ(r.exit, 0) << r;
    EXPECT_EQ(Shown(kT9.id, "wifi_enable"), "0");
    EXPECT_EQ(Shown(kT9.id, "wifi_ssid"), "Home") << "the rest stays as it was";

    // A network the camera does not see, named with its security: WEP key 1, 128 bits, hex.
    r = RunIpcam(Args(kMoi, {"--join", "Attic", "--security", "wep", "--key", "0123456789abcdef0123456789"}));
    ASSERT_EQ(r.exit, 0) << r;
    EXPECT_EQ(Shown(kMoi.id, "wifi_ssid"), "Attic");
    EXPECT_EQ(Shown(kMoi.id, "wifi_encrypt"), "1");
    EXPECT_EQ(Shown(kMoi.id, "wifi_wep_key1"), "0123456789abcdef0123456789");
    EXPECT_EQ(Shown(kMoi.id, "wifi_wep_bits1"), "1");
    EXPECT_EQ(Shown(kMoi.id, "wifi_keyformat"), "0");

    r = RunIpcam(Args(kBin8, {"--join", "Home", "--security", "none"}));
    ASSERT_EQ(r.exit, 0) << r;
    EXPECT_EQ(Shown(kBin8.id, "wifi_encrypt"), "0");
}

// Refused before anything is sent (exit 2), or by the camera (exit 1): the camera's settings
// stay and it does not restart.
TEST_F(IpcamWiFi, WhatCannotBeDoneChangesNothing)
{
    struct Case {
        TCam cam;
        QStringList args;
        int exit;
        const char* message;
    } cases[] = {
        {kCtp, {"--join", "Attic", "--security", "wpa2-aes", "--key", "k"}, 2, "joins only networks it sees"},
        {kMoi, {"--join", "Lab", "--key", "k"}, 2, "security is none the camera can join"},
        {kMoi, {"--join", "Home"}, 2, "a secured network needs --key"},
        {kMoi, {"--join", "Attic", "--key", "k"}, 2, "--security is needed"},
        {kMoi, {"--join", "Attic", "--security", "wep", "--key", "abc"}, 2, "a WEP key is"},
        {kMoi, {"--join", "Home", "--security", "wpa3", "--key", "k"}, 2, "--security:"},
        {kMoi, {"--key", "k"}, 2, "go with --join"},
        {kMoi, {"--join", "Home", "--off"}, 2, "exclude each other"},
        {kCtp, {"--off"}, 2, "cannot leave its wireless LAN off"},
        {{"t9-w", "192.168.7.91", "wrong"}, {"--join", "Home", "--key", "k"}, 1, "wrong user name or password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const TRun r = RunIpcam(Args(c.cam, c.args));
        EXPECT_EQ(r.exit, c.exit) << r;
        EXPECT_TRUE(r.err.contains(c.message)) << r;
        EXPECT_EQ(Shown(c.cam.id, "restarts"), "0");
        EXPECT_EQ(Shown(c.cam.id, "changes"), "0");
    }
    EXPECT_EQ(Shown(kCtp.id, "wifi_ssid"), "Old");
}

TEST_F(IpcamWiFi, ACameraWithoutAWirelessLanOrNotThere)
{
    const TRun none = RunIpcam({"wifi", "192.168.7.99", "--seconds", "1"});
    EXPECT_EQ(none.exit, 3) << none;
    const TRun usage = RunIpcam({"wifi"});
    EXPECT_EQ(usage.exit, 2) << usage;
}

}  // namespace
