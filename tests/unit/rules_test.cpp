// The pure rules over tables of cases, on real files where they read files.
#include <gtest/gtest.h>
#include <sys/resource.h>  // setrlimit
#include <sys/stat.h>      // mkfifo

#include <csignal>

#include <set>

#include "backend/probe.h"
#include "backend/ready_root.h"
#include "base/locations.h"
#include "platform/linux/listener_owner.h"
#include "platform/webkit/address.h"
#include "setup/install.h"
#include "setup/js_string.h"
#include "support/temp_dir.h"
#include "ui/navigation_policy.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using namespace testing;

TEST(Rules, ProbeAnswersShortOfServerErrorsMeanAlive) {
  for (int status : {200, 204, 401, 404, 499}) EXPECT_TRUE(probeAlive(status)) << status;
  for (std::optional<int> status : {-1, 0, 100, 199, 500, 503, 600})
    EXPECT_FALSE(probeAlive(status));
  EXPECT_FALSE(probeAlive(std::nullopt)) << "no answer";
}

TEST(Rules, ReadyRootNeedsOneReadableLineNamingCodeWithItsCommand) {
  TempDir dir;
  const std::string code = dir / "code", approot = dir / "approot";
  writeFile(code + "/.venv/bin/tessary", "");
  fs::create_directories(dir / "dir-command/.venv/bin/tessary");
  fs::create_directory_symlink(code, dir / "linked");
  writeFile(dir / "dangling/.venv/bin/x", "");
  fs::create_symlink(dir / "nowhere", dir / "dangling/.venv/bin/tessary");
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {code + "\n", code},
      {"  \t\n" + code + " \r\n\n", code},
      {"\v\f\xC2\x85\xE3\x80\x80" + code + "\xC2\xA0\xE2\x80\xA9\xE2\x80\x83",
       code},                                 // Unicode spaces
      {"\xE2\x80\x8B" + code, std::nullopt},  // a zero-width space is none
      {code + "/\n", code + "/"},
      {dir / "dir-command", dir / "dir-command"},
      {dir / "linked", dir / "linked"},
      {dir / "dangling", std::nullopt},
      {"", std::nullopt},
      {" \n\t", std::nullopt},
      {code + "\n" + code, std::nullopt},
      {code + "\xFF", std::nullopt},
      {code + std::string(1, '\0') + "/x", std::nullopt},
      {"~/code", std::nullopt},
      {dir / "elsewhere", std::nullopt}};
  EXPECT_EQ(readyRoot(approot), std::nullopt) << "no file";
  for (const auto& [content, root] : cases) {
    writeFile(approot, content);
    EXPECT_EQ(readyRoot(approot), root) << content;
  }
  // Files that cannot be read as text read as none, at once: one that would block, one too large.
  ::mkfifo((dir / "fifo").c_str(), 0600);
  writeFile(dir / "big", std::string(20 << 20, ' ') + code);
  for (const char* odd : {"fifo", "big"}) EXPECT_EQ(readyRoot(dir / odd), std::nullopt) << odd;
}

// Version 1 installed files beside the user's; version 2 ships others. Each row spoils its
// install: one that could not write everything records no stamp, and the next one, in a clear
// way, leaves the shipped tree whole and recorded. Every record also names files outside the
// installed tree: directly, by absolute path, through "..", through ".." with a NUL, which the
// kernel reads as "..", and through a link.
TEST(Rules, AnInstallReplacesExactlyTheShippedFilesAndCountsOnlyWholeAndAfterTheWizard) {
  for (const std::string row :
       {"as is", "folders in the way", "large record", "folders at its names", "linked root",
        "record cannot be written"}) {
    TempDir dir;
    const Locations l = computeLocations(dir / "data", dir / "res");
    const std::string app = row == "linked root" ? dir / "elsewhere" : l.installedRoot;
    const std::string out = dir / "outside/victim";
    for (const char* f : {"gone.py", "lib/deep/gone.py", "user.wav"})
      writeFile(app + "/" + f, "v1");
    writeFile(out, "not ours");
    fs::create_symlink(dir / "outside", app + "/link");
    writeFile(*l.bundledRoot + "/lib/kept.py", "v2");
    writeFile(*l.bundledRoot + "/extra", "v2");
    writeFile(*l.bundledStamp, "v2\n");
    writeFile(l.installedStampFile + (row == "folders at its names" ? "/in-it" : ""), "v1\n");
    std::string record = "gone.py\nlib/deep/gone.py\n\n../outside/victim\n" + out +
                         "\nlink/victim\nlib/../../outside/victim\n./lib/kept.py\n" +
                         std::string("lib/..\0/..\0/..\0/..\0/outside/victim\n", 35);
    if (row == "linked root") {
      fs::create_directories(l.appSupportDir);
      fs::create_directory_symlink(app, l.installedRoot);
    }
    // More than the setup log lists: it counts the rest.
    for (int i = 0; row == "folders in the way" && i < 700; ++i) {
      writeFile(app + "/many/" + std::to_string(i) + "/mine.wav", "the user's");
      writeFile(*l.bundledRoot + "/many/" + std::to_string(i), "v2");
    }
    if (row == "folders in the way") writeFile(app + "/extra/mine.wav", "the user's");
    for (int i = 0; row == "large record" && i < 40000; ++i) {
      const std::string old = "old/" + std::string(20, 'x') + std::to_string(i) + ".py";
      record += old + "\n";
      if (i % 9999 == 0) writeFile(app + "/" + old, "v1");
    }
    writeFile(l.installedListFile, record);
    for (const auto& name : {l.installedStampFile + ".pending",
                             l.installedStampFile + ".pending.new", l.installedListFile + ".new"})
      if (row == "folders at its names") writeFile(name + "/in-it", "");
    rlimit limit;
    ::getrlimit(RLIMIT_FSIZE, &limit);
    if (row == "record cannot be written") {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit small{8, limit.rlim_max};  // the copy's files fit, the record does not
      ::setrlimit(RLIMIT_FSIZE, &small);
    }
    auto failures = installShippedTree(l, shippedStamp(l));
    ::setrlimit(RLIMIT_FSIZE, &limit);
    if (row == "folders in the way" || row == "record cannot be written") {
      const std::string log = readFile(l.setupLogFile);
      size_t listed = 0;
      for (size_t at = 0; (at = log.find("Nie można zapisać ", at)) != std::string::npos; ++at)
        ++listed;
      const bool record = row == "record cannot be written";
      EXPECT_TRUE(record ? failures.size() == 1 && failures[0].path == l.installedListFile
                         : failures.size() == 701 && listed < 700 && log.size() <= (64 << 10) &&
                               listed + std::stoul(log.substr(log.rfind(": ") + 2)) == 701)
          << row << ": " << failures.size() << " failed, " << listed << " listed";
      recordInstalledStamp(l);
      EXPECT_TRUE(installedCodeOutdated(l, app)) << row << ": counts as no version";
      for (const char* in : {"/extra", "/many"}) fs::remove_all(app + in);
      fs::remove_all(*l.bundledRoot + "/many");
      failures = installShippedTree(l, shippedStamp(l));
    }
    EXPECT_TRUE(failures.empty()) << row;
    EXPECT_TRUE(installedCodeOutdated(l, l.installedRoot))
        << row << ": before the wizard's success";
    recordInstalledStamp(l);
    EXPECT_FALSE(installedCodeOutdated(l, l.installedRoot + "/")) << row;
    if (row == "folders at its names" && fs::remove(l.installedListFile))  // the record's own name
      writeFile(l.installedListFile + "/in-it", ""), installShippedTree(l, shippedStamp(l));
    std::set<std::string> left;  // what is in the installed tree
    for (auto& e : fs::recursive_directory_iterator(app))
      left.insert(e.path().lexically_relative(app).string());
    EXPECT_EQ(left, (std::set<std::string>{"extra", "lib", "lib/kept.py", "link", "user.wav"}))
        << row;
    EXPECT_EQ(readFile(app + "/lib/kept.py") + readFile(app + "/extra") + readFile(out) +
                  readFile(l.installedListFile),
              "v2v2not oursextra\nlib/kept.py\n")
        << row;
    if (row != "as is") continue;
    EXPECT_FALSE(installedCodeOutdated(l, dir / "outside")) << "code installed by hand";
    for (const std::string stamp : {"v1", "", "v2\xFF", "folder", "missing"}) {
      fs::remove(l.installedStampFile);
      if (stamp == "folder") fs::create_directory(l.installedStampFile);
      if (stamp != "folder" && stamp != "missing") writeFile(l.installedStampFile, stamp);
      EXPECT_TRUE(installedCodeOutdated(l, app)) << stamp;
    }
    fs::remove(*l.bundledStamp);
    EXPECT_FALSE(installedCodeOutdated(l, app)) << "a program that ships no stamp";
  }
}

TEST(Rules, NavigationStaysOnTheLoopbackNamesAndLocalSchemes) {
  // "+" allowed or "-" cancelled, then the address as the engine writes it.
  EXPECT_FALSE(allowNavigation(std::nullopt)) << "a request without an address";
  // clang-format off
  for (const std::string row : {
           "+about:blank", "+blob:http://[::1]/1", "+data:text/html,<a href=//evil.example>", "+file:///home/a%",
           "+file://example.com/x", "+http://127.0.0.1:8477/?q=50%", "+ws://127.0.0.1/s", "+https://localhost/%zz#x%",
           "-https://example.com/", "-http://[::1]:8477/", "-http://localhost./", "-mailto:a@localhost", "-no scheme",
           "-1http://127.0.0.1/", "-http://127.0.0.2/", "-http://LOCALHOST/", "-http://127.0.0.1.example.com/",
           "-http://localhost.example.com/", "-FILE:///x", "-http://127.1/", "-http://0x7f.0.0.1/", "-http:// localhost/",
           "-http://%31%32%37.0.0.1/", "-http://127.0.0.1:8477@evil.example/", "-http://evil.example/@127.0.0.1"})
    // clang-format on
    EXPECT_EQ(allowNavigation(platform::addressOf(row.substr(1))), row[0] == '+') << row;
}

TEST(Rules, AListenerOnThePanelPortCountsOnlyWhenItIsTheUsersOwn) {
  // Rows of the kernel's tables for a socket of user 1000 on port 8477 (0x211D): "+" one that
  // a connection to 127.0.0.1:8477 reaches, "-" one it does not.
  auto owners = [](const std::string& row) {
    const std::string rest = " 00000000:00000000 00:00000000 00000000  1000 0 1";
    return platform::loopbackListenerOwners("heading\n   0: " + row + rest, "", 8477);
  };
  const std::string any6 = "00000000000000000000000000000000", v6 = ":211D " + any6 + ":0000 0A";
  for (const std::string& row : std::initializer_list<std::string>{
           "+0100007F:211D 00000000:0000 0A", "+" + any6 + v6,
           "+0000000000000000FFFF00000100007F" + v6, "-0101007F:211D 00000000:0000 0A",
           "-00000000000000000000000001000000" + v6, "-0100007F:211D 0100007F:9C40 01",
           "-0100007F:211E 00000000:0000 0A"})
    EXPECT_EQ(owners(row.substr(1)), std::vector<unsigned>(row[0] == '+', 1000)) << row;
  EXPECT_TRUE(listenersAreOwn({}, 0)) << "nothing known";
  EXPECT_TRUE(listenersAreOwn({1000, 1000}, 1000));
  EXPECT_FALSE(listenersAreOwn({1000, 0}, 1000));
}

// The page's own engine reads the literals of hostile lines in the wizard's program run.
TEST(Rules, StringLiteralsEscapeWhatEndsOrBreaksThemAndInvalidTextIsEmpty) {
  EXPECT_EQ(jsString("/a\"\\\r\n\t\b\f\x01\x1f\x7f\xC5\x82"),
            "\"\\/a\\\"\\\\\\r\\n\\t\\b\\f\\u0001\\u001f\x7f\xC5\x82\"");
  // Not UTF-8, strictly: stray, truncated, overlong, surrogate and out-of-range sequences.
  for (const char* bad : {"\xFF", "\xC3", "\x80", "a\xE2\x82", "\xC0\xAF", "\xE0\x80\xAF",
                          "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80"})
    EXPECT_EQ(jsString(bad), "\"\"") << ::testing::PrintToString(bad);
}

}  // namespace
}  // namespace tessary
