// Runs inside scripts/simlan against cameras.ini, like simlan_client.cpp:
// families 9 and 4 on UDP, the settings commands of every family (a camera
// moves and answers at its new address), CTP/1.0 sessions and the CGI pages
// over TCP. Requests are written out here as the program sends them.
#include "simlan_support.h"

namespace {

using namespace simlan;

std::uint32_t le32(const Bytes &b, std::size_t off) {
  return off + 4 <= b.size() ? b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) | (static_cast<std::uint32_t>(b[off + 3]) << 24)
                             : 0;
}
std::string textAt(const Bytes &b, std::size_t off, std::size_t width) {
  std::string s;
  for (std::size_t i = off; i < off + width && i < b.size() && b[i]; ++i) s += static_cast<char>(b[i]);
  return s;
}

const Bytes kT9Probe = {0x44, 0x48, 0x01, 0x01};

class Sessions : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(env("SIMLAN_CONTROL")).empty()) GTEST_SKIP() << "runs only inside scripts/simlan";
    ASSERT_EQ(control("reset all"), "ok 14\n");
  }
  void TearDown() override {
    if (!std::string(env("SIMLAN_CONTROL")).empty()) control("reset all");
  }
  // Who answers one probe, by sender address.
  static std::map<std::string, Datagram> search(std::uint16_t from, std::uint16_t to, const Bytes &probe, int ms = 300) {
    PcSocket pc(from);
    EXPECT_TRUE(pc.bound());
    pc.broadcast(to, probe);
    std::map<std::string, Datagram> out;
    for (auto &d : pc.collect(ms)) out[d.from] = d;
    return out;
  }
  static bool tcpOpen(const std::string &ip, std::uint16_t port) { return TcpClient(ip, port, 500).connected(); }
};

// ---- Family 9 -------------------------------------------------------------------

struct T9Camera {
  std::string ip, mask, gateway, dns1, dns2;
  Bytes mac;
  std::uint16_t port;
  std::string sn, name, version, user, pwd;
  std::uint8_t dhcp;
  std::string ddnsServer, ddnsHost, ddnsUser, ddnsPwd;
};

const std::vector<T9Camera> kT9 = {
    {"192.168.7.91", "255.255.255.0", "192.168.7.1", "192.168.7.2", "8.8.4.4", {0x00, 0x1A, 0x2B, 0x00, 0x09, 0x01},
     8091, "T9A0000091", "Porch", "48.2.0.99", "admin", "p&ss #9+%", 1, "ddns.example.net", "porch91.example.net",
     "porch91", "pw91"},
    {"192.168.1.127", "255.255.255.0", "192.168.1.1", "192.168.1.1", "0.0.0.0", {0x00, 0x1A, 0x2B, 0x00, 0x09, 0x02},
     80, "T9001A2B000902", "T9 restart", "V1.0.0", "admin", "", 0, "", "", "", ""},
};

Bytes expectedT9(const T9Camera &c) {
  Bytes b(516, 0);
  put(b, 0, Bytes{0x44, 0x48, 0x01, 0x08});
  put(b, 4, c.ip);
  put(b, 20, c.mask);
  put(b, 36, c.gateway);
  put(b, 52, c.dns1);
  put(b, 68, c.dns2);
  put(b, 84, c.mac);
  le16(b, 90, c.port);
  put(b, 92, c.sn);
  put(b, 124, c.name);
  put(b, 204, c.version);
  put(b, 236, c.user);
  put(b, 268, c.pwd);
  b[301] = c.dhcp;
  put(b, 324, c.ddnsServer);
  put(b, 388, c.ddnsHost);
  put(b, 452, c.ddnsUser);
  put(b, 484, c.ddnsPwd);
  return b;
}

TEST_F(Sessions, Family9SearchIsAnsweredWithEachCamerasRecord) {
  auto got = search(3565, 8600, kT9Probe);
  ASSERT_EQ(got.size(), kT9.size());
  for (const auto &cam : kT9) {
    SCOPED_TRACE(cam.ip);
    ASSERT_TRUE(got.count(cam.ip));
    EXPECT_EQ(got[cam.ip].fromPort, 8600);
    EXPECT_EQ(got[cam.ip].to, "255.255.255.255");
    EXPECT_EQ(hex(got[cam.ip].data), hex(expectedT9(cam)));
  }
  for (Bytes wrong : {Bytes{0x44, 0x48, 0x01, 0x01, 0x00}, Bytes{0x48, 0x44, 0x01, 0x01}, Bytes{0x44, 0x48, 0x01, 0x08}})
    EXPECT_TRUE(search(3565, 8600, wrong, 200).empty());
}

// ---- Family 4: the stand-in library's protocol, spoken by hand ------------------------

struct DvsCamera {
  std::string ip;
  Bytes mac;
  std::uint8_t dhcp;
  std::uint16_t web, data, extraPort;
  std::uint32_t extraValue;
  std::string sn, name, version, mask, gateway, extraAddr, dns;
};

const std::vector<DvsCamera> kDvs = {
    {"192.168.7.41", {0x00, 0x1A, 0x2B, 0x00, 0x04, 0x01}, 1, 81, 8001, 9000, 77, "H4A0000041", "Gate", "D4-2.0",
     "255.255.255.0", "192.168.7.1", "192.168.7.240", "192.168.7.2"},
    {"10.0.0.44", {0x00, 0x1A, 0x2B, 0x00, 0x04, 0x02}, 0, 80, 8000, 0, 0, "H4001A2B000402", "DVS factory", "V1.0.0",
     "255.0.0.0", "10.0.0.1", "0.0.0.0", "10.0.0.1"},
};

Bytes expectedDvs(const DvsCamera &c, std::uint16_t tx) {
  Bytes b(236, 0);
  put(b, 0, Bytes{'D', 'V', 'S', 'N', 1, 0x81});
  le16(b, 6, tx);
  put(b, 8, c.mac);
  b[14] = c.dhcp;
  le16(b, 16, c.web);
  le16(b, 18, c.data);
  le16(b, 20, c.extraPort);
  le16(b, 24, c.extraValue & 0xFFFF);
  le16(b, 26, c.extraValue >> 16);
  put(b, 28, c.sn);
  put(b, 60, c.name);
  put(b, 124, c.version);
  put(b, 156, c.ip);
  put(b, 172, c.mask);
  put(b, 188, c.gateway);
  put(b, 204, c.extraAddr);
  put(b, 220, c.dns);
  return b;
}

TEST_F(Sessions, Family4SearchAnswersCarryTheTransactionWord) {
  auto got = search(0, 9909, Bytes{'D', 'V', 'S', 'N', 1, 0x01, 0xCD, 0xAB});
  ASSERT_EQ(got.size(), kDvs.size());
  for (const auto &cam : kDvs) {
    ASSERT_TRUE(got.count(cam.ip));
    EXPECT_EQ(hex(got[cam.ip].data), hex(expectedDvs(cam, 0xABCD)));
  }
}

// ---- The settings commands of every family ----------------------------------------------

Bytes moiSet(const std::string &pwd, const Bytes &ip, unsigned port) {
  Bytes b(84, 0);
  put(b, 0, "MO_I");
  b[4] = 2;
  b[15] = 61;
  put(b, 27, "001A2B000201");
  put(b, 40, "admin");
  put(b, 53, pwd);
  put(b, 66, ip);
  put(b, 70, Bytes{255, 255, 255, 0});
  put(b, 74, Bytes{192, 168, 7, 1});
  put(b, 78, Bytes{8, 8, 8, 8});
  b[82] = static_cast<std::uint8_t>(port >> 8);
  b[83] = static_cast<std::uint8_t>(port);
  return b;
}

Bytes ctpSetip(const std::string &pwd, const std::string &ip, unsigned port) {
  const std::string body = "\r\n-sn E5A1000501\r\n-interface 192.168.7.51\r\n-pswd " + pwd +
                           "\r\n-dhcpen 0\r\n-ip " + ip + "\r\n-netmask 255.255.255.0\r\n-defgw 192.168.7.1\r\n"
                           "-name Garden\r\n-mdns 8.8.8.8\r\n-sdns 208.67.222.222\r\n-mac 00:1a:2b:00:05:01\r\n-port " +
                           std::to_string(port) + "\r\n\r\n";
  return bytesOf("CMD setip CTP/1.0\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + body);
}

Bytes bin8Block(const std::string &ip, unsigned port, std::uint8_t dhcp) {
  Bytes b(128, 0);
  put(b, 0, ip);
  put(b, 16, "255.255.255.0");
  put(b, 32, "192.168.7.1");
  put(b, 48, "192.168.7.1");
  put(b, 64, "192.168.7.3");
  le16(b, 80, port);
  le16(b, 82, port);
  le16(b, 84, port);
  le16(b, 86, 9001);
  put(b, 88, Bytes{0x00, 0x1A, 0x2B, 0x00, 0x08, 0x01});
  le16(b, 94, 4660);
  put(b, 96, Bytes{1, 2, 3, 4, 5, 6, 7});
  b[103] = dhcp;
  put(b, 104, "Door");
  return b;
}

Bytes bin8Write(const std::string &ip, unsigned port) {
  Bytes b = {0x10, 0x10, 0x02, 0x0F, 0x00, 0x00, 0x00, 0x01};
  const Bytes oldBlock = bin8Block("192.168.7.81", 8081, 1), newBlock = bin8Block(ip, port, 0);
  b.insert(b.end(), oldBlock.begin(), oldBlock.end());
  b.insert(b.end(), newBlock.begin(), newBlock.end());
  return b;
}

Bytes t9Set(const Bytes &mac, const std::string &pwd, const std::string &ip, unsigned port, std::uint8_t dhcp) {
  Bytes b(324, 0);
  put(b, 0, Bytes{0x44, 0x48, 0x02, 0x01});
  put(b, 4, ip);
  put(b, 20, "255.255.255.0");
  put(b, 36, "192.168.7.1");
  put(b, 52, "8.8.8.8");
  put(b, 68, "208.67.222.222");
  put(b, 84, mac);
  le16(b, 90, port);
  put(b, 124, "Porch");
  put(b, 204, "48.2.0.99");
  put(b, 236, "admin");
  put(b, 268, pwd);
  b[301] = dhcp;
  return b;
}

struct MoveCase {
  const char *name, *camera;
  std::uint16_t from, to;  // the program's local port and the camera's
  Bytes good, badLogin;
  std::string oldIp;
  std::uint16_t oldPort;
  std::string newIp;
  std::uint16_t newPort;
  Bytes probe;
  std::uint16_t probeFrom, probeTo;
};

void PrintTo(const MoveCase &c, std::ostream *os) { *os << c.name; }

std::vector<MoveCase> moveCases() {
  const Bytes t9mac = {0x00, 0x1A, 0x2B, 0x00, 0x09, 0x01};
  const Bytes moiProbe = {'M', 'O', '_', 'I', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return {
      {"MoI", "moi-a", 10000, 10000, moiSet("m&o i+%", {192, 168, 7, 121}, 8088), moiSet("m&o i+", {192, 168, 7, 121}, 8088),
       "192.168.7.21", 8080, "192.168.7.121", 8088, moiProbe, 10000, 10000},
      {"Ctp", "ctp-a", 7999, 7999, ctpSetip("garden pw", "172.16.5.5", 85), ctpSetip("garden", "172.16.5.5", 85),
       "192.168.7.51", 81, "172.16.5.5", 85, bytesOf("SEARCH * CTP/1.0\r\nFrom:0.0.0.0\r\n\r\n"), 7999, 7999},
      {"Bin8", "bin8-a", 6800, 6801, bin8Write("192.168.7.181", 8181), {}, "192.168.7.81", 8081, "192.168.7.181", 8181,
       Bytes{0x10, 0x10, 0x01, 0x0F, 0, 0, 0, 0}, 6800, 6801},
      {"T9", "t9-a", 8600, 8600, t9Set(t9mac, "p&ss #9+%", "10.9.9.9", 8099, 0), t9Set(t9mac, "p&ss #9", "10.9.9.9", 8099, 0),
       "192.168.7.91", 8091, "10.9.9.9", 8099, kT9Probe, 3565, 8600},
  };
}

class Moves : public Sessions, public ::testing::WithParamInterface<MoveCase> {};

// A wrong login changes nothing; the right one moves the camera: it answers
// the search from its new address, and serves TCP there and not at the old one.
TEST_P(Moves, CameraAnswersAtItsNewAddressAfterASettingsCommand) {
  const MoveCase &c = GetParam();
  ASSERT_TRUE(tcpOpen(c.oldIp, c.oldPort));
  if (!c.badLogin.empty()) {
    std::vector<Datagram> answers;
    {
      PcSocket pc(c.from);
      ASSERT_TRUE(pc.bound());
      pc.broadcast(c.to, c.badLogin);
      answers = pc.collect(200);
    }
    if (c.to == 8600) {
      ASSERT_EQ(answers.size(), 1u);
      EXPECT_EQ(le32(answers[0].data, 324), 0x8001u) << "refused";
    } else {
      EXPECT_TRUE(answers.empty());
    }
    EXPECT_TRUE(search(c.probeFrom, c.probeTo, c.probe).count(c.oldIp)) << "still at its old address";
  }
  {
    PcSocket pc(c.from);
    ASSERT_TRUE(pc.bound());
    pc.broadcast(c.to, c.good);
    auto answers = pc.collect(200);
    if (c.to == 8600) {
      ASSERT_EQ(answers.size(), 1u) << "family 9 answers the change";
      ASSERT_EQ(answers[0].data.size(), 328u);
      EXPECT_EQ(le32(answers[0].data, 324), 0x8000u);
      EXPECT_EQ(textAt(answers[0].data, 4, 16), c.newIp);
      EXPECT_EQ(answers[0].to, "255.255.255.255");
    } else {
      EXPECT_TRUE(answers.empty()) << "families 2, 5 and 8 do not answer a change";
    }
  }
  auto found = search(c.probeFrom, c.probeTo, c.probe);
  EXPECT_FALSE(found.count(c.oldIp));
  ASSERT_TRUE(found.count(c.newIp));
  const std::string text(found[c.newIp].data.begin(), found[c.newIp].data.end());
  if (c.to == 7999) {
    EXPECT_NE(text.find("\r\n-ip 172.16.5.5\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n-portctp 85\r\n"), std::string::npos);
  }
  EXPECT_TRUE(eventually([&] { return tcpOpen(c.newIp, c.newPort); }, 1000)) << "TCP at the new address";
  EXPECT_FALSE(tcpOpen(c.oldIp, c.oldPort)) << "nothing left at the old one";
  EXPECT_NE(control(std::string("show ") + c.camera).find("ip = " + c.newIp + "\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, Moves, ::testing::ValuesIn(moveCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// t9-b takes its address by a restart and comes back where its DHCP server
// puts it.
TEST_F(Sessions, Family9CameraThatRestartsForAnAddressChangeComesBackAtTheNewAddress) {
  PcSocket pc(8600);
  ASSERT_TRUE(pc.bound());
  pc.broadcast(8600, t9Set({0x00, 0x1A, 0x2B, 0x00, 0x09, 0x02}, "", "192.168.7.93", 80, 1));
  auto answers = pc.collect(200);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(le32(answers[0].data, 324), 0x8000u);
  EXPECT_EQ(answers[0].from, "192.168.1.127") << "answered before the restart";
  auto during = search(3565, 8600, kT9Probe);
  EXPECT_EQ(during.size(), 1u) << "away while restarting";
  EXPECT_TRUE(eventually([] { return search(3565, 8600, kT9Probe, 150).count("192.168.7.199") == 1; }, 5000));
  EXPECT_TRUE(eventually([] { return TcpClient("192.168.7.199", 80, 300).connected(); }, 1000));
}

// ---- Family 4 camera by the protocol directly -------------------------------------------

TEST_F(Sessions, Family4ConfigureIsAnsweredAndMovesTheCamera) {
  auto configure = [](const std::string &pwd, std::uint16_t tx) {
    Bytes b(232, 0);
    put(b, 0, Bytes{'D', 'V', 'S', 'N', 1, 0x02});
    le16(b, 6, tx);
    put(b, 8, Bytes{0x00, 0x1A, 0x2B, 0x00, 0x04, 0x02});
    le16(b, 16, 8080);
    le16(b, 18, 8002);
    put(b, 24, "admin");
    put(b, 56, pwd);
    put(b, 88, "Yard");
    put(b, 152, "192.168.7.44");
    put(b, 168, "255.255.255.0");
    put(b, 184, "192.168.7.1");
    put(b, 200, "0.0.0.0");
    put(b, 216, "8.8.8.8");
    return b;
  };
  PcSocket pc(0);
  pc.broadcast(9909, configure("x", 0x1111));
  auto refused = pc.collect(200);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(hex(refused[0].data), hex(Bytes{'D', 'V', 'S', 'N', 1, 0x82, 0x11, 0x11, 0x00, 0x1A, 0x2B, 0x00, 0x04, 0x02, 1, 0}));
  pc.broadcast(9909, configure("", 0x2222));
  auto taken = pc.collect(200);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].data[14], 0);
  auto found = search(0, 9909, Bytes{'D', 'V', 'S', 'N', 1, 0x01, 0, 0});
  ASSERT_TRUE(found.count("192.168.7.44"));
  EXPECT_EQ(textAt(found["192.168.7.44"].data, 60, 64), "Yard");
  EXPECT_FALSE(found.count("10.0.0.44"));
}

// ---- CTP/1.0 over TCP ----------------------------------------------------------------------

std::string ctp(const std::string &verb, const std::string &body) {
  return "CMD " + verb + " CTP/1.0\r\nContent-Length:" + std::to_string(body.size()) + "\r\n\r\n" + body;
}
std::string ok(const std::string &lines = "") {
  const std::string body = lines + "\r\n";
  return "CTP/1.0 200 OK\r\nContent-Length:" + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A reply is complete when its Content-Length worth of body is in.
bool ctpComplete(const std::string &t) {
  auto blank = t.find("\r\n\r\n");
  auto len = t.find("Content-Length:");
  if (blank == std::string::npos || len == std::string::npos) return false;
  return t.size() >= blank + 4 + std::strtoul(t.c_str() + len + 15, nullptr, 10);
}

TEST_F(Sessions, CtpSessionLogsInReadsAndWritesWirelessListsNetworksAndRestarts) {
  TcpClient c("192.168.7.51", 81);
  ASSERT_TRUE(c.connected());
  auto exchange = [&c](const std::string &request) {
    EXPECT_TRUE(c.send(request));
    return c.readUntil(ctpComplete, 2000);
  };
  EXPECT_EQ(exchange(ctp("keepalive", "\r\n")), ok());
  EXPECT_EQ(exchange(ctp("cfgusr", "-login admin:garden\r\n\r\n")), "CTP/1.0 401 Unauthorized\r\nContent-Length:2\r\n\r\n\r\n");
  EXPECT_EQ(exchange(ctp("cfgusr", "-login admin:garden pw\r\n\r\n")), ok());
  EXPECT_EQ(exchange(ctp("getoraystate", "-list\r\n\r\n")), ok("-status 3\r\n"));
  EXPECT_EQ(exchange(ctp("cfgwnic", "-list\r\n\r\n")),
            ok("-enable 1\r\n-ssid Home\r\n-authmode WPA2PSK\r\n-encryptype AES\r\n-key k1\r\n-dhcpen 1\r\n"));
  EXPECT_EQ(exchange(ctp("cfgwnic", "-enable 1\r\n-ssid Cafe\r\n-authmode NONE\r\n-encryptype \r\n-key \r\n\r\n")), ok());
  EXPECT_EQ(exchange(ctp("cfgwnic", "-list\r\n\r\n")),
            ok("-enable 1\r\n-ssid Cafe\r\n-authmode NONE\r\n-encryptype \r\n-key \r\n-dhcpen 1\r\n"));
  EXPECT_EQ(exchange(ctp("iwlist", "\r\n")),
            ok("Home,00:11:22:33:44:55,1,0,2,2,80\r\nCafe,00:11:22:33:44:66,0,1,0,0,35\r\n"));

  // restart: answered, the connection ends, the camera is away for 800 ms.
  const Bytes probe = bytesOf("SEARCH * CTP/1.0\r\nFrom:0.0.0.0\r\n\r\n");
  EXPECT_EQ(exchange(ctp("restart", "\r\n")), ok());
  c.readAll(500);
  EXPECT_TRUE(c.peerClosed());
  EXPECT_FALSE(search(7999, 7999, probe).count("192.168.7.51"));
  EXPECT_FALSE(tcpOpen("192.168.7.51", 81));
  ASSERT_TRUE(eventually([] { return TcpClient("192.168.7.51", 81, 300).connected(); }, 5000));
  TcpClient again("192.168.7.51", 81);
  ASSERT_TRUE(again.send(ctp("keepalive", "\r\n")));
  EXPECT_EQ(again.readUntil(ctpComplete, 2000), ok());
  EXPECT_TRUE(search(7999, 7999, probe).count("192.168.7.51"));
  EXPECT_NE(control("show ctp-a").find("wifi_ssid = Cafe\n"), std::string::npos) << "settings survive the restart";
}

std::string md5Bytes(const std::string &hexDigest) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hexDigest.size(); i += 2)
    out += static_cast<char>(std::strtoul(hexDigest.substr(i, 2).c_str(), nullptr, 16));
  return out;
}

TEST_F(Sessions, CtpFirmwareUploadIsTakenAndTheCameraRestarts) {
  {
    TcpClient c("192.168.7.51", 81);
    ASSERT_TRUE(c.send(ctp("cfgusr", "-login admin:garden pw\r\n\r\n")));
    EXPECT_EQ(c.readUntil(ctpComplete, 2000), ok());
    ASSERT_TRUE(c.send("CMD exit CTP/1.0\r\n"));
    EXPECT_NE(c.readUntil(ctpComplete, 2000).find("200 OK"), std::string::npos);
  }
  TcpClient u("192.168.7.51", 81);
  ASSERT_TRUE(u.connected());
  auto message = [&u](const std::string &m) {
    EXPECT_TRUE(u.send(m));
    return u.readUntil([](const std::string &t) { return t.ends_with("\r\n"); }, 2000);
  };
  EXPECT_EQ(message("CMD 10\r\necho hello"), "REPLY OK\r\n");
  EXPECT_EQ(message("FILE 9\r\nfw.bin 26"), "REPLY OK\r\n");
  EXPECT_EQ(message("DATA 20\r\nabcdefghijklmnopqrst"), "REPLY OK\r\n");
  EXPECT_EQ(message("DATA 6\r\nuvwxyz"), "REPLY OK\r\n");
  // MD5 of the alphabet, RFC 1321's test suite.
  EXPECT_EQ(message("MD5 16\r\n" + md5Bytes("c3fcd3d76192e4007dfb496cca67e13b")), "REPLY OK\r\n");
  EXPECT_EQ(message("CMD 6\r\nupdate"), "REPLY OK\r\n");
  u.shutdownWrite();
  u.readAll(500);
  EXPECT_TRUE(eventually([] { return control("uploads ctp-a") == "ctp-a ctp fw.bin 26 accepted files=1 commands=1\nok 1\n"; },
                         1000))
      << control("uploads ctp-a");
  EXPECT_NE(control("list ctp-a").find("restarting"), std::string::npos);
}

// ---- CGI pages -------------------------------------------------------------------------------

struct PageCase {
  const char *ip;
  std::uint16_t port;
  std::string target, headers;
  int status;
  const char *contains;
};

// The logins of cameras.ini hold "&", "#", "+", "%" and a blank: in a query
// they only come through percent-encoded.
TEST_F(Sessions, CgiPagesAnswerRightAndWrongLoginsAsTheirFamilyDoes) {
  const std::string moi = "user=admin&pwd=m%26o%20i%2B%25";
  const std::string t9 = "user=admin&pwd=p%26ss%20%239%2B%25";
  const std::vector<PageCase> cases = {
      {"192.168.7.21", 8080, "/get_params.cgi?" + moi, "", 200, "var ddns_user='hall01';"},
      {"192.168.7.21", 8080, "/get_params.cgi?user=admin&pwd=m&o%20i+%", "", 401, "Unauthorized"},
      {"192.168.7.21", 8080, "/get_params.cgi", "Authorization: Basic YWRtaW46bSZvIGkrJQ==\r\n", 200, "var wifi_ssid="},
      {"192.168.7.21", 8080, "/set_ddns.cgi?cam_user=admin&cam_pwd=x&service=7&user=a&pwd=b", "", 401, "Una"},
      {"192.168.7.21", 8080, "/get_wifi_scan_result.cgi?" + moi, "", 200, "var ap_ssid[1]=\"Cafe\";"},
      {"192.168.7.81", 8081, "/get_params.cgi?user=admin&pwd=door", "Authorization: Basic YWRtaW46ZG9vcg==\r\n", 200,
       "var wifi_enable=0;"},
      {"192.168.7.81", 8081, "/cgi-bin/wifi_scan.cgi?loginuse=admin&loginpas=door&next_url=wireless.htm", "", 200, "ok"},
      {"192.168.7.81", 8081, "/get_wifi_scan_result.cgi?user=admin&pwd=door", "", 200, "var ap_ssid[0] =\"Home\";"},
      {"192.168.7.81", 8081, "/get_status.cgi", "", 200, "var sys_ver=\"H8-1.2.3\";"},
      {"192.168.7.81", 8081, "/cgi-bin/wifi_scan.cgi?loginuse=admin&loginpas=dooor", "", 401, ""},
      {"192.168.7.91", 8091, "/get_params.cgi?" + t9, "", 200, "var wifi_enable=0;"},
      {"192.168.7.91", 8091, "/get_params.cgi?user=admin&pwd=p&ss #9+%", "", 400, ""},
      {"192.168.7.91", 8091, "/get_params.cgi?user=admin&pwd=p%26ss", "", 200, "Auth Failed"},
      {"192.168.7.91", 8091, "/get_factory_param.cgi?" + t9, "", 200, "var factory_user='porch91';"},
      {"192.168.7.91", 8091, "//wifi_scan.cgi?" + t9, "", 200, "ok"},
      {"192.168.7.91", 8091, "/get_status.cgi?" + t9, "", 200, "var sys_ver=\"48.2.0.99\";"},
      {"192.168.7.91", 8600, "/get_status.cgi", "", 200, "var sys_ver=\"48.2.0.99\";"},
      {"192.168.7.91", 8091, "/cgi-bin/reboot.cgi", "", 404, ""},
      {"192.168.1.127", 80, "/get_params.cgi?user=admin&pwd=", "", 200, "var wifi_"},
  };
  for (const auto &c : cases) {
    const std::string r = httpRequest(c.ip, c.port, "GET " + c.target + " HTTP/1.1\r\nHost: " + c.ip + "\r\n" +
                                                        c.headers + "User-Agent: MyIP\r\n\r\n");
    EXPECT_EQ(httpStatus(r), c.status) << c.ip << ":" << c.port << c.target << "\n" << r;
    EXPECT_NE(httpBody(r).find(c.contains), std::string::npos) << c.ip << ":" << c.port << c.target << "\n" << r;
  }
}

TEST_F(Sessions, CgiWirelessSettingsAreReadBackAndRebootTakesTheCameraAwayForItsRestartTime) {
  const std::string base = "GET /cgi-bin/set_wifi.cgi?next_url=rebootme.htm&loginuse=admin&loginpas=door&channel=5"
                           "&enable=1&ssid=Home&mode=0&encrypt=3&authtype=0&keyformat=0&defkey=0&key1=&key2=&key3="
                           "&key4=&key1_bits=0&key2_bits=0&key3_bits=0&key4_bits=0&wpa_psk=pa%20ss HTTP/1.0\r\n\r\n";
  std::string r = httpRequest("192.168.7.81", 8081, base);
  EXPECT_EQ(httpStatus(r), 200);
  EXPECT_NE(httpBody(r).find("reboot"), std::string::npos);
  r = httpBody(httpRequest("192.168.7.81", 8081, "GET /get_params.cgi?user=admin&pwd=door HTTP/1.0\r\n\r\n"));
  for (const char *want : {"var wifi_enable=1;", "var wifi_ssid='Home';", "var wifi_encrypt=3;", "var wifi_wpa_psk='pa ss';"})
    EXPECT_NE(r.find(want), std::string::npos) << want << "\n" << r;

  r = httpRequest("192.168.7.81", 8081,
                  "GET /cgi-bin/reboot.cgi?next_url=reboot.htm HTTP/1.0\r\nAuthorization: Basic YWRtaW46ZG9vcg==\r\n\r\n");
  EXPECT_EQ(httpStatus(r), 200);
  const Bytes probe = {0x10, 0x10, 0x01, 0x0F, 0, 0, 0, 0};
  EXPECT_FALSE(search(6800, 6801, probe).count("192.168.7.81"));
  EXPECT_FALSE(tcpOpen("192.168.7.81", 8081));
  EXPECT_TRUE(eventually([&] { return search(6800, 6801, probe, 150).count("192.168.7.81") == 1; }, 5000));
  EXPECT_TRUE(tcpOpen("192.168.7.81", 8081));
}

TEST_F(Sessions, CgiFirmwareUploadIsTakenOnPort8600) {
  const std::string file(5000, '\x5A');
  const std::string part = "--b0und\r\nContent-Disposition: form-data; name=\"file\"; filename=\"t9.bin\"\r\n"
                           "Content-Type: application/x-zip-compressed\r\n\r\n" + file + "\r\n--b0und--\r\n";
  TcpClient c("192.168.7.91", 8600);
  ASSERT_TRUE(c.connected());
  ASSERT_TRUE(c.send("POST /upgrade_firmware.cgi?loginuse=admin&loginpas=p%26ss%20%239%2B%25 HTTP/1.1\r\n"
                     "Host: 192.168.7.91:8600\r\nAuthorization: Basic YWRtaW46cCZzcyAjOSsl\r\n"
                     "Content-Type: multipart/form-data; boundary=b0und\r\nExpect: 100-continue\r\n"
                     "Content-Length: " + std::to_string(part.size()) + "\r\n\r\n"));
  EXPECT_EQ(c.readUntil([](const std::string &t) { return t.ends_with("\r\n\r\n"); }, 2000), "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(c.send(part));
  const std::string r = c.readAll(3000);
  EXPECT_EQ(httpStatus(r), 200) << r;
  EXPECT_EQ(control("uploads t9-a"), "t9-a /upgrade_firmware.cgi t9.bin 5000 accepted application/x-zip-compressed\nok 1\n");
  EXPECT_NE(control("list t9-a").find("restarting"), std::string::npos);
}

}  // namespace
