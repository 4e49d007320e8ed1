// A pseudo-terminal pair for tests: the program side (slave) and the test's side (master).
#pragma once
#include <string>

namespace test {

class Pty {
 public:
  Pty(int rows = 25, int cols = 80);  // throws std::runtime_error when no pty can be had
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  int Master() const { return master_; }
  int Slave() const { return slave_; }
  // Types bytes as the terminal's keyboard would.
  void Type(const std::string& bytes);
  // Everything the program wrote that arrives within `quietMs` of the previous piece.
  std::string Drain(int quietMs = 50);

 private:
  int master_ = -1, slave_ = -1;
};

}  // namespace test
