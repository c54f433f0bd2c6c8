// ipcam ddns against lan-sim's cameras and the stand-in check service (ddns.ini of this folder):
// the step-6 check of each family, with its outcome as the exit code, and a new account for a
// family that lets it be changed; no password ever in the output.

#include "IpcamRun.h"

#include <gtest/gtest.h>

namespace {

class IpcamDdns : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("SIMLAN_CONTROL"))
            GTEST_SKIP() << "runs inside scripts/simlan only";
        ASSERT_EQ(Control({"reset", "all"}), "ok 4\n");
    }
};

// Settings read from the camera (family 2), the camera asked (5), the service asked (8, 9).
TEST_F(IpcamDdns, TheCheckOfEachFamily)
{
    struct Case {
        QStringList args;
        int exit;
        const char* out;
    } cases[] = {
        {{"192.168.7.21", "--password", "moipw"}, 0,
         "settings: complete\nregistration: registered\npublic address: 203.0.113.5:80\n"
         "account: moi01 at ddns.example.net:8080\n"},
        {{"00-05-a0-00-0d-01"}, 0, "registration: registered\naccount: ctp01 at ddns.example.net:808\n"},
        {{"192.168.7.81"}, 1, "registration: the DDNS password is wrong\naccount: bin801 at ddns.example.net:808\n"},
        {{"192.168.7.91"}, 1,
         "settings: complete\nregistration: not registered (account and password are right; the camera has not "
         "logged in)\naccount: t901 at ddns.example.net\n"},
        // The camera refuses the login that reads its settings: nothing is asked of the service.
        {{"192.168.7.21", "--password", "wrong"}, 1,
         "settings: the camera refused the login (a wrong user name or password?)\naccount: moi01 at "
         "ddns.example.net:8080\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const TRun r = RunIpcam(QStringList{"ddns", "--seconds", "2"} + c.args);
        EXPECT_EQ(r.exit, c.exit) << r;
        EXPECT_EQ(r.out, c.out) << r;
        for (const char* secret : {"pw01", "pw05", "not-pw08", "pw09"})
            EXPECT_FALSE(r.out.contains(secret)) << r;
    }
}

// Step 7's question: the check service fetches from the account's public address.
TEST_F(IpcamDdns, ReachFromTheInternet)
{
    const struct {
        const char* camera;
        int exit;
        const char* out;
    } cases[] = {
        {"192.168.7.21", 0, "public address: 203.0.113.5:80\nreach: reached from the Internet\n"},
        {"192.168.7.51", 1,
         "public address: 203.0.113.7:81\nreach: not reached from the Internet (does the router forward the "
         "camera's port? see ipcam portmap)\n"},
        {"192.168.7.91", 1, "reach: the camera is not online at the DDNS server\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.camera);
        const TRun r = RunIpcam({"ddns", c.camera, "--seconds", "2", "--reach"});
        EXPECT_EQ(r.exit, c.exit) << r;
        EXPECT_EQ(r.out, c.out) << r;
    }
}

TEST_F(IpcamDdns, ANewAccountIsTakenAndCheckedAgain)
{
    TRun r = RunIpcam({"ddns", "192.168.7.21", "--password", "moipw", "--account", "moi02", "--ddns-password", "-"},
                      "pw02\n");
    ASSERT_EQ(r.exit, 0) << r;
    EXPECT_EQ(r.out, "the camera took the account\nsettings: complete\nregistration: registered\n"
                     "public address: 203.0.113.6:80\naccount: moi02 at ddns.example.net:8080\n");
    EXPECT_EQ(Shown("moi-d", "ddns_user"), "moi02");
    EXPECT_EQ(Shown("moi-d", "ddns_password"), "pw02");

    // Refused: by the camera, or before anything is sent.
    struct Case {
        QStringList args;
        int exit;
        const char* message;
    } cases[] = {
        {{"192.168.7.21", "--password", "bad", "--account", "moi01", "--ddns-password", "pw01"}, 1,
         "refused the login"},
        {{"00-05-a0-00-0d-01", "--account", "ctp02", "--ddns-password", "x"}, 2, "does not let its DDNS account"},
        {{"192.168.7.21", "--account", "moi01"}, 2, "--account needs --ddns-password"},
        {{"192.168.7.21", "--server", "s"}, 2, "go with --account"},
        {{"192.168.7.21", "--account", "a", "--ddns-password", "p", "--reach"}, 2, "exclude each other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        r = RunIpcam(QStringList{"ddns", "--seconds", "2"} + c.args);
        EXPECT_EQ(r.exit, c.exit) << r;
        EXPECT_TRUE(r.err.contains(c.message)) << r;
    }
    EXPECT_EQ(Shown("moi-d", "ddns_user"), "moi02");
    EXPECT_EQ(Shown("ctp-d", "ddns_user"), "ctp01");
}

}  // namespace
