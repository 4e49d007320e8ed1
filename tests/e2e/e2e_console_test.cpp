// The sysop's console terminal as the real door paints it.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "tests/support/platform/console_pty.h"
#include "tests/support/platform/door_runner.h"

namespace {

const char kPause[] = "Press [ANY KEY] to continue:";
const char kMenu[] = "Choose an Option";

// The caller on the door's standard input/output, the console on a terminal of its own.
void StartWithConsole(DoorRunner& door, const test::ConsolePty& console) {
  door.SetEnv("VOXA_CONSOLE_TTY", console.Path());
  door.SetEnv("VOXA_CONSOLE_CHARSET", "utf8");
  door.WriteFile("DOOR.SYS", DoorRunner::DoorSys("JANE CALLER", true, 45));
  door.UseDropFile("DOOR.SYS");
  door.Start({"DOOR.CFG"});
}

TEST(ConsoleSize, ShortTerminalKeepsBothStatusRowsAndGrowingRestoresTheLayout) {
  test::ConsolePty console(24, 80);
  DoorRunner door;
  StartWithConsole(door, console);
  ASSERT_TRUE(door.WaitForText(kPause)) << door.ScreenText() << door.ErrorOutput();
  door.Type(" ");
  ASSERT_TRUE(door.WaitForText(kMenu)) << door.ScreenText();
  ASSERT_TRUE(console.WaitForText(kMenu)) << console.Text();
  console.Drain();
  const std::regex clock("[0-9]{2}:[0-9]{2}");
  // The status rows on the terminal's last two rows, the caller's window one row up.
  EXPECT_NE(console.Row(23).find("JANE CALLER"), std::string::npos) << console.Text();
  EXPECT_TRUE(std::regex_search(console.Row(24), clock)) << console.Text();
  // Said once, on the terminal's top row, until the caller's screen there changed.
  const std::string notice = "is smaller than the door's 80x25 screen";
  size_t said = console.All().find(notice);
  EXPECT_NE(said, std::string::npos);
  EXPECT_EQ(console.All().find(notice, said + 1), std::string::npos);
  int menuRow = 0;
  for (int r = 1; r <= 25; ++r)
    if (door.Row(r).find(kMenu) != std::string::npos) menuRow = r;
  ASSERT_GT(menuRow, 1);
  EXPECT_NE(console.Row(menuRow - 1).find(kMenu), std::string::npos) << console.Text();

  console.Resize(25, 80);
  ASSERT_EQ(::kill(door.Pid(), SIGWINCH), 0);
  ASSERT_TRUE(console.WaitForText(kMenu)) << console.Text();
  console.Drain();
  EXPECT_NE(console.Row(24).find("JANE CALLER"), std::string::npos) << console.Text();
  EXPECT_TRUE(std::regex_search(console.Row(25), clock)) << console.Text();
  EXPECT_NE(console.Row(menuRow).find(kMenu), std::string::npos) << console.Text();
  EXPECT_EQ(console.Text().find("smaller than"), std::string::npos) << console.Text();
  EXPECT_EQ(console.Row(1), door.Row(1)) << console.Text();

  door.Type("3\r");
  EXPECT_EQ(door.WaitForExit(), 0) << door.ErrorOutput();
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Two nodes of one installation, their drop files side by side, shell out at the same time:
// each saves its own screen in its own file and gets it back.
TEST(ConsoleShell, TwoNodesShellingOutAtOnceUseTwoScreenSaveFiles) {
  test::ConsolePty console1, console2;
  DoorRunner node1, node2;
  node2.ShareDirectory(node1, "node2");
  const std::string names[] = {"JANE CALLER", "JOHN CALLER"};
  DoorRunner* doors[] = {&node1, &node2};
  test::ConsolePty* consoles[] = {&console1, &console2};
  for (int n = 0; n < 2; ++n) {
    std::string node = std::to_string(n + 1);
    std::string drop = DoorRunner::DoorSys(names[n], true, 45);
    drop.replace(drop.find("\r\n1\r\n"), 5, "\r\n" + node + "\r\n");  // line 4: the node
    node1.WriteFile("N" + node + "DOOR.SYS", drop);
    node1.WriteFile("NODE" + node + ".CFG",
                    "N" + node + "DOOR.SYS\r\nHarbor Lights BBS\r\nDana\r\nWhitfield\r\n");
    doors[n]->SetEnv("VOXA_CONSOLE_TTY", consoles[n]->Path());
    doors[n]->SetEnv("VOXA_CONSOLE_CHARSET", "utf8");
    doors[n]->SetEnv("SHELL", "/bin/sh");
    doors[n]->SetEnv("PS1", "sysop-shell$ ");
    doors[n]->Start({"NODE" + node + ".CFG"});
  }
  for (int n = 0; n < 2; ++n) {
    ASSERT_TRUE(doors[n]->WaitForText(kPause)) << doors[n]->ScreenText() << doors[n]->ErrorOutput();
    doors[n]->Type(" ");
    ASSERT_TRUE(doors[n]->WaitForText(kMenu)) << doors[n]->ScreenText();
    ASSERT_TRUE(consoles[n]->WaitForText(names[n])) << consoles[n]->Text();
  }
  for (int n = 0; n < 2; ++n) {
    consoles[n]->Type("\x1b[15~");  // F5
    ASSERT_TRUE(consoles[n]->WaitForText("sysop-shell$")) << consoles[n]->Text();
  }
  // Both shells run: two files, each holding its own node's screen.
  std::string saved[2];
  for (int n = 0; n < 2; ++n) {
    saved[n] = ReadAll(node1.Dir() + "/LW40-" + std::to_string(n + 1) + ".BSV");
    ASSERT_EQ(saved[n].size(), 4007u) << "node " << n + 1;
  }
  auto holds = [](const std::string& image, const std::string& text) {
    std::string chars;
    for (size_t i = 7; i < image.size(); i += 2) chars += image[i];
    return chars.find(text) != std::string::npos;
  };
  EXPECT_TRUE(holds(saved[0], names[0]) && !holds(saved[0], names[1]));
  EXPECT_TRUE(holds(saved[1], names[1]) && !holds(saved[1], names[0]));
  EXPECT_FALSE(std::ifstream(node1.Dir() + "/LW40.BSV").good());

  for (int n = 0; n < 2; ++n) {
    consoles[n]->Type("exit\r");
    ASSERT_TRUE(doors[n]->WaitForText("Thank you for waiting!")) << doors[n]->ScreenText();
  }
  for (int n = 0; n < 2; ++n) {
    EXPECT_FALSE(std::ifstream(node1.Dir() + "/LW40-" + std::to_string(n + 1) + ".BSV").good());
    doors[n]->Type("3\r");
    EXPECT_EQ(doors[n]->WaitForExit(), 0) << doors[n]->ErrorOutput();
  }
}

}  // namespace
