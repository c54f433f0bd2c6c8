// ipcam portmap against lan-sim's cameras and the test router plug-in (a simulated router's
// table in a file): the camera's ports mapped, a port another address holds taken over only
// when asked, the router's refusals reported, and the models listed.

#include "IpcamRun.h"
#include "PlugInFixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class IpcamPortMap : public ::testing::Test {
protected:
    TestPlugIn plugin;
    QTemporaryDir data;

    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("SIMLAN_CONTROL"))
            GTEST_SKIP() << "runs inside scripts/simlan only";
        // The user's Router folder, where the window downloads models and plug-ins.
        const QString router = data.path() + "/ipcam-wizard/Router/";
        ASSERT_TRUE(QDir().mkpath(router));
        QFile ini(router + "Router.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Router]\r\nCount=2\r\nRenName1=Test router\r\nrpath1=test.so\r\n"
                  "RenName2=Other router\r\nrpath2=other.so\r\n");
        ini.close();
        ASSERT_TRUE(QFile::copy(TestPlugIn::Library(), router + "test.so"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        plugin.Control("router=192.168.7.1\nuser=admin\npassword=rpw\n");
    }
    void TearDown() override { qunsetenv("XDG_DATA_HOME"); }

    // "IP:public port" of each entry of the router's table.
    QStringList Table() const
    {
        QStringList out;
        const QString xml = QString::fromLatin1(plugin.Read("table.xml"));
        for (qsizetype at = xml.indexOf("<IP>"); at >= 0; at = xml.indexOf("<IP>", at + 1)) {
            const qsizetype ipEnd = xml.indexOf("</IP>", at);
            const qsizetype port = xml.indexOf("<PubPort>", at);
            out << xml.mid(at + 4, ipEnd - at - 4) + ':' + xml.mid(port + 9, xml.indexOf("</PubPort>", port) - port - 9);
        }
        return out;
    }
    static TRun PortMap(QStringList more)
    {
        if (!more.contains("--model"))
            more << "--model" << "Test router";
        return RunIpcam(QStringList{"portmap", "--seconds", "2", "--router-user", "admin"} + more);
    }
};

TEST_F(IpcamPortMap, MapsTheCamerasPortsAndTakesOverAPortOnlyWhenAsked)
{
    // Family 8 has its data port mapped too; the router is the camera's gateway.
    TRun r = RunIpcam({"portmap", "--seconds", "2", "--router-user", "admin", "--model", "1", "192.168.7.81",
                  "--router-password", "-"},
                 "rpw\n");
    ASSERT_EQ(r.exit, 0) << r;
    EXPECT_EQ(r.out, "192.168.7.1 forwards port 80 to 192.168.7.81\n192.168.7.1 forwards port 8000 to 192.168.7.81\n");
    EXPECT_EQ(Table(), QStringList({"192.168.7.81:80", "192.168.7.81:8000"}));

    // Port 80 is another camera's: refused, then taken over.
    r = PortMap({"192.168.7.21", "--router-password", "rpw"});
    EXPECT_EQ(r.exit, 1) << r;
    EXPECT_TRUE(r.err.contains("--replace takes it over")) << r;
    EXPECT_EQ(Table(), QStringList({"192.168.7.81:80", "192.168.7.81:8000"}));
    r = PortMap({"192.168.7.21", "--router-password", "rpw", "--replace", "--router", "192.168.7.1"});
    ASSERT_EQ(r.exit, 0) << r;
    EXPECT_EQ(Table(), QStringList({"192.168.7.81:8000", "192.168.7.21:80"}));
    EXPECT_FALSE(r.out.contains("rpw") || r.err.contains("rpw")) << r;
}

TEST_F(IpcamPortMap, RefusalsAndTheModels)
{
    struct Case {
        QStringList args;
        int exit;
        const char* message;
    } cases[] = {
        {{"192.168.7.81", "--router-password", "bad"}, 1, "refused the user name or password"},
        {{"192.168.7.81", "--router-password", "rpw", "--router", "192.168.7.2"}, 1, "not of the chosen model"},
        {{"192.168.7.81", "--router-password", "rpw", "--router", "1.2.3"}, 2, "--router: not four numbers"},
        {{"192.168.7.81", "--model", "Other router"}, 2, "plug-in of Other router is not there"},
        {{"192.168.7.81", "--model", "Nothing"}, 2, "--model: no such router model"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const TRun r = PortMap(c.args);
        EXPECT_EQ(r.exit, c.exit) << r;
        EXPECT_TRUE(r.err.contains(c.message)) << r;
    }
    EXPECT_TRUE(Table().isEmpty());
    // Two models: one must be named.
    TRun r = RunIpcam({"portmap", "192.168.7.81", "--router-user", "admin"});
    EXPECT_EQ(r.exit, 2) << r;
    EXPECT_TRUE(r.err.contains("2 router models are known")) << r;

    r = RunIpcam({"portmap", "--models"});
    ASSERT_EQ(r.exit, 0) << r;
    EXPECT_EQ(r.out, "1\tTest router\n2\tOther router\t(plug-in not downloaded)\n");
}

}  // namespace
